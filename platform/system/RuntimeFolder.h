#pragma once
// sys::RuntimeFolder: which session bus the window's libraries reach and where they keep their runtime
// files (sockets, the instance files of WebKit's web process sandbox), chosen once at the start of a
// window's run, so that a run leaves no process and no file of its own behind.
//
// - A session bus is named (DBUS_SESSION_BUS_ADDRESS set and not empty, or a "bus" socket in
//   XDG_RUNTIME_DIR): the desktop's session. The libraries keep their files in the session's runtime
//   folder (XDG_RUNTIME_DIR; without it, where GLib puts them instead: $XDG_CACHE_HOME, ~/.cache), whose
//   services read some of them (the desktop portal reads the sandbox's instance files there). At the
//   end of the run the instance folders the sandbox made for this process
//   (".flatpak/webkit-<this process's id>-N") are removed, and so are the folders ".flatpak" and
//   "webkitgtk" when the run made them and left them empty.
// - No session bus is named: none is started for the process. GLib would start one through dbus-launch
//   at the first use (GTK's accessibility, WebKit), and the accessibility bus with it: five processes
//   that outlive the application. DBUS_SESSION_BUS_ADDRESS is set empty, a bus named empty, which every
//   GLib user takes as no bus. The runtime folder is the application's own (`own`, private to the user)
//   and XDG_RUNTIME_DIR names it for the process and the programs it starts; a Wayland display named
//   relative to the runtime folder before (WAYLAND_DISPLAY "wayland-0") is reached there through a link
//   to its socket. The programs the application opens for the user (sys::environmentForOtherPrograms)
//   get the user's values of these variables back. The folder goes at the end of the run; what a run that did not end left in it (it
//   crashed) goes when the next run takes it over. Where `own` is too long a path for the sockets the
//   libraries make in it (longer than kLongestPath), the session's runtime folder is kept as above.
//
// setUp() runs before any thread starts (it sets the environment); takeOver() once this process is the
// one application on its folders (sys::SingleInstance); cleanUp() at the end of a run that took over,
// once the window has closed. A run that found another application on its folders takes nothing over
// and removes nothing.

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace sys {

class RuntimeFolder {
 public:
  // Sockets the libraries make in the runtime folder have names of up to 30 characters more
  // ("webkitgtk/a11y-proxy-XXXXXX"), and a socket's path holds at most 107.
  static constexpr std::size_t kLongestPath = 72;

  // Chooses as above and sets the environment for it.
  static RuntimeFolder setUp(const std::string& own);
  RuntimeFolder() = default;

  // Whether the run keeps its files in the application's own folder (no session bus), and the runtime
  // folder the libraries use.
  bool ownFolder() const { return own_; }
  const std::string& path() const { return path_; }

  // This process is the application on its folders: an own folder is emptied of what a run before left.
  void takeOver();
  // The end of the run: the own folder removed, or this process's instance folders in the session's.
  void cleanUp();

 private:
  bool own_ = false;
  std::string path_;
  pid_t pid_ = 0;
  bool tookOver_ = false;
  bool hadFlatpak_ = false;  // the session's runtime folder held ".flatpak" and "webkitgtk" before
  bool hadWebKit_ = false;
  std::string displaySocket_;  // the Wayland display's socket, linked into an own folder
};

}  // namespace sys
