#include "platform/runloop/ThreadChecker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/runloop/NoDestructor.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ScopedRestorer.h"

namespace {

// Runs fn on a thread of its own and gives back what it answered.
template <typename Fn>
bool onOtherThread(Fn fn) {
  bool answer = false;
  std::thread([&] { answer = fn(); }).join();
  return answer;
}

#ifndef NDEBUG

TEST(ThreadChecker, BindsToTheThreadOfItsFirstCheckAndRebindsAfterADetach) {
  rl::RunLoop::setMainThread();
  rl::ThreadChecker checker;
  // First used on a worker: the worker's, and neither the main thread's nor another worker's (asked
  // while the first still runs: the id of a thread that ended may be given to the next one).
  std::promise<bool> firstAnswer;
  std::promise<void> release;
  std::thread first([&] {
    firstAnswer.set_value(checker.calledOnValidThread());
    release.get_future().wait();
  });
  EXPECT_TRUE(firstAnswer.get_future().get());
  EXPECT_FALSE(checker.calledOnValidThread());
  EXPECT_FALSE(onOtherThread([&] { return checker.calledOnValidThread(); }));
  release.set_value();
  first.join();

  checker.detachFromThread();
  EXPECT_TRUE(checker.calledOnValidThread());
  EXPECT_TRUE(checker.calledOnValidThread());
  EXPECT_FALSE(onOtherThread([&] { return checker.calledOnValidThread(); }));

  // A copy is a new object's checker: it binds afresh.
  const rl::ThreadChecker copy = checker;
  EXPECT_TRUE(onOtherThread([&] { return copy.calledOnValidThread(); }));
}

TEST(ThreadChecker, AMainThreadCheckerHoldsOnlyOnTheMainThreadWhateverUsedItFirst) {
  rl::RunLoop::setMainThread();
  rl::ThreadChecker checker = rl::ThreadChecker::mainThread();
  EXPECT_FALSE(onOtherThread([&] { return checker.calledOnValidThread(); }));
  EXPECT_TRUE(checker.calledOnValidThread());
  checker.detachFromThread();  // stays the main thread's
  EXPECT_FALSE(onOtherThread([&] { return checker.calledOnValidThread(); }));
  const rl::ThreadChecker copy = checker;
  EXPECT_FALSE(onOtherThread([&] { return copy.calledOnValidThread(); }));
}

struct Confined {
  void touch() { VD_DCHECK_CALLED_ON_VALID_THREAD(thread_); }
  rl::ThreadChecker thread_;
};

void onlyOnTheMainThread() { VD_DCHECK_ON_MAIN_THREAD(); }

TEST(ThreadCheckerDeathTest, ACheckThatFailsStopsTheProcessNamingTheFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        rl::RunLoop::setMainThread();
        Confined confined;
        confined.touch();  // binds to this thread
        std::thread([&] { confined.touch(); }).join();
      },
      "touch called off its thread \\(.*ThreadCheckerTest.cpp:[0-9]+\\)");
  EXPECT_DEATH(
      {
        rl::RunLoop::setMainThread();
        std::thread([] { onlyOnTheMainThread(); }).join();
      },
      "onlyOnTheMainThread called off the main thread");
  // The same calls on their own threads go through.
  rl::RunLoop::setMainThread();
  Confined confined;
  confined.touch();
  confined.touch();
  onlyOnTheMainThread();
}

#endif  // NDEBUG

struct Counted {
  explicit Counted(int* destroyed, int value) : destroyed(destroyed), value(value) {}
  ~Counted() { ++*destroyed; }
  int* destroyed;
  int value;
};

TEST(NoDestructor, MakesItsValueInPlaceAndNeverDestroysIt) {
  int destroyed = 0;
  {
    rl::NoDestructor<Counted> kept(&destroyed, 7);
    EXPECT_EQ(kept->value, 7);
    kept.get().value = 8;
    EXPECT_EQ((*kept).value, 8);
  }
  EXPECT_EQ(destroyed, 0);
}

TEST(ScopedRestorer, PutsTheOldValueBackOnceWhenItGoes) {
  int slot = 1;
  {
    const rl::ScopedRestorer restore = rl::ScopedRestorer::replace(slot, 2);
    EXPECT_EQ(slot, 2);
  }
  EXPECT_EQ(slot, 1);

  // Moved: only the last holder puts back, once.
  int restored = 0;
  {
    rl::ScopedRestorer first([&] { ++restored; });
    rl::ScopedRestorer second = std::move(first);
    EXPECT_EQ(restored, 0);
  }
  EXPECT_EQ(restored, 1);

  // Assigned over: the replaced restorer puts its value back at once.
  int a = 1, b = 10;
  rl::ScopedRestorer holder = rl::ScopedRestorer::replace(a, 2);
  holder = rl::ScopedRestorer::replace(b, 20);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 20);
  holder = rl::ScopedRestorer();
  EXPECT_EQ(b, 10);
}

}  // namespace
