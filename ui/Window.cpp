/*
 * Keeps the root screen, the screens it presents, overlays and the alert layer in their places in
 * the window, and tells observers of every change to the tree. It also runs touches. A touch that
 * begins is hit-tested, checked against exclusive touch and recorded in touches_. The recognisers
 * of the hit view and its ancestors join one GestureSession that every touch shares until the last
 * one ends. Each event goes to the recognisers before the view, and a recogniser may cancel the
 * view's touches. Because deliveries can change touches_, each entry is looked up again after the
 * recognisers run.
 */
#include "ui/Window.h"

#include <algorithm>

#include "ui/AlertLayer.h"
#include "ui/GestureRecognizer.h"
#include "ui/ViewController.h"
#include "ui/detail/Appearance.h"
#include "ui/detail/Gestures.h"

namespace ui {

Window::Window(Rect frame) : View(frame) {
  alertLayer_ = std::make_shared<AlertLayer>(bounds());
  addSubview(alertLayer_);
}

Window::~Window() {
  // The gesture session and the touch records, which hold shared pointers to views, are released
  // before the View base destructor runs.
  gestures_.reset();
  touches_.clear();
  firstResponder_ = nullptr;
}

Rect Window::contentFrame() const {
  // Example: bounds (0, 0, 320, 480) with the status bar shown give (0, 20, 320, 460).
  const Rect b = bounds();
  if (statusBarHidden_) return b;
  return {b.minX(), b.minY() + kStatusBarHeight, b.width(), b.height() - kStatusBarHeight};
}

void Window::setStatusBarHidden(bool hidden) {
  if (hidden == statusBarHidden_) return;
  statusBarHidden_ = hidden;
  resizeScreens();
}

void Window::resizeScreens() {
  // Walks the root and each screen down its presentation chain; only views that are direct
  // subviews of this window are resized.
  for (ViewController* vc = root_.get(); vc; vc = vc->presented_.get()) {
    if (View* v = vc->viewIfLoaded(); v && v->superview() == this) v->setFrame(contentFrame());
  }
}

void Window::layoutSubviews() {
  // alertLayer_ is still null until the constructor has made it.
  if (alertLayer_) alertLayer_->setFrame(bounds());
  resizeScreens();
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  detail::assertMainThread("Window::setRootViewController");
  if (vc == root_) return;
  // A child screen or a presented screen cannot become the root.
  if (vc && (vc->parentViewController() || vc->presentingViewController())) return;  // a screen of another's
  // Finishes running transitions before the tree changes under them.
  detail::Transition::finishAll();

  auto old = root_;
  std::vector<std::shared_ptr<View>> leaving;
  if (old) {
    // The old topmost presented screen's view and the old root's view leave. Each goes in only
    // once, and only if it is in this window; when the root presents nothing, top is the root and
    // the duplicate check skips the second pass.
    ViewController* top = old.get();
    while (top->presented_) top = top->presented_.get();
    for (ViewController* c : {top, old.get()}) {
      View* v = c->viewIfLoaded();
      if (v && v->window() == this && (leaving.empty() || leaving.front().get() != v)) {
        leaving.push_back(v->shared_from_this());
      }
    }
  }
  root_ = vc;
  std::shared_ptr<View> incoming = vc ? vc->sharedView() : nullptr;
  // The incoming view gets the content frame before it is attached.
  if (incoming) incoming->setFrame(contentFrame());

  detail::Transition::Steps steps;
  for (auto& v : leaving) steps.outgoing.push_back(v.get());
  steps.incoming = incoming.get();
  steps.incomingEntersWindow = true;
  steps.animated = false;
  steps.attach = [this, incoming] {
    // Index 0 puts the new root behind overlays and presented screens.
    if (incoming) insertSubview(incoming, 0);
  };
  steps.detach = [leaving] {
    for (auto& v : leaving) v->removeFromSuperview();
  };
  // The old root unlinks its presentation chain and is released later rather than inside the
  // transition.
  steps.done = [old] {
    if (!old) return;
    old->unlinkPresentation();
    detail::releaseLater(old);
  };
  detail::Transition::start(this, std::move(steps));
}

void Window::addOverlay(std::shared_ptr<ViewController> vc) {
  detail::assertMainThread("Window::addOverlay");
  if (!vc) return;
  // A controller is listed once, but its view is still moved to just behind the alert layer again.
  if (std::find(overlays_.begin(), overlays_.end(), vc) == overlays_.end()) overlays_.push_back(vc);
  addFrontView(vc->sharedView());
}

void Window::removeOverlay(const ViewController& vc) {
  auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](auto& o) { return o.get() == &vc; });
  if (it == overlays_.end()) return;
  // Holds the controller while its view leaves; the removal reaches willRemoveSubview, which takes
  // it off the list. A controller whose view is not on the window is taken off here instead.
  auto keep = *it;
  if (View* v = keep->viewIfLoaded(); v && v->superview() == this) {
    v->removeFromSuperview();
  } else {
    overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), keep), overlays_.end());
    detail::releaseLater(keep);
  }
}

void Window::addFrontView(std::shared_ptr<View> view) {
  if (!view) return;
  if (view->superview() == this && alertLayer_->superview() == this) {
    // already here: move it just behind the alert layer
    insertSubviewBelow(view, *alertLayer_);
    return;
  }
  // Goes just behind the alert layer, in front of every screen and overlay.
  insertSubviewBelow(std::move(view), *alertLayer_);
}

void Window::didAddSubview(View& subview) {
  // Any other subview added after the alert layer sends the alert layer back to the front, so it
  // stays the last subview.
  if (alertLayer_ && &subview != alertLayer_.get() && alertLayer_->superview() == this &&
      subviews().back().get() != alertLayer_.get()) {
    bringSubviewToFront(*alertLayer_);
  }
}

void Window::willRemoveSubview(View& subview) {
  // Only a view owned by a listed overlay controller ends that controller's listing.
  ViewController* owner = subview.viewController();
  if (!owner) return;
  auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](auto& o) { return o.get() == owner; });
  if (it == overlays_.end()) return;
  if (owner->presented_) return;  // it presents a screen: its view comes back on dismissal
  auto keep = *it;
  overlays_.erase(it);
  detail::releaseLater(std::move(keep));  // the controller may be running the call that removed its view
}

void Window::addObserver(ViewObserver* observer) {
  // Null and already listed observers are ignored.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void Window::removeObserver(ViewObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Window::notifyAdded(View& parent, View& child, std::size_t index) {
  // Iterates a copy, so an observer may add or remove observers while it is told.
  for (auto* o : std::vector<ViewObserver*>(observers_)) o->viewAdded(parent, child, index);
}
void Window::notifyRemoved(View& parent, View& child) {
  for (auto* o : std::vector<ViewObserver*>(observers_)) o->viewRemoved(parent, child);
}
void Window::notifyReordered(View& parent, View& child, std::size_t index) {
  for (auto* o : std::vector<ViewObserver*>(observers_)) o->viewReordered(parent, child, index);
}
void Window::notifyChanged(View& view, ViewProperty property) {
  for (auto* o : std::vector<ViewObserver*>(observers_)) o->viewChanged(view, property);
}

void Window::startGestures(const Touch& touch, View& hit) {
  // One session serves every touch until the last ends; its hook cancels view touches only while
  // the window lives.
  if (!gestures_) {
    gestures_ = std::make_shared<detail::GestureSession>();
    std::weak_ptr<View> weakSelf = weak_from_this();
    gestures_->cancelViewTouches = [this, weakSelf] {
      if (weakSelf.lock()) cancelViewTouches();
    };
  }
  // The recognisers of the hit view, then of each ancestor, that take this touch.
  for (View* v = &hit; v; v = v->superview()) {
    // A copy, since a delegate asked below may change the view's recogniser list.
    for (auto& r : std::vector(v->gestureRecognizers())) {
      // Disabled recognisers and those already past Possible are left out.
      if (!r->isEnabled() || r->state() != GestureState::Possible) continue;
      auto& list = gestures_->recognizers;
      // A recogniser that joined for an earlier touch is not added twice.
      if (std::find(list.begin(), list.end(), r) != list.end()) continue;
      if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, touch)) continue;
      r->session_ = gestures_;
      list.push_back(r);
    }
  }
}

void Window::deliverToRecognizers(TouchPhase phase, const Touch& touch) {
  if (!gestures_) return;
  auto session = gestures_;
  // Iterates a copy, since delivery may change the session's list. A Began goes to every
  // recogniser whose view holds the hit view, including ones that joined for earlier touches.
  for (auto& r : std::vector(session->recognizers)) {
    if (phase != TouchPhase::Began) {
      // only recognisers that follow this touch
      const auto& mine = r->activeTouches();
      if (std::none_of(mine.begin(), mine.end(), [&](const Touch& t) { return t.id == touch.id; })) continue;
    } else if (!touch.view || !r->view() || !touch.view->isDescendantOf(*r->view())) {
      continue;
    }
    r->deliver(phase, {touch});
  }
}

void Window::cancelViewTouches() {
  // Each view hears of a touch's cancellation once, and is held by a local shared pointer for the
  // call.
  for (auto& [id, active] : touches_) {
    if (active.viewCancelled) continue;
    active.viewCancelled = true;
    Touch t = active.touch;
    t.phase = TouchPhase::Cancelled;
    auto view = active.view;
    view->touchesCancelled({t});
  }
}

void Window::endGestures() {
  if (!gestures_) return;
  // The session is moved out first, so nothing the recognisers do while finishing their sequence
  // reaches it through gestures_.
  auto session = std::move(gestures_);
  gestures_.reset();
  for (auto& r : session->recognizers) r->finishSequence();
}

View* Window::dispatchTouch(TouchPhase phase, Point location, int touchId, double timestamp) {
  detail::assertMainThread("Window::dispatchTouch");
  auto keepSelf = shared_from_this();
  if (phase == TouchPhase::Began) {
    // A touch id that is already active starts nothing new.
    if (ignoring_ > 0 || touches_.count(touchId)) return nullptr;
    View* hit = hitTest(convertPointFromView(location, nullptr));
    if (!hit) return nullptr;
    // Exclusive touch: a view that tracks a touch (one no recogniser took away) and is marked exclusive
    // keeps every other view from new touches; an exclusive view takes none while another view tracks.
    for (const auto& [id, active] : touches_) {
      // Touches a recogniser took away, and touches on the hit view itself, do not block this one.
      if (active.viewCancelled || active.view.get() == hit) continue;
      if (active.view->isExclusiveTouch() || hit->isExclusiveTouch()) return nullptr;
    }
    Touch t;
    t.id = touchId;
    t.phase = TouchPhase::Began;
    t.windowLocation = t.previousWindowLocation = t.startWindowLocation = location;
    t.timestamp = timestamp;
    t.view = hit;
    t.window = this;
    auto keep = hit->shared_from_this();
    // Example: a recogniser has cancelled touch 1 for its view; touch 2 then begins with
    // viewCancelled set, so its view never hears touchesBegan for it. This holds only when at
    // least one touch is active.
    const bool othersCancelled =
        !touches_.empty() &&
        std::all_of(touches_.begin(), touches_.end(), [](auto& e) { return e.second.viewCancelled; });
    touches_[touchId] = ActiveTouch{t, keep, othersCancelled};
    startGestures(t, *hit);
    deliverToRecognizers(TouchPhase::Began, t);
    // Looked up again, since the recognisers may have cancelled the view's touches meanwhile.
    auto it = touches_.find(touchId);
    if (it != touches_.end() && !it->second.viewCancelled) keep->touchesBegan({t});
    return hit;
  }
  auto it = touches_.find(touchId);
  if (it == touches_.end()) return nullptr;
  Touch& t = it->second.touch;
  t.previousWindowLocation = t.windowLocation;
  t.windowLocation = location;
  t.timestamp = timestamp;
  t.phase = phase;
  auto view = it->second.view;
  // A copy, since the entry that t refers to may be erased while recognisers run.
  const Touch copy = t;
  deliverToRecognizers(phase, copy);
  it = touches_.find(touchId);
  // The entry is gone, so the view hears nothing of this event.
  if (it == touches_.end()) return view.get();
  const bool cancelled = it->second.viewCancelled;
  if (phase == TouchPhase::Moved || phase == TouchPhase::Stationary) {
    if (!cancelled) view->touchesMoved({copy});
    return view.get();
  }
  // Ended and Cancelled remove the record before the view is told.
  touches_.erase(it);
  if (!cancelled) {
    if (phase == TouchPhase::Cancelled) {
      view->touchesCancelled({copy});
    } else {
      view->touchesEnded({copy});
    }
  }
  // The last touch to end finishes the gesture session.
  if (touches_.empty()) endGestures();
  return view.get();
}

}  // namespace ui
