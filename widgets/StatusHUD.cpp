/*
 * Shows a status box over everything on the key window: a spinner, a progress ring or an image,
 * with optional text below, and an optional dimming mask behind it. Each public operation is
 * posted to the main thread and runs a matching *Instance method. showProgressInstance builds the
 * parts if needed (ensureParts), attaches them (attachToWindow), sizes the box (updatePosition),
 * places it (positionHUD through placement) and fades it in. showImageInstance switches to an
 * image and starts a timer that ends in dismissInstance. dismissInstance fades out and, unless the
 * HUD was shown again meanwhile, drops every part so the next show builds them afresh;
 * activityCount_ counts spinner shows so that popActivity dismisses only at zero.
 */
#include "widgets/StatusHUD.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/core/Text.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"
#include "platform/runloop/Timer.h"
#include "ui/Canvas.h"
#include "ui/Notifications.h"
#include "ui/Path.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "widgets/HUDActivityIndicator.h"

// ---- the ring ----

StatusHUDRing::StatusHUDRing(ui::Point center, ui::Color strokeColor)
    : ui::View(ui::Rect(0, 0, 2 * (kRadius + kLineWidth), 2 * (kRadius + kLineWidth))),
      strokeColor_(std::move(strokeColor)) {
  setCenter(center);
  setBackgroundColor(ui::Color::clear());
  setUserInteractionEnabled(false);
}

void StatusHUDRing::setStrokeEnd(double end) {
  // Out-of-range values are pinned to 0..1, and an unchanged value skips the redraw.
  end = std::clamp(end, 0.0, 1.0);
  if (end == strokeEnd_) return;
  strokeEnd_ = end;
  setNeedsDisplay();
}

void StatusHUDRing::draw(ui::Canvas& canvas, ui::Rect) {
  const ui::Rect all = bounds();
  const ui::Point c{all.midX(), all.midY()};
  auto point = [&](int i) {
    // Segment i sits at angle -pi/2 + i x 2pi / kSegments, so point 0 is (c.x, c.y - kRadius) and
    // the points go round the circle in equal steps.
    const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / kSegments;
    return ui::Point{c.x + kRadius * std::cos(angle), c.y + kRadius * std::sin(angle)};
  };
  // The ring is drawn as a polygon of whole segments: a stroke end of 0.5 draws round(0.5 x
  // kSegments) of them, and an end too small to round to one segment draws nothing.
  const int segments = static_cast<int>(std::lround(strokeEnd_ * kSegments));
  if (segments <= 0) return;
  ui::Path path;
  path.moveTo(point(0));
  // i % kSegments makes the last point of a full ring exactly point 0, so close() joins the path
  // with no gap.
  for (int i = 1; i <= segments; ++i) path.lineTo(point(i % kSegments));
  if (segments == kSegments) path.close();
  canvas.setStrokeColor(strokeColor_);
  canvas.setLineWidth(kLineWidth);
  canvas.strokePath(path);
}

// ---- appearance ----

StatusHUD::Appearance& StatusHUD::appearance() {
  // A single function-local static shared by every HUD in the process. The colours and font are
  // read when the parts are built, and the images on each show, so a change takes effect from then
  // on.
  static Appearance settings;
  return settings;
}

ui::Color StatusHUD::backgroundColorSetting() const {
  return appearance().hudBackgroundColor.value_or(ui::Color::black().withAlpha(0.8));
}
ui::Color StatusHUD::foregroundColor() const {
  return appearance().hudForegroundColor.value_or(ui::Color::white());
}
ui::Color StatusHUD::shadowColor() const {
  return appearance().hudStatusShadowColor.value_or(ui::Color::black());
}
ui::Font StatusHUD::font() const { return appearance().hudFont.value_or(ui::Font::boldSystem(16)); }

// ---- operations ----

// The operations are main-thread work: on the main thread they run at once; from another thread they are
// posted there and the caller goes on without waiting.
void StatusHUD::onMainThread(std::function<void(StatusHUD&)> fn) {
  // The shared pointer is captured so the view stays alive until the posted work has run; the HUD
  // must therefore be owned by a shared_ptr when an operation is called.
  auto self = std::static_pointer_cast<StatusHUD>(shared_from_this());
  rl::performOnMainThread([self = std::move(self), fn = std::move(fn)] { fn(*self); }, false);
}

void StatusHUD::show() {
  onMainThread([](StatusHUD& hud) { hud.showProgressInstance(-1, std::nullopt, MaskType::None); });
}
void StatusHUD::showWithStatus(const std::string& status) {
  onMainThread([status](StatusHUD& hud) { hud.showProgressInstance(-1, status, MaskType::None); });
}
void StatusHUD::showWithMaskType(MaskType maskType) {
  onMainThread([maskType](StatusHUD& hud) { hud.showProgressInstance(-1, std::nullopt, maskType); });
}
void StatusHUD::showWithStatus(const std::string& status, MaskType maskType) {
  onMainThread([status, maskType](StatusHUD& hud) { hud.showProgressInstance(-1, status, maskType); });
}
void StatusHUD::showProgress(double progress) {
  onMainThread(
      [progress](StatusHUD& hud) { hud.showProgressInstance(progress, std::nullopt, MaskType::None); });
}
void StatusHUD::showProgress(double progress, const std::string& status) {
  onMainThread(
      [progress, status](StatusHUD& hud) { hud.showProgressInstance(progress, status, MaskType::None); });
}
void StatusHUD::showProgress(double progress, const std::optional<std::string>& status, MaskType maskType) {
  onMainThread([progress, status, maskType](StatusHUD& hud) {
    hud.showProgressInstance(progress, status, maskType);
  });
}
void StatusHUD::showOnlyStatus(const std::string& status, double duration) {
  onMainThread([status, duration](StatusHUD& hud) { hud.showImageInstance(nullptr, status, duration); });
}
void StatusHUD::showSuccessWithStatus(const std::string& status) {
  onMainThread([status](StatusHUD& hud) {
    auto image = appearance().hudSuccessImage;
    // With no image set in the appearance, the bundled success picture is loaded at kImageSize x
    // kImageSize.
    if (!image) image = ui::Image::create("StatusHUD.bundle/success.png", {kImageSize, kImageSize});
    hud.showImage(image, status);
  });
}
void StatusHUD::showErrorWithStatus(const std::string& status) {
  onMainThread([status](StatusHUD& hud) {
    auto image = appearance().hudErrorImage;
    if (!image) image = ui::Image::create("StatusHUD.bundle/error.png", {kImageSize, kImageSize});
    hud.showImage(image, status);
  });
}
void StatusHUD::showImage(std::shared_ptr<ui::Image> image, const std::optional<std::string>& status) {
  onMainThread([image = std::move(image), status](StatusHUD& hud) {
    hud.showImageInstance(image, status, displayDurationForString(status.value_or("")));
  });
}
void StatusHUD::setStatus(const std::string& status) {
  onMainThread([status](StatusHUD& hud) { hud.setStatusInstance(status); });
}
void StatusHUD::popActivity() {
  onMainThread([](StatusHUD& hud) { hud.popActivityInstance(); });
}
void StatusHUD::dismiss() {
  onMainThread([](StatusHUD& hud) { hud.dismissInstance(); });
}
void StatusHUD::dismissAfterDelay(double seconds) {
  // performAfterDelay schedules on the calling thread's loop: the main thread's. The view is held weakly
  // meanwhile: one that has gone is not dismissed.
  onMainThread([seconds](StatusHUD& hud) {
    std::weak_ptr<ui::View> weak = hud.weak_from_this();
    rl::performAfterDelay(seconds, [weak] {
      if (auto self = std::static_pointer_cast<StatusHUD>(weak.lock())) self->dismissInstance();
    });
  });
}
// This is true only at full opacity, so it is false while a fade-in or fade-out is still running.
bool StatusHUD::isVisible() const { return alpha() == 1; }

double StatusHUD::displayDurationForString(const std::string& text) {
  // 0.3 s plus 0.06 s for each UTF-16 unit: "Saved" (5 units) stays 0.6 s, and an empty status 0.3
  // s.
  return 0.3 + 0.06 * static_cast<double>(core::utf16Length(text));
}

// ---- the shared view ----

StatusHUD::StatusHUD(ui::Rect frame) : ui::View(frame) {
  VD_DCHECK_ON_MAIN_THREAD();
  setUserInteractionEnabled(false);
  setBackgroundColor(ui::Color::clear());
  setAlpha(0);
  setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
}

StatusHUD::~StatusHUD() {
  // The notification observers are registered with this as the owner token, so they are all
  // removed here.
  core::NotificationCenter::defaultCenter().removeObserver(this);
  if (fadeOutTimer_) fadeOutTimer_->invalidate();
}

bool StatusHUD::hasFadeOutTimer() const { return fadeOutTimer_ && fadeOutTimer_->isValid(); }

void StatusHUD::setFadeOutTimer(std::shared_ptr<rl::Timer> timer) {
  // Any pending fade-out is invalidated first, so at most one timer can dismiss the HUD.
  if (fadeOutTimer_) fadeOutTimer_->invalidate();
  fadeOutTimer_ = std::move(timer);
}

void StatusHUD::ensureParts() {
  if (!overlayView_) {
    overlayView_ = std::make_shared<ui::Button>(bounds());
    overlayView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    overlayView_->setBackgroundColor(ui::Color::clear());
    overlayView_->setBackgroundImage(nullptr, ui::kControlStateNormal);
    overlayView_->setBackgroundImage(nullptr, ui::kControlStateHighlighted);
    std::weak_ptr<View> weak = weak_from_this();
    // A touch-down on the overlay posts kDidReceiveTouchEventNotification with the HUD as sender.
    // The overlay takes touches only under a mask (see applyMaskInteraction), and the weak capture
    // keeps the overlay from holding the HUD alive.
    overlayView_->addTarget(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
      if (auto self = weak.lock())
        core::NotificationCenter::defaultCenter().post(kDidReceiveTouchEventNotification, self);
    });
  }
  if (!hudView_) {
    hudView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kBoxSize, kBoxSize));
    hudView_->layer().setCornerRadius(10);
    hudView_->setClipsToBounds(true);
    hudView_->setBackgroundColor(backgroundColorSetting());
    hudView_->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin |
                                  ui::kAutoresizingFlexibleTopMargin | ui::kAutoresizingFlexibleBottomMargin);
    addSubview(hudView_);

    stringLabel_ = std::make_shared<ui::Label>();
    stringLabel_->setBackgroundColor(ui::Color::clear());
    stringLabel_->setTextAlignment(ui::TextAlignment::Center);
    stringLabel_->setAdjustsFontSizeToFitWidth(true);
    stringLabel_->setNumberOfLines(0);
    stringLabel_->setTextColor(foregroundColor());
    stringLabel_->setFont(font());
    stringLabel_->setShadow(shadowColor(), {0, -1});
    hudView_->addSubview(stringLabel_);

    imageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kImageSize, kImageSize));
    hudView_->addSubview(imageView_);

    spinnerView_ = std::make_shared<HUDActivityIndicator>();
    // Kept hidden so an image-only or ring-only box shows no idle spinner.
    spinnerView_->setHidden(true);  // shown only while it spins
    hudView_->addSubview(spinnerView_);
  }
}

void StatusHUD::attachToWindow() {
  ensureParts();
  ui::Application* app = ui::Application::current();
  if (!app) return;
  ui::Window& front = app->keyWindow();
  // The overlay is moved only when it is not already on the current key window; the HUD is reset
  // to alpha 0 there so the show fades it in again.
  if (overlayView_->window() != &front) {
    // Not on the window in front (first show, or that window has gone): start over there.
    overlayView_->removeFromSuperview();
    setAlpha(0);
    setFrame(front.bounds());
    overlayView_->setFrame(front.bounds());
    front.addFrontView(overlayView_);
  }
  // The HUD sits inside the overlay, which stretches across the whole window.
  if (!superview()) overlayView_->addSubview(shared_from_this());
}

void StatusHUD::ensureRings() {
  // Where the image view stands (centred in the box, or above the text).
  const ui::Point c = imageView_->center();
  // The two rings are created once and reused across progress updates; the grey one is the track
  // and the white one the filled part.
  if (!backgroundRingLayer_) {
    backgroundRingLayer_ = std::make_shared<StatusHUDRing>(c, ui::Color::darkGray());
    hudView_->addSubview(backgroundRingLayer_);
  }
  if (!ringLayer_) {
    ringLayer_ = std::make_shared<StatusHUDRing>(c, ui::Color::white());
    // Starts empty; the caller sets the real stroke end straight after.
    ringLayer_->setStrokeEnd(0);
    hudView_->addSubview(ringLayer_);
  }
}

void StatusHUD::removeRings() {
  if (ringLayer_) ringLayer_->removeFromSuperview();
  if (backgroundRingLayer_) backgroundRingLayer_->removeFromSuperview();
  ringLayer_.reset();
  backgroundRingLayer_.reset();
}

void StatusHUD::applyMaskInteraction(const std::string& label) {
  // With no mask the overlay lets touches through and the box carries the label; otherwise the whole
  // view takes the touches and carries it.
  overlayView_->setUserInteractionEnabled(maskType_ != MaskType::None);
  accessibilityLabel_ = label;
}

void StatusHUD::showProgressInstance(double progress, const std::optional<std::string>& status,
                                     MaskType maskType) {
  VD_DCHECK_ON_MAIN_THREAD();
  attachToWindow();
  // With no current application, attachToWindow returns early and the overlay has no window, so
  // nothing is shown.
  if (!overlayView_->window()) return;  // no window to show on

  // Cancels an image's pending dismissal so that it cannot close the spinner or ring shown now.
  setFadeOutTimer(nullptr);
  imageView_->setHidden(true);
  maskType_ = maskType;
  progress_ = progress;
  stringLabel_->setText(status.value_or(""));
  updatePosition();

  // A progress of 0 or more shows the ring in place of the spinner; a negative one means an
  // indeterminate spinner.
  if (progress >= 0) {
    imageView_->setImage(nullptr);
    imageView_->setHidden(false);
    spinnerView_->stopAnimating();
    spinnerView_->setHidden(true);
    ensureRings();
    ringLayer_->setStrokeEnd(progress);
    // Only the first update of a progress run (value 0) counts as an activity; later updates leave
    // the count alone, so one popActivity ends the run.
    if (progress == 0) ++activityCount_;
  } else {
    // Each spinner show counts once, so three shows need three popActivity calls before the HUD
    // dismisses.
    ++activityCount_;
    removeRings();
    spinnerView_->setHidden(false);
    spinnerView_->startAnimating();
  }

  applyMaskInteraction(stringLabel_->text());
  overlayView_->setHidden(false);
  positionHUD(nullptr);

  // The pop-in animation runs only when the HUD is not yet fully shown; a repeated show while
  // visible just updates the contents in place.
  if (alpha() != 1) {
    registerNotifications();
    // The box starts at 1.3x scale, in the current rotation, and shrinks to 1x as the view fades
    // in.
    hudView_->setTransform(ui::Transform::rotation(rotation_).concat(ui::Transform::scale(1.3, 1.3)));
    ui::AnimationOptions options;
    options.allowUserInteraction = true;
    options.beginFromCurrentState = true;
    ui::View::animate(kFadeDuration, 0, options, [this] {
      hudView_->setTransform(ui::Transform::rotation(rotation_));
      setAlpha(1);
    });
  }
  // Redraws the mask, since maskType_ may have changed.
  setNeedsDisplay();
}

void StatusHUD::showImageInstance(std::shared_ptr<ui::Image> image, const std::optional<std::string>& status,
                                  double duration) {
  VD_DCHECK_ON_MAIN_THREAD();
  progress_ = -1;
  if (hudView_) removeRings();
  // A HUD that is not yet up is first shown in spinner form so that it is attached and faded in;
  // the image then replaces the spinner.
  if (alpha() != 1 || !overlayView_ || !overlayView_->window()) {
    showProgressInstance(-1, std::nullopt, MaskType::None);
  }
  // Stops when there is nothing to show on, for example with no current application.
  if (!hudView_ || !overlayView_->window()) return;
  imageView_->setImage(std::move(image));
  imageView_->setHidden(false);
  stringLabel_->setText(status.value_or(""));
  updatePosition();
  spinnerView_->stopAnimating();
  spinnerView_->setHidden(true);
  applyMaskInteraction(stringLabel_->text());

  std::weak_ptr<View> weak = weak_from_this();
  // A non-repeating timer dismisses after `duration`; it holds the view weakly, so a HUD that has
  // gone is left alone.
  setFadeOutTimer(rl::Timer::scheduled(duration, false, [weak](rl::Timer&) {
    if (auto self = std::static_pointer_cast<StatusHUD>(weak.lock())) self->dismissInstance();
  }));
}

void StatusHUD::setStatusInstance(const std::string& status) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!stringLabel_) return;
  stringLabel_->setText(status);
  updatePosition();
}

void StatusHUD::popActivityInstance() {
  VD_DCHECK_ON_MAIN_THREAD();
  // The count never drops below zero, and a pop at zero still dismisses.
  if (activityCount_ > 0) --activityCount_;
  if (activityCount_ == 0) dismissInstance();
}

void StatusHUD::updatePosition() {
  // Before the first show, or after a dismissal, there are no parts to lay out.
  if (!hudView_) return;
  const std::string& text = stringLabel_->text();
  double width = kBoxSize;
  double height = kBoxSize;
  ui::Rect labelRect;
  if (!text.empty()) {
    const ui::Size size =
        ui::sizeWithFont(text, stringLabel_->font(), {200, 300}, ui::LineBreakMode::WordWrap);
    // A set image, or a hidden image view as in spinner mode, counts as a picture: the text then
    // starts at y 66 with 80 points added to its height; otherwise it starts at y 9 with 20 added.
    const bool picture = imageView_->image() != nullptr || imageView_->isHidden();
    height = size.height + (picture ? 80 : 20);
    // A wider text rounds the box width up to an even number before the 24-point margin is added:
    // a 151-point text gives ceil(75.5) x 2 = 152, so the box is 176 wide.
    if (size.width > width) width = std::ceil(size.width / 2) * 2;
    const double labelY = picture ? 66 : 9;
    width += 24;
    // Once the box is taller than kBoxSize, the label is inset 12 points on each side; otherwise
    // it spans the full width.
    labelRect = height > kBoxSize ? ui::Rect(12, labelY, width - 24, size.height)
                                  : ui::Rect(0, labelY, width, size.height);
  }
  hudView_->setBounds({0, 0, width, height});
  stringLabel_->setFrame(labelRect);
  stringLabel_->setHidden(text.empty());
  ui::Point pictureCenter;
  ui::Point spinnerCenter;
  if (!text.empty()) {
    pictureCenter = {width / 2, 36};
    // The spinner's centre is rounded up to a half point, as ceil(width / 2) + 0.5, unlike the
    // picture's plain half width.
    spinnerCenter = {std::ceil(width / 2) + 0.5, 40.5};
  } else {
    pictureCenter = {width / 2, height / 2};
    spinnerCenter = {std::ceil(width / 2) + 0.5, std::ceil(height / 2) + 0.5};
  }
  imageView_->setCenter(pictureCenter);
  if (ringLayer_) ringLayer_->setCenter(pictureCenter);
  if (backgroundRingLayer_) backgroundRingLayer_->setCenter(pictureCenter);
  spinnerView_->setCenter(spinnerCenter);
}

StatusHUD::Placement StatusHUD::placement(ui::Size screen, ui::Size statusBar, double keyboardHeight,
                                          ui::InterfaceOrientation orientation) {
  const bool landscape = orientation == ui::InterfaceOrientation::LandscapeLeft ||
                         orientation == ui::InterfaceOrientation::LandscapeRight;
  // Landscape swaps the screen's sides, so height always measures along the direction the box is
  // offset in.
  if (landscape) std::swap(screen.width, screen.height);
  double usable = screen.height;
  // With a keyboard up, twice the status bar height is added before the keyboard is subtracted. On
  // a 480-point screen with a 20-point bar and a 216-point keyboard, usable is 480 + 40 - 216 =
  // 304, and the offset is floor(0.45 x 304) = 136.
  if (keyboardHeight > 0) usable += 2 * statusBar.height;
  usable -= keyboardHeight;
  const double offset = std::floor(0.45 * usable);
  const double half = screen.width / 2;
  switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
      return {{half, screen.height - offset}, std::numbers::pi};
    case ui::InterfaceOrientation::LandscapeLeft:
      return {{offset, half}, -std::numbers::pi / 2};
    case ui::InterfaceOrientation::LandscapeRight:
      return {{screen.height - offset, half}, std::numbers::pi / 2};
    case ui::InterfaceOrientation::Portrait:
      break;
  }
  // In portrait with no keyboard on a 320 x 480 screen: offset floor(0.45 x 480) = 216, so the
  // centre is (160, 216) with no rotation.
  return {{half, offset}, 0};
}

void StatusHUD::positionHUD(const core::Notification* notification) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!hudView_) return;
  const ui::Application* app = ui::Application::current();
  const auto orientation = app ? app->statusBarOrientation() : ui::InterfaceOrientation::Portrait;
  const bool landscape = orientation == ui::InterfaceOrientation::LandscapeLeft ||
                         orientation == ui::InterfaceOrientation::LandscapeRight;
  double keyboardHeight = visibleKeyboardHeight_;
  double duration = 0;
  if (notification) {
    // With a notification, the height starts again from 0, and only the will-show and did-show
    // notifications set it; the hide notifications leave 0, so the box moves back.
    keyboardHeight = 0;
    const core::Value info = notification->userInfo;
    if (notification->name == ui::kKeyboardWillShowNotification ||
        notification->name == ui::kKeyboardDidShowNotification) {
      const core::Value frame =
          info.isDictionary() ? info.dict().get(kKeyboardFrameBeginUserInfoKey) : core::Value();
      if (frame.isDictionary()) {
        // In landscape the frame's width field is taken as the keyboard's height.
        keyboardHeight = (landscape ? frame.dict().get("width") : frame.dict().get("height")).toDouble();
      }
    }
    if (info.isDictionary()) duration = info.dict().get(ui::kKeyboardAnimationDurationUserInfoKey).toDouble();
    visibleKeyboardHeight_ = keyboardHeight;  // the keyboard now on screen (0 once it has gone)
  }
  const ui::Size screen = app ? app->screenSize() : bounds().size;
  const ui::Size statusBar = app ? app->statusBarFrame().size : ui::Size{};
  const Placement p = placement(screen, statusBar, keyboardHeight, orientation);
  // Stored so that the fade-in and fade-out transforms keep the same rotation.
  rotation_ = p.rotation;
  auto move = [this, p] {
    hudView_->setTransform(ui::Transform::rotation(p.rotation));
    hudView_->setCenter(p.center);
  };
  // The move follows the keyboard's own animation duration when a notification gives one;
  // otherwise it jumps at once.
  if (notification && duration > 0) {
    ui::AnimationOptions options;
    options.allowUserInteraction = true;
    ui::View::animate(duration, 0, options, move);
  } else {
    move();
  }
}

void StatusHUD::registerNotifications() {
  // Guards against registering twice when a show runs again before a dismissal has finished.
  if (observing_) return;
  observing_ = true;
  auto& center = core::NotificationCenter::defaultCenter();
  for (const char* name : {kOrientationDidChangeNotification, ui::kKeyboardWillShowNotification,
                           ui::kKeyboardDidShowNotification, ui::kKeyboardWillHideNotification,
                           ui::kKeyboardDidHideNotification}) {
    std::weak_ptr<View> weak = weak_from_this();
    center.addObserver(
        name,
        [weak](const core::Notification& n) {
          // The notification is copied because the handler runs later, from the main run loop.
          core::Notification copy = n;
          rl::performOnMainThread(
              [weak, copy] {
                if (auto self = std::static_pointer_cast<StatusHUD>(weak.lock())) self->positionHUD(&copy);
              },
              false);
        },
        this);
  }
}

void StatusHUD::unregisterNotifications() {
  core::NotificationCenter::defaultCenter().removeObserver(this);
  observing_ = false;
}

void StatusHUD::postDisappear(const char* name, const std::string& status) {
  core::Value info;
  // An empty status sends no user info at all.
  if (!status.empty()) {
    info = core::Value::newDictionary();
    info.dict().set(kStatusUserInfoKey, status);
  }
  core::NotificationCenter::defaultCenter().post(name, shared_from_this(), info);
}

void StatusHUD::dismissInstance() {
  VD_DCHECK_ON_MAIN_THREAD();
  // The text is read before the fade-out so that both disappear notifications carry the same
  // status, even after the label is dropped.
  const std::string status = stringLabel_ ? stringLabel_->text() : "";
  postDisappear(kWillDisappearNotification, status);
  // A dismissal clears every outstanding activity, so later popActivity calls find zero.
  activityCount_ = 0;
  setFadeOutTimer(nullptr);
  ui::AnimationOptions options;
  options.allowUserInteraction = true;
  std::weak_ptr<View> weak = weak_from_this();
  ui::View::animate(
      kFadeDuration, 0, options,
      [this] {
        if (hudView_)
          hudView_->setTransform(ui::Transform::rotation(rotation_).concat(ui::Transform::scale(0.8, 0.8)));
        setAlpha(0);
      },
      [weak, status](bool) {
        auto self = std::static_pointer_cast<StatusHUD>(weak.lock());
        // A show during the fade brings alpha back up; the teardown is then skipped so the shown
        // HUD keeps its parts.
        if (!self || self->alpha() != 0) return;  // shown again meanwhile
        self->unregisterNotifications();
        if (self->hudView_) {
          self->removeRings();
          self->hudView_->removeFromSuperview();
        }
        // All parts are dropped, including the overlay, so ensureParts builds them again, with the
        // appearance in force then, on the next show.
        self->hudView_.reset();
        self->stringLabel_.reset();
        self->imageView_.reset();
        self->spinnerView_.reset();
        self->removeFromSuperview();
        if (self->overlayView_) self->overlayView_->removeFromSuperview();
        self->overlayView_.reset();
        self->postDisappear(kDidDisappearNotification, status);
      });
}

void StatusHUD::draw(ui::Canvas& canvas, ui::Rect) {
  const ui::Rect all = bounds();
  switch (maskType_) {
    case MaskType::Black:
      canvas.setFillColor(ui::Color::black().withAlpha(0.5));
      canvas.fillRect(all);
      break;
    case MaskType::Gradient:
      // The gradient runs from clear at the centre to 75% black at a radius of the view's shorter
      // side.
      canvas.drawRadialGradient(
          {all.midX(), all.midY()}, 0, std::min(all.width(), all.height()),
          {{0, ui::Color::black().withAlpha(0)}, {1, ui::Color::black().withAlpha(0.75)}}, true);
      break;
    case MaskType::None:
    // No mask and a clear mask both draw nothing; a clear mask still takes touches through the
    // overlay.
    case MaskType::Clear:
      break;
  }
}
