#!/usr/bin/env bash
# The project's test command (CI runs it through .ci/run on a fresh 2-core machine):
#   1. the Debian packages, then the include rules of the folders (scripts/check_layers.py: a breach
#      fails here, before any build) and the one localized-text helper (scripts/check_localized.py);
#   2. the default build and every test (under CI: the application and the window tests only, labels
#      gtk, road, gallery, desktop and wayland, which run the real GTK window and WebKit as a user gets
#      them, under Xvfb and under weston, and the application installed into a temporary prefix; they
#      run one at a time, beside step 3's build);
#   3. each source a change can break compiled on its own, without precompiled headers
#      (scripts/compile_alone.py over the "alone" preset's compile commands: a syntax check of each
#      source, nothing written), which catches the include a source lacks that the presets' precompiled
#      headers or unity batches hide. The change: since VD_ALONE_SINCE when set ("all": every source,
#      some 70 minutes of processor time, too long for CI's two processors), else since the branch left
#      main (origin/main, or main), else the last commit's; a tree without either checks every source.
#      Under CI beside the window tests, at a lower priority, before step 4's build;
#   4. the address and undefined-behaviour sanitizer build (clang's: under the sanitizers it compiles
#      this code in about six tenths of GCC's time) and its tests: all but the window tests
#      (labels gtk, road and wayland: WebKit's own libraries are not built for the sanitizers), the desktop tests
#      (the default tree runs them) and those labelled
#      "integration", see the asan test preset; the window tests' GTK programs are not built there. Under CI
#      each test so runs once, the unit tests under the sanitizers;
#   5. each fuzz target for a short while (scripts/fuzz.sh: the fuzz build makes only the targets and the
#      libraries they link, in unity batches, not the whole tree a third time).
# Every tree links with mold, or lld, when installed (cmake/VdLinker.cmake). The default preset compiles
# the libraries in unity batches and every test source on its own, the sanitizer preset the reverse
# (cmake/VdUnity.cmake; docs/build-time.md has the figures). Each step prints its wall time, and each
# tree's configure its own.
# VD_FUZZ_SECONDS sets the fuzzing time per target (default 20; under CI 5, which shortens a run on a
# two-core machine by about a minute and a half against 20).
# Under CI (CI=true) the default tree is built without debug information and the sanitizer tree with line
# tables only (-g1: its reports keep their file and line), and each tree is removed once its tests have
# passed: a CI machine's disk can be small, and every test program links the libraries it uses.
# The default tree is not optimised under CI: -O2 costs about 1.4x the compiler time of -O0 on this code
# base, which a two-core machine cannot spare within CI's time; the release preset (the benchmarks) is
# where the optimiser's own warnings show.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh

# Every test talks to servers on the loopback address only: never through a proxy of the machine's.
export no_proxy="127.0.0.1,localhost${no_proxy:+,$no_proxy}"
export NO_PROXY="$no_proxy"

jobs=$(nproc 2>/dev/null || echo 2)
ci_flags=()
asan_flags=()
if [ "${CI:-}" = "true" ]; then
  ci_flags=(-DCMAKE_C_FLAGS_DEBUG=-g0 -DCMAKE_CXX_FLAGS_DEBUG=-g0)
  asan_flags=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
# Under CI a tree whose tests passed is removed (its size is printed first).
drop_tree() {
  if [ "${CI:-}" = "true" ]; then
    echo "removing $1 ($(du -sh "$1" | cut -f1)); disk free: $(df -h . | awk 'NR==2 {print $4}')"
    rm -rf "$1"
  fi
}

step() {
  echo "== $1 =="
  step_started=$SECONDS
}
step_done() { echo "== done in $((SECONDS - step_started)) s =="; }
# Within a step: the build's wall time apart from the tests'.
part_started=$SECONDS
part() { part_started=$SECONDS; }
part_done() { echo "-- $1: $((SECONDS - part_started)) s --"; }

step "include rules"
/usr/bin/python3 -B scripts/check_layers.py
/usr/bin/python3 -B scripts/check_localized.py
step_done

window_labels='^(gtk|road|gallery|desktop|wayland)$'
step "build and tests"
part
cmake --preset default "${ci_flags[@]}" >/dev/null
part_done configure
window_pid=
if [ "${CI:-}" = "true" ]; then
  # The application and the programs of the window tests (the vd_window_tests target).
  part
  cmake --build --preset default -j "$jobs" --target vardo vd_window_tests
  part_done build
  # One window test at a time: each runs an Xvfb, the application and WebKit's processes, and on a small
  # machine several at once starve each other past their waits. They mostly wait (for the window's
  # animations, frames and the loopback server: a twentieth of two processors' time), so they run beside
  # the sanitizer tree's build, which takes its processors at a lower priority; their report follows it.
  window_log=$(mktemp)
  window_started=$SECONDS
  (
    status=0
    ctest --preset default -L "$window_labels" -j 1 >"$window_log" 2>&1 || status=$?
    echo "$SECONDS" >"$window_log.end"
    exit "$status"
  ) &
  window_pid=$!
  # A step that fails ends the run: the window tests do not outlive it.
  trap '[ -z "$window_pid" ] || { pkill -P "$window_pid"; kill "$window_pid"; } 2>/dev/null || true' EXIT
  echo "(the window tests run beside the compile-alone step and the sanitizer build; their report follows it)"
else
  cmake --build --preset default -j "$jobs"
  ctest --preset default
  drop_tree build
fi
step_done

step "changed sources on their own, without precompiled headers"
part
cmake --preset alone >/dev/null
part_done configure
since=${VD_ALONE_SINCE:-}
if [ -z "$since" ]; then
  for main_ref in origin/main main; do
    base=$(git merge-base HEAD "$main_ref" 2>/dev/null) || continue
    [ "$base" = "$(git rev-parse HEAD)" ] || since=$base
    break
  done
  [ -n "$since" ] || since=$(git rev-parse --verify --quiet 'HEAD~1^{commit}') || since=all
fi
alone_args=(build-alone -j "$jobs")
[ "$since" = "all" ] || alone_args+=(--since "$since")
echo "(sources changed since: $since)"
if [ -n "$window_pid" ]; then
  nice -n 10 /usr/bin/python3 -B scripts/compile_alone.py "${alone_args[@]}"
else
  /usr/bin/python3 -B scripts/compile_alone.py "${alone_args[@]}"
fi
drop_tree build-alone
step_done

step "sanitizer build (address, undefined) and tests"
part
cmake --preset asan "${asan_flags[@]}" >/dev/null
part_done configure
part
if [ -n "$window_pid" ]; then
  nice -n 10 cmake --build --preset asan -j "$jobs"
else
  cmake --build --preset asan -j "$jobs"
fi
part_done build
if [ -n "$window_pid" ]; then
  window_status=0
  wait "$window_pid" || window_status=$?
  window_pid=
  echo "== window tests (default tree) =="
  cat "$window_log"
  echo "-- window tests: $(($(cat "$window_log.end" 2>/dev/null || echo "$SECONDS") - window_started)) s, beside the compile-alone step and the sanitizer build --"
  rm -f "$window_log" "$window_log.end"
  [ "$window_status" -eq 0 ] || exit "$window_status"
  drop_tree build
fi
part
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan
part_done tests
drop_tree build-asan
step_done

if [ -f fuzz/CMakeLists.txt ]; then
  step "fuzz targets"
  fuzz_seconds=20
  if [ "${CI:-}" = "true" ]; then fuzz_seconds=5; fi
  bash scripts/fuzz.sh "${VD_FUZZ_SECONDS:-$fuzz_seconds}"
  step_done
fi
echo "== total $SECONDS s =="
