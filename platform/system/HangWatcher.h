#pragma once
// sys::HangWatcher: notices a thread whose run loop has stopped turning, busy with one piece of work for
// longer than a limit, and says where that thread is (its call stack), once per stall, so that a freeze
// names itself instead of ending in a silent time-out.
//
// A thread that waits for work is not hung, however long it waits: the watched loop says when it goes
// to wait (idle()) and when it has work again (busy()), and only the time since busy() counts. A loop
// that turns, even one pass after another without pause, starts a new count at each pass.
//
// The stack: the watcher signals the watched thread (a real-time signal, SIGRTMIN + 5, whose handler
// this class installs once per process), whose handler records its return addresses. The report gives
// them twice: first each as its object's file name and offset into the file, read from
// /proc/self/maps (this takes no lock of the dynamic loader, which a frozen thread may be waiting on),
// then with symbols (sys::Crash::symbolicate, which may itself wait for the loader's lock: that part
// does not come when the loader's lock is what the process is stuck on). A thread that does not answer
// the signal within a second is reported without its stack.
//
// - HangWatcher(name, limit, out): watches the calling thread, named `name` in the reports ("the main
//   thread"); each report goes to `out` (standard error when empty). Destroy it before that thread ends.
// - busy(now) and idle(): from the watched thread; `now` on the clock check() is given.
// - check(now): from any other thread: reports (and returns true) when the watched thread has been busy
//   since more than `limit` seconds before `now` and this stall has not been reported yet.
// - startChecking(): a thread of the watcher's own calls check() with the monotonic clock (now()) every
//   quarter of the limit, until the watcher is destroyed.
// - quietAll(): from any thread, any time: no watcher of the process reports from then on. For a
//   process on its way down (a crash being reported holds the main thread on purpose).

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sys {

class HangWatcher {
 public:
  using Output = std::function<void(const std::string& text)>;

  HangWatcher(std::string name, double limitSeconds, Output out = {});
  ~HangWatcher();
  HangWatcher(const HangWatcher&) = delete;
  HangWatcher& operator=(const HangWatcher&) = delete;

  void busy(double now);
  void idle();
  bool check(double now);
  void startChecking();
  static void quietAll();

  // Seconds on the monotonic clock.
  static double now();

 private:
  void report(double busyFor);

  const std::string name_;
  const double limit_;
  const Output out_;
  const pthread_t watched_;
  std::atomic<double> busySince_{-1};  // < 0: waiting for work
  double reportedFor_ = -1;            // check()'s own: the busySince_ of the stall last reported
  std::mutex mutex_;                   // for the checking thread's stop
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread checker_;
};

}  // namespace sys
