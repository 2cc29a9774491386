/*
 * Implements the one application object. The constructor makes it current() and builds the key
 * window at screen size. launch() hands that window to the delegate, runs didFinishLaunching,
 * posts the notification and then activates. Each life-cycle call first tells the delegate and
 * then posts the matching notification through the default notification center. The destructor
 * tears things down in a fixed order: the blocking guard, the frame driver, transitions, the root
 * controller, the window's views and alert panels, the delegate's window and then the window
 * itself.
 */
#include "ui/Application.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/NotificationCenter.h"
#include "platform/runloop/BlockingCall.h"
#include "ui/AlertLayer.h"
#include "ui/ImagePickerController.h"
#include "ui/NavigationBar.h"
#include "ui/Notifications.h"
#include "ui/ViewController.h"
#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

namespace {
Application* gCurrent = nullptr;
void postNotification(const char* name) { core::NotificationCenter::defaultCenter().post(name); }
}  // namespace

Application::Application(Size screen) : screen_(screen), navigationBarAppearance_(BarStyle::Default) {
  // A second Application only warns. current() then points at the newest one, and the older one's
  // destructor leaves it alone because it clears gCurrent only when it still holds itself.
  if (gCurrent) {
    std::fprintf(stderr, "ui: a second Application replaces the current one\n");
  }
  gCurrent = this;
  window_ = std::make_shared<Window>(Rect({0, 0}, screen));
}

Application::~Application() {
  // Dropping the guard first lets the teardown below block.
  noBlocking_.reset();
  // Timers on the frames of a window still installed go on without them.
  if (frameDriver_) {
    frameDriver_ = nullptr;
    FrameTimer::followDriver(nullptr);
  }
  detail::Transition::finishAll();
  if (window_) {
    window_->setRootViewController(nullptr);
    // Overlays, alerts and anything else on the window go with it.
    for (auto& v : std::vector<std::shared_ptr<View>>(window_->subviews())) {
      if (v.get() != &window_->alertLayer()) v->removeFromSuperview();
    }
    while (!window_->alertLayer().isEmpty()) {
      window_->alertLayer().remove(*window_->alertLayer().panels().back());
    }
  }
  detail::releasePending();
  if (delegate_) delegate_->window.reset();
  delegate_.reset();
  window_.reset();
  // This runs again after the delegate and window are released, as well as before.
  detail::releasePending();
  if (gCurrent == this) gCurrent = nullptr;
}

Application* Application::current() { return gCurrent; }

bool Application::launch() {
  detail::assertMainThread("Application::launch");
  if (!delegate_) return false;
  // The guard is made once, so a later launch keeps it. startUp lifts it only until launch
  // returns.
  if (!noBlocking_) noBlocking_ = std::make_unique<rl::ScopedDisallowBlocking>();
  rl::ScopedAllowBlocking startUp;  // reading and writing what the start needs may wait
  // The local copy keeps the delegate alive even if didFinishLaunching replaces it through
  // setDelegate.
  auto d = delegate_;
  d->window = window_;
  const bool ok = d->didFinishLaunching(*this);
  postNotification(kApplicationDidFinishLaunchingNotification);
  becomeActive();
  return ok;
}

void Application::resignActive() {
  // The active_ checks make resignActive and becomeActive no-ops when repeated. From the active
  // state, enterBackground therefore gives willResignActive and then didEnterBackground.
  if (!active_) return;
  active_ = false;
  if (auto d = delegate_) d->willResignActive(*this);
  postNotification(kApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
  resignActive();
  if (auto d = delegate_) d->didEnterBackground(*this);
  postNotification(kApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  if (auto d = delegate_) d->willEnterForeground(*this);
  postNotification(kApplicationWillEnterForegroundNotification);
}

void Application::becomeActive() {
  if (active_) return;
  active_ = true;
  if (auto d = delegate_) d->didBecomeActive(*this);
  postNotification(kApplicationDidBecomeActiveNotification);
}

void Application::terminate(int status) {
  rl::ScopedAllowBlocking exiting;  // what is left to write is written before the process ends
  if (auto d = delegate_) d->willTerminate(*this);
  postNotification(kApplicationWillTerminateNotification);
  if (terminateHandler_) {
    // The handler is copied so that calling it stays valid even if it resets terminateHandler_.
    // The process then goes on.
    auto handler = terminateHandler_;
    handler(status);
    return;
  }
  std::exit(status);
}

void Application::setFrameDriver(FrameTimer::Driver* driver) {
  detail::assertMainThread("ui::Application::setFrameDriver");
  if (frameDriver_ == driver) return;
  frameDriver_ = driver;
  FrameTimer::followDriver(driver);
}

void Application::setIdleTimerDisabled(bool disabled) {
  if (idleTimerDisabled_ == disabled) return;
  idleTimerDisabled_ = disabled;
  if (idleInhibitHook_) idleInhibitHook_(disabled);
}

void Application::setIdleInhibitHook(std::function<void(bool inhibit)> hook) {
  idleInhibitHook_ = std::move(hook);
  // A new hook learns the current flag at once; an empty function is not called.
  if (idleInhibitHook_) idleInhibitHook_(idleTimerDisabled_);
}

bool Application::isStatusBarHidden() const { return window_->isStatusBarHidden(); }

// The animated flag is ignored.
void Application::setStatusBarHidden(bool hidden, bool animated) { window_->setStatusBarHidden(hidden); }

Rect Application::statusBarFrame() const {
  if (isStatusBarHidden()) return {};
  return {0, 0, screen_.width, Window::kStatusBarHeight};
}

Rect Application::applicationFrame() const { return window_->contentFrame(); }

}  // namespace ui
