/*
 * Keeps a registry of weak references to every scheduled FrameTimer and ticks each one either from
 * the installed frame driver (tickFrame) or from a repeating run-loop timer of its own.
 * scheduled() registers a timer and chooses its mode once, from whether a driver exists at that
 * moment. followDriver() later moves frame timers to run-loop timers when the driver goes. Each
 * tick records lastTick_, which the frame mode's backstop reads to tell whether frames have
 * stalled. The registry is pruned of expired and invalidated timers whenever it is read.
 */
#include "ui/FrameTimer.h"

#include <utility>
#include <vector>

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"
#include "ui/Application.h"
#include "ui/detail/Appearance.h"

namespace ui {

namespace {

// The frames of the application's window, if it shows in one.
FrameTimer::Driver* currentDriver() {
  const Application* app = Application::current();
  return app ? app->frameDriver() : nullptr;
}

// The timers ticking on frames (and, for running(), every valid timer).
std::vector<std::weak_ptr<FrameTimer>>& timers() {
  // Entries are weak, so the registry never keeps a timer alive; dead entries stay until
  // liveTimers() next prunes them.
  static std::vector<std::weak_ptr<FrameTimer>> list;
  return list;
}

std::vector<std::shared_ptr<FrameTimer>> liveTimers() {
  auto& list = timers();
  // Prunes both expired and invalidated entries, so invalidate() alone is enough to take a timer
  // out of running().
  std::erase_if(list, [](const auto& w) {
    auto t = w.lock();
    return !t || !t->isValid();
  });
  // A strong snapshot: callbacks run during the loops may schedule or drop timers without
  // disturbing the iteration.
  std::vector<std::shared_ptr<FrameTimer>> live;
  for (const auto& w : list)
    if (auto t = w.lock()) live.push_back(std::move(t));
  return live;
}

}  // namespace

void FrameTimer::followDriver(Driver* driver) {
  detail::assertMainThread("ui::FrameTimer::followDriver");
  for (const auto& t : liveTimers()) {
    if (!t->onFrames_) continue;
    // Wakes the new driver once per frame timer; run-loop timers are never moved onto frames.
    if (driver) {
      driver->wake();
    } else {
      // Clearing onFrames_ first keeps tickFrame() from also ticking the timer once it is on the
      // run loop.
      t->onFrames_ = false;
      // startRunLoopTimer() first invalidates the backstop that timer_ held.
      t->startRunLoopTimer();
    }
  }
}

void FrameTimer::tickFrame(double frameTime) {
  detail::assertMainThread("ui::FrameTimer::tickFrame");
  for (const auto& t : liveTimers())
    if (t->onFrames_ && t->valid_) t->tick(frameTime);
}

bool FrameTimer::running() {
  detail::assertMainThread("ui::FrameTimer::running");
  return !liveTimers().empty();
}

std::shared_ptr<FrameTimer> FrameTimer::scheduled(double headlessInterval, Callback fn) {
  detail::assertMainThread("ui::FrameTimer::scheduled");
  auto timer = std::make_shared<FrameTimer>(headlessInterval, std::move(fn));
  timers().push_back(timer);
  // Stamped at creation, so the backstop does not tick during the first half interval before any
  // frame has come.
  timer->lastTick_ = rl::RunLoop::main().now();
  if (Driver* driver = currentDriver()) {
    timer->onFrames_ = true;
    // Frames may stop coming (a hidden window): the backstop still ends the movement.
    std::weak_ptr<FrameTimer> weak = timer;
    timer->timer_ = rl::Timer::make(kBackstopInterval, true, [weak](rl::Timer& backstop) {
      auto self = weak.lock();
      if (!self || !self->valid_) return backstop.invalidate();
      const double now = rl::RunLoop::main().now();
      // With kBackstopInterval 0.1, frames at 60 Hz refresh lastTick_ every 0.017 s and the check
      // fails; if the last tick was at 1.00 and the backstop fires at 1.08, then 0.08 > 0.05 and
      // it ticks.
      if (now - self->lastTick_ > kBackstopInterval / 2) self->tick(now);
    });
    rl::RunLoop::main().addTimer(timer->timer_, rl::kCommonModes);
    driver->wake();
  } else {
    timer->startRunLoopTimer();
  }
  return timer;
}

FrameTimer::FrameTimer(double interval, Callback fn) : interval_(interval), fn_(std::move(fn)) {}

FrameTimer::~FrameTimer() {
  // The run-loop closures hold only weak references, so the run loop does not keep this object
  // alive; this stops the run-loop timer when it goes.
  if (timer_) timer_->invalidate();
}

void FrameTimer::startRunLoopTimer() {
  if (timer_) timer_->invalidate();
  // weak_from_this() needs the timer to be owned by a shared_ptr, which scheduled() ensures.
  std::weak_ptr<FrameTimer> weak = weak_from_this();
  timer_ = rl::Timer::make(interval_, true, [weak](rl::Timer& timer) {
    auto self = weak.lock();
    if (!self || !self->valid_) return timer.invalidate();
    self->tick(rl::RunLoop::main().now());
  });
  rl::RunLoop::main().addTimer(timer_, rl::kCommonModes);
}

void FrameTimer::tick(double frameTime) {
  detail::assertMainThread("ui::FrameTimer::tick");
  if (!valid_) return;
  lastTick_ = rl::RunLoop::main().now();
  // Keeps the timer alive if the callback drops its last owner.
  auto keep = shared_from_this();
  Callback fn = fn_;  // survives invalidate() from inside
  if (fn) fn(*this, frameTime);
}

void FrameTimer::fire() { tick(rl::RunLoop::main().now()); }

void FrameTimer::invalidate() {
  detail::assertMainThread("ui::FrameTimer::invalidate");
  valid_ = false;
  fn_ = nullptr;
  if (timer_) timer_->invalidate();
}

}  // namespace ui
