// A data folder that fills up while the user practises, in the real window: the answer clicked on the page
// cannot be saved, the window says so in an alert naming the data folder and "存储空间不足", the files
// already there stay as they were, and once there is room again the next move saves the run with that answer.
//
// The full disk is a file-size limit on this process (RLIMIT_FSIZE, with SIGXFSZ ignored): every write
// that would make a file larger than one byte fails with EFBIG, told as a full disk is.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/SaveFailureNotice.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/OperationQueue.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "service/ServerConfig.h"
#include "service/ServiceShell.h"
#include "statistics/UsageStats.h"
#include "tests/support/AppLaunch.h"
#include "tests/support/FixedReachability.h"
#include "tests/support/RequestsIdle.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

using gtktest::WindowSession;

namespace {

namespace fs = std::filesystem;

constexpr const char* kSubject = "GKSample";

testserver::ApiServer& server() {
  static testserver::ApiServer s;
  return s;
}

// Every regular file under the folder, by path, with its bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const auto bytes = core::Paths::readFile(entry.path().string());
    files[entry.path().string()] = bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
  }
  return files;
}

// Writes of more than `bytes` to a file fail (EFBIG) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small { bytes, saved_.rlim_max };
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldSignal_);
  }

 private:
  struct rlimit saved_ {};
  sighandler_t oldSignal_ = SIG_DFL;
};

// The saves queued for the writer land (the test waits; the screens never do).
void saved() {
  const rl::ScopedAllowBlocking wait;
  core::PropertyListWriter::shared().flush();
}

TEST(FaultsWindow, ADataFolderThatFillsUpDuringPracticeIsToldInTheWindowAndLosesNothing) {
  const testsupport::TempHome home("vd-gtk-faults");
  if (server().port() == 0) {
    ASSERT_TRUE(server().start()) << server().failure();
  }
  ASSERT_TRUE(server().reset());
  ASSERT_TRUE(server().scenario(R"({"state": "bank", "notices": []})"));
  ::setenv(ServerConfig::kMainAPIBaseEnv, server().mainBase().c_str(), 1);
  ::setenv(ServerConfig::kUpdateCentreBaseEnv, server().updateBase().c_str(), 1);
  ::setenv(ServerConfig::kResourceRootEnv, server().origin().c_str(), 1);
  core::Bundle::resetMain();
  UsageStats::reset();
  registerEveryScreen();
  auto& defaults = core::UserDefaults::standard();
  defaults.setBool("isFirstOpen", true);  // a later start: no welcome pages
  defaults.setBool("isFirstMain", false);
  defaults.setBool("isFirstLoginApp", false);
  defaults.setBool("isAutoLogon", false);
  defaults.synchronize();

  WindowSession s;
  AppServices services;
  testsupport::connectServiceShell(services);
  services.reachabilityForInternetConnection = [] {
    return std::make_shared<testsupport::FixedReachability>(2);
  };
  auto delegate = std::make_shared<AppDelegate>(services);
  s.app().setDelegate(delegate);
  ASSERT_TRUE(s.app().launch());
  s.open();
  ui::Window& window = s.app().keyWindow();
  ASSERT_TRUE(delegate->context()->chooseSubject(
      core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}}));
  fs::copy_file(fs::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
                AppPaths::dbSavePath() + "/" + kSubject + ".db", fs::copy_options::overwrite_existing);
  delegate->userSession().set("appInfo", core::Dictionary{{"Name", "常识综合（样例）"}, {"EName", kSubject}});
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  window.setRootViewController(nav);
  s.settle();

  // The user signs in (the run in progress is kept under the user's name).
  auto login = std::make_shared<LoginViewController>(delegate->context());
  login->setUsernameFieldText("user01");
  login->setPwdFieldText("secret1");
  login->loginAction();
  ASSERT_TRUE(s.waitFor([&] { return delegate->userSession().contains("userInfo"); }));
  ASSERT_TRUE(s.waitFor([] { return testsupport::requestsIdle(); }));
  s.settle();

  SaveFailureNotice::install();
  const QuestionsArray questions = testsupport::sampleChoiceQuestions(4);
  auto screen = testsupport::answeringScreenOver(delegate->context()->factory(), questions);
  ASSERT_NE(screen, nullptr);
  nav->pushViewController(screen, false);
  ASSERT_TRUE(s.waitFor([&] { return screen->view().isUserInteractionEnabled(); }));
  s.settle();
  if (screen->styleHud()) {
    s.click({20, 400});
    ASSERT_TRUE(s.waitFor([&] { return screen->styleHud() == nullptr; }));
  }
  auto moveTo = [&](ui::Button* button, const std::shared_ptr<Questions>& question) {
    ASSERT_TRUE(s.waitFor([&] { return screen->view().isUserInteractionEnabled(); }));
    s.click(WindowSession::frameOf(*button).center());
    ASSERT_TRUE(s.waitFor([&] { return screen->testPager()->currentTest() == question; }));
    s.settle();
    saved();
  };
  // The first move saves the run in progress.
  moveTo(screen->nextButton(), questions[1]);
  const std::string data = core::Paths::documents();
  const std::map<std::string, std::string> before = filesIn(data);
  std::string resume;
  for (const auto& [path, bytes] : before)
    if (path.starts_with(data + "/la/")) resume = path;
  ASSERT_FALSE(resume.empty()) << "the move saved the run";
  ASSERT_EQ(window.alertLayer().topPanel(), nullptr);

  // The page's option B of the question on show, in window points.
  const std::shared_ptr<Questions> shown = screen->testPager()->currentTest();
  std::shared_ptr<ui::WebView> page;
  for (int i = 1; i <= 3; ++i)
    if (auto vc = screen->basetestVC(i); vc && vc->currentTest() == shown) page = screen->pageWebView(i);
  ASSERT_NE(page, nullptr);
  auto box = std::make_shared<std::string>();
  page->stringByEvaluatingJavaScriptFromString(
      "var r = document.getElementById('radio_B').getBoundingClientRect();"
      "r.x + ',' + r.y + ',' + r.width + ',' + r.height",
      [box](const std::string& r) { *box = r.empty() ? "none" : r; });
  ASSERT_TRUE(s.waitFor([&] { return !box->empty(); }));
  double x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(box->c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h), 4) << *box;
  const ui::Rect frame = WindowSession::frameOf(*page);
  const ui::Point optionB{frame.minX() + x + w / 2, frame.minY() + y + h / 2};

  // The disk is full when the user answers: the save of the answer fails, and the window says so.
  {
    const FileSizeLimit full(1);
    s.click(optionB);
    ASSERT_TRUE(s.waitFor([&] { return shown->state != AnswerState::NotAnswered; }));
    saved();
  }
  ASSERT_TRUE(s.waitFor([&] { return window.alertLayer().topPanel() != nullptr; }));
  s.settle();
  auto* alert = dynamic_cast<ui::AlertView*>(window.alertLayer().topPanel());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), SaveFailureNotice::kAlertTitle);
  EXPECT_NE(alert->message().find("数据文件夹 " + data), std::string::npos) << alert->message();
  EXPECT_NE(alert->message().find("存储空间不足"), std::string::npos) << alert->message();
  gtktest::keepShot(s.shot(), "faults-full-data-folder");
  ui::Button* ok = alert->buttonView(0);
  ASSERT_NE(ok, nullptr);
  s.click(WindowSession::frameOf(*ok).center());
  ASSERT_TRUE(s.waitFor([&] { return window.alertLayer().topPanel() == nullptr; }));
  EXPECT_EQ(filesIn(data), before) << "what was there is there as it was, and nothing half-written";

  // With room again, the next move saves the run as it is now, the answer given on the full disk in it.
  moveTo(screen->nextButton(), questions[2]);
  const core::Value kept = core::PropertyList::readFile(resume)[0]["LearningRecordArr"]["ReplyRecord"];
  EXPECT_EQ(kept["CurrentID"].toString(), questions[2]->AllTestID);
  EXPECT_EQ(kept["TestsRecord"][1]["Reply"].toString(), "B");
  EXPECT_EQ(window.alertLayer().topPanel(), nullptr);

  SaveFailureNotice::uninstall();
  setServiceShell({});
  HTTPRequestContext::defaultContext()->clearSession();
  HTTPRequestContext::defaultContext()->cookieStorage().removeAllCookies();
}

}  // namespace
