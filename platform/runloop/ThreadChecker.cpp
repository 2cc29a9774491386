#include "platform/runloop/ThreadChecker.h"

#ifndef NDEBUG

#include <cstdio>
#include <cstdlib>

#include "platform/runloop/RunLoop.h"

namespace rl {

ThreadChecker ThreadChecker::mainThread() {
  ThreadChecker checker;
  checker.main_ = true;
  return checker;
}

// A copy binds afresh (it is a new object's checker), keeping only whether it belongs to the main thread.
ThreadChecker::ThreadChecker(const ThreadChecker& other) : main_(other.main_) {}

ThreadChecker& ThreadChecker::operator=(const ThreadChecker& other) {
  main_ = other.main_;
  bound_.store(std::thread::id());
  return *this;
}

bool ThreadChecker::calledOnValidThread() const {
  if (main_) return RunLoop::isMainThread();
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id expected{};
  // The first check binds; later ones compare.
  if (bound_.compare_exchange_strong(expected, self)) return true;
  return expected == self;
}

void ThreadChecker::detachFromThread() { bound_.store(std::thread::id()); }

namespace detail {

void threadCheckFailed(const char* what, bool mainThread, const char* file, int line) {
  const char* off = mainThread ? "the main thread" : "its thread";
  if (file) {
    std::fprintf(stderr, "vardo: %s called off %s (%s:%d)\n", what, off, file, line);
  } else {
    std::fprintf(stderr, "vardo: %s called off %s\n", what, off);
  }
  std::fflush(stderr);
  std::abort();
}

void checkOnMainThread(const char* what, const char* file, int line) {
  if (!RunLoop::isMainThread()) threadCheckFailed(what, true, file, line);
}

}  // namespace detail
}  // namespace rl

#endif  // NDEBUG
