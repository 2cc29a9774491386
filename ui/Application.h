#pragma once
// ui::Application: the one application object of the process, with its key window (the screen size,
// 320 x 480 points by default), its delegate and the application-wide state the screens read (status bar,
// idle timer, the bar style new navigation bars take) and what the platform below them gives it (the
// engine of its web views). The life-cycle calls (launch, activation, termination) go to the delegate in the order the
// platform made them.
//
// Exactly one Application exists at a time: constructing one makes it current(), and it stays current
// until it goes; nothing makes one behind the code's back (main() makes the application's, tests theirs
// through the harness), so code that may run without one asks current() and does without.

#include <functional>
#include <memory>

#include "ui/Animation.h"
#include "ui/FrameTimer.h"
#include "ui/Geometry.h"
#include "ui/WebEngine.h"

namespace rl {
class ScopedDisallowBlocking;
}

namespace ui {

class Application;
class ImagePickerService;
class Window;
enum class BarStyle;

// The application's delegate. Every method but didFinishLaunching is optional.
struct ApplicationDelegate {
  virtual ~ApplicationDelegate() = default;
  // The platform sets `window` before didFinishLaunching; the delegate never makes a window itself.
  std::shared_ptr<Window> window;

  virtual bool didFinishLaunching(Application& app) = 0;
  virtual void willResignActive(Application& app) {}
  virtual void didEnterBackground(Application& app) {}
  virtual void willEnterForeground(Application& app) {}
  virtual void didBecomeActive(Application& app) {}
  virtual void willTerminate(Application& app) {}
  // The desktop's quit command (Ctrl+Q): the application's own way to quit, as its screens offer it.
  // Answers whether it took the request (the default does not).
  virtual bool quitRequested(Application& app) { return false; }
};

enum class StatusBarStyle { Default = 0, LightContent = 1, BlackOpaque = 2 };
enum class InterfaceOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 4,
  LandscapeRight = 3
};

class Application {
 public:
  explicit Application(Size screen = {320, 480});
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application* current();  // nullptr when none exists

  Window& keyWindow() { return *window_; }
  std::shared_ptr<Window> sharedWindow() const { return window_; }
  Size screenSize() const { return screen_; }

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

  // The start as the platform's main makes it: window handed to the delegate, didFinishLaunching, then
  // didBecomeActive. Returns what didFinishLaunching answered (false without a delegate).
  // From here until the application goes, the main thread may not block on a socket or the disk
  // (rl::assertBlockingAllowed); the launch itself and willTerminate may.
  bool launch();
  void resignActive();     // willResignActive
  void enterBackground();  // didEnterBackground
  void enterForeground();  // willEnterForeground
  void becomeActive();     // didBecomeActive
  bool isActive() const { return active_; }

  // Ends the process with `status` after willTerminate. With a terminate handler set (tests), the
  // handler gets the status instead and the process goes on.
  void terminate(int status);
  void setTerminateHandler(std::function<void(int status)> handler) {
    terminateHandler_ = std::move(handler);
  }

  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle style, bool animated = false) { statusBarStyle_ = style; }
  bool isStatusBarHidden() const;
  void setStatusBarHidden(bool hidden, bool animated = false);
  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(InterfaceOrientation orientation) { orientation_ = orientation; }
  Rect statusBarFrame() const;    // (0, 0, width, 20); empty when hidden
  Rect applicationFrame() const;  // the screen less the status bar: (0, 20, 320, 460)

  // Keeping the display lit: the flag is recorded (headless, it is all there is); a window that can
  // keep the desktop from going idle installs a hook, told of the current flag at once and of every
  // change after (an empty function removes it).
  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool disabled);
  void setIdleInhibitHook(std::function<void(bool inhibit)> hook);

  // Every view animation made while this application runs (ui/Animation.h).
  AnimationLog& animations() { return animations_; }
  const AnimationLog& animations() const { return animations_; }

  // What drives the frame timers while this application runs (ui/FrameTimer.h): the window it shows in
  // installs its frame clock's (not owned; nullptr removes it, as the window goes); none: run-loop timers.
  // Main thread only.
  FrameTimer::Driver* frameDriver() const { return frameDriver_; }
  void setFrameDriver(FrameTimer::Driver* driver);

  // The style new navigation bars and toolbars take (the appearance the start-up sets); Default at first.
  BarStyle navigationBarAppearance() const { return navigationBarAppearance_; }
  void setNavigationBarAppearance(BarStyle style) { navigationBarAppearance_ = style; }

  // Where the engine of each new web view comes from while this application runs (WebEngine::make): the
  // window installs WebKit's, the test harness its fake; empty: HeadlessWebEngine.
  const WebEngine::Factory& webEngineFactory() const { return webEngineFactory_; }
  void setWebEngineFactory(WebEngine::Factory factory) { webEngineFactory_ = std::move(factory); }

  // The page the window's web process loads once ahead of the first one of its kind (WebEngine's
  // warm-up page): the screens that show such pages give it as the application starts; empty: none.
  const WebEngine::WarmUpBuilder& webPageWarmUp() const { return webPageWarmUp_; }
  void setWebPageWarmUp(WebEngine::WarmUpBuilder builder) { webPageWarmUp_ = std::move(builder); }

  // The platform's picture chooser (ui/ImagePickerController.h) while this application runs: the window
  // installs a file chooser, tests a scripted one; nullptr: none, no source is available.
  const std::shared_ptr<ImagePickerService>& imagePickerService() const { return imagePickerService_; }
  void setImagePickerService(std::shared_ptr<ImagePickerService> service) {
    imagePickerService_ = std::move(service);
  }

 private:
  Size screen_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<ApplicationDelegate> delegate_;
  std::function<void(int)> terminateHandler_;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
  bool idleTimerDisabled_ = false;
  std::function<void(bool)> idleInhibitHook_;
  bool active_ = false;
  AnimationLog animations_;
  BarStyle navigationBarAppearance_;
  WebEngine::Factory webEngineFactory_;
  WebEngine::WarmUpBuilder webPageWarmUp_;
  FrameTimer::Driver* frameDriver_ = nullptr;
  std::shared_ptr<ImagePickerService> imagePickerService_;
  std::unique_ptr<rl::ScopedDisallowBlocking> noBlocking_;
};

}  // namespace ui
