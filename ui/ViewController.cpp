/*
 * Manages one screen's controller: it loads the view lazily (loadView, then viewDidLoad), tells
 * view observers when the view is set, keeps the parent/child links and the presentation chain,
 * and tracks the appearance state. The presentation links live on each chain's root ancestor,
 * which is why the lookups climb parent_ first. Presenting and dismissing hand detail::Transition
 * a set of steps: attach adds the incoming view, detach removes the outgoing one, and done
 * finishes the work. The presenter's detach step records the superview and index its view left.
 * The dismissal's attach step reads them back to reinsert that view.
 */
#include "ui/ViewController.h"

#include <algorithm>
#include <cstdio>

#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

namespace {

// A function-local static, so there is one log for the whole program; it stays empty until
// setLifecycleLogForTesting replaces it, and log() calls it only when it is non-empty.
ViewController::LifecycleLog& lifecycleLog() {
  static ViewController::LifecycleLog log;
  return log;
}

void warn(const std::string& message) { std::fprintf(stderr, "ui: %s\n", message.c_str()); }

// The path of child indices from the top of the tree: a view is in front of another when its path sorts
// after the other's (descendants sort after their ancestors).
std::vector<std::size_t> zPath(const View& v) {
  // Walks up to the view with no superview, recording at each level the view's index among its
  // parent's subviews. Example: subview 2 of a view that is itself subview 0 of the top gives {0,
  // 2}; it sorts after {0} and before {1}.
  std::vector<std::size_t> path;
  for (const View* c = &v; c->superview(); c = c->superview()) {
    const auto& siblings = c->superview()->subviews();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i].get() == c) {
        path.push_back(i);
        break;
      }
    }
  }
  // The indices are gathered from the bottom up, so reversing them puts the top-level index first,
  // which makes vector comparison follow z-order.
  std::reverse(path.begin(), path.end());
  return path;
}

// A controller captured by a transition step: weakly when it is a shared object, else by address.
struct HostRef {
  // weak_from_this() is expired when no shared_ptr owns the controller; then get() returns the raw
  // address. When it is owned, get() returns {nullptr, nullptr} once the controller is gone, and
  // otherwise a pointer that keeps it alive for the step.
  explicit HostRef(ViewController* vc) : raw(vc), weak(vc->weak_from_this()), shared(!weak.expired()) {}
  std::pair<ViewController*, std::shared_ptr<ViewController>> get() const {
    if (!shared) return {raw, nullptr};
    auto keep = weak.lock();
    return {keep.get(), keep};
  }
  ViewController* raw;
  std::weak_ptr<ViewController> weak;
  bool shared;
};

}  // namespace

ViewController::ViewController() = default;

// Clears only the back-links that still point at this controller, so the view, the children and
// the presented screen are not left with a dangling pointer.
ViewController::~ViewController() {
  if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
  for (auto& child : children_) {
    if (child->parent_ == this) child->parent_ = nullptr;
  }
  if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

rl::ScopedRestorer ViewController::setLifecycleLogForTesting(LifecycleLog log) {
  return rl::ScopedRestorer::replace(lifecycleLog(), std::move(log));
}

void ViewController::log(const char* event) const {
  if (auto& l = lifecycleLog()) l(*this, event);
}

// Without a current application the size is 320 wide by 480 minus the status bar; with one, it is
// the key window's content size, placed at the origin.
Rect ViewController::defaultViewFrame() {
  if (Application* app = Application::current()) {
    const Rect content = app->keyWindow().contentFrame();
    return {0, 0, content.width(), content.height()};
  }
  return {0, 0, 320, 480 - Window::kStatusBarHeight};
}

View& ViewController::view() { return *sharedView(); }

std::shared_ptr<View> ViewController::sharedView() {
  if (view_) return view_;
  detail::assertMainThread("ViewController::view");
  // Re-entered from inside loadView before it set a view: a default view is installed and
  // returned, which avoids loading again recursively.
  if (loadingView_) {
    // loadView asked for the view before making one: give it the default view to build on.
    setView(std::make_shared<View>(defaultViewFrame()));
    return view_;
  }
  // Keeps the controller alive while loadView and viewDidLoad run; the lock is empty when no
  // shared_ptr owns it.
  auto keep = weak_from_this().lock();
  loadingView_ = true;
  log("loadView");
  loadView();
  // A loadView override that sets no view still leaves the controller with the default one.
  if (!view_) setView(std::make_shared<View>(defaultViewFrame()));
  loadingView_ = false;
  log("viewDidLoad");
  viewDidLoad();
  return view_;
}

void ViewController::loadView() { setView(std::make_shared<View>(defaultViewFrame())); }

void ViewController::setView(std::shared_ptr<View> view) {
  detail::assertMainThread("ViewController::setView");
  // Setting the same view again changes nothing and notifies no observer.
  if (view == view_) return;
  if (view_ && view_->owner_ == this) view_->owner_ = nullptr;
  // A view owned by another controller is taken from it, so each view has at most one owning
  // controller.
  if (view && view->owner_ && view->owner_ != this) view->owner_->view_.reset();
  view_ = std::move(view);
  if (view_) view_->owner_ = this;
  auto keep = weak_from_this().lock();
  // Iterates over a copy, so observers may add or remove observers while being told; one removed
  // during this round is still called in it.
  for (auto& [id, observer] : std::vector(viewObservers_)) {
    if (observer) observer(*this);
  }
}

int ViewController::addViewObserver(std::function<void(ViewController& vc)> observer) {
  // Ids start at 1 and only grow, so an id is never handed out twice.
  const int id = nextViewObserver_++;
  viewObservers_.emplace_back(id, std::move(observer));
  return id;
}

void ViewController::removeViewObserver(int id) {
  std::erase_if(viewObservers_, [id](auto& o) { return o.first == id; });
}

void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  navigationItem().setTitle(title_);
}

NavigationItem& ViewController::navigationItem() { return *sharedNavigationItem(); }

std::shared_ptr<NavigationItem> ViewController::sharedNavigationItem() {
  // Created on first request, carrying the title as it is at that moment.
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

NavigationController* ViewController::navigationController() const {
  // The search starts at the parent and climbs; the controller itself is not tested.
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  }
  return nullptr;
}

// ---- containment ----

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  detail::assertMainThread("ViewController::addChildViewController");
  // Ignores a null child, the controller itself, and a child it already has.
  if (!child || child.get() == this || child->parent_ == this) return;
  for (ViewController* p = parent_; p; p = p->parent_) {
    if (p == child.get()) return;  // an ancestor cannot become a child
  }
  // A child of another parent is detached first, which calls its
  // didMoveToParentViewController(nullptr) before the willMove call here.
  if (child->parent_) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
  detail::assertMainThread("ViewController::removeFromParentViewController");
  if (!parent_) return;
  auto keep = weak_from_this().lock();
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
  // The parent's reference is taken out of children_ and passed to detail::releaseLater instead of
  // being dropped inside this call.
  std::shared_ptr<ViewController> held;
  if (it != siblings.end()) {
    held = *it;
    siblings.erase(it);
  }
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
  if (held) detail::releaseLater(std::move(held));
}

ViewController* ViewController::rootAncestor() {
  ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

ViewController* ViewController::visibleChildViewController() const {
  ViewController* best = nullptr;
  std::vector<std::size_t> bestPath;
  for (auto& child : children_) {
    View* v = child->viewIfLoaded();
    // Skips children whose view is not loaded, not in a window, hidden or transparent. Among the
    // rest, the largest zPath wins, which is the front-most view; on a tie the earlier child
    // stays.
    if (!v || !v->window() || !v->isVisibleSelf()) continue;
    auto path = zPath(*v);
    if (!best || path > bestPath) {
      best = child.get();
      bestPath = std::move(path);
    }
  }
  return best;
}

// ---- presentation ----

ViewController* ViewController::presentingViewController() const {
  const ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c->presenting_;
}

ViewController* ViewController::presentedViewController() const {
  return sharedPresentedViewController().get();
}

std::shared_ptr<ViewController> ViewController::sharedPresentedViewController() const {
  const ViewController* c = this;
  while (c->parent_) c = c->parent_;
  return c->presented_;
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                                           std::function<void()> completion) {
  detail::assertMainThread("ViewController::presentViewController");
  if (!vc) return false;
  ViewController* host = rootAncestor();
  // Refuses a screen that is the host itself, has a parent, or already takes part in a
  // presentation.
  if (vc.get() == host || vc->parent_ || vc->presenting_ || vc->presented_) {
    warn("presentViewController: " + vc->className() + " is already on screen elsewhere; not presented");
    return false;
  }
  // Running transitions are brought to their end before the checks below read presented_.
  detail::Transition::finishAll();
  if (host->presented_) {
    warn("presentViewController: " + host->className() + " already presents " +
         host->presented_->className() + "; " + vc->className() + " not presented");
    return false;
  }
  View* hostView = host->viewIfLoaded();
  Window* window = hostView ? hostView->window() : nullptr;
  if (!window) {
    warn("presentViewController: " + host->className() + " is not in the window; " + vc->className() +
         " not presented");
    return false;
  }
  if (window->rootViewController() == vc.get()) return false;

  // The links are set now, before the transition runs; the incoming view is loaded here and sized
  // to the window's content area.
  host->presented_ = vc;
  vc->presenting_ = host;
  auto incoming = vc->sharedView();
  incoming->setFrame(window->contentFrame());
  auto outgoing = hostView->shared_from_this();

  detail::Transition::Steps steps;
  steps.outgoing = {outgoing.get()};
  steps.incoming = incoming.get();
  steps.incomingEntersWindow = true;
  steps.animated = animated;
  std::weak_ptr<View> weakWindow = window->weak_from_this();
  steps.attach = [weakWindow, incoming] {
    // The window is held weakly, so the step does nothing if the window is gone by then.
    if (auto w = weakWindow.lock()) static_cast<Window&>(*w).addFrontView(incoming);
  };
  const HostRef ref(host);
  steps.detach = [ref, outgoing] {
    // Records the outgoing view's index and superview on the host before removing it; dismissal
    // reads them to put the view back. Nothing is recorded when the host is gone or the view has
    // no superview.
    auto [h, keep] = ref.get();
    View* parent = outgoing->superview();
    if (!h || !parent) return;
    const auto& siblings = parent->subviews();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
      if (siblings[i] == outgoing) h->savedIndex_ = i;
    }
    h->savedSuperview_ = parent->weak_from_this();
    outgoing->removeFromSuperview();
  };
  steps.done = std::move(completion);
  detail::Transition::start(window, std::move(steps));
  return true;
}

bool ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  detail::assertMainThread("ViewController::dismissViewController");
  detail::Transition::finishAll();
  ViewController* root = rootAncestor();
  // Example: A presents B and B presents C. Called on A, the host is A; called on C, root C
  // presents nothing, so the host is its presenter B.
  ViewController* host = root->presented_ ? root : root->presenting_;
  if (!host || !host->presented_) return false;

  // What shows is the last screen of the presentation chain; the ones between go without calls.
  ViewController* top = host->presented_.get();
  while (top->presented_) top = top->presented_.get();
  // outgoing stays null when the top screen's view was never loaded; the window then comes from
  // the saved superview.
  std::shared_ptr<View> outgoing = top->isViewLoaded() ? top->sharedView() : nullptr;
  Window* window = outgoing ? outgoing->window() : nullptr;
  std::shared_ptr<View> incoming = host->sharedView();
  auto savedSuperview = host->savedSuperview_.lock();
  if (!window && savedSuperview) window = savedSuperview->window();

  detail::Transition::Steps steps;
  if (outgoing) steps.outgoing = {outgoing.get()};
  steps.incoming = incoming.get();
  steps.incomingEntersWindow = incoming->window() == nullptr && savedSuperview && savedSuperview->window();
  // Animates only when there is a window to run on.
  steps.animated = animated && window;
  const std::size_t savedIndex = host->savedIndex_;
  steps.attach = [incoming, outgoing, savedSuperview, savedIndex] {
    // Puts the host's view directly below the outgoing view when that is still in the saved
    // superview. Otherwise it goes at the saved index clamped to the subview count: saved index 3
    // with 2 subviews appends at 2.
    if (!savedSuperview || incoming->superview()) return;
    if (outgoing && outgoing->superview() == savedSuperview.get()) {
      savedSuperview->insertSubviewBelow(incoming, *outgoing);
    } else {
      savedSuperview->insertSubview(incoming, std::min(savedIndex, savedSuperview->subviews().size()));
    }
  };
  steps.detach = [outgoing] {
    if (outgoing) outgoing->removeFromSuperview();
  };
  const HostRef ref(host);
  steps.done = [ref, completion = std::move(completion)] {
    // Clears the saved place and unlinks the whole chain before calling completion.
    auto [h, keep] = ref.get();
    if (h) {
      h->savedSuperview_.reset();
      h->unlinkPresentation();
    }
    if (completion) completion();
  };
  detail::Transition::start(window, std::move(steps));
  return true;
}

void ViewController::unlinkPresentation() {
  auto p = std::move(presented_);
  presented_.reset();
  // Walks the chain, clearing each screen's presenting_ and presented_ and handing each screen to
  // detail::releaseLater.
  while (p) {
    p->presenting_ = nullptr;
    auto next = std::move(p->presented_);
    p->presented_.reset();
    detail::releaseLater(std::move(p));
    p = std::move(next);
  }
}

// ---- appearance ----

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = weak_from_this().lock();
  if (appearing) {
    // A repeated call in the same direction does nothing; the animated flag is stored so the
    // matching end call passes the same value.
    if (appearance_ == AppearanceState::Appearing || appearance_ == AppearanceState::Appeared) return;
    appearance_ = AppearanceState::Appearing;
    appearanceAnimated_ = animated;
    log("viewWillAppear");
    viewWillAppear(animated);
  } else {
    if (appearance_ == AppearanceState::Disappearing || appearance_ == AppearanceState::Disappeared) return;
    appearance_ = AppearanceState::Disappearing;
    appearanceAnimated_ = animated;
    log("viewWillDisappear");
    viewWillDisappear(animated);
  }
}

void ViewController::endAppearanceTransition() {
  auto keep = weak_from_this().lock();
  // Only a pending transition completes; in the Appeared or Disappeared state this does nothing.
  if (appearance_ == AppearanceState::Appearing) {
    appearance_ = AppearanceState::Appeared;
    log("viewDidAppear");
    viewDidAppear(appearanceAnimated_);
  } else if (appearance_ == AppearanceState::Disappearing) {
    appearance_ = AppearanceState::Disappeared;
    log("viewDidDisappear");
    viewDidDisappear(appearanceAnimated_);
  }
}

// The view's superview, or nullptr while the view is not loaded.
Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

}  // namespace ui
