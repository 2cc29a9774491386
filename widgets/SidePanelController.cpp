/*
 * Container controller that holds a centre panel and optional left and right panels as child
 * controllers, each shown in its own container view. The state (centre, left or right visible)
 * sets the centre container's resting frame (adjustCenterFrame), and the side containers are laid
 * out around that frame. showSidePanel and showCenterPanel set the state, load or hide the side
 * panels and slide the centre container, with an optional bounce. A one-finger pan drags the
 * centre container and, on release, either completes the move or undoes it. Observers on the
 * centre panel keep the left-panel button and the pan recogniser attached as its view or
 * navigation stack change.
 */
#include "widgets/SidePanelController.h"

#include <cmath>

#include "platform/runloop/ThreadChecker.h"
#include "ui/BarButtonItem.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/WeakScreen.h"
#include "widgets/MenuIcon.h"

namespace {

constexpr unsigned kFlexibleSize = ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight;
// Length of the slide when the centre panel is replaced while a side panel is open.
constexpr double kCenterChangeDuration = 0.2;

// The panel leaves the container: told first, then its view goes, then it stops being a child.
void dropChild(const std::shared_ptr<ui::ViewController>& panel) {
  // A null panel is a no-op. Only an already loaded view is detached.
  if (!panel) return;
  panel->willMoveToParentViewController(nullptr);
  if (auto* v = panel->viewIfLoaded()) v->removeFromSuperview();
  panel->removeFromParentViewController();
}

// Searches depth first: the root itself, then each subview in order. Returns the first scroll view
// found, or null.
ui::ScrollView* firstScrollView(ui::View& root) {
  if (auto* s = dynamic_cast<ui::ScrollView*>(&root)) return s;
  for (auto& child : root.subviews()) {
    if (auto* s = firstScrollView(*child)) return s;
  }
  return nullptr;
}

}  // namespace

// Removes the observers registered on the centre panel, which can outlive this controller.
SidePanelController::~SidePanelController() { stopObservingCenterPanel(); }

// ---- look ----

std::shared_ptr<ui::Image> SidePanelController::defaultImage() { return MenuIcon::image(); }

// The item holds the controller weakly; a tap toggles the left panel.
std::shared_ptr<ui::BarButtonItem> SidePanelController::leftButtonForCenterPanel() {
  const auto weak = ui::weakScreen(*this);
  return ui::BarButtonItem::withImage(defaultImage(), ui::BarButtonItem::Style::Plain,
                                      [weak](ui::BarButtonItem&) {
                                        if (auto self = weak.lock()) self->toggleLeftPanel();
                                      });
}

// The shadow follows the container's bounds. When animate is set, the path change runs over
// duration so the shadow tracks a slide or rotation; the final value is set in either case.
// Clipping is turned off so the shadow can draw outside the bounds.
void SidePanelController::styleContainer(ui::View& container, bool animate, double duration) {
  ui::Layer& layer = container.layer();
  const ui::Path path = ui::Path::roundedRect(container.bounds(), 0);
  if (animate) {
    ui::PropertyAnimation a;
    a.keyPath = "shadowPath";
    a.to = path;
    a.duration = duration;
    layer.addAnimation(a, "shadowPath");
  }
  layer.setShadowPath(path);
  layer.setShadowColor(ui::Color::black());
  layer.setShadowRadius(10);
  layer.setShadowOpacity(0.75);
  container.setClipsToBounds(false);
}

void SidePanelController::stylePanel(ui::View& panel) {
  panel.layer().setCornerRadius(6);
  panel.setClipsToBounds(true);
}

// ---- sizes ----

ui::Rect SidePanelController::viewBounds() const {
  // Before the view loads, defaultViewFrame supplies the width, so panel widths can be computed
  // earlier.
  if (auto* v = viewIfLoaded()) return v->bounds();
  return defaultViewFrame();
}

// Precedence: full width when the centre is hidden and the left panel resizes; otherwise a
// non-zero fixed width; otherwise floor(width × percentage). For example, 320 × 0.8 gives 256.
double SidePanelController::leftVisibleWidth() const {
  const double width = viewBounds().width();
  if (centerPanelHidden_ && shouldResizeLeftPanel_) return width;
  if (leftFixedWidth_ != 0) return leftFixedWidth_;
  return std::floor(width * leftGapPercentage_);
}

double SidePanelController::rightVisibleWidth() const {
  const double width = viewBounds().width();
  if (centerPanelHidden_ && shouldResizeRightPanel_) return width;
  if (rightFixedWidth_ != 0) return rightFixedWidth_;
  return std::floor(width * rightGapPercentage_);
}

// Worked example with width 320 and side widths 256. Left visible puts x at 256; in
// multiple-active style the width also becomes 64. Right visible slides to x = -256, but
// multiple-active keeps x at 0 and narrows to 64. The result is stored as the resting frame that
// slides, pans and bounces aim at. Unknown states keep the full bounds.
ui::Rect SidePanelController::adjustCenterFrame() {
  ui::Rect frame = viewBounds();
  const double width = frame.width();
  switch (state_) {
    case kCenterVisible:
      frame.origin.x = 0;
      if (style_ == kMultipleActive) frame.size.width = width;
      break;
    case kLeftVisible:
      frame.origin.x = leftVisibleWidth();
      if (style_ == kMultipleActive) frame.size.width = width - leftVisibleWidth();
      break;
    case kRightVisible:
      frame.origin.x = -rightVisibleWidth();
      if (style_ == kMultipleActive) {
        frame.origin.x = 0;
        frame.size.width = width - rightVisibleWidth();
      }
      break;
    default:
      break;
  }
  centerPanelRestingFrame_ = frame;
  return frame;
}

// ---- view set-up ----

void SidePanelController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  ui::View& root = view();
  root.setAutoresizingMask(kFlexibleSize);
  // All three containers start at full bounds, and the side containers stay hidden until a side
  // opens.
  centerPanelContainer_ = std::make_shared<ui::View>(root.bounds());
  centerPanelRestingFrame_ = centerPanelContainer_->frame();
  centerPanelHidden_ = false;
  leftPanelContainer_ = std::make_shared<ui::View>(root.bounds());
  leftPanelContainer_->setHidden(true);
  rightPanelContainer_ = std::make_shared<ui::View>(root.bounds());
  rightPanelContainer_->setHidden(true);
  configureContainers();
  root.addSubview(centerPanelContainer_);
  root.addSubview(leftPanelContainer_);
  root.addSubview(rightPanelContainer_);
  setState(kCenterVisible);
  // Installs a centre panel set before the view loaded, since setCenterPanel only stores it then.
  swapCenter(nullptr, kStateNone, centerPanel_);
  // The side containers were added after the centre one, so the centre is raised to cover them.
  root.bringSubviewToFront(*centerPanelContainer_);
}

void SidePanelController::configureContainers() {
  // The left container is pinned to the left edge and the right one to the right edge while the
  // height follows the view.
  leftPanelContainer_->setAutoresizingMask(ui::kAutoresizingFlexibleHeight |
                                           ui::kAutoresizingFlexibleRightMargin);
  rightPanelContainer_->setAutoresizingMask(ui::kAutoresizingFlexibleHeight |
                                            ui::kAutoresizingFlexibleLeftMargin);
  centerPanelContainer_->setAutoresizingMask(kFlexibleSize);
  centerPanelContainer_->setFrame(view().bounds());
}

void SidePanelController::viewWillAppear(bool animated) {
  // The side containers are placed from the centre container's current frame, before it moves to
  // the resting frame.
  layoutSideContainers(false, 0);
  layoutSidePanels();
  centerPanelContainer_->setFrame(adjustCenterFrame());
  styleContainer(*centerPanelContainer_, false, 0);
}

// Only refreshes the resting frame; the container is not moved.
void SidePanelController::viewDidAppear(bool animated) { adjustCenterFrame(); }

ui::ViewController* SidePanelController::visibleChildViewController() const {
  // visiblePanel_ is weak; when it is unset or expired, the centre panel stands in.
  if (auto visible = visiblePanel_.lock()) return visible.get();
  return centerPanel_.get();
}

bool SidePanelController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const {
  // With the flag set, only portrait is accepted; otherwise every orientation is.
  if (!shouldDelegateAutorotateToVisiblePanel_) return true;
  return orientation == ui::InterfaceOrientation::Portrait;
}

void SidePanelController::willAnimateRotation(double duration) {
  if (!isViewLoaded()) return;
  // The frames are recomputed for the new bounds, and the shadows animate over the rotation's
  // duration.
  centerPanelContainer_->setFrame(adjustCenterFrame());
  layoutSideContainers(true, duration);
  layoutSidePanels();
  styleContainer(*centerPanelContainer_, true, duration);
  if (centerPanelHidden_) {
    ui::Rect frame = centerPanelRestingFrame_;
    // A hidden centre stays a full width off screen: to the right when the left panel is visible,
    // otherwise to the left.
    frame.origin.x = state_ == kLeftVisible ? frame.width() : -frame.width();
    centerPanelContainer_->setFrame(frame);
  }
}

// ---- side containers and panels ----

void SidePanelController::layoutSideContainers(bool animate, double duration) {
  // Does nothing before viewDidLoad creates the containers.
  if (!leftPanelContainer_) return;
  ui::Rect left = view().bounds();
  ui::Rect right = view().bounds();
  const ui::Rect center = centerPanelContainer_->frame();
  // Multiple-active style: the left container ends at the centre's left edge and the right one
  // starts at its right edge. For example, centre x 256 and width 64 give left 0…256 and right
  // from 320.
  if (style_ == kMultipleActive) {
    left.size.width = leftVisibleWidth();
    left.origin.x = center.minX() - left.width();
    right.size.width = rightVisibleWidth();
    right.origin.x = center.maxX();
  } else if (pushesSidePanels_ && !centerPanelHidden_) {
    left.origin.x = center.minX() - leftVisibleWidth();
    right.origin.x = center.maxX();
  }
  leftPanelContainer_->setFrame(left);
  rightPanelContainer_->setFrame(right);
  styleContainer(*leftPanelContainer_, animate, duration);
  styleContainer(*rightPanelContainer_, animate, duration);
}

void SidePanelController::layoutSidePanels() {
  if (leftPanel_ && leftPanel_->isViewLoaded() && leftPanelContainer_) {
    ui::Rect frame = leftPanelContainer_->bounds();
    if (shouldResizeLeftPanel_) frame.size.width = leftVisibleWidth();
    leftPanel_->view().setFrame(frame);
  }
  if (rightPanel_ && rightPanel_->isViewLoaded() && rightPanelContainer_) {
    ui::Rect frame = rightPanelContainer_->bounds();
    if (shouldResizeRightPanel_) {
      // Without pushing, the resized right panel is aligned to the container's right edge: 320 -
      // 256 = 64. When pushing, the container itself is shifted, so x stays 0.
      if (!pushesSidePanels_) frame.origin.x = rightPanelContainer_->bounds().width() - rightVisibleWidth();
      frame.size.width = rightVisibleWidth();
    }
    rightPanel_->view().setFrame(frame);
  }
}

void SidePanelController::loadLeftPanel() {
  // Only one side shows at a time, so the other container is hidden first.
  rightPanelContainer_->setHidden(true);
  if (leftPanelContainer_->isHidden() && leftPanel_) {
    ui::View& panel = leftPanel_->view();
    // The panel view is added only on first use or after unloadPanels detached it; it is sized and
    // styled before going in.
    if (!panel.superview()) {
      layoutSidePanels();
      panel.setAutoresizingMask(kFlexibleSize);
      stylePanel(panel);
      leftPanelContainer_->addSubview(leftPanel_->sharedView());
    }
    leftPanelContainer_->setHidden(false);
  }
}

void SidePanelController::loadRightPanel() {
  leftPanelContainer_->setHidden(true);
  if (rightPanelContainer_->isHidden() && rightPanel_) {
    ui::View& panel = rightPanel_->view();
    if (!panel.superview()) {
      layoutSidePanels();
      panel.setAutoresizingMask(kFlexibleSize);
      stylePanel(panel);
      rightPanelContainer_->addSubview(rightPanel_->sharedView());
    }
    rightPanelContainer_->setHidden(false);
  }
}

// Detaches side panel views only where allowed; load*Panel re-adds them because their superview is
// then null.
void SidePanelController::unloadPanels() {
  if (canUnloadLeftPanel_ && leftPanel_ && leftPanel_->isViewLoaded())
    leftPanel_->view().removeFromSuperview();
  if (canUnloadRightPanel_ && rightPanel_ && rightPanel_->isViewLoaded()) {
    rightPanel_->view().removeFromSuperview();
  }
}

void SidePanelController::hideSideContainers() {
  leftPanelContainer_->setHidden(true);
  rightPanelContainer_->setHidden(true);
}

// ---- centre panel ----

void SidePanelController::swapCenter(std::shared_ptr<ui::ViewController> previous, int previousState,
                                     std::shared_ptr<ui::ViewController> next) {
  // The same controller is not dropped and re-added. A null next leaves the container empty.
  if (previous != next) dropChild(previous);
  if (!next) return;
  // Callers pass centerPanel_ as next, since the layout step works on centerPanel_ and must run
  // before the view is added.
  loadCenterPanelWithPreviousState(previousState);
  addChildViewController(next);
  centerPanelContainer_->addSubview(next->sharedView());
  next->didMoveToParentViewController(this);
}

void SidePanelController::loadCenterPanelWithPreviousState(int previousState) {
  placeButtonForLeftPanel();
  // A side state had narrowed the centre in multiple-active style, so it is widened back to the
  // full view width. Coming from the right, it is placed at -rightVisibleWidth.
  if (style_ == kMultipleActive && (previousState == kLeftVisible || previousState == kRightVisible)) {
    ui::Rect frame = centerPanelContainer_->frame();
    frame.size.width = view().bounds().width();
    if (previousState == kRightVisible) frame.origin.x = -rightVisibleWidth();
    centerPanelContainer_->setFrame(frame);
  }
  ui::View& panel = centerPanel_->view();
  panel.setAutoresizingMask(kFlexibleSize);
  panel.setFrame(centerPanelContainer_->bounds());
  stylePanel(panel);
}

void SidePanelController::setCenterPanel(std::shared_ptr<ui::ViewController> panel) {
  VD_DCHECK_ON_MAIN_THREAD();
  auto previous = centerPanel_;
  if (panel == previous) return;
  stopObservingCenterPanel();
  centerPanel_ = panel;
  observeCenterPanel();
  // visiblePanel_ is weak, so it is refreshed to the new centre.
  if (state_ == kCenterVisible) visiblePanel_ = centerPanel_;
  if (!isViewLoaded()) return;  // viewDidLoad installs it
  // With a side open, the state returns to centre first. The container slides to the last computed
  // resting frame or, with bounce, a full width toward the side that was open (left gives +320 at
  // width 320). The swap and the slide back happen when that ends.
  if (state_ == kCenterVisible) {
    swapCenter(previous, kStateNone, panel);
    return;
  }
  const int previousState = state_;
  setState(kCenterVisible);
  const auto weak = ui::weakScreen(*this);
  ui::View::animate(
      kCenterChangeDuration,
      [this, previousState] {
        if (bounceOnCenterPanelChange_) {
          const double width = view().bounds().width();
          centerPanelRestingFrame_.origin.x = previousState == kLeftVisible ? width : -width;
        }
        centerPanelContainer_->setFrame(centerPanelRestingFrame_);
      },
      [weak, previous, previousState, panel](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Another panel may have been set meanwhile: only the one still wanted goes in.
        if (self->centerPanel_ != panel) {
          dropChild(previous);
          return;
        }
        self->swapCenter(previous, previousState, panel);
        self->showCenterPanel(true, false);
      });
}

// A navigation controller's stack changes re-place the left button, and view changes re-attach the
// pan recogniser. The identity check drops stack callbacks from a controller that is no longer the
// centre.
void SidePanelController::observeCenterPanel() {
  if (!centerPanel_) return;
  const auto weak = ui::weakScreen(*this);
  if (auto* nav = dynamic_cast<ui::NavigationController*>(centerPanel_.get())) {
    centerStackObserver_ = nav->addViewControllersObserver([weak](ui::NavigationController& changed) {
      auto self = weak.lock();
      if (self && self->centerPanel_.get() == &changed) self->placeButtonForLeftPanel();
    });
  }
  centerViewObserver_ = centerPanel_->addViewObserver([weak](ui::ViewController&) {
    if (auto self = weak.lock()) self->centerPanelViewChanged();
  });
  // Covers a view that is already loaded.
  centerPanelViewChanged();  // the current value at once
}

void SidePanelController::stopObservingCenterPanel() {
  // Must run before centerPanel_ changes, since the observers are removed from the current panel.
  // An id of 0 means none.
  if (!centerPanel_) return;
  if (centerViewObserver_) centerPanel_->removeViewObserver(centerViewObserver_);
  if (centerStackObserver_) {
    if (auto* nav = dynamic_cast<ui::NavigationController*>(centerPanel_.get())) {
      nav->removeViewControllersObserver(centerStackObserver_);
    }
  }
  centerViewObserver_ = centerStackObserver_ = 0;
}

void SidePanelController::centerPanelViewChanged() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!centerPanel_ || !recognizesPanGesture_) return;
  ui::View* v = centerPanel_->viewIfLoaded();
  if (!v) return;
  // centerPanViewHolder_ weakly remembers the view that already has a recogniser, so each view
  // gets only one; a view not yet loaded is handled by the view observer later.
  if (centerPanViewHolder_.lock().get() == v) return;  // this view has its recogniser already
  addPanGestureToView(*v, false);
  centerPanViewHolder_ = v->shared_from_this();
}

void SidePanelController::placeButtonForLeftPanel() {
  if (!leftPanel_) return;
  ui::ViewController* target = centerPanel_.get();
  // For a navigation controller, the button goes on its root controller; otherwise it goes on the
  // centre controller itself. An existing left item is kept.
  if (auto* nav = dynamic_cast<ui::NavigationController*>(target); nav && !nav->viewControllers().empty()) {
    target = nav->viewControllers().front().get();
  }
  if (!target) return;
  if (!target->navigationItem().leftBarButtonItem()) {
    target->navigationItem().setLeftBarButtonItem(leftButtonForCenterPanel());
  }
}

// ---- side panels ----

void SidePanelController::setLeftPanel(std::shared_ptr<ui::ViewController> panel) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (panel == leftPanel_) return;
  dropChild(leftPanel_);
  leftPanel_ = std::move(panel);
  // Only the child relationship is set here; the view joins the container in loadLeftPanel.
  if (leftPanel_) {
    addChildViewController(leftPanel_);
    leftPanel_->didMoveToParentViewController(this);
  }
  placeButtonForLeftPanel();
  if (state_ == kLeftVisible) visiblePanel_ = leftPanel_;
}

void SidePanelController::setRightPanel(std::shared_ptr<ui::ViewController> panel) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (panel == rightPanel_) return;
  dropChild(rightPanel_);
  rightPanel_ = std::move(panel);
  if (rightPanel_) {
    addChildViewController(rightPanel_);
    rightPanel_->didMoveToParentViewController(this);
  }
  if (state_ == kRightVisible) visiblePanel_ = rightPanel_;
}

// ---- state ----

void SidePanelController::setState(int state) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (state == state_) return;
  state_ = state;
  // The side containers take touches only while their side is visible; the centre state turns both
  // off.
  switch (state_) {
    case kCenterVisible:
      visiblePanel_ = centerPanel_;
      if (leftPanelContainer_) leftPanelContainer_->setUserInteractionEnabled(false);
      if (rightPanelContainer_) rightPanelContainer_->setUserInteractionEnabled(false);
      break;
    case kLeftVisible:
      visiblePanel_ = leftPanel_;
      if (leftPanelContainer_) leftPanelContainer_->setUserInteractionEnabled(true);
      break;
    case kRightVisible:
      visiblePanel_ = rightPanel_;
      if (rightPanelContainer_) rightPanelContainer_->setUserInteractionEnabled(true);
      break;
    default:
      break;
  }
}

void SidePanelController::setStyle(int style) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (style == style_) return;
  style_ = style;
  // When the view isn't loaded yet, viewDidLoad applies the style.
  if (isViewLoaded()) {
    configureContainers();
    layoutSideContainers(false, 0);
  }
}

// ---- showing ----

void SidePanelController::showLeftPanelAnimated(bool animated) { showLeftPanel(animated, false); }

void SidePanelController::showRightPanelAnimated(bool animated) { showRightPanel(animated, false); }

void SidePanelController::showCenterPanelAnimated(bool animated) {
  // A hidden centre is brought back (flag cleared, view reattached) before it slides.
  if (centerPanelHidden_) {
    centerPanelHidden_ = false;
    unhideCenterPanel();
  }
  showCenterPanel(animated, false);
}

void SidePanelController::toggleLeftPanel() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Only switches between centre and left; with the right panel open it does nothing.
  if (state_ == kLeftVisible) {
    showCenterPanel(true, false);
  } else if (state_ == kCenterVisible) {
    showLeftPanel(true, false);
  }
}

bool SidePanelController::accessibilityPerformEscape() {
  // Handles escape only while a side is open, returning whether it did.
  if (state_ != kLeftVisible && state_ != kRightVisible) return false;
  showCenterPanel(true, false);
  return true;
}

void SidePanelController::toggleRightPanel() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (state_ == kRightVisible) {
    showCenterPanel(true, false);
  } else if (state_ == kCenterVisible) {
    showRightPanel(true, false);
  }
}

void SidePanelController::showLeftPanel(bool animated, bool bounce) { showSidePanel(true, animated, bounce); }

void SidePanelController::showRightPanel(bool animated, bool bounce) {
  showSidePanel(false, animated, bounce);
}

void SidePanelController::showSidePanel(bool left, bool animated, bool bounce) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Forces the view to load so the containers exist.
  view();  // the containers exist once the view is loaded
  // The state is set before loading, and the new resting frame is computed before sliding from the
  // current position.
  setState(left ? kLeftVisible : kRightVisible);
  if (left)
    loadLeftPanel();
  else
    loadRightPanel();
  adjustCenterFrame();
  if (animated) {
    animateCenterPanel(bounce, nullptr);
  } else {
    centerPanelContainer_->setFrame(centerPanelRestingFrame_);
    styleContainer(*centerPanelContainer_, false, 0);
    if (style_ == kMultipleActive || pushesSidePanels_) layoutSideContainers(false, 0);
  }
  // In single-active style, a tap view covers the centre so a tap or pan on it closes the side.
  if (style_ == kSingleActive) setTapView(std::make_shared<ui::View>());
  toggleScrollsToTop(false, left, !left);
}

void SidePanelController::showCenterPanel(bool animated, bool bounce) {
  VD_DCHECK_ON_MAIN_THREAD();
  view();
  setState(kCenterVisible);
  adjustCenterFrame();
  if (animated) {
    const auto weak = ui::weakScreen(*this);
    animateCenterPanel(bounce, [weak](bool) {
      auto self = weak.lock();
      // A side panel opened again before the slide ended stays visible.
      if (!self || self->state_ != kCenterVisible) return;
      self->hideSideContainers();
      self->unloadPanels();
    });
  } else {
    centerPanelContainer_->setFrame(centerPanelRestingFrame_);
    styleContainer(*centerPanelContainer_, false, 0);
    if (style_ == kMultipleActive || pushesSidePanels_) layoutSideContainers(false, 0);
    hideSideContainers();
    unloadPanels();
  }
  setTapView(nullptr);
  // Only the centre's scroll view keeps scroll-to-top active.
  toggleScrollsToTop(true, false, false);
}

void SidePanelController::toggleScrollsToTop(bool center, bool left, bool right) {
  // Phone idiom only; this application runs as a phone application.
  for (auto [container, flag] :
       {std::pair{centerPanelContainer_.get(), center}, std::pair{leftPanelContainer_.get(), left},
        std::pair{rightPanelContainer_.get(), right}}) {
    if (!container) continue;
    // Only the first scroll view found in each container gets the flag.
    if (auto* scroll = firstScrollView(*container)) scroll->setScrollsToTop(flag);
  }
}

void SidePanelController::setTapView(std::shared_ptr<ui::View> tapView) {
  // Passing the current view is a no-op; passing null just removes the old one.
  if (tapView == tapView_) return;
  if (tapView_) tapView_->removeFromSuperview();
  tapView_ = std::move(tapView);
  if (!tapView_) return;
  tapView_->setFrame(centerPanelContainer_->bounds());
  tapView_->setAutoresizingMask(kFlexibleSize);
  const auto weak = ui::weakScreen(*this);
  tapView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->showCenterPanel(true, false);
  }));
  // This recogniser is flagged so shouldBegin accepts it without the direction tests.
  if (recognizesPanGesture_) addPanGestureToView(*tapView_, true);
  // Added last, so it sits above the centre panel's view.
  centerPanelContainer_->addSubview(tapView_);
}

// ---- dragging ----

void SidePanelController::addPanGestureToView(ui::View& target, bool forTapView) {
  const auto weak = ui::weakScreen(*this);
  auto pan = std::make_shared<ui::PanGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (auto self = weak.lock()) self->handlePan(g);
  });
  pan->setMinimumNumberOfTouches(1);
  pan->setMaximumNumberOfTouches(1);
  // The controller is the recogniser's delegate, so shouldBegin decides whether a pan starts.
  pan->setDelegate(std::weak_ptr<ui::GestureRecognizerDelegate>(ui::weakScreen(*this).lock()));
  if (forTapView) tapViewPan_ = pan;
  target.addGestureRecognizer(pan);
}

bool SidePanelController::isOnTopLevel(const ui::ViewController* vc) const {
  if (!vc) return false;
  // A navigation controller is top level only with exactly one controller on its stack; any other
  // non-null controller is.
  if (auto* nav = dynamic_cast<const ui::NavigationController*>(vc))
    return nav->viewControllers().size() == 1;
  return true;
}

bool SidePanelController::shouldBegin(ui::GestureRecognizer& recognizer) {
  if (&recognizer == tapViewPan_.lock().get()) return true;
  // A pan whose recogniser is no pan never starts.
  if (panningLimitedToTopViewController_ && !isOnTopLevel(centerPanel_.get())) return false;
  auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
  if (!pan) return false;
  const ui::Point t = pan->translationInView(centerPanelContainer_.get());
  // A leftward drag (x < 0) reveals the right panel and is gated by allowRightSwipe_; a rightward
  // drag is gated by allowLeftSwipe_.
  if (t.x < 0 && !allowRightSwipe_) return false;
  if (t.x > 0 && !allowLeftSwipe_) return false;
  // The drag must be mostly horizontal: (10, 5) gives 0.5 and starts, while (10, 10) gives 1 and
  // doesn't. There must also be a panel on the side being revealed.
  return t.x != 0 && std::abs(t.y) / std::abs(t.x) < 1 &&
         ((t.x > 0 && leftPanel_) || (t.x < 0 && rightPanel_));
}

void SidePanelController::handlePan(ui::GestureRecognizer& recognizer) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!recognizesPanGesture_) return;
  auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
  if (!pan || !centerPanelContainer_) return;
  const ui::GestureState phase = pan->state();
  // The start position feeds the release threshold and the slide duration.
  if (phase == ui::GestureState::Began) locationBeforePan_ = centerPanelContainer_->frame().origin;
  const ui::Point translation = pan->translationInView(centerPanelContainer_.get());
  ui::Rect frame = centerPanelRestingFrame_;
  // The centre follows the finger from its resting frame, limited by correctMovement and rounded
  // to whole points.
  frame.origin.x = std::round(centerPanelRestingFrame_.minX() + correctMovement(translation.x));
  if (style_ == kMultipleActive) frame.size.width = view().bounds().width() - frame.minX();
  centerPanelContainer_->setFrame(frame);
  if (state_ == kCenterVisible) {
    // While the centre is visible, dragging right reveals the left panel and dragging left the
    // right one.
    if (frame.minX() > 0) {
      loadLeftPanel();
    } else if (frame.minX() < 0) {
      loadRightPanel();
    }
  }
  if (style_ == kMultipleActive || pushesSidePanels_) layoutSideContainers(false, 0);
  if (phase == ui::GestureState::Ended) {
    // Measured from where the pan began. For example, width 320 × 0.15 gives a threshold of 48, so
    // a drag from 0 to 60 opens the left panel.
    const double delta = frame.minX() - locationBeforePan_.x;
    if (validateThreshold(delta)) {
      completePan(delta);
    } else {
      undoPan();
    }
  } else if (phase == ui::GestureState::Cancelled) {
    undoPan();
  }
}

// Returns the allowed movement relative to the resting frame. From the centre, there is no
// movement toward a side without a panel. Without overpan, it is clamped at the side width: left
// width 256 and a drag of 300 give 256.
double SidePanelController::correctMovement(double movement) const {
  const double position = centerPanelRestingFrame_.minX() + movement;
  if (state_ == kCenterVisible) {
    if ((position > 0 && !leftPanel_) || (position < 0 && !rightPanel_)) return 0;
    if (!allowLeftOverpan_ && position > leftVisibleWidth()) return leftVisibleWidth();
    if (!allowRightOverpan_ && position < -rightVisibleWidth()) return -rightVisibleWidth();
    return movement;
  }
  if (state_ == kRightVisible && !allowRightOverpan_) {
    // Dragging past the right panel's width returns 0, so the centre snaps back to rest instead of
    // stopping at the limit.
    if (position < -rightVisibleWidth()) return 0;
    if (position > rightPanelContainer_->frame().minX()) {
      return rightPanelContainer_->frame().minX() - centerPanelRestingFrame_.minX();
    }
    return movement;
  }
  if (state_ == kLeftVisible && !allowLeftOverpan_) {
    if (position > leftVisibleWidth()) return 0;
    // In these layouts the left edge may not pass 0; otherwise it may not pass the left
    // container's edge.
    if ((style_ == kMultipleActive || pushesSidePanels_) && position < 0)
      return -centerPanelRestingFrame_.minX();
    if (position < leftPanelContainer_->frame().minX()) {
      return leftPanelContainer_->frame().minX() - centerPanelRestingFrame_.minX();
    }
    return movement;
  }
  return movement;
}

bool SidePanelController::validateThreshold(double delta) const {
  // The threshold is floor(width × minimumMovePercentage_). From the centre either direction
  // counts; an open left side must move left to close, and an open right side must move right.
  const double threshold = std::floor(viewBounds().width() * minimumMovePercentage_);
  switch (state_) {
    case kCenterVisible:
      return std::abs(delta) >= threshold;
    case kLeftVisible:
      return delta <= -threshold;
    case kRightVisible:
      return delta >= threshold;
    default:
      return false;
  }
}

void SidePanelController::completePan(double delta) {
  switch (state_) {
    case kLeftVisible:
    case kRightVisible:
      showCenterPanel(true, bounceOnSidePanelClose_);
      break;
    case kCenterVisible:
      // The direction of the drag picks the side to open.
      if (delta > 0) {
        showLeftPanel(true, bounceOnSidePanelOpen_);
      } else {
        showRightPanel(true, bounceOnSidePanelOpen_);
      }
      break;
    default:
      break;
  }
}

void SidePanelController::undoPan() {
  // Re-shows the current state, which slides the centre back to its resting frame.
  switch (state_) {
    case kCenterVisible:
      showCenterPanel(true, false);
      break;
    case kLeftVisible:
      showLeftPanel(true, false);
      break;
    case kRightVisible:
      showRightPanel(true, false);
      break;
    default:
      break;
  }
}

// ---- slides ----

double SidePanelController::calculatedDuration() const {
  const double centerX = centerPanelContainer_->frame().minX();
  const double restingX = centerPanelRestingFrame_.minX();
  const double remaining = std::abs(centerX - restingX);
  const double full =
      locationBeforePan_.x == restingX ? remaining : std::abs(locationBeforePan_.x - restingX);
  return full > 0 ? maximumAnimationDuration_ * remaining / full : maximumAnimationDuration_;
}

void SidePanelController::animateCenterPanel(bool shouldBounce,
                                             std::function<void(bool finished)> completion) {
  // The overshoot is a fraction of the distance still to travel, signed in the slide direction:
  // from 0 to 256 at 0.075 it is 19.2.
  const double bounceDistance =
      (centerPanelRestingFrame_.minX() - centerPanelContainer_->frame().minX()) * bouncePercentage_;
  // No bounce when the centre is growing, as in multiple-active style when it widens to its
  // resting width.
  if (centerPanelRestingFrame_.width() > centerPanelContainer_->frame().width()) shouldBounce = false;
  const double duration = calculatedDuration();
  ui::AnimationOptions linear;
  linear.curve = ui::AnimationCurve::Linear;
  linear.layoutSubviews = true;
  const auto weak = ui::weakScreen(*this);
  // A linear slide to rest, then with bounce an ease-out overshoot and an ease-in return;
  // completion runs after the last step.
  ui::View::animate(
      duration, 0, linear,
      [this, duration] {
        centerPanelContainer_->setFrame(centerPanelRestingFrame_);
        styleContainer(*centerPanelContainer_, true, duration);
        if (style_ == kMultipleActive || pushesSidePanels_) layoutSideContainers(true, duration);
      },
      [weak, shouldBounce, bounceDistance, completion](bool finished) {
        auto self = weak.lock();
        if (!self) return;
        if (!shouldBounce) {
          if (completion) completion(finished);
          return;
        }
        // Overshooting right from the centre would expose the left area, so that panel is loaded
        // first, and likewise for the right.
        if (self->state_ == kCenterVisible) {
          if (bounceDistance > 0) {
            self->loadLeftPanel();
          } else {
            self->loadRightPanel();
          }
        }
        ui::AnimationOptions out;
        out.curve = ui::AnimationCurve::EaseOut;
        ui::View::animate(
            self->bounceDuration_, 0, out,
            [s = self.get(), bounceDistance] {
              s->centerPanelContainer_->setFrame(s->centerPanelRestingFrame_.offsetBy(bounceDistance, 0));
            },
            [weak, completion](bool) {
              auto self = weak.lock();
              if (!self) return;
              ui::AnimationOptions in;
              in.curve = ui::AnimationCurve::EaseIn;
              ui::View::animate(
                  self->bounceDuration_, 0, in,
                  [s = self.get()] { s->centerPanelContainer_->setFrame(s->centerPanelRestingFrame_); },
                  [completion](bool finished) {
                    if (completion) completion(finished);
                  });
            });
      });
}

// ---- hiding the centre ----

void SidePanelController::setCenterPanelHidden(bool hidden, bool animated, double duration) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Acts only while a side is open and the value changes; nothing happens before the view loads.
  if (hidden == centerPanelHidden_ || state_ == kCenterVisible) return;
  if (!isViewLoaded()) return;
  // Set before the layout, so widths that resize become the full view width.
  centerPanelHidden_ = hidden;
  duration = animated ? duration : 0;
  const auto weak = ui::weakScreen(*this);
  if (hidden) {
    ui::View::animate(
        duration,
        [this] {
          ui::Rect frame = centerPanelContainer_->frame();
          // The centre is pushed a full width toward the open side; its view is detached only when
          // the slide ends and it is still meant to be hidden.
          frame.origin.x = state_ == kLeftVisible ? frame.width() : -frame.width();
          centerPanelContainer_->setFrame(frame);
          layoutSideContainers(false, 0);
          if (shouldResizeLeftPanel_ || shouldResizeRightPanel_) layoutSidePanels();
        },
        [weak](bool) {
          auto self = weak.lock();
          if (self && self->centerPanelHidden_) self->hideCenterPanel();
        });
  } else {
    // The view is reattached before the animation brings the centre back to the side's resting
    // frame.
    unhideCenterPanel();
    ui::View::animate(duration, [this] {
      if (state_ == kLeftVisible) {
        showLeftPanelAnimated(false);
      } else {
        showRightPanelAnimated(false);
      }
      if (shouldResizeLeftPanel_ || shouldResizeRightPanel_) layoutSidePanels();
    });
  }
}

void SidePanelController::hideCenterPanel() {
  centerPanelContainer_->setHidden(true);
  // The container is hidden and the centre view detached; unhideCenterPanel restores both.
  if (centerPanel_ && centerPanel_->isViewLoaded()) centerPanel_->view().removeFromSuperview();
}

void SidePanelController::unhideCenterPanel() {
  centerPanelContainer_->setHidden(false);
  if (!centerPanel_) return;
  ui::View& panel = centerPanel_->view();
  if (panel.superview()) return;
  panel.setAutoresizingMask(kFlexibleSize);
  panel.setFrame(centerPanelContainer_->bounds());
  stylePanel(panel);
  // Index 0 keeps it beneath a tap view already in the container.
  centerPanelContainer_->insertSubview(centerPanel_->sharedView(), 0);
}

// ---- finding the container ----

SidePanelController* sidePanelController(const ui::ViewController& vc) {
  // Walks up from the parent, so vc itself is never returned; gives the nearest
  // SidePanelController ancestor or null.
  for (ui::ViewController* p = vc.parentViewController(); p; p = p->parentViewController()) {
    if (auto* side = dynamic_cast<SidePanelController*>(p)) return side;
    // A controller that is its own parent ends the walk instead of looping.
    if (p->parentViewController() == p) return nullptr;
  }
  return nullptr;
}
