#!/bin/sh
# Runs a program as if in a desktop session of its own, for the desktop's proxy settings: a temporary
# home, no proxy variable in the environment, a private session bus (GNOME's PAC helper, glib-pacrunner,
# is started on it when asked), and GSettings kept in memory, so that the program sets GNOME's proxy
# settings itself and nothing reaches the settings of whoever runs it.
#
#   run_with_desktop_session.sh gnome|kde PROGRAM [ARGUMENTS...]
#
# gnome: XDG_CURRENT_DESKTOP=GNOME (GIO picks glib-networking's GNOME resolver, which reads
# org.gnome.system.proxy). kde: KDE_FULL_SESSION=true and XDG_CURRENT_DESKTOP=KDE (GIO picks the libproxy
# resolver, which reads $XDG_CONFIG_HOME/kioslaverc through kreadconfig5); the program finds the config
# folder in XDG_CONFIG_HOME and writes kioslaverc there. The exit status is the program's. Needs
# dbus-run-session (dbus) and glib-networking.
set -eu

desktop=${1:-}
shift || true
case "$desktop" in
  gnome|kde) ;;
  *)
    echo "usage: run_with_desktop_session.sh gnome|kde PROGRAM [ARGUMENTS...]" >&2
    exit 2
    ;;
esac
[ $# -gt 0 ] || {
  echo "usage: run_with_desktop_session.sh gnome|kde PROGRAM [ARGUMENTS...]" >&2
  exit 2
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vd-desktop-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/run" "$scratch/home/.config"
HOME=$scratch/home
XDG_DATA_HOME=$scratch/home/.local/share
XDG_CONFIG_HOME=$scratch/home/.config
XDG_CACHE_HOME=$scratch/home/.cache
XDG_RUNTIME_DIR=$scratch/run
GSETTINGS_BACKEND=memory
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR GSETTINGS_BACKEND
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GIO_USE_PROXY_RESOLVER
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
unset auto_proxy AUTO_PROXY GNOME_DESKTOP_SESSION_ID DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
if [ "$desktop" = gnome ]; then
  XDG_CURRENT_DESKTOP=GNOME
  export XDG_CURRENT_DESKTOP
else
  XDG_CURRENT_DESKTOP=KDE
  KDE_FULL_SESSION=true
  KDE_SESSION_VERSION=5
  export XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
fi

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
