/*
 * Runs the appearance calls that view controllers get as their views enter or leave a window, and
 * the timed transitions that drive them. beginEntering and beginLeaving walk a view subtree and
 * make the will-calls, and finish makes the matching did-calls on the same list. Transition::start
 * makes the will-calls and runs attach, then finishes either at once or from a one-shot main-loop
 * timer while the window ignores touches. Three static lists are shared across calls: the
 * scheduled timers (held weakly, so the earliest fire date can be asked for), the running
 * transitions (weak), and the graveyard of objects whose release waits for the next run-loop turn.
 */
#include "ui/detail/Appearance.h"

#include <algorithm>
#include <vector>

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"
#include "platform/runloop/Timer.h"
#include "ui/Timing.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace ui {

namespace {
std::vector<std::weak_ptr<rl::Timer>>& scheduled() {
  static std::vector<std::weak_ptr<rl::Timer>> timers;
  return timers;
}
}  // namespace

// A negative delay is clamped to zero. Before the new timer is recorded, entries whose timer is
// gone or invalidated are pruned, so the list only holds live timers.
std::shared_ptr<rl::Timer> scheduleAfter(double seconds, std::function<void()> fn) {
  detail::assertMainThread("ui::scheduleAfter");
  auto timer = rl::Timer::make(seconds < 0 ? 0 : seconds, false, [fn = std::move(fn)](rl::Timer&) {
    if (fn) fn();
  });
  rl::RunLoop::main().addTimer(timer, rl::kCommonModes);
  auto& list = scheduled();
  std::erase_if(list, [](auto& w) {
    auto t = w.lock();
    return !t || !t->isValid();
  });
  list.push_back(timer);
  return timer;
}

// The earliest fire date among timers still alive and valid, or nullopt when none is.
std::optional<double> nextScheduledTime() {
  std::optional<double> next;
  auto& list = scheduled();
  std::erase_if(list, [](auto& w) {
    auto t = w.lock();
    return !t || !t->isValid();
  });
  for (auto& w : list) {
    if (auto t = w.lock()) {
      const double at = t->fireDate();
      if (!next || at < *next) next = at;
    }
  }
  return next;
}

}  // namespace ui

namespace ui::detail {

#ifndef NDEBUG
void assertMainThread(const char* what) { rl::detail::checkOnMainThread(what, nullptr, 0); }
#endif

// ---- deferred release ----

namespace {
std::vector<std::shared_ptr<void>>& graveyard() {
  static std::vector<std::shared_ptr<void>> objects;
  return objects;
}
}  // namespace

void releaseLater(std::shared_ptr<void> object) {
  if (!object) return;
  graveyard().push_back(std::move(object));
  rl::RunLoop::main().post([] { releasePending(); });
}

void releasePending() {
  // Destructors may release more; keep going until nothing is left.
  while (!graveyard().empty()) {
    // Moving the list out leaves it valid but unspecified, hence clear(). Destructors run by
    // batch.clear() can call releaseLater again, which pushes into the emptied list, and the loop
    // then frees those too.
    auto batch = std::move(graveyard());
    graveyard().clear();
    batch.clear();
  }
}

// ---- appearance ----

ControllerList controllersIn(View& root) {
  ControllerList out;
  struct Walker {
    static void walk(View& v, ControllerList& out) {
      // keep stays null for a controller that no shared_ptr owns; vc is still recorded.
      if (ViewController* vc = v.viewController()) out.push_back({vc, vc->weak_from_this().lock()});
      // Iterates a copy of the child list, whose shared_ptrs keep each child alive for the length
      // of the walk.
      for (auto& child : std::vector<std::shared_ptr<View>>(v.subviews())) walk(*child, out);
    }
  };
  Walker::walk(root, out);
  return out;
}

ControllerList beginEntering(View& root, bool animated) {
  ControllerList out;
  for (auto& ref : controllersIn(root)) {
    const auto s = ref.vc->appearanceState();
    // A controller that is still disappearing is turned back towards appearing.
    if (s == AppearanceState::Disappeared || s == AppearanceState::Disappearing) {
      ref.vc->beginAppearanceTransition(true, animated);
      out.push_back(std::move(ref));
    }
  }
  return out;
}

ControllerList beginLeaving(View& root, bool animated) {
  ControllerList out;
  for (auto& ref : controllersIn(root)) {
    const auto s = ref.vc->appearanceState();
    if (s == AppearanceState::Appeared || s == AppearanceState::Appearing) {
      ref.vc->beginAppearanceTransition(false, animated);
      out.push_back(std::move(ref));
    }
  }
  return out;
}

void finish(const ControllerList& list) {
  for (auto& ref : list) ref.vc->endAppearanceTransition();
}

// ---- transitions ----

namespace {
std::vector<std::weak_ptr<Transition>>& running() {
  static std::vector<std::weak_ptr<Transition>> list;
  return list;
}
}  // namespace

std::shared_ptr<Transition> Transition::start(Window* window, Steps steps) {
  auto t = std::make_shared<Transition>();
  t->steps_ = std::move(steps);
  if (window) t->window_ = window->weak_from_this();
  // Without a window nothing is animated, and the transition finishes before start returns.
  const bool animated = t->steps_.animated && window != nullptr;
  for (View* v : t->steps_.outgoing) {
    if (!v || !v->window()) continue;
    auto list = beginLeaving(*v, animated);
    t->outgoing_.insert(t->outgoing_.end(), list.begin(), list.end());
  }
  if (t->steps_.incoming && t->steps_.incomingEntersWindow)
    t->incoming_ = beginEntering(*t->steps_.incoming, animated);
  if (t->steps_.attach) t->steps_.attach();
  if (!animated) {
    t->finish();
    return t;
  }
  window->beginIgnoringInteractionEvents();
  t->blocking_ = true;
  running().push_back(t);
  // The lambda holds a strong reference to the transition until the timer is destroyed. running()
  // holds only a weak one.
  t->timer_ = scheduleAfter(kTransitionDuration, [t] { t->finish(); });
  return t;
}

void Transition::finish() {
  if (finished_) return;
  finished_ = true;
  // Releasing the timer below may drop the last strong reference, which is the one held by its
  // lambda; keep holds this alive until finish returns.
  auto keep = shared_from_this();
  std::erase_if(running(), [this](auto& w) {
    auto t = w.lock();
    return !t || t.get() == this;
  });
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  if (blocking_) {
    if (auto w = window_.lock()) static_cast<Window&>(*w).endIgnoringInteractionEvents();
    blocking_ = false;
  }
  // Order: detach, then the outgoing did-disappear calls, then the incoming did-appear calls, then
  // done. steps_ is reset afterwards so the callbacks and the view pointers are let go.
  if (steps_.detach) steps_.detach();
  detail::finish(outgoing_);
  detail::finish(incoming_);
  if (steps_.done) steps_.done();
  steps_ = Steps{};
  outgoing_.clear();
  incoming_.clear();
}

void Transition::finishAll() {
  // Finishing one may start none (done callbacks run synchronously), but loop until the list is empty.
  for (int guard = 0; guard < 100 && !running().empty(); ++guard) {
    // A copy, because each finish() erases its own entry from running().
    auto list = running();
    for (auto& w : list) {
      if (auto t = w.lock()) t->finish();
    }
    std::erase_if(running(), [](auto& w) { return w.expired(); });
  }
}

}  // namespace ui::detail
