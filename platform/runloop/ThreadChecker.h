#pragma once
// rl::ThreadChecker: says, in builds with assertions, that an object is used on one thread only, and
// stops the process at once when it is not. A checker binds to the thread it is first checked on (a
// worker's object: whichever thread starts using it), or to the main thread from the start
// (ThreadChecker::mainThread(): an object of the screens, the application context, the services).
// detachFromThread() lets it bind again at its next check (an object handed to another thread before
// that thread starts using it).
//
//   class Thing {
//     void change() { VD_DCHECK_CALLED_ON_VALID_THREAD(thread_); ... }
//     [[no_unique_address]] rl::ThreadChecker thread_ = rl::ThreadChecker::mainThread();
//   };
//
//   VD_DCHECK_ON_MAIN_THREAD();   // a function of no object: the main thread (RunLoop::isMainThread)
//
// A failed check writes "vardo: <function> called off the main thread (file:line)" (or "off its thread",
// for a checker bound to another thread) to the standard error and aborts. Built with NDEBUG the checker is
// an empty class and the macros compile to nothing: a release build pays neither time nor space for them.

#include <atomic>
#include <thread>

namespace rl {

#ifndef NDEBUG

class ThreadChecker {
 public:
  // Binds to the thread of its first check.
  ThreadChecker() = default;
  // Bound to the main thread for good.
  static ThreadChecker mainThread();
  ThreadChecker(const ThreadChecker& other);
  ThreadChecker& operator=(const ThreadChecker& other);

  // True on the thread the checker is bound to (binding it now when it is not bound yet).
  bool calledOnValidThread() const;
  // Unbinds: the next check binds again. A checker bound to the main thread stays bound to it.
  void detachFromThread();
  bool boundToMainThread() const { return main_; }

 private:
  bool main_ = false;
  mutable std::atomic<std::thread::id> bound_{};
};

namespace detail {
// `file` may be null: the message then names no place.
[[noreturn]] void threadCheckFailed(const char* what, bool mainThread, const char* file, int line);
void checkOnMainThread(const char* what, const char* file, int line);
}  // namespace detail

#define VD_DCHECK_CALLED_ON_VALID_THREAD(checker)                                                   \
  do {                                                                                              \
    if (!(checker).calledOnValidThread())                                                           \
      ::rl::detail::threadCheckFailed(__func__, (checker).boundToMainThread(), __FILE__, __LINE__); \
  } while (false)
#define VD_DCHECK_ON_MAIN_THREAD() ::rl::detail::checkOnMainThread(__func__, __FILE__, __LINE__)

#else  // NDEBUG

class ThreadChecker {
 public:
  static ThreadChecker mainThread() { return {}; }
  bool calledOnValidThread() const { return true; }
  void detachFromThread() {}
  bool boundToMainThread() const { return false; }
};

#define VD_DCHECK_CALLED_ON_VALID_THREAD(checker) \
  do {                                            \
  } while (false)
#define VD_DCHECK_ON_MAIN_THREAD() \
  do {                             \
  } while (false)

#endif  // NDEBUG

}  // namespace rl
