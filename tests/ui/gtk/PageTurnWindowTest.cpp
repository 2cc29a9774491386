// Turning the answering screen's pages in the real window, with real input (XTEST through xdotool), as a
// person who mixes the page buttons and the keys does, against the loopback server: every question a
// turn reaches shows in its page, whatever turned the page before.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/VDHelper.h"
#include "app/VDNetworkHelper.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "model/TestPager.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/notes/AllNoteViewController.h"
#include "screens/notes/MyNoteViewController.h"
#include "service/ServerConfig.h"
#include "service/ServiceShell.h"
#include "statistics/UsageStats.h"
#include "tests/support/AppLaunch.h"
#include "tests/support/FixedReachability.h"
#include "tests/support/RequestsIdle.h"
#include "tests/support/RunningApp.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/ServerJournal.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/Button.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"

using gtktest::WindowSession;

namespace {

testserver::ApiServer& server() {
  static testserver::ApiServer s;
  return s;
}

// The application as a person starts it, the sample subject chosen with its bank on the device, a user
// logged in, against the loopback server.
class PageTurns : public ::testing::Test {
 protected:
  void SetUp() override {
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
    HTTPRequestContext::defaultContext()->clearSession();
    HTTPRequestContext::defaultContext()->cookieStorage().removeAllCookies();
    registerEveryScreen();
    auto& defaults = core::UserDefaults::standard();
    defaults.setBool("isFirstOpen", true);  // a later start: no welcome pages
    defaults.setBool("isFirstMain", false);
    defaults.setBool("isFirstLoginApp", false);
    defaults.setBool("isAutoLogon", false);
    defaults.synchronize();

    window_ = std::make_unique<WindowSession>();
    prepareApplication(window_->app());
    AppServices services;
    testsupport::connectServiceShell(services);
    services.reachabilityForInternetConnection = [] {
      return std::make_shared<testsupport::FixedReachability>(2);
    };
    delegate_ = std::make_shared<AppDelegate>(services);
    s().app().setDelegate(delegate_);
    ASSERT_TRUE(s().app().launch());
    s().open();
    ASSERT_TRUE(delegate_->context()->chooseSubject(
        core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}}));
    std::filesystem::copy_file(
        std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
        AppPaths::dbSavePath() + "/" + kSubject + ".db", std::filesystem::copy_options::overwrite_existing);
    VDHelper::showMainVC(*testsupport::runningApp().context());
    home_ = dynamic_cast<MainInterfaceViewController1*>(delegate_->mainInterfaceVC().get());
    ASSERT_NE(home_, nullptr);
    settleRequests();
    ASSERT_NO_FATAL_FAILURE(logIn());
  }
  void TearDown() override {
    window_.reset();
    setServiceShell({});
    HTTPRequestContext::defaultContext()->clearSession();
    HTTPRequestContext::defaultContext()->cookieStorage().removeAllCookies();
    registerEveryScreen();
  }

  WindowSession& s() { return *window_; }
  ui::KeyboardFocus& focus() { return s().presenter().keyboardFocus(); }
  ui::View* focused() {
    const auto f = focus().focused();
    return f ? f->view : nullptr;
  }
  void key(const std::string& keysym) {
    s().key(keysym);
    s().settle();
  }
  void settleRequests() {
    EXPECT_TRUE(s().waitFor([] { return testsupport::requestsIdle(); }));
    s().settle();
  }
  std::string top() {
    ui::NavigationController* nav = home_->navigationController();
    return nav && nav->topViewController() ? nav->topViewController()->className() : std::string();
  }

  void logIn() {
    s().click(WindowSession::frameOf(*home_->loginButton()).center());
    ASSERT_TRUE(s().waitFor([&] { return top() == "LoginViewController"; }));
    s().settle();
    auto* login = dynamic_cast<LoginViewController*>(home_->navigationController()->topViewController());
    ASSERT_NE(login, nullptr);
    s().click(WindowSession::frameOf(*login->usernameField()).center());
    ASSERT_TRUE(s().waitFor([&] { return login->usernameField()->isEditing(); }));
    s().type("user01");
    key("Tab");
    s().type("secret1");
    ASSERT_TRUE(s().waitFor([&] { return login->pwdField()->text() == "secret1"; }));
    key("Return");
    ASSERT_TRUE(s().waitFor([&] { return top() == "MainInterfaceViewController1"; }));
    ASSERT_TRUE(s().waitFor([&] { return home_->registButton()->currentTitle() == "注销"; }));
    settleRequests();
  }

  std::string evaluate(ui::WebView& page, const std::string& script) {
    auto result = std::make_shared<std::optional<std::string>>();  // an answer may come after the wait
    page.stringByEvaluatingJavaScriptFromString(script, [result](const std::string& r) { *result = r; });
    EXPECT_TRUE(s().waitFor([&] { return result->has_value(); })) << script;
    return result->value_or("(no answer)");
  }
  // The page's focused element: its id, else its name, else its value.
  std::string activeIn(ui::WebView& page) {
    return evaluate(page,
                    "(function(){var e=document.activeElement;if(!e||e===document.body)return '';"
                    "return e.id||e.getAttribute('name')||e.value||e.tagName;})()");
  }
  // Tab until the page's focus is on `element`; each Tab is waited for (the page answers later).
  bool tabInPageTo(ui::WebView& page, const std::string& element) {
    for (int i = 0; i < 40; ++i) {
      const std::string before = activeIn(page);
      ui::View* const was = focused();
      key("Tab");
      if (!s().waitFor([&] { return focused() != was || activeIn(page) != before; })) return false;
      if (focused() == &page && !s().waitFor([&] { return !activeIn(page).empty(); })) return false;
      if (activeIn(page) == element) return true;
    }
    return false;
  }

  // The page view standing where question `index` shows, and the question its page was made for (-1:
  // none stands there).
  ui::WebView* viewAt(int index) {
    for (int i = 1; i <= 3; ++i) {
      auto web = screen_->pageWebView(i);
      if (web && std::lround(web->frame().origin.x) == std::lround(index * web->frame().width()))
        return web.get();
    }
    return nullptr;
  }
  int questionIn(int index) {
    for (int i = 1; i <= 3; ++i) {
      auto web = screen_->pageWebView(i);
      auto page = screen_->basetestVC(i);
      if (web && page && web.get() == viewAt(index)) {
        for (std::size_t q = 0; q < questions_.size(); ++q)
          if (questions_[q] == page->currentTest()) return static_cast<int>(q);
      }
    }
    return -1;
  }
  // What the three views hold, left to right, for a failure's message (question numbers from 1; page of
  // question 0: none).
  std::string views() {
    std::string out;
    for (int index = 0; index < static_cast<int>(questions_.size()); ++index)
      if (viewAt(index))
        out += " [place of question " + std::to_string(index + 1) + ": page of question " +
               std::to_string(questionIn(index) + 1) + "]";
    return out;
  }
  // The page of the question on show, once it has loaded its question.
  ui::WebView* pageOnShow() {
    ui::WebView* web = viewAt(screen_->currentIndex());
    if (!web || web->isLoading() ||
        evaluate(*web, "String(typeof vdKeyStep == 'function' && !!document.getElementById('fav'))") != "true")
      return nullptr;
    return web;
  }
  // A turn has ended at `index`: the screen takes input again, and the question there and its
  // neighbours stand in the three views.
  void turnedTo(int index) {
    ASSERT_TRUE(s().waitFor([&] {
      return screen_->currentIndex() == index && screen_->view().isUserInteractionEnabled() &&
             screen_->testPager()->currentTest() == questions_[static_cast<std::size_t>(index)];
    })) << "the turn did not end at question " << index + 1;
    s().settle();
    for (int q = std::max(0, index - 1); q <= std::min<int>(index + 1, static_cast<int>(questions_.size()) - 1); ++q)
      EXPECT_EQ(questionIn(q), q) << "question " << q + 1 << " has no page where it shows:" << views();
    ASSERT_EQ(questionIn(index), index) << views();
    // Its page shows it, painted.
    const std::string title = "第" + std::to_string(index + 1) + "题";
    ASSERT_TRUE(s().waitFor([&] {
      ui::WebView* page = pageOnShow();
      return page && evaluate(*page, "document.body.innerText").find(title) != std::string::npos;
    })) << "question " << index + 1 << " shows no question:" << views();
    const ui::Rect shown = WindowSession::frameOf(*viewAt(index)).intersection({0, 100, 320, 200});
    EXPECT_TRUE(s().waitFor([&] { return s().shot().inkIn(shown, 0xFFFFFFFF) > 300; }))
        << "question " << index + 1 << "'s page is blank in the window";
  }

  static constexpr const char* kSubject = "GKSample";
  testsupport::TempHome home_dir_{"vd-gtk-pageturn"};
  std::unique_ptr<WindowSession> window_;
  std::shared_ptr<AppDelegate> delegate_;
  MainInterfaceViewController1* home_ = nullptr;
  QuestionsArray questions_ = testsupport::sampleChoiceQuestions(7);
  std::shared_ptr<ExammingViewController> screen_;
};

}  // namespace

// A chapter in practice: Right to the second question, the page's "下一题" button to the third, a note
// written on it (its page's note tool, typed and added with the keys, then back), Right to the fourth,
// answered with the keys, and Right to the fifth: each question shows in its page, its neighbours beside
// it. (The Right key turns the page as a finger's swipe does; after the button's turn it went on from
// where that turn had begun, and the fifth question had no page.)
TEST_F(PageTurns, ButtonsAndKeysTurnToEveryQuestionANoteAndAnAnswerBetween) {
  screen_ = testsupport::answeringScreenOver(delegate_->context()->factory(), questions_, "第一章");
  ASSERT_NE(screen_, nullptr);
  home_->navigationController()->pushViewController(screen_, false);
  ASSERT_TRUE(s().waitFor([&] { return screen_->view().isUserInteractionEnabled() && pageOnShow(); }));
  ASSERT_TRUE(s().waitFor([&] { return screen_->styleHud() == nullptr; }));
  s().settle();

  key("Right");
  ASSERT_NO_FATAL_FAILURE(turnedTo(1));

  s().click(WindowSession::frameOf(*screen_->nextButton()).center());
  ASSERT_NO_FATAL_FAILURE(turnedTo(2));

  // A note on the third question.
  ui::WebView& third = *pageOnShow();
  ASSERT_TRUE(tabInPageTo(third, "笔记")) << "Tab does not reach the note tool";
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return top() == "AllNoteViewController"; })) << top();
  auto* notes = dynamic_cast<AllNoteViewController*>(home_->navigationController()->topViewController());
  ASSERT_TRUE(notes && notes->myNoteVC());
  ui::TextView* box = notes->myNoteVC()->noteTextView();
  ASSERT_TRUE(s().waitFor([&] { return box->isEditing(); }));
  s().type("note");
  ASSERT_TRUE(s().waitFor([&] { return box->text() == "note"; })) << box->text();
  for (int i = 0; i < 30; ++i) {
    auto* b = dynamic_cast<ui::Button*>(focused());
    if (b && b->currentTitle() == MyNoteViewController::kAddTitle) break;
    key("Tab");
  }
  ASSERT_TRUE(server().clearJournal());
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return !testsupport::journalRequests(server(), "SetUserNoteByID").empty(); }))
      << "no note reached the server";
  settleRequests();
  // Back to the question with the bar's back button.
  ui::NavigationBar& bar = home_->navigationController()->navigationBar();
  ui::View* back = bar.hasBackButton() ? static_cast<ui::View*>(bar.backButtonView())
                                       : (bar.leftItemViews().empty() ? nullptr : bar.leftItemViews().front().get());
  ASSERT_NE(back, nullptr);
  // Once the toast that tells the note was added has gone (it takes no input meanwhile).
  ASSERT_TRUE(s().waitFor([&] { return !s().app().keyWindow().viewWithTag(VDNetworkHelper::kToastTag); }));
  s().settle();
  s().click(WindowSession::frameOf(*back).center());
  ASSERT_TRUE(s().waitFor([&] { return top() == "ExammingViewController"; })) << top();
  s().settle();

  key("Right");
  ASSERT_NO_FATAL_FAILURE(turnedTo(3));

  // The fourth answered with the keys.
  ui::WebView& fourth = *pageOnShow();
  ASSERT_TRUE(tabInPageTo(fourth, "radio_A"));
  key("space");
  ASSERT_TRUE(s().waitFor([&] { return questions_[3]->reply == "A"; })) << questions_[3]->reply;
  settleRequests();

  key("Right");
  ASSERT_NO_FATAL_FAILURE(turnedTo(4));
  gtktest::keepShot(s().shot(), "pageturn-fifth");
  key("Right");
  ASSERT_NO_FATAL_FAILURE(turnedTo(5));
}
