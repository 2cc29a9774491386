/*
 * Google Test cases for AppDelegate's launch, all driven through StartupFixture. launch() or
 * relaunch() starts the app, optionally with a network status. The tests then read the result back
 * through h(), record_ and reachability_; record_ collects the calls and login requests the app
 * made. The groups cover the order of launch steps and the choice of root screen, the first-start
 * copy of the configuration into the user defaults, the offline alert and its retry, the confirmed
 * exit and quit key, and the 36000-second automatic re-login timer. Timing tests move the clock
 * forward with h().advance instead of waiting.
 */
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>

#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "app/VDHelper.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/security/Keychain.h"
#include "platform/system/Device.h"
#include "service/ServerConfig.h"
#include "tests/app/StartupFixture.h"
#include "tests/support/KeychainGate.h"
#include "ui/AlertLayer.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "util/SystemVersion.h"
#include "widgets/SidePanelController.h"
#include "tests/support/RunningApp.h"

using namespace startup_test;
using ::testing::ElementsAre;

namespace {

// The identifier of the root screen of a navigation controller ("" when it is something else).
std::string navigationRootIdentifier(const ui::ViewController* vc) {
  // Returns "" both for a controller that is not a navigation controller and for an empty stack,
  // so a failed comparison prints a readable value instead of crashing on front().
  auto* nav = dynamic_cast<const ui::NavigationController*>(vc);
  if (!nav || nav->viewControllers().empty()) return "";
  return testsupport::standInIdentifier(nav->viewControllers().front().get());
}

std::vector<std::string> buttonTitles(const ui::AlertView& alert) {
  std::vector<std::string> titles;
  // Titles are collected in button-index order, so ElementsAre also checks the buttons' order, not
  // only their texts.
  for (int i = 0; i < alert.numberOfButtons(); ++i) titles.push_back(alert.buttonTitleAtIndex(i));
  return titles;
}

}  // namespace

// ---- the launch ----

using Launch = StartupFixture;

TEST_F(Launch, RunsItsStepsInOrderAndShowsTheOfflineAlertBeforeTheRoot) {
  // The root screen's creator notes what was already done when the root is made.
  VDViewControllerFactory::registerScreen("selectSort", [this](const std::string& storyboard) {
    record_->calls.push_back(
        "make selectSort, alerts waiting: " + std::to_string(h().window().alertLayer().panels().size()) +
        ", fontSize: " + core::UserDefaults::standard().stringForKey("fontSize"));
    return std::make_shared<testsupport::StandInScreen>("selectSort");
  });

  // Status 0 is the offline case in these tests: launch(0) shows the offline alert, while
  // launch(1) in the next test shows none.
  AppDelegate& app = launch(/*networkStatus=*/0);

  EXPECT_THAT(
      record_->calls,
      ElementsAre("setShouldUpdateNetworkActivityIndicator:NO", "setShouldThrottleBandwidthForWWAN:YES",
                  "startStatsTrack", "installUncaughtExceptionHandler", "reachabilityForInternetConnection",
                  "startNotifier", "make selectSort, alerts waiting: 1, fontSize: 中号"));
  EXPECT_EQ(ui::NavigationBar::appearanceBarStyle(), ui::BarStyle::Black);
  // The expected status-bar style depends on the running system: LightContent from major version
  // 7, Default below it.
  EXPECT_EQ(h().app().statusBarStyle(),
            systemMajorVersionNumber() >= 7 ? ui::StatusBarStyle::LightContent : ui::StatusBarStyle::Default);
  EXPECT_EQ(app.isReachable(), 0);
  EXPECT_EQ(app.status(), 0u);
  EXPECT_TRUE(app.isFirstOpenMain());
  EXPECT_EQ(app.hostReach(), reachability_);
  EXPECT_TRUE(app.userSession().isDictionary() && app.userSession().size() == 0);
  EXPECT_TRUE(app.downSession().isDictionary() && app.downSession().size() == 0);
  EXPECT_EQ(&testsupport::runningApp(), &app);

  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "断网提示");
  EXPECT_EQ(h().alert()->message(), core::Bundle::main().localizedString("alertNetwork"));
  // Guards against localizedString silently returning its key when the strings table lacks the
  // entry.
  EXPECT_NE(h().alert()->message(), "alertNetwork");  // the strings table has the text
}

TEST_F(Launch, OnlineShowsNoAlert) {
  AppDelegate& app = launch(/*networkStatus=*/1);
  EXPECT_EQ(app.isReachable(), 1);
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_FALSE(app.isAlertOpen());
}

// The default bundle with no saved subject gets the category choice as its root and no side panel.
TEST_F(Launch, VardoBundleWithoutSubjectOpensTheExamCategoryChoice) {
  AppDelegate& app = launch();
  EXPECT_EQ(navigationRootIdentifier(h().window().rootViewController()), "selectSort");
  EXPECT_TRUE(app.appNameKeyValue().isNil());
  EXPECT_EQ(app.sidePanelVC(), nullptr);
}

TEST_F(Launch, AnotherBundleNameOpensTheSubjectChoice) {
  // Only the bundle name differs from the previous test, and the root becomes the subject choice
  // instead.
  useBundleNamed("zyys");
  launch();
  EXPECT_EQ(navigationRootIdentifier(h().window().rootViewController()), "selectSubject");
}

// A save cut short by a killed run left its temporary file beside the record: the launch removes it on a
// worker, and only it.
TEST_F(Launch, RemovesTheTemporaryFilesOfSavesAKilledRunLeft) {
  const std::string records = core::Paths::join(core::Paths::documents(), "lr");
  const std::string record = records + "/GKSample.plist";
  const std::string leftover = records + "/.GKSample.plist.tmp-k9QzP2";
  const std::string cached = core::Paths::caches() + "/sn/.notes.plist.tmp-Z0aB1c";
  {
    // File work on the main thread is allowed only inside this scope, as in the later test that
    // writes a file.
    rl::ScopedAllowBlocking setUp;
    ASSERT_TRUE(core::Paths::createDirectories(records));
    ASSERT_TRUE(core::Paths::createDirectories(core::Paths::parent(cached)));
    ASSERT_TRUE(core::Paths::atomicWrite(record, std::string_view("records")));
    for (const std::string& path : {leftover, cached}) {
      ASSERT_TRUE(core::Paths::atomicWrite(path, std::string_view("cut")));
      // Sets the access and modification times of both leftovers 3600 s into the past before the
      // launch.
      struct timespec anHourAgo[2] = {{static_cast<time_t>(core::Date::now().secondsSince1970) - 3600, 0},
                                      {static_cast<time_t>(core::Date::now().secondsSince1970) - 3600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0), 0);
    }
  }
  launch();
  // The cleanup runs on a worker, so the checks wait for the global queue to go idle; checking
  // without this wait could race the removal.
  rl::DispatchQueue::global().waitIdle();
  rl::ScopedAllowBlocking check;
  EXPECT_FALSE(core::Paths::fileExists(leftover));
  EXPECT_FALSE(core::Paths::fileExists(cached));
  // The finished record next to the leftover must keep its contents: only the temporary files go.
  EXPECT_EQ(core::Paths::readTextFile(record), "records");
}

TEST_F(Launch, SavedSubjectOpensTheSidePanelContainer) {
  // The subject is stored through ChosenSubject, the same way the app saves it, so the launch
  // reads it in the real format.
  const core::Value choice = core::Dictionary{{"Key", "中医执业医师"}, {"Value", "zyys"}};
  ASSERT_TRUE(ChosenSubject::store(core::UserDefaults::standard(), choice, core::Value()));
  AppDelegate& app = launch();

  EXPECT_EQ(app.appNameKeyValue(), choice);
  EXPECT_EQ(app.context()->subject().product.value, "zyys");  // read once, at start-up
  auto* panel = dynamic_cast<SidePanelController*>(h().window().rootViewController());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel, app.sidePanelVC().get());
  EXPECT_EQ(panel->state(), SidePanelController::kCenterVisible);
  auto* nav = dynamic_cast<ui::NavigationController*>(panel->centerPanel().get());
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->viewControllers().front(), app.mainInterfaceVC());
  EXPECT_EQ(app.mainInterfaceVC()->className(), "MainInterfaceViewController1");
  EXPECT_EQ(testsupport::standInIdentifier(panel->leftPanel().get()), "evenmore");
  EXPECT_EQ(panel->leftPanel(), app.evenMoreVC());
  // The user sees the home screen; the "more" menu waits beneath it, not loaded yet.
  EXPECT_EQ(h().topScreen(), app.mainInterfaceVC().get());
  // The left panel is created but its view is not loaded until it is first shown.
  EXPECT_FALSE(app.evenMoreVC()->isViewLoaded());
}

TEST_F(Launch, SubjectNameThatCannotNameFilesCountsAsNoSubject) {
  // Written straight into the defaults, bypassing ChosenSubject. A Value of "../db" contains a
  // path step, and the launch treats it exactly like no subject at all.
  core::UserDefaults::standard().setObject("saveAppName", core::Dictionary{{"Key", "x"}, {"Value", "../db"}});
  AppDelegate& app = launch();
  EXPECT_TRUE(app.appNameKeyValue().isNil());
  EXPECT_FALSE(app.context()->subject().hasSubject());
  EXPECT_EQ(navigationRootIdentifier(h().window().rootViewController()), "selectSort");
}

TEST_F(Launch, ReadsTheServerConfigurationOnceIntoItsContext) {
  // Three variables are cleared and only the update base is set. The file supplies only mainBase,
  // so each source fills its own field and resourceRoot falls back to the defaults. Precedence
  // between file and environment for the same key is not exercised here.
  testsupport::ScopedEnv noMainBase(ServerConfig::kMainAPIBaseEnv);
  testsupport::ScopedEnv noResourceRoot(ServerConfig::kResourceRootEnv);
  testsupport::ScopedEnv noCodeBase(ServerConfig::kVerificationCodeBaseEnv);
  testsupport::ScopedEnv updateBase(ServerConfig::kUpdateCentreBaseEnv, "http://env.example/uc/api/");
  ASSERT_TRUE(core::PropertyList::writeFile(
      ServerConfig::filePath(),
      core::Dictionary{{ServerConfig::kMainAPIBaseKey, "http://file.example/api/"}}));
  AppDelegate& app = launch();

  const ServerConfig& server = app.context()->server();
  EXPECT_EQ(server.mainBase, "http://file.example/api/");
  EXPECT_EQ(server.updateBase, "http://env.example/uc/api/");
  EXPECT_EQ(server.resourceRoot, ServerConfig::defaults().resourceRoot);
  EXPECT_EQ(app.context()->services()->server.mainBase, "http://file.example/api/");
  // The application's services work in the HTTP client's default context, the one the class-wide
  // switches set at launch.
  EXPECT_EQ(app.context()->services()->httpContextShared(), HTTPRequestContext::defaultContext());

  // A change of the file or the environment after the launch changes nothing the services use.
  rl::ScopedAllowBlocking writing;  // the test writes the file on the main thread
  // Rewriting the file and the environment after launch must leave context and services unchanged.
  // This shows the configuration is read once, at launch.
  ASSERT_TRUE(core::PropertyList::writeFile(
      ServerConfig::filePath(),
      core::Dictionary{{ServerConfig::kMainAPIBaseKey, "http://later.example/api/"}}));
  testsupport::ScopedEnv laterUpdateBase(ServerConfig::kUpdateCentreBaseEnv, "http://later.example/uc/api/");
  EXPECT_EQ(app.context()->server().mainBase, "http://file.example/api/");
  EXPECT_EQ(app.context()->server().updateBase, "http://env.example/uc/api/");
  EXPECT_EQ(app.context()->services()->server.updateBase, "http://env.example/uc/api/");
}

TEST_F(Launch, ShowMainVCAgainReplacesTheContainerAndBothPanels) {
  ASSERT_TRUE(ChosenSubject::store(core::UserDefaults::standard(),
                                   core::Dictionary{{"Key", "k"}, {"Value", "zyys"}}, {}));
  AppDelegate& app = launch();
  auto oldPanel = app.sidePanelVC();
  auto oldHome = app.mainInterfaceVC();
  auto oldMore = app.evenMoreVC();

  // Runs showMainVC again on the running app's context; drainMain then lets the posted work finish
  // before the checks.
  VDHelper::showMainVC(*testsupport::runningApp().context());
  h().drainMain();

  EXPECT_NE(app.sidePanelVC(), oldPanel);
  EXPECT_NE(app.mainInterfaceVC(), oldHome);
  EXPECT_NE(app.evenMoreVC(), oldMore);
  EXPECT_EQ(h().window().rootViewController(), app.sidePanelVC().get());
  // The replaced container must be detached from the window, not merely hidden under the new one.
  EXPECT_EQ(oldPanel->view().window(), nullptr);
}

// ---- first-start seeding ----

using Seeding = StartupFixture;

TEST_F(Seeding, FirstLaunchCopiesTheConfigurationAndResetsTheSavedLogin) {
  // A saved login exists before the first launch; after it, the keychain entry must read as an
  // empty pair.
  testsupport::keepItem(AppDelegate::kKeychainIdentifier, "user01", "secret1");
  launch();

  auto& defaults = core::UserDefaults::standard();
  const core::Value config = core::PropertyList::readFile(*AppPaths::configPath());
  ASSERT_TRUE(config.isDictionary());
  ASSERT_GT(config.size(), 0u);
  // Every key of the configuration file must reach the defaults with an equal value. The file
  // holds neither isFirstOpen nor saveAppName, so seeding can never set them.
  for (const auto& [key, value] : config.dict()) EXPECT_EQ(defaults.objectForKey(key), value) << key;
  EXPECT_FALSE(config.contains("isFirstOpen"));
  EXPECT_FALSE(config.contains("saveAppName"));
  EXPECT_TRUE(defaults.boolForKey(AppDelegate::kSeededDefault));

  EXPECT_EQ(testsupport::keptItem(AppDelegate::kKeychainIdentifier),
            std::make_pair(std::string(), std::string()));

  // Written to disk: a fresh read of the file sees the seed.
  core::UserDefaults reread(defaults.path());
  EXPECT_EQ(reread.stringForKey("fontSize"), "中号");
}

TEST_F(Seeding, LaterLaunchesBeforeTheStartButtonKeepWhatTheUserChanged) {
  launch();
  auto& defaults = core::UserDefaults::standard();
  // The user's change and a removed key are made, then flushed to disk before the relaunch.
  defaults.setObject("fontSize", "大号");
  defaults.removeObject("isFirstMain");
  ASSERT_TRUE(defaults.synchronize());
  testsupport::keepItem(AppDelegate::kKeychainIdentifier, "user01", "secret1");

  relaunch();  // "isFirstOpen" is still not set

  auto& after = core::UserDefaults::standard();
  // On a launch after the first, seeding adds keys that are missing but never overwrites existing
  // ones, and it leaves the saved login alone.
  EXPECT_EQ(after.stringForKey("fontSize"), "大号");  // the user's choice stays
  EXPECT_TRUE(after.boolForKey("isFirstMain"));       // a missing key is added again
  EXPECT_EQ(testsupport::keptItem(AppDelegate::kKeychainIdentifier),
            std::make_pair(std::string("user01"), std::string("secret1")));
}

TEST_F(Seeding, NothingIsCopiedOnceTheStartButtonSetIsFirstOpen) {
  auto& defaults = core::UserDefaults::standard();
  // With isFirstOpen already true, seeding is skipped entirely: no key is copied and
  // kSeededDefault stays unset.
  defaults.setBool("isFirstOpen", true);
  ASSERT_TRUE(defaults.synchronize());
  launch();
  EXPECT_TRUE(core::UserDefaults::standard().objectForKey("fontSize").isNil());
  EXPECT_FALSE(core::UserDefaults::standard().boolForKey(AppDelegate::kSeededDefault));
}

// ---- network alert ----

using NetworkAlert = StartupFixture;

TEST_F(NetworkAlert, ShowsTitleMessageAndButtons) {
  launch(0);
  ASSERT_EQ(h().alerts().size(), 1u);
  const ui::AlertView& alert = *h().alert();
  EXPECT_EQ(alert.title(), "断网提示");
  EXPECT_THAT(buttonTitles(alert), ElementsAre("取消", "重试"));
  // The cancel button is index 0, the first title; "重试" is the other button.
  EXPECT_EQ(alert.cancelButtonIndex(), 0);
}

TEST_F(NetworkAlert, LossWhileTheAlertIsOpenShowsNoSecondAlert) {
  AppDelegate& app = launch(0);
  ASSERT_EQ(h().alerts().size(), 1u);
  reachability_->change(0);
  // Waits half a second past the alert delay, so a second alert would already have appeared if one
  // were going to.
  h().advance(AppDelegate::kNetworkAlertDelay + 0.5);
  EXPECT_EQ(h().alerts().size(), 1u);
  EXPECT_TRUE(app.isAlertOpen());
}

TEST_F(NetworkAlert, LossShowsTheAlertOneSecondLater) {
  // Starts online (status 2) so the loss is a change. The alert appears exactly one second after
  // it: nothing at 0.9 s, the alert at 1.0 s.
  AppDelegate& app = launch(2);
  reachability_->change(0);
  EXPECT_EQ(app.isReachable(), 0);
  EXPECT_EQ(h().alert(), nullptr);
  h().advance(0.9);
  EXPECT_EQ(h().alert(), nullptr);
  h().advance(0.1);
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "断网提示");
}

TEST_F(NetworkAlert, RetryWhileStillOfflineShowsTheAlertAgain) {
  AppDelegate& app = launch(0);
  // The network came back, but no change notice said so: the last known status is still 0.
  reachability_->setStatusSilently(2);
  // The retry decides on the last known status (still 0), not on a fresh check, so the offline
  // alert comes back.
  ASSERT_TRUE(h().press("重试"));
  h().settle();
  ASSERT_EQ(h().alerts().size(), 1u);
  EXPECT_EQ(h().alert()->title(), "断网提示");
  EXPECT_TRUE(app.isAlertOpen());
}

TEST_F(NetworkAlert, RetryAfterTheNetworkCameBackSaysSo) {
  AppDelegate& app = launch(0);
  reachability_->change(1);
  EXPECT_EQ(app.isReachable(), 1);
  EXPECT_EQ(app.status(), 1u);
  ASSERT_TRUE(h().press("重试"));
  h().settle();
  ASSERT_EQ(h().alerts().size(), 1u);
  const ui::AlertView& alert = *h().alert();
  // After a notified recovery, the retry shows a plain success alert with only "OK". isAlertOpen
  // is false because that flag tracks the offline alert only.
  EXPECT_EQ(alert.title(), "提示");
  EXPECT_EQ(alert.message(), "网络连接成功！");
  EXPECT_THAT(buttonTitles(alert), ElementsAre("OK"));
  EXPECT_FALSE(app.isAlertOpen());
}

TEST_F(NetworkAlert, CancelClosesItAndTheNextLossAlertsAgain) {
  AppDelegate& app = launch(0);
  ASSERT_TRUE(h().press("取消"));
  // The flag stays set until the alert has finished going away, which settle() waits for.
  EXPECT_TRUE(app.isAlertOpen());  // until the alert has gone
  h().settle();
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_FALSE(app.isAlertOpen());

  reachability_->change(0);
  // After a cancel, a new loss alerts again after the same delay as the first time.
  h().advance(AppDelegate::kNetworkAlertDelay);
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "断网提示");
}

TEST_F(NetworkAlert, TerminationStopsListeningForChanges) {
  AppDelegate& app = launch(2);
  // After willTerminate, change notices are ignored: the status stays 1 and no alert ever appears.
  app.willTerminate(h().app());
  reachability_->change(0);
  EXPECT_EQ(app.isReachable(), 1);
  h().advance(2);
  EXPECT_EQ(h().alert(), nullptr);
}

// ---- exit ----

using Exit = StartupFixture;

TEST_F(Exit, ConfirmedExitShrinksTheWindowAndEndsWithStatusZero) {
  AppDelegate& app = launch();
  app.exitSoft("确定要退出吗？");
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), core::Bundle::main().localizedString("alertTitle"));
  EXPECT_EQ(h().alert()->message(), "确定要退出吗？");
  EXPECT_THAT(buttonTitles(*h().alert()), ElementsAre("取消", "关闭程序"));

  ASSERT_TRUE(h().press("关闭程序"));
  // After the dismiss duration the window is scaled to 0.001 by 0.0011. The process ends with
  // status 0 exactly kExitAnimationDuration later, not 0.01 s before.
  h().advance(ui::AlertPanel::kDismissDuration);  // the alert has gone; the animation starts
  EXPECT_FALSE(app.isAlertOpen());
  const ui::Transform t = h().window().transform();
  EXPECT_DOUBLE_EQ(t.a, 0.001);
  EXPECT_DOUBLE_EQ(t.d, 0.0011);
  h().advance(AppDelegate::kExitAnimationDuration - 0.01);
  EXPECT_FALSE(h().terminatedWith().has_value());
  h().advance(0.01);
  EXPECT_EQ(h().terminatedWith(), 0);
}

TEST_F(Exit, CancelKeepsRunningAndOnlyOneAlertAtATime) {
  AppDelegate& app = launch(0);  // the network alert is open
  // With the offline alert open, the exit request adds no second alert; the first cancel closes
  // the offline alert.
  app.exitSoft("退出？");
  EXPECT_EQ(h().alerts().size(), 1u);
  ASSERT_TRUE(h().press("取消"));
  h().settle();

  app.exitSoft("退出？");
  ASSERT_TRUE(h().press("取消"));
  // Five seconds after a cancelled exit the process is still running and the window keeps the
  // identity transform.
  h().advance(5);
  EXPECT_FALSE(h().terminatedWith().has_value());
  EXPECT_TRUE(h().window().transform().isIdentity());
  EXPECT_FALSE(app.isAlertOpen());
}

// The desktop's quit command (Ctrl+Q) asks as the home screen's "退出" does, once however often it comes.
TEST_F(Exit, TheQuitKeyAsksAsTheHomeScreensExitDoes) {
  launch();
  ui::KeyboardFocus keys(h().window());
  ASSERT_TRUE(keys.press(ui::Key::Quit));
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "退出Vardo");
  EXPECT_EQ(h().alert()->message(), "您确定要退出吗？");
  EXPECT_THAT(buttonTitles(*h().alert()), ElementsAre("取消", "确定"));
  // A second quit key while the question is open does not stack another alert. Escape then cancels
  // it, and Return confirms a new one.
  EXPECT_TRUE(keys.press(ui::Key::Quit));
  EXPECT_EQ(h().alerts().size(), 1u);
  ASSERT_TRUE(keys.press(ui::Key::Escape));
  h().settle();
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_FALSE(h().terminatedWith().has_value());
  ASSERT_TRUE(keys.press(ui::Key::Quit));
  ASSERT_TRUE(keys.press(ui::Key::Return));
  h().settle();
  EXPECT_EQ(h().terminatedWith(), 0);
}

TEST_F(Exit, OtherAnimationsDoNotEndTheProcess) {
  AppDelegate& app = launch();
  // Only the exit animation's identifier ends the process; any other finished animation is
  // ignored.
  app.animationFinished("somethingElse", true);
  EXPECT_FALSE(h().terminatedWith().has_value());
}

TEST_F(Exit, TransformFollowsTheStatusBarOrientation) {
  AppDelegate& app = launch();
  struct Case {
    ui::InterfaceOrientation orientation;
    double radians;
  };
  // Each status-bar orientation maps to one rotation angle: portrait 0, upside-down −π, landscape
  // right π/2, landscape left 3π/2. The loop checks a = cos and b = sin of that angle.
  const Case cases[] = {{ui::InterfaceOrientation::Portrait, 0},
                        {ui::InterfaceOrientation::PortraitUpsideDown, -M_PI},
                        {ui::InterfaceOrientation::LandscapeRight, M_PI / 2},
                        {ui::InterfaceOrientation::LandscapeLeft, 3 * M_PI / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    h().app().setStatusBarOrientation(c.orientation);
    const ui::Transform t = app.transformForOrientation();
    EXPECT_NEAR(t.a, std::cos(c.radians), 1e-12);
    EXPECT_NEAR(t.b, std::sin(c.radians), 1e-12);
  }
}

// ---- automatic re-login ----

class AutoLogin : public StartupFixture {
 protected:
  AppDelegate& loggedIn() {
    AppDelegate& app = launch();
    // Sets the user info the timer logs in with. The ID 42 given here does not appear in the
    // request, which sends ID 0.
    app.userSession().set("userInfo",
                          core::Dictionary{{"UserName", "user01"}, {"Pwd", "secret1"}, {"ID", 42}});
    return app;
  }
};

TEST_F(AutoLogin, FiresEvery36000SecondsWithTheLoginRequest) {
  AppDelegate& app = loggedIn();
  app.fireAutoLoginTimer();
  EXPECT_TRUE(AppDelegate::isAutoLoginTimerRunning());
  // Nothing is sent at 35999 s; the first request goes out at exactly 36000 s after the start.
  h().advance(35999);
  EXPECT_TRUE(record_->logins.empty());
  h().advance(1);
  ASSERT_EQ(record_->logins.size(), 1u);

  const core::Value& r = record_->logins[0];
  // keys() returns the keys in this alphabetical order. LoginCheckCode is the hardware address, or
  // "" when the device has none, and LoginCount must be an integer, not a float.
  EXPECT_EQ(r.dict().keys(), (std::vector<std::string>{"AppEName", "Group", "ID", "LoginCheckCode",
                                                       "LoginCount", "Pwd", "UserName"}));
  EXPECT_EQ(r["AppEName"], core::Value(""));
  EXPECT_EQ(r["Group"], core::Value(0));
  EXPECT_EQ(r["ID"], core::Value(0));
  EXPECT_EQ(r["LoginCount"], core::Value(0));
  EXPECT_TRUE(r["LoginCount"].isInteger());
  EXPECT_EQ(r["LoginCheckCode"], core::Value(sys::Device::hardwareAddress().value_or("")));
  EXPECT_EQ(r["Pwd"], core::Value("secret1"));
  EXPECT_EQ(r["UserName"], core::Value("user01"));

  // The timer repeats: one more interval gives a second request.
  h().advance(36000);
  EXPECT_EQ(record_->logins.size(), 2u);
}

TEST_F(AutoLogin, ASecondStartReplacesTheRunningTimer) {
  AppDelegate& app = loggedIn();
  app.fireAutoLoginTimer();
  h().advance(10000);
  app.fireAutoLoginTimer();
  // 10000 + 26000 s after the first start, so nothing sent proves the first timer was cancelled.
  // The next 10000 s reaches 36000 s after the second start, giving one request. Three more
  // intervals give four in all, which proves only one timer is running.
  h().advance(26000);  // the first timer would have fired now
  EXPECT_TRUE(record_->logins.empty());
  h().advance(10000);  // 36000 s after the second start
  EXPECT_EQ(record_->logins.size(), 1u);
  h().advance(36000 * 3);
  EXPECT_EQ(record_->logins.size(), 4u);  // one timer, not two
}

TEST_F(AutoLogin, StopEndsItForGood) {
  AppDelegate& app = loggedIn();
  app.fireAutoLoginTimer();
  h().advance(20000);
  app.stopAutoLoginTimer();
  EXPECT_FALSE(AppDelegate::isAutoLoginTimerRunning());
  h().advance(36000 * 3);
  EXPECT_TRUE(record_->logins.empty());
  // Stopping a timer that is already stopped must not fail.
  app.stopAutoLoginTimer();  // stopping again is harmless
}

TEST_F(AutoLogin, FireWithNobodyLoggedInSendsNothingAndStops) {
  AppDelegate& app = loggedIn();
  app.fireAutoLoginTimer();
  app.userSession().remove("userInfo");  // a logout that left the timer running
  // A fire with no userInfo sends nothing and stops the timer itself; the next fireAutoLoginTimer
  // starts it again for the new user.
  h().advance(36000);
  EXPECT_TRUE(record_->logins.empty());
  EXPECT_FALSE(AppDelegate::isAutoLoginTimerRunning());

  // The next login starts it again.
  app.userSession().set("userInfo", core::Dictionary{{"UserName", "user02"}, {"Pwd", "pw2"}});
  app.fireAutoLoginTimer();
  h().advance(36000);
  ASSERT_EQ(record_->logins.size(), 1u);
  EXPECT_EQ(record_->logins[0]["UserName"], core::Value("user02"));
}
