// sys::HangWatcher: a thread busy past the limit is reported once per stall, with where it is; a thread
// that waits for work, or whose loop keeps turning, is not.

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Text.h"
#include "platform/system/HangWatcher.h"

namespace hang_test {

// Where the watched thread stays until the test lets it go: a named function with external linkage, so
// that its name reaches the exported symbol table and the report.
// `inside` is set once the thread is in it, so that a stack taken after it shows this function.
[[gnu::noinline]] void stuckInHangProbe(int fd, std::atomic<bool>& inside) {
  inside.store(true, std::memory_order_release);
  inside.notify_all();
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) <= 0) {
  }  // the watcher's signal interrupts the poll
  asm volatile("" ::: "memory");
}

}  // namespace hang_test

namespace {

struct Reports {
  std::mutex mutex;
  std::condition_variable came;
  std::vector<std::string> texts;
  sys::HangWatcher::Output output() {
    return [this](const std::string& text) {
      {
        std::lock_guard lock(mutex);
        texts.push_back(text);
      }
      came.notify_all();
    };
  }
  std::string all() {
    std::lock_guard lock(mutex);
    std::string joined;
    for (const auto& t : texts) joined += t;
    return joined;
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return texts.size();
  }
};

// A thread that makes a watcher for itself and then sits in stuckInHangProbe until released.
struct ProbeThread {
  int fds[2] = {-1, -1};
  std::unique_ptr<sys::HangWatcher> watcher;
  // Until the thread is inside the probe function, its stack would show whatever it does first.
  std::atomic<bool> inside{false};
  std::thread thread;
  ProbeThread(Reports& reports, double limit) {
    EXPECT_EQ(::pipe(fds), 0);
    thread = std::thread([this, &reports, limit] {
      watcher = std::make_unique<sys::HangWatcher>("the probe thread", limit, reports.output());
      hang_test::stuckInHangProbe(fds[0], inside);
    });
    inside.wait(false, std::memory_order_acquire);
  }
  ~ProbeThread() {
    watcher.reset();  // before its thread ends
    EXPECT_EQ(::write(fds[1], "x", 1), 1);
    thread.join();
    ::close(fds[0]);
    ::close(fds[1]);
  }
};

TEST(HangWatcher, ReportsABusyThreadOncePerStallAndNeverAWaitingOne) {
  Reports reports;
  ProbeThread probe(reports, 2.0);
  sys::HangWatcher& w = *probe.watcher;
  // The loop's calls come from the test, on times of its own: what counts is what check() says.
  struct Step {
    const char* what;
    std::function<void()> loop;
    double checkAt;
    bool reports;
  };
  const std::vector<Step> steps = {
      {"waiting for work, however long", [&] { w.idle(); }, 1000, false},
      {"busy, within the limit", [&] { w.busy(10); }, 12, false},
      {"busy past the limit", [] {}, 12.5, true},
      {"the same stall, later", [] {}, 40, false},
      {"a new pass, within the limit", [&] { w.busy(50); }, 51, false},
      {"that pass past the limit", [] {}, 52.5, true},
      {"back to waiting", [&] { w.idle(); }, 2000, false},
  };
  std::size_t expected = 0;
  for (const Step& step : steps) {
    step.loop();
    EXPECT_EQ(w.check(step.checkAt), step.reports) << step.what;
    if (step.reports) ++expected;
    const std::string all = reports.all();
    // Each report is the stack in two texts: places in files, then symbols.
    EXPECT_EQ(reports.count(), 2 * expected) << step.what << "\n" << all;
  }
  const std::string all = reports.all();
  EXPECT_TRUE(core::contains(all, "vardo: the probe thread has not turned its run loop")) << all;
  EXPECT_TRUE(core::contains(all, "crash_test+0x")) << all;  // the place, read without the loader
  EXPECT_TRUE(core::contains(all, "hang_test::stuckInHangProbe")) << all;
}

TEST(HangWatcher, ItsOwnThreadReportsOnTheMonotonicClock) {
  Reports reports;
  ProbeThread probe(reports, 0.05);
  probe.watcher->busy(sys::HangWatcher::now());
  probe.watcher->startChecking();
  std::unique_lock lock(reports.mutex);
  ASSERT_TRUE(reports.came.wait_for(lock, std::chrono::seconds(30), [&] { return reports.texts.size() >= 2; }));
  EXPECT_TRUE(core::contains(reports.texts[1], "hang_test::stuckInHangProbe")) << reports.texts[1];
}

}  // namespace

// A process going down (a crash being reported holds its main thread on purpose) hears nothing more
// from its watchers. In a child process: quietAll() is for the rest of the process.
TEST(HangWatcher, SaysNothingOnceTheProcessIsGoingDown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Reports reports;
        ProbeThread probe(reports, 2.0);
        probe.watcher->busy(10);
        sys::HangWatcher::quietAll();
        const bool reported = probe.watcher->check(100);
        std::_Exit(reported || reports.count() != 0 ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
