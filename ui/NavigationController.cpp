/*
 * Keeps a stack of child view controllers under one shared navigation bar and swaps the visible
 * screen whenever the stack changes. Each change (push, the pops, setViewControllers) follows the
 * same order. It finishes running transitions, edits stack_, rebuilds the bar's items with
 * updateBar, and hands the outgoing and incoming screens to transition(). It then notifies the
 * stack observers. transition() builds detail::Transition steps: attach inserts the new view, and
 * detach removes the old view and only then detaches removed children from this parent. The
 * container view calls layoutContent on each layout pass, so the bar spans the width and the top
 * screen fills contentFrame().
 */
#include "ui/NavigationController.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

namespace {

// The navigation controller's own view: tells its controller when its size changes.
class NavigationContainerView : public View {
 public:
  using View::View;
  std::string className() const override { return "NavigationContainerView"; }

 protected:
  // Forwards layout to the owning controller; the dynamic_cast yields null for any other
  // controller, and then nothing is laid out.
  void layoutSubviews() override {
    if (auto* nav = dynamic_cast<NavigationController*>(viewController())) nav->layoutContent();
  }
};

void warnNavigation(const std::string& message) { std::fprintf(stderr, "ui: %s\n", message.c_str()); }

}  // namespace

// The bar starts 320 points wide; layoutContent resizes it once the view loads. A root that
// accepts() refuses leaves the stack empty, and updateBar then sets no items.
NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : bar_(std::make_shared<NavigationBar>(Rect(0, 0, 320, NavigationBar::kHeight))) {
  if (root && accepts(*root)) {
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(this);
  }
  updateBar();
}

// The bar is held by shared pointer and is a subview of the container, so its back action is
// cleared to keep it from calling into this controller after destruction.
NavigationController::~NavigationController() { bar_->setBackAction({}); }

// Refuses this controller itself, one already in a parent or presented by another, and one already
// on the stack.
bool NavigationController::accepts(const ViewController& vc) const {
  if (&vc == this || vc.parentViewController() || vc.presentingViewController()) return false;
  return std::none_of(stack_.begin(), stack_.end(), [&](auto& s) { return s.get() == &vc; });
}

void NavigationController::updateBar() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  // Items follow the stack, root first, so the bar's last item belongs to the top screen.
  for (auto& vc : stack_) items.push_back(vc->sharedNavigationItem());
  bar_->setItems(std::move(items));
}

void NavigationController::loadView() {
  auto container = std::make_shared<NavigationContainerView>(defaultViewFrame());
  setView(container);
  // weak_from_this() is expired when no shared_ptr owns this controller; then `shared` is false
  // and the action uses the raw pointer. Otherwise it locks the weak pointer, keeping the
  // controller alive for the pop, or does nothing once it is gone.
  std::weak_ptr<ViewController> weakSelf = weak_from_this();
  NavigationController* raw = this;
  const bool shared = !weakSelf.expired();
  bar_->setBackAction([weakSelf, raw, shared] {
    auto keep = weakSelf.lock();
    NavigationController* nav = shared ? static_cast<NavigationController*>(keep.get()) : raw;
    if (nav) nav->popViewController(true);
  });
  container->addSubview(bar_);
  // sharedView() loads the top screen's view, which is placed below the bar so the bar draws over
  // it.
  if (auto top = stack_.empty() ? nullptr : stack_.back())
    container->insertSubviewBelow(top->sharedView(), *bar_);
  layoutContent();
}

// With the bar hidden or translucent, content takes the whole bounds; otherwise it starts below
// the bar. For bar height H and bounds 320x480, the result is (0, H, 320, 480-H), and the height
// clamps at 0 when the bounds are shorter than the bar.
Rect NavigationController::contentFrame() const {
  View* v = viewIfLoaded();
  const Rect b = v ? v->bounds() : Rect({0, 0}, defaultViewFrame().size);
  if (barHidden_ || bar_->isTranslucent()) return b;
  return {b.minX(), b.minY() + NavigationBar::kHeight, b.width(),
          std::max(0.0, b.height() - NavigationBar::kHeight)};
}

void NavigationController::layoutContent() {
  View* v = viewIfLoaded();
  if (!v) return;
  bar_->setFrame({0, 0, v->bounds().width(), NavigationBar::kHeight});
  bar_->setHidden(barHidden_);
  if (ViewController* top = topViewController()) {
    // Only a top view already inside this container is resized; a view not yet attached gets its
    // frame from transition().
    if (View* tv = top->viewIfLoaded(); tv && tv->superview() == v) tv->setFrame(contentFrame());
  }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  detail::assertMainThread("NavigationController::setNavigationBarHidden");
  if (hidden == barHidden_) return;
  barHidden_ = hidden;
  layoutContent();
}

ViewController* NavigationController::visibleViewController() const {
  ViewController* top = topViewController();
  // A controller presented over this one is what is on screen, so it wins over the stack's top.
  if (ViewController* presented = presentedViewController()) return presented;
  return top;
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
  detail::assertMainThread("NavigationController::pushViewController");
  if (!vc || !accepts(*vc)) {
    warnNavigation("pushViewController: " + (vc ? vc->className() : std::string("null")) +
                   " cannot be pushed");
    return false;
  }
  // A running transition completes first, so its attach, detach and releases act before this
  // change reads stack_.back().
  detail::Transition::finishAll();
  auto from = stack_.empty() ? nullptr : stack_.back();
  addChildViewController(vc);
  stack_.push_back(vc);
  updateBar();
  // Push direction, with nothing to release. didMoveToParentViewController follows, once the view
  // has been handed to the transition.
  transition(from, vc, true, animated, {});
  vc->didMoveToParentViewController(this);
  stackChanged();
  return true;
}

int NavigationController::addViewControllersObserver(std::function<void(NavigationController& nc)> observer) {
  // Ids only increase, so removing one observer never removes a later one.
  const int id = nextStackObserver_++;
  stackObservers_.emplace_back(id, std::move(observer));
  return id;
}

void NavigationController::removeViewControllersObserver(int id) {
  std::erase_if(stackObservers_, [id](auto& o) { return o.first == id; });
}

void NavigationController::stackChanged() {
  // Holds a strong reference while observers run, so one dropping the last owner cannot destroy
  // this controller mid-loop. The loop iterates a copy, so observers may add or remove observers.
  auto keep = weak_from_this().lock();
  for (auto& [id, observer] : std::vector(stackObservers_)) {
    if (observer) observer(*this);
  }
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  detail::assertMainThread("NavigationController::popViewController");
  detail::Transition::finishAll();
  // The root is never popped: with under two entries nothing changes and null is returned.
  if (stack_.size() < 2) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  from->willMoveToParentViewController(nullptr);
  updateBar();
  // The popped controller goes in `removed`, so removeFromParentViewController runs only when the
  // detach step runs, or at once when no view is loaded.
  transition(from, stack_.back(), false, animated, {from});
  stackChanged();
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const ViewController& vc, bool animated) {
  detail::assertMainThread("NavigationController::popToViewController");
  detail::Transition::finishAll();
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& s) { return s.get() == &vc; });
  // Empty when vc is not on the stack or is already on top. For stack [A,B,C,D],
  // popToViewController(B) removes [C,D], leaves [A,B] and transitions D to B.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  updateBar();
  transition(from, stack_.back(), false, animated, removed);
  stackChanged();
  return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  // With a single entry, popToViewController finds the root on top and returns empty.
  if (stack_.empty()) return {};
  return popToViewController(*stack_.front(), animated);
}

bool NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
  detail::assertMainThread("NavigationController::setViewControllers");
  std::set<const ViewController*> seen;
  for (auto& vc : vcs) {
    // Entries already on the stack are checked apart from others, since accepts() refuses anything
    // on the stack or with a parent.
    const bool known = vc && std::any_of(stack_.begin(), stack_.end(), [&](auto& s) { return s == vc; });
    // The whole list is validated before anything changes: no nulls, no repeats, and each new
    // entry acceptable.
    if (!vc || !seen.insert(vc.get()).second || (!known && !accepts(*vc))) {
      warnNavigation(
          "setViewControllers: the list has a null, repeated or foreign screen; the stack is unchanged");
      return false;
    }
  }
  if (vcs.empty()) {
    warnNavigation("setViewControllers: an empty list; the stack is unchanged");
    return false;
  }
  detail::Transition::finishAll();
  auto from = stack_.empty() ? nullptr : stack_.back();
  std::vector<std::shared_ptr<ViewController>> removed;
  for (auto& old : stack_) {
    if (!seen.count(old.get())) removed.push_back(old);
  }
  std::vector<std::shared_ptr<ViewController>> added;
  for (auto& vc : vcs) {
    if (std::none_of(stack_.begin(), stack_.end(), [&](auto& s) { return s == vc; })) added.push_back(vc);
  }
  for (auto& r : removed) r->willMoveToParentViewController(nullptr);
  for (auto& a : added) addChildViewController(a);
  // Push direction only when the new top is newly added. For [A,B] set to [A,C], B is removed, C
  // is added and the direction is push; set to [A], B is removed and the direction is pop.
  const bool push = std::find(added.begin(), added.end(), vcs.back()) != added.end();
  stack_ = std::move(vcs);
  updateBar();
  transition(from, stack_.back(), push, animated, removed);
  for (auto& a : added) a->didMoveToParentViewController(this);
  stackChanged();
  return true;
}

void NavigationController::transition(std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to, bool push, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> removed) {
  // `removed` is captured by value so the children can be detached later, in the detach step.
  auto release = [removed] {
    for (auto& r : removed) r->removeFromParentViewController();
  };
  View* container = viewIfLoaded();
  // With no loaded container, or the same top, removed children are released at once and nothing
  // animates.
  if (!container || from == to) {
    release();
    return;
  }
  auto toView = to ? to->sharedView() : nullptr;  // loads the arriving screen before any appearance call
  if (toView) toView->setFrame(contentFrame());
  std::shared_ptr<View> fromView;
  // The outgoing view is taken only while it is a subview of this container.
  if (from && from->viewIfLoaded() && from->viewIfLoaded()->superview() == container)
    fromView = from->sharedView();

  detail::Transition::Steps steps;
  if (fromView) steps.outgoing = {fromView.get()};
  steps.incoming = toView.get();
  steps.incomingEntersWindow = container->window() != nullptr;
  steps.animated = animated;
  // The container and bar are captured as shared pointers so they outlive the pending steps.
  auto containerRef = container->shared_from_this();
  auto bar = bar_;
  steps.attach = [containerRef, toView, fromView, bar, push] {
    if (!toView) return;
    // The screens' appearance calls ran before this and may have changed the bar's translucency.
    if (auto* nav = dynamic_cast<NavigationController*>(containerRef->viewController()))
      toView->setFrame(nav->contentFrame());
    // On a pop the new view goes under the outgoing one, which stays on top while leaving;
    // otherwise it goes just below the bar.
    if (!push && fromView && fromView->superview() == containerRef.get()) {
      containerRef->insertSubviewBelow(toView, *fromView);
    } else {
      containerRef->insertSubviewBelow(toView, *bar);
    }
  };
  steps.detach = [fromView, containerRef, release] {
    // The outgoing view is removed only if still in this container, then the removed children are
    // released.
    if (fromView && fromView->superview() == containerRef.get()) fromView->removeFromSuperview();
    release();
  };
  detail::Transition::start(container->window(), std::move(steps));
}

}  // namespace ui
