/*
 * Watches the thread that constructs the watcher for run-loop stalls. That thread marks busy(now)
 * and idle(); a checker thread started by startChecking wakes every quarter of the limit and calls
 * check, which reports once per busy stretch longer than the limit. A report sends a real-time
 * signal to the watched thread, whose handler writes a backtrace into one process-wide Capture;
 * the checker then prints the addresses as file offsets from /proc/self/maps and symbolicated. The
 * destructor stops and joins the checker.
 */
#include "platform/system/HangWatcher.h"

#include <errno.h>
#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/runloop/NoDestructor.h"
#include "platform/system/Crash.h"

namespace sys {

namespace {

constexpr int kMaxFrames = 64;

// What the signal handler fills in. One capture at a time in the process (taken by `busy`); a handler
// that comes late, after its capture gave up, writes for a capture number nobody waits for.
struct Capture {
  std::atomic<bool> busy{false};
  // wanted is the number of the capture requested, answered the number the handler last served;
  // only matching numbers are read.
  std::atomic<unsigned> wanted{0};
  std::atomic<unsigned> answered{0};
  void* frames[kMaxFrames];
  std::atomic<int> count{0};
  sem_t done;
  Capture() { sem_init(&done, 0, 0); }
};

Capture& capture() {
  static rl::NoDestructor<Capture> c;  // a late handler may still write to it
  return *c;
}

// SIGRTMIN is known only at run time, hence a function rather than a constant.
int stackSignal() { return SIGRTMIN + 5; }

// Process-wide: after quietAll no watcher reports again.
std::atomic<bool> gQuiet{false};

void onStackSignal(int) {
  // errno is restored because sem_post may change it under the interrupted thread.
  const int saved = errno;
  Capture& c = capture();
  const unsigned number = c.wanted.load(std::memory_order_acquire);
  const int n = ::backtrace(c.frames, kMaxFrames);
  c.count.store(n, std::memory_order_release);
  // count is published before answered, so a reader that sees its number also sees the frames.
  c.answered.store(number, std::memory_order_release);
  sem_post(&c.done);
  errno = saved;
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    capture();
    // The first backtrace() loads the unwinder (the dynamic loader's lock): never inside the handler.
    void* warm[2];
    ::backtrace(warm, 2);
    struct sigaction action {};
    action.sa_handler = onStackSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted on the watched thread resume instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(stackSignal(), &action, nullptr);
  });
}

// The watched thread's return addresses, innermost first, without the handler's own frame; empty when
// it did not answer within a second (or another capture is under way).
std::vector<void*> stackOf(pthread_t thread) {
  Capture& c = capture();
  if (c.busy.exchange(true)) return {};
  // Drains posts left by late handlers so a stale one cannot end this wait.
  while (sem_trywait(&c.done) == 0) {
  }
  const unsigned number = c.wanted.load() + 1;
  c.wanted.store(number, std::memory_order_release);
  std::vector<void*> frames;
  if (::pthread_kill(thread, stackSignal()) == 0) {
    // sem_timedwait takes an absolute CLOCK_REALTIME deadline, here one second ahead.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    while (c.answered.load(std::memory_order_acquire) != number) {
      // EINTR retries; a timeout or another error gives up.
      if (sem_timedwait(&c.done, &until) != 0 && errno != EINTR) break;
    }
    if (c.answered.load(std::memory_order_acquire) == number) {
      const int n = c.count.load(std::memory_order_acquire);
      // Frame 0 is the handler itself, hence i starts at 1.
      for (int i = 1; i < n; ++i) frames.push_back(c.frames[i]);
    }
  }
  c.busy.store(false);
  return frames;
}

// Each address as "file+0xoffset" (the offset into the mapped file), from /proc/self/maps.
std::string mappedPlaces(const std::vector<void*>& frames) {
  struct Mapping {
    std::uintptr_t start, end, offset;
    std::string path;
  };
  std::vector<Mapping> maps;
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    Mapping m{};
    char perms[8] = {};
    unsigned long long start = 0, end = 0, offset = 0;
    int pathAt = 0;
    // Fields are range, permissions, offset, skipped device and inode; %n records where the path
    // starts and is not counted among the four conversions.
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4)
      continue;
    m.start = start;
    m.end = end;
    m.offset = offset;
    if (pathAt > 0 && static_cast<std::size_t>(pathAt) < line.size()) {
      m.path = line.substr(static_cast<std::size_t>(pathAt));
      const auto slash = m.path.rfind('/');
      if (slash != std::string::npos) m.path = m.path.substr(slash + 1);
    }
    maps.push_back(std::move(m));
  }
  std::ostringstream text;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    char place[64];
    std::snprintf(place, sizeof place, "0x%" PRIxPTR, address);
    std::string where = place;
    for (const Mapping& m : maps) {
      if (address < m.start || address >= m.end) continue;
      // Address 0x7f0000001234 in a mapping starting at 0x7f0000000000 with file offset 0x2000
      // gives "+0x3234"; an address outside every mapping stays a bare 0x value.
      std::snprintf(place, sizeof place, "+0x%" PRIxPTR, address - m.start + m.offset);
      where = (m.path.empty() ? std::string("?") : m.path) + place;
      break;
    }
    text << "  " << i << " " << where << "\n";
  }
  return text.str();
}

}  // namespace

HangWatcher::HangWatcher(std::string name, double limitSeconds, Output out)
    : name_(std::move(name)),
      limit_(limitSeconds),
      out_(out ? std::move(out) : Output([](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
      })),
      watched_(::pthread_self()) {
  installHandler();
}

HangWatcher::~HangWatcher() {
  {
    std::lock_guard lock(mutex_);
    // Setting stop_ under the mutex keeps the checker from missing the notification between
    // testing its predicate and waiting.
    stop_ = true;
  }
  stopped_.notify_all();
  if (checker_.joinable()) checker_.join();
}

void HangWatcher::busy(double now) { busySince_.store(now, std::memory_order_release); }

void HangWatcher::idle() { busySince_.store(-1, std::memory_order_release); }

void HangWatcher::quietAll() { gQuiet.store(true, std::memory_order_release); }

bool HangWatcher::check(double now) {
  if (gQuiet.load(std::memory_order_acquire)) return false;
  const double since = busySince_.load(std::memory_order_acquire);
  // since < 0 means idle; since == reportedFor_ means this stretch was reported. With limit 2,
  // busy(10): check(12.5) reports 2.5 s, check(13) stays silent, and a later busy(20) starts a new
  // stretch.
  if (since < 0 || now - since <= limit_ || since == reportedFor_) return false;
  reportedFor_ = since;
  report(now - since);
  return true;
}

void HangWatcher::startChecking() {
  if (checker_.joinable()) return;
  checker_ = std::thread([this] {
    // With a limit of 2 s the checker wakes every 0.5 s, so a stall is reported at most a quarter
    // of the limit late.
    const auto period = std::chrono::duration<double>(limit_ / 4);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // The lock is released before check, so a slow report never holds up the destructor.
        if (stopped_.wait_for(lock, period, [this] { return stop_; })) return;
      }
      check(now());
    }
  });
}

double HangWatcher::now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // CLOCK_MONOTONIC ignores wall-clock changes; busy() must be given times from this same clock.
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void HangWatcher::report(double busyFor) {
  char head[256];
  std::snprintf(head, sizeof head, "vardo: %s has not turned its run loop for %.1f s; it is at:\n", name_.c_str(),
                busyFor);
  const std::vector<void*> frames = stackOf(watched_);
  if (frames.empty()) {
    out_(std::string(head) + "  (its stack could not be read)\n");
    return;
  }
  out_(head + mappedPlaces(frames));
  std::string symbols = "vardo: the same stack with symbols:\n";
  for (const std::string& line : Crash::symbolicate(frames)) symbols += "  " + line + "\n";
  out_(symbols);
}

}  // namespace sys
