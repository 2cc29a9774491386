#pragma once
// ui::gtk::MainLoopWatch: the hang watcher (platform/system/HangWatcher.h) on the main thread's GLib
// loop, for builds with assertions (the presenter starts it there). GLib's poll on the main thread is
// wrapped: the thread counts as waiting while it polls, and as busy from the poll's return to its next
// poll, or until it leaves the loop (left()). When it stays busy for more than two seconds, its stack
// goes to standard error ("vardo: the main thread has not turned its run loop for ..."), once per
// stall. An idle window polls and so is never reported; nothing wakes it for the watch.
//
// - start(): on the main thread; once per process (later calls change nothing).
// - left(): on the main thread, when a caller that iterated the loop itself (GtkPresenter::runUntil, for
//   tests and tools) goes back to work of its own: that work is not the loop's.

namespace ui::gtk {

class MainLoopWatch {
 public:
  static void start();
  static void left();
};

}  // namespace ui::gtk
