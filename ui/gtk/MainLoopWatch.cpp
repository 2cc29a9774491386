#include "ui/gtk/MainLoopWatch.h"

#include <glib.h>
#include <pthread.h>

#include <atomic>

#include "platform/runloop/NoDestructor.h"
#include "platform/system/HangWatcher.h"

namespace ui::gtk {

namespace {

constexpr double kLimitSeconds = 2;

// Made once on the main thread, never destroyed (its checking thread runs until the process ends).
std::atomic<sys::HangWatcher*> gWatcher{nullptr};
GPollFunc gPoll = nullptr;  // GLib's own poll, the wrapper's to call
pthread_t gMainThread;

gint watchedPoll(GPollFD* fds, guint count, gint timeout) {
  sys::HangWatcher* watcher = gWatcher.load(std::memory_order_acquire);
  if (watcher && !pthread_equal(pthread_self(), gMainThread)) watcher = nullptr;  // another thread's turn
  if (watcher) watcher->idle();
  const gint ready = gPoll(fds, count, timeout);
  if (watcher) watcher->busy(sys::HangWatcher::now());
  return ready;
}

}  // namespace

void MainLoopWatch::start() {
  if (gWatcher.load()) return;
  static rl::NoDestructor<sys::HangWatcher> made("the main thread", kLimitSeconds);
  sys::HangWatcher* watcher = &*made;
  GMainContext* context = g_main_context_default();
  gPoll = g_main_context_get_poll_func(context);
  gMainThread = pthread_self();
  gWatcher.store(watcher, std::memory_order_release);
  g_main_context_set_poll_func(context, watchedPoll);
  watcher->startChecking();
}

void MainLoopWatch::left() {
  if (sys::HangWatcher* watcher = gWatcher.load(std::memory_order_acquire)) watcher->idle();
}

}  // namespace ui::gtk
