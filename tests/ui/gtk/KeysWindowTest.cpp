// The keyboard in the real window, with real key events (XTEST through xdotool): Tab through the login
// screen's focus chain with the ring drawn, user name and password typed with a Tab between them, an
// alert answered with Return and with Escape, and the next question with the Right key; then the
// application as it starts, against the loopback server: the side menu left with Escape, Return in the
// password field logging in, the note sheet taking the keys as it opens, notices and guides going with
// Escape and Return; a chapter answered, a question starred and a note written inside the question pages
// with the keys alone; Tab in reading order on the answering screen (bar, page, the buttons below); the
// focus on the new question's text after Right; eight Rights at once through the group's instructions
// making eight moves; the focus and its ring back on "修改" after Escape from the note sheet; Tab
// reaching the bar after an answer on a long page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "model/TestPager.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/OperationQueue.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/notes/AllNoteViewController.h"
#include "screens/notes/MyNoteViewController.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "screens/practice/SimulateExamsViewController.h"
#include "screens/settings/InformViewController.h"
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
#include "ui/AlertLayer.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "widgets/SidePanelController.h"

using gtktest::WindowSession;

namespace {

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    registerEveryScreen();
    nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    s_.app().keyWindow().setRootViewController(nav_);
    s_.open();
  }
  ~Keys() override { registerEveryScreen(); }

  template <class T>
  std::shared_ptr<T> push(const char* identifier) {
    auto screen =
        std::dynamic_pointer_cast<T>(context_->factory().instantiateViewControllerWithIdentifier(identifier));
    EXPECT_NE(screen, nullptr) << identifier;
    if (screen) nav_->pushViewController(screen, false);
    s_.settle();
    return screen;
  }
  ui::KeyboardFocus& focus() { return s_.presenter().keyboardFocus(); }
  std::string evaluate(ui::WebView& page, const std::string& script) {
    auto result = std::make_shared<std::optional<std::string>>();  // an answer may come after the wait
    page.stringByEvaluatingJavaScriptFromString(script, [result](const std::string& r) { *result = r; });
    EXPECT_TRUE(s_.waitFor([&] { return result->has_value(); })) << script;
    return result->value_or("(no answer)");
  }
  ui::View* focused() {
    const auto f = focus().focused();
    return f ? f->view : nullptr;
  }
  // A key, then the window runs until the model has it.
  void key(const std::string& keysym) {
    s_.key(keysym);
    s_.settle();
  }

  testsupport::TempHome home_{"vd-gtk-keys"};
  WindowSession s_;
  // The screens' own context, no application around them: the sample subject chosen.
  std::shared_ptr<AppContext> context_ = [] {
    AppContext::Parts parts;
    parts.subject = ChosenSubject::from(core::Dictionary{{"Key", "常识"}, {"Value", "GKSample"}}, {});
    return AppContext::make(std::move(parts));
  }();
  std::shared_ptr<ui::NavigationController> nav_;
};

}  // namespace

namespace {

// WCAG's contrast of two colours (1 to 21).
double contrast(std::uint32_t a, std::uint32_t b) {
  const auto relative = [](std::uint32_t rgba) {
    double out = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
      const double v = gtktest::channel(rgba, c) / 255.0;
      out += weights[c] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return out;
  };
  const double la = relative(a), lb = relative(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The focus ring round `frame` in a picture of the window, above its top edge: the dark band two and
// three points out, the white band four and five points out; one or the other stands out by 3:1 or
// more from the control and from what lies round it.
void expectRingAbove(const gtktest::Shot& shot, ui::Rect frame) {
  const double x = std::round(frame.midX());
  const double top = std::floor(frame.minY());
  const std::uint32_t dark = shot.at({x, top - 3}), darkToo = shot.at({x, top - 2});
  const std::uint32_t white = shot.at({x, top - 5}), whiteToo = shot.at({x, top - 4});
  const std::uint32_t control = shot.at({x, top + 2}), ground = shot.at({x, top - 9});
  EXPECT_TRUE(gtktest::near(dark, 0x0B3D91FF, 40) && gtktest::near(darkToo, 0x0B3D91FF, 40))
      << std::hex << dark << " " << darkToo;
  EXPECT_TRUE(gtktest::near(white, 0xFFFFFFFF, 40) && gtktest::near(whiteToo, 0xFFFFFFFF, 40))
      << std::hex << white << " " << whiteToo;
  EXPECT_GE(std::max(contrast(dark, control), contrast(white, control)), 3.0) << std::hex << control;
  EXPECT_GE(std::max(contrast(dark, ground), contrast(white, ground)), 3.0) << std::hex << ground;
}

}  // namespace

// Tab walks the login screen's chain in reading order (the focus ring drawn round each stop); typing a
// user name, Tab and a password fills both fields.
TEST_F(Keys, TabWalksTheLoginScreenAndMovesBetweenItsFields) {
  auto login = push<LoginViewController>(LoginViewController::kIdentifier);
  ASSERT_NE(login, nullptr);
  const auto chain = focus().chain();
  ASSERT_GE(chain.size(), 4u);
  std::vector<ui::View*> expected, visited;
  for (const auto& stop : chain) expected.push_back(stop.view);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    key("Tab");
    visited.push_back(focused());
  }
  EXPECT_EQ(visited, expected);
  const auto at = [&](ui::View* v) { return std::find(expected.begin(), expected.end(), v) - expected.begin(); };
  EXPECT_LT(at(login->usernameField()), at(login->pwdField())) << "the user name comes before the password";
  EXPECT_EQ(at(login->pwdField()), at(login->usernameField()) + 1);
  key("Tab");
  EXPECT_EQ(focused(), expected.front()) << "round the end";

  // The ring shows round the button the focus is on.
  for (int i = 0; i < 20 && !dynamic_cast<ui::Button*>(focused()); ++i) key("Tab");
  ASSERT_NE(dynamic_cast<ui::Button*>(focused()), nullptr);
  const ui::Rect b = WindowSession::frameOf(*focused());
  const gtktest::Shot ringed = s_.shot();
  gtktest::keepShot(ringed, "keys-login-ring");
  const std::uint32_t ring = ringed.at({b.midX(), b.minY() - 2});
  EXPECT_GT(gtktest::channel(ring, 2), gtktest::channel(ring, 0) + 60) << "no blue ring above the button";

  // "user01", Tab, "secret1".
  s_.click(WindowSession::frameOf(*login->usernameField()).center());
  ASSERT_TRUE(s_.waitFor([&] { return login->usernameField()->isEditing(); }));
  s_.type("user01");
  key("Tab");
  ASSERT_TRUE(login->pwdField()->isEditing());
  s_.type("secret1");
  ASSERT_TRUE(s_.waitFor([&] { return login->pwdField()->text() == "secret1"; }));
  EXPECT_EQ(login->usernameField()->text(), "user01");
  gtktest::keepShot(s_.shot(), "keys-login-fields");
}

// The ring stands out round a coloured button on a grey ground (the practice hub's green "章节练习").
TEST_F(Keys, TheRingStandsOutRoundAColouredButton) {
  push<ui::ViewController>(SimulateExamsViewController::kIdentifier);
  ui::Button* practice = nullptr;
  for (int i = 0; i < 10 && !practice; ++i) {
    key("Tab");
    auto* b = dynamic_cast<ui::Button*>(focused());
    if (b && b->currentTitle() == "章节练习") practice = b;
  }
  ASSERT_NE(practice, nullptr) << "Tab does not reach 章节练习";
  const gtktest::Shot shot = s_.shot();
  gtktest::keepShot(shot, "keys-green-button-ring");
  expectRingAbove(shot, WindowSession::frameOf(*practice));
}

// An alert answered from the keyboard: Return presses its default button, Escape its cancel button;
// without an alert Escape goes back one screen.
TEST_F(Keys, AnAlertIsAnsweredWithReturnAndWithEscape) {
  push<ui::ViewController>("login");
  ASSERT_EQ(nav_->viewControllers().size(), 2u);
  struct Answers : ui::AlertViewDelegate {
    std::vector<int> clicked;
    void clickedButtonAtIndex(ui::AlertView&, int i) override { clicked.push_back(i); }
  };
  auto answers = std::make_shared<Answers>();
  ui::AlertLayer& layer = s_.app().keyWindow().alertLayer();
  auto ask = [&] {
    auto alert = std::make_shared<ui::AlertView>("提示", "确定要继续吗？", answers, std::string("取消"),
                                                 std::vector<std::string>{"确定"});
    alert->show();
    s_.settle();
  };
  ask();
  key("Return");
  ASSERT_TRUE(s_.waitFor([&] { return layer.isEmpty(); }));
  ask();
  key("Tab");
  gtktest::keepShot(s_.shot(), "keys-alert-ring");
  key("Escape");
  ASSERT_TRUE(s_.waitFor([&] { return layer.isEmpty(); }));
  EXPECT_EQ(answers->clicked, (std::vector<int>{1, 0}));
  EXPECT_EQ(nav_->viewControllers().size(), 2u) << "Escape answered the alert only";
  key("Escape");
  ASSERT_TRUE(s_.waitFor([&] { return nav_->viewControllers().size() == 1u; }));
}

// The Right key turns to the next question as a swipe does, Left back; in a box the page edits they move
// the caret instead.
TEST_F(Keys, TheRightKeyGoesToTheNextQuestion) {
  QuestionsArray questions;
  for (int n = 0; n < 3; ++n) {
    auto q = std::make_shared<Questions>();
    q->type = "ATEST";
    q->styleID = "1";
    q->style = "单选题";
    q->MainTitle = "第" + std::to_string(n + 1) + "题";
    q->Answer = "A";
    q->AllTestID = std::to_string(1000 + n);
    core::Value items = core::Value::newArray();
    for (const char* name : {"A", "B"}) items.push_back(core::Dictionary{{"Name", name}, {"Text", name}});
    q->ChoiceItems = items;
    questions.push_back(q);
  }
  auto screen = testsupport::answeringScreenOver(context_->factory(), questions);
  ASSERT_NE(screen, nullptr);
  const auto pager = screen->testPager();
  nav_->pushViewController(screen, false);
  ASSERT_TRUE(
      s_.waitFor([&] { return screen->view().isUserInteractionEnabled() && screen->pageScrollView(); }));
  s_.settle();
  if (screen->styleHud()) {
    s_.click({20, 400});
    ASSERT_TRUE(s_.waitFor([&] { return screen->styleHud() == nullptr; }));
    s_.settle();
  }
  ui::ScrollView& pages = *screen->pageScrollView();
  const double before = pages.contentOffset().x;
  key("Right");
  ASSERT_TRUE(s_.waitFor([&] { return pager->currentTest() == questions[1]; }));
  s_.settle();
  EXPECT_EQ(pages.contentOffset().x, before + pages.bounds().width());
  key("Left");
  ASSERT_TRUE(s_.waitFor([&] { return pager->currentTest() == questions[0]; }));
  s_.settle();

  // In a box the page edits, the arrows move the caret and turn nothing.
  ui::WebView* page = nullptr;
  for (int i = 0; i < 30 && !page; ++i) {
    key("Tab");
    page = dynamic_cast<ui::WebView*>(focused());
  }
  ASSERT_NE(page, nullptr) << "the page is not in the chain";
  gtktest::keepShot(s_.shot(), "keys-page-ring");
  ASSERT_EQ(evaluate(*page,
                     "document.body.insertAdjacentHTML('afterbegin', '<textarea id=box>abc</textarea>');"
                     "var b = document.getElementById('box'); b.focus(); b.setSelectionRange(3, 3); "
                     "String(document.activeElement === b)"),
            "true");
  key("Left");
  ASSERT_TRUE(s_.waitFor([&] { return evaluate(*page, "String(document.getElementById('box').selectionStart)") == "2"; }));
  key("Right");
  ASSERT_TRUE(s_.waitFor([&] { return evaluate(*page, "String(document.getElementById('box').selectionStart)") == "3"; }));
  s_.settle();
  EXPECT_EQ(pager->currentTest(), questions[0]) << "an arrow in the box turned the question";
  ASSERT_EQ(evaluate(*page, "document.getElementById('box').blur(); 'ok'"), "ok");
  key("Right");
  ASSERT_TRUE(s_.waitFor([&] { return pager->currentTest() == questions[1]; }));
}

// The answer box is a stop of the page: Tab reaches it from the question's text, the keys type into it
// (Space and Return are its text there), and Tab out of it answers the question with what was typed.
TEST_F(Keys, TheAnswerBoxIsTypedIntoAndLeftWithTab) {
  ASSERT_TRUE(context_->chooseSubject(core::Dictionary{{"Key", "常识"}, {"Value", "GKSample"}}));
  auto q = std::make_shared<Questions>();
  q->type = "JDTEST";
  q->MainTitle = "简述长江的流向";
  q->Answer = "自西向东";
  q->AllTestID = "2000";
  auto screen = testsupport::answeringScreenOver(context_->factory(), {q});
  ASSERT_NE(screen, nullptr);
  nav_->pushViewController(screen, false);
  ui::WebView* page = nullptr;
  ASSERT_TRUE(s_.waitFor(
      [&] {
        auto web = screen->pageWebView(1);
        if (!web || web->isLoading() || !screen->view().isUserInteractionEnabled()) return false;
        if (evaluate(
                *web,
                "String(typeof vdKeyStep == 'function' && !!document.getElementById('textarea_reply'))") !=
            "true")
          return false;
        page = web.get();
        return true;
      }));
  ASSERT_TRUE(s_.waitFor([&] { return screen->styleHud() == nullptr; }));
  s_.settle();
  const auto active = [&] {
    return evaluate(*page,
                    "(function(){var e=document.activeElement;return e&&e!==document.body?e.id:'';})()");
  };
  // The page opens with the focus on the question's text; Tab goes on past the star before it.
  ASSERT_TRUE(s_.waitFor([&] { return focused() == page && active() == "MainTitle_Area"; })) << active();
  key("Tab");
  ASSERT_TRUE(s_.waitFor([&] { return active() == "textarea_reply"; })) << active();
  s_.type("zi xi");
  key("Return");
  s_.type("dong");
  ASSERT_TRUE(s_.waitFor([&] {
    return evaluate(*page, "document.getElementById('textarea_reply').value") == "zi xi\ndong";
  })) << "the keys did not reach the box";
  key("Tab");
  ASSERT_TRUE(s_.waitFor([&] { return q->reply == "zi xi\ndong"; }))
      << "leaving the box did not answer: " << q->reply;
  ASSERT_TRUE(s_.waitFor([&] { return active() == "favStrBtn"; })) << active();
  EXPECT_TRUE(s_.waitFor([&] {
    return evaluate(*page, "getComputedStyle(document.getElementById('Explain_Area')).display") == "block";
  })) << "the answer shows no explanation";
  s_.settle();
  gtktest::keepShot(s_.shot(), "keys-answer-box");
}

namespace {

testserver::ApiServer& server() {
  static testserver::ApiServer s;
  return s;
}

// The application as a person starts it, with the sample subject chosen and its bank on the device,
// against the loopback server; the notices the server answers are the test's.
class AppKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server().port() == 0) {
      ASSERT_TRUE(server().start()) << server().failure();
    }
    ASSERT_TRUE(server().reset());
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

  // Launched, with the notices of `scenario` ("[]": none), and the main screen on show.
  void launch(const std::string& notices) {
    ASSERT_TRUE(server().scenario(R"({"state": "bank", "notices": )" + notices + "}"));
    window_ = std::make_unique<WindowSession>();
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
    showMain();
  }
  void showMain() {
    VDHelper::showMainVC(*testsupport::runningApp().context());
    home_ = dynamic_cast<MainInterfaceViewController1*>(delegate_->mainInterfaceVC().get());
    ASSERT_NE(home_, nullptr);
    settleRequests();
  }
  void settleRequests() {
    EXPECT_TRUE(s().waitFor([] { return testsupport::requestsIdle(); }));
    s().settle();
  }
  SidePanelController& side() {
    return *std::dynamic_pointer_cast<SidePanelController>(delegate_->sidePanelVC());
  }
  // The menu button the side panel puts on the home screen's bar.
  ui::View* menuButton() {
    ui::NavigationController* nav = home_->navigationController();
    if (!nav || nav->navigationBar().leftItemViews().empty()) return nullptr;
    return nav->navigationBar().leftItemViews().front().get();
  }
  ui::View* overlayWith(const std::string& className) {
    for (const auto& o : s().app().keyWindow().overlays())
      if (o->className() == className && o->viewIfLoaded() && o->viewIfLoaded()->window())
        return o->viewIfLoaded();
    return nullptr;
  }

  // Logged in as user01 through the login screen.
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
    ASSERT_TRUE(s().waitFor([&] { return delegate_->userSession().contains("userInfo"); }));
    ASSERT_TRUE(s().waitFor([&] { return top() == "MainInterfaceViewController1"; }));
    settleRequests();
  }
  std::string top() {
    ui::NavigationController* nav = home_->navigationController();
    return nav && nav->topViewController() ? nav->topViewController()->className() : std::string();
  }
  // The answering screen over `questions`, pushed, its first page loaded and the group's instructions
  // gone by themselves.
  std::shared_ptr<ExammingViewController> answering(const QuestionsArray& questions, AnsweringMode mode) {
    auto screen = testsupport::answeringScreenOver(delegate_->context()->factory(), questions, "第一章", mode);
    EXPECT_NE(screen, nullptr);
    if (!screen) return nullptr;
    home_->navigationController()->pushViewController(screen, false);
    EXPECT_TRUE(
        s().waitFor([&] { return screen->view().isUserInteractionEnabled() && pageOnShow(*screen); }));
    EXPECT_TRUE(s().waitFor([&] { return screen->styleHud() == nullptr; }));
    s().settle();
    return screen;
  }
  // The page view of the question on show, once its page has loaded.
  ui::WebView* pageOnShow(ExammingViewController& screen) {
    for (int i = 1; i <= 3; ++i) {
      auto web = screen.pageWebView(i);
      if (web && !web->isLoading() &&
          std::lround(web->frame().origin.x) == std::lround(screen.currentIndex() * web->frame().width()) &&
          evaluate(*web, "String(typeof vdKeyStep == 'function' && !!document.getElementById('fav'))") ==
              "true")
        return web.get();
    }
    return nullptr;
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
  // Tab until the page's focus is on `element` (as activeIn names it); each Tab is waited for (the page
  // answers later), so none goes past it.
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
  std::vector<core::Value> sent(const std::string& path) {
    return testsupport::journalRequests(server(), path);
  }

  static constexpr const char* kSubject = "GKSample";
  testsupport::TempHome home_dir_{"vd-gtk-appkeys"};
  std::unique_ptr<WindowSession> window_;
  std::shared_ptr<AppDelegate> delegate_;
  MainInterfaceViewController1* home_ = nullptr;
};

}  // namespace

// The side menu from the keyboard: the menu button opens it and keeps the focus (its ring drawn), Tab
// goes on into the menu's header and rows, Escape leaves it with the focus back on the menu button;
// opened with the mouse, Escape leaves it too.
TEST_F(AppKeys, TheSideMenuIsLeftWithEscape) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  ASSERT_NE(menuButton(), nullptr);
  for (int i = 0; i < 30 && focused() != menuButton(); ++i) key("Tab");
  ASSERT_EQ(focused(), menuButton());
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return side().state() == SidePanelController::kLeftVisible; }));
  s().settle();
  EXPECT_EQ(focused(), menuButton()) << "the menu button keeps the focus";
  const ui::Rect menu = WindowSession::frameOf(*menuButton());
  const gtktest::Shot open = s().shot();
  gtktest::keepShot(open, "keys-side-menu-open");
  const std::uint32_t ring = open.at({menu.midX(), menu.minY() - 2});
  EXPECT_GT(gtktest::channel(ring, 2), gtktest::channel(ring, 0) + 60) << "no ring round the menu button";
  // The chain: the menu's header, the menu button, the eight rows.
  std::vector<ui::View*> chain;
  for (const auto& stop : focus().chain()) chain.push_back(stop.view);
  EXPECT_EQ(chain.size(), 10u);
  EXPECT_NE(std::find(chain.begin(), chain.end(), menuButton()), chain.end());
  key("Tab");
  ASSERT_NE(focused(), menuButton());
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(focused()->isDescendantOf(*side().leftPanelContainer())) << "Tab goes into the menu";
  gtktest::keepShot(s().shot(), "keys-side-menu-row");
  key("Escape");
  ASSERT_TRUE(s().waitFor([&] { return side().state() == SidePanelController::kCenterVisible; }));
  s().settle();
  EXPECT_EQ(focused(), menuButton()) << "the focus is back on the menu button";
  gtktest::keepShot(s().shot(), "keys-side-menu-closed");

  s().click(WindowSession::frameOf(*menuButton()).center());
  ASSERT_TRUE(s().waitFor([&] { return side().state() == SidePanelController::kLeftVisible; }));
  s().settle();
  key("Escape");
  ASSERT_TRUE(s().waitFor([&] { return side().state() == SidePanelController::kCenterVisible; }));
}

// Return in the password field logs in, as the login button does: the server receives the login of
// the name and password typed.
TEST_F(AppKeys, ReturnInThePasswordFieldLogsIn) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  s().click(WindowSession::frameOf(*home_->loginButton()).center());
  ASSERT_TRUE(s().waitFor([&] {
    return home_->navigationController()->topViewController()->className() == "LoginViewController";
  }));
  s().settle();
  auto* login = dynamic_cast<LoginViewController*>(home_->navigationController()->topViewController());
  ASSERT_NE(login, nullptr);
  s().click(WindowSession::frameOf(*login->usernameField()).center());
  ASSERT_TRUE(s().waitFor([&] { return login->usernameField()->isEditing(); }));
  s().type("user01");
  key("Tab");
  ASSERT_TRUE(login->pwdField()->isEditing());
  s().type("secret1");
  ASSERT_TRUE(s().waitFor([&] { return login->pwdField()->text() == "secret1"; }));
  ASSERT_TRUE(server().clearJournal());
  key("Return");
  std::vector<core::Value> logins;
  ASSERT_TRUE(s().waitFor(
      [&] { return !(logins = testsupport::journalRequests(server(), "User/login")).empty(); }))
      << "no login reached the server";
  const core::Value sent = JSONValue(logins.front()["body"].toString());
  EXPECT_EQ(sent["UserName"].toString(), "user01");
  EXPECT_EQ(sent["Pwd"].toString(), "secret1");
  ASSERT_TRUE(s().waitFor([&] { return delegate_->userSession().contains("userInfo"); }));
}

// The note sheet puts the caret in its box as it opens: keys typed at once, with no click, go into the
// note.
TEST_F(AppKeys, TheNoteSheetOpensWithTheCaretInItsBox) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  auto sheet = std::dynamic_pointer_cast<UpdateNoteViewController>(
      testsupport::runningFactory().instantiateViewControllerWithIdentifier("updateNote"));
  ASSERT_NE(sheet, nullptr);
  sheet->setUnID(1);
  sheet->setNoteStr("记住");
  sheet->showOnWindow();
  s().settle();
  ui::TextView* box = sheet->noteTextView();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(s().waitFor([&] { return box->isEditing(); }));
  EXPECT_EQ(focused(), box);
  s().type("abc");
  ASSERT_TRUE(s().waitFor([&] { return box->text().find("abc") != std::string::npos; }))
      << "typed keys did not reach the note: " << box->text();
  EXPECT_NE(box->text().find("记住"), std::string::npos);
  gtktest::keepShot(s().shot(), "keys-note-sheet");
}

// A notice and a first visit's guide take the focus as they show, and go with Return or Escape; the
// keys reach nothing under them.
TEST_F(AppKeys, NoticesAndGuidesGoWithReturnAndEscape) {
  ASSERT_NO_FATAL_FAILURE(launch("null"));  // the server's own notices
  ASSERT_TRUE(s().waitFor([&] { return overlayWith("InformViewController"); })) << "no notice showed";
  s().settle();
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(focused()->isDescendantOf(*overlayWith("InformViewController")));
  gtktest::keepShot(s().shot(), "keys-notice");
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return !overlayWith("InformViewController"); }));

  // The home screen's guide, over the window.
  core::UserDefaults::standard().setBool("isFirstMain", true);
  home_->showPromptImage();
  s().settle();
  ui::View* guide = focused();
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->superview(), &s().app().keyWindow()) << "the guide has the focus";
  gtktest::keepShot(s().shot(), "keys-guide");
  auto kept = guide->shared_from_this();
  key("Escape");
  ASSERT_TRUE(s().waitFor([&] { return kept->superview() == nullptr; }));

  // A notice closed with Escape, a guide with Return.
  auto notice = testsupport::runningFactory().instantiateViewControllerWithIdentifier("inform");
  ASSERT_NE(notice, nullptr);
  s().app().keyWindow().addOverlay(notice);
  s().settle();
  key("Escape");
  ASSERT_TRUE(s().waitFor([&] { return !overlayWith("InformViewController"); }));
  home_->showPromptImage();
  s().settle();
  kept = focused()->shared_from_this();
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return kept->superview() == nullptr; }));
  EXPECT_EQ(home_->navigationController()->viewControllers().size(), 1u) << "a key went on under the guide";
}

// A chapter answered as an exam with the keys alone: Tab goes into each question's page (its star
// first), on to its options, Down between them, Space chooses one; Right turns to the next question, and
// Return on the mark button at the end hands the paper in, whose reply log reaches the server with the
// answers chosen. In practice, Return on the star stars the question, and Return on the note tool opens
// the question's notes with the caret in the box: the note typed and added with Tab and Return reaches
// the server. Tab past the page's last control goes on to the window's next stop.
TEST_F(AppKeys, AChapterIsAnsweredStarredAndNotedWithTheKeysAlone) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  ASSERT_NO_FATAL_FAILURE(logIn());
  const QuestionsArray questions = testsupport::sampleChoiceQuestions(3);
  auto exam = answering(questions, AnsweringMode::Exam);
  ASSERT_NE(exam, nullptr);
  const std::vector<std::string> chosen = {"A", "C", "D"};
  for (std::size_t n = 0; n < questions.size(); ++n) {
    SCOPED_TRACE("question " + std::to_string(n + 1));
    ASSERT_TRUE(
        s().waitFor([&] { return exam->currentIndex() == static_cast<int>(n) && pageOnShow(*exam); }));
    ui::WebView& page = *pageOnShow(*exam);
    ASSERT_TRUE(tabInPageTo(page, "fav")) << "Tab does not reach the page's star";
    EXPECT_EQ(focused(), &page);
    key("Tab");
    ASSERT_TRUE(s().waitFor([&] { return activeIn(page) == "radio_A"; })) << activeIn(page);
    if (n == 1) gtktest::keepShot(s().shot(), "keys-page-option-ring");
    for (char c = 'A'; c < chosen[n][0]; ++c) key("Down");
    ASSERT_TRUE(s().waitFor([&] { return activeIn(page) == "radio_" + chosen[n]; })) << activeIn(page);
    EXPECT_EQ(questions[n]->state, AnswerState::NotAnswered) << "an arrow chose an option";
    key("space");
    ASSERT_TRUE(s().waitFor([&] { return questions[n]->reply == chosen[n]; })) << questions[n]->reply;
    if (n + 1 < questions.size()) key("Right");
  }
  ui::WebView& last = *pageOnShow(*exam);
  ASSERT_TRUE(tabInPageTo(last, "批阅")) << "Tab does not reach the mark button";
  ASSERT_TRUE(server().clearJournal());
  key("Return");
  std::vector<core::Value> logs;
  ASSERT_TRUE(s().waitFor([&] { return !(logs = sent("/replylog")).empty(); }))
      << "no reply log reached the server";
  const core::Value log = JSONValue(logs.front()["body"].toString());
  EXPECT_EQ(log["TestNum"].toString(), "3");
  EXPECT_EQ(log["RightTestNum"].toString(), "1");
  std::vector<std::string> answers;
  for (const core::Value& entry : log["ReplyLogArr"].array())
    answers.push_back(entry["AllTestID"].toString() + "=" + entry["Answer"].toString());
  EXPECT_EQ(answers, (std::vector<std::string>{"1000=A", "1001=C", "1002=D"}));
  ASSERT_TRUE(
      s().waitFor([&] { return overlayWith("TestResultViewController") || exam->testResultVC(); }));
  exam->resultViewExitClick();
  ASSERT_TRUE(s().waitFor([&] { return top() == "MainInterfaceViewController1"; }));
  s().settle();

  // Practice: the star, and a note.
  auto practice = answering(testsupport::sampleChoiceQuestions(2, "练习"), AnsweringMode::Practice);
  ASSERT_NE(practice, nullptr);
  ui::WebView& page = *pageOnShow(*practice);
  ASSERT_TRUE(server().clearJournal());
  ASSERT_TRUE(tabInPageTo(page, "fav"));
  key("Return");
  std::vector<core::Value> favourites;
  ASSERT_TRUE(s().waitFor([&] { return !(favourites = sent("favour/addfavour")).empty(); }))
      << "no favourite reached the server";
  EXPECT_NE(favourites.front()["body"].toString().find("1000"), std::string::npos)
      << favourites.front()["body"].toString();

  // Shift+Tab goes back through the page; Tab past its end leaves it for the window's next stop.
  ASSERT_TRUE(tabInPageTo(page, "笔记"));
  key("ISO_Left_Tab");
  ASSERT_TRUE(s().waitFor([&] { return activeIn(page) == "favStrBtn"; })) << activeIn(page);
  ASSERT_TRUE(tabInPageTo(page, "批阅"));
  key("Tab");
  ASSERT_TRUE(s().waitFor([&] { return focused() != &page; })) << "Tab did not leave the page";
  EXPECT_EQ(activeIn(page), "");

  ASSERT_TRUE(tabInPageTo(page, "笔记"));
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return top() == "AllNoteViewController"; })) << top();
  auto* notes = dynamic_cast<AllNoteViewController*>(home_->navigationController()->topViewController());
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(notes->myNoteVC(), nullptr);
  ui::TextView* box = notes->myNoteVC()->noteTextView();
  ASSERT_TRUE(s().waitFor([&] { return box->isEditing(); })) << "the note box did not take the caret";
  s().type("keys note");
  ASSERT_TRUE(s().waitFor([&] { return box->text() == "keys note"; })) << box->text();
  gtktest::keepShot(s().shot(), "keys-question-note");
  for (int i = 0; i < 30; ++i) {
    auto* b = dynamic_cast<ui::Button*>(focused());
    if (b && b->currentTitle() == MyNoteViewController::kAddTitle) break;
    key("Tab");
  }
  auto* add = dynamic_cast<ui::Button*>(focused());
  ASSERT_TRUE(add && add->currentTitle() == MyNoteViewController::kAddTitle) << "Tab does not reach 添加";
  ASSERT_TRUE(server().clearJournal());
  key("Return");
  std::vector<core::Value> saved;
  ASSERT_TRUE(s().waitFor([&] { return !(saved = sent("SetUserNoteByID")).empty(); }))
      << "no note reached the server";
  const std::string body = saved.front()["body"].toString() + saved.front()["decoded_path"].toString();
  EXPECT_NE(body.find("keys note"), std::string::npos) << body;
  EXPECT_NE(body.find("1000"), std::string::npos) << body;
}

// Tab follows reading order on the answering screen, round from 返回: the bar's 返回 and ≡, the question
// page through its own controls (the star, the options, the tools), then the buttons below it from
// 上一题 to 下一题, and round to 返回.
TEST_F(AppKeys, TabFollowsReadingOrderOnTheAnsweringScreen) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  auto screen = answering(testsupport::sampleChoiceQuestions(3), AnsweringMode::Practice);
  ASSERT_NE(screen, nullptr);
  ui::NavigationBar& bar = home_->navigationController()->navigationBar();
  ASSERT_FALSE(bar.leftItemViews().empty());
  ASSERT_FALSE(bar.rightItemViews().empty());
  ui::View* back = bar.leftItemViews().front().get();
  ui::View* menu = bar.rightItemViews().front().get();
  ui::WebView* page = pageOnShow(*screen);
  ASSERT_NE(page, nullptr);
  // Each Tab waited for (the page answers later), so none goes past a stop.
  const auto tab = [&] {
    const std::string before = activeIn(*page);
    ui::View* const was = focused();
    key("Tab");
    return s().waitFor([&] { return focused() != was || activeIn(*page) != before; });
  };
  for (int i = 0; i < 30 && focused() != back; ++i) ASSERT_TRUE(tab());
  ASSERT_EQ(focused(), back);
  std::vector<ui::View*> visited{back};
  std::vector<std::string> inPage;
  bool round = false;
  for (int i = 0; i < 60 && !round; ++i) {
    ASSERT_TRUE(tab());
    round = focused() == back;
    if (focused() == page) {
      ASSERT_TRUE(s().waitFor([&] { return !activeIn(*page).empty(); }));
      inPage.push_back(activeIn(*page));
    }
    if (!round && focused() != visited.back()) visited.push_back(focused());
  }
  ASSERT_TRUE(round) << "Tab does not come round to 返回";
  ASSERT_GE(visited.size(), 5u);
  EXPECT_EQ(visited[1], menu) << "≡ after 返回";
  EXPECT_EQ(visited[2], page) << "the page after the bar";
  EXPECT_EQ(std::count(visited.begin(), visited.end(), page), 1) << "the page is met once";
  EXPECT_EQ(visited[3], screen->previousButton()) << "上一题 first below the page";
  EXPECT_EQ(visited.back(), screen->nextButton()) << "下一题 last";
  for (std::size_t n = 3; n < visited.size(); ++n)
    EXPECT_GE(WindowSession::frameOf(*visited[n]).minY(), WindowSession::frameOf(*page).midY())
        << "a stop after the page lies below it";
  const auto at = [&](const std::string& id) {
    return std::find(inPage.begin(), inPage.end(), id) - inPage.begin();
  };
  EXPECT_LT(at("fav"), at("radio_A"));
  EXPECT_LT(at("radio_A"), at("radio_D"));
  EXPECT_LT(at("radio_D"), at("笔记"));
  EXPECT_LT(at("笔记"), static_cast<std::ptrdiff_t>(inPage.size()));
}

// Right turns to the next question with the focus on its text, whatever had it before (the bar's 返回,
// an option of the page, the next button pressed with Return): the page holds the keys, its focus on
// the question's text, and Tab goes on to its first option.
TEST_F(AppKeys, RightPutsTheFocusOnTheNewQuestionsText) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  auto screen = answering(testsupport::sampleChoiceQuestions(4), AnsweringMode::Practice);
  ASSERT_NE(screen, nullptr);
  ui::View* back = home_->navigationController()->navigationBar().leftItemViews().front().get();
  const auto tabTo = [&](ui::View* target) {
    for (int i = 0; i < 30 && focused() != target; ++i) key("Tab");
    return focused() == target;
  };
  struct Case {
    const char* what;
    std::function<bool()> before;
    const char* key;
  };
  const Case cases[] = {
      {"Right on 返回", [&] { return tabTo(back); }, "Right"},
      {"Right on an option", [&] { return tabInPageTo(*pageOnShow(*screen), "radio_B"); }, "Right"},
      {"Return on 下一题", [&] { return tabTo(screen->nextButton()); }, "Return"},
  };
  for (int n = 0; n < 3; ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.before());
    key(c.key);
    ui::WebView* page = nullptr;
    ASSERT_TRUE(s().waitFor([&] {
      page = screen->currentIndex() == n + 1 ? pageOnShow(*screen) : nullptr;
      return page && focused() == page && activeIn(*page) == "MainTitle_Area";
    })) << "the focus is not on the new question's text";
    s().settle();
    if (n == 0) gtktest::keepShot(s().shot(), "keys-right-question-text");
    key("Tab");
    ASSERT_TRUE(s().waitFor([&] { return activeIn(*page) == "radio_A"; })) << activeIn(*page);
  }
}

// Eight Rights pressed at once at a question whose group's instructions show, the next group's showing
// on the way, make eight moves: the keys wait for each move, the first key takes each group's
// instructions away.
TEST_F(AppKeys, EightRightsDuringTheInstructionsMakeEightMoves) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  QuestionsArray questions = testsupport::sampleChoiceQuestions(10);
  for (int n = 4; n < 10; ++n) questions[static_cast<std::size_t>(n)]->Style_Explain = "以下各题选出最恰当的一项";
  auto screen = testsupport::answeringScreenOver(delegate_->context()->factory(), questions, "第一章");
  ASSERT_NE(screen, nullptr);
  home_->navigationController()->pushViewController(screen, false);
  ASSERT_TRUE(s().waitFor([&] { return screen->view().isUserInteractionEnabled() && screen->styleHud(); }));
  if (WindowSession::onWayland()) {
    for (int i = 0; i < 8; ++i) s().key("Right");
  } else {
    s().key("Right Right Right Right Right Right Right Right");  // one burst, as a held key sends them
  }
  ASSERT_TRUE(s().waitFor([&] {
    return screen->currentIndex() == 8 && focus().keysWaiting() == 0 && screen->view().isUserInteractionEnabled();
  })) << "at question " << screen->currentIndex() + 1;
  s().settle();
  EXPECT_EQ(screen->currentIndex(), 8) << "a key was taken twice";
  EXPECT_EQ(screen->style_ExplainArr().size(), 2u) << "each group's instructions showed on the way";
  EXPECT_EQ(screen->styleHud(), nullptr);
}

// Escape in the note sheet closes it and gives the focus back to "修改", which opened it, with the ring
// drawn round it (the ring's bands read back from the window).
TEST_F(AppKeys, EscapeFromTheNoteSheetGivesTheFocusBackWithItsRing) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  ASSERT_NO_FATAL_FAILURE(logIn());
  QuestionsArray questions = testsupport::sampleChoiceQuestions(2, "笔记");
  questions[0]->AllTestID = "1005";  // a question of the server's bank, which keeps notes on it
  auto practice = answering(questions, AnsweringMode::Practice);
  ASSERT_NE(practice, nullptr);
  ASSERT_TRUE(tabInPageTo(*pageOnShow(*practice), "笔记"));
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return top() == "AllNoteViewController"; })) << top();
  auto* notes = dynamic_cast<AllNoteViewController*>(home_->navigationController()->topViewController());
  ASSERT_NE(notes, nullptr);
  MyNoteViewController* mine = notes->myNoteVC();
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(s().waitFor([&] { return mine->noteTextView()->isEditing(); }));
  s().type("ring note");
  ASSERT_TRUE(s().waitFor([&] { return mine->noteTextView()->text() == "ring note"; }));
  const auto tabToButton = [&](const std::string& title) {
    for (int i = 0; i < 30; ++i) {
      auto* b = dynamic_cast<ui::Button*>(focused());
      if (b && b->currentTitle() == title) return b;
      key("Tab");
    }
    return static_cast<ui::Button*>(nullptr);
  };
  ASSERT_NE(tabToButton(MyNoteViewController::kAddTitle), nullptr);
  key("Return");
  ui::Button* options = mine->showOptionButton();
  ASSERT_TRUE(s().waitFor([&] {
    const auto chain = focus().chain();
    return std::any_of(chain.begin(), chain.end(), [&](const auto& stop) { return stop.view == options; });
  })) << "the note written does not show";
  for (int i = 0; i < 30 && focused() != options; ++i) key("Tab");
  ASSERT_EQ(focused(), options);
  key("Return");
  ui::Button* edit = tabToButton(MyNoteViewController::kEditTitle);
  ASSERT_NE(edit, nullptr);
  key("Return");
  ASSERT_TRUE(s().waitFor([&] { return overlayWith("UpdateNoteViewController"); })) << "no note sheet";
  s().settle();
  key("Escape");
  ASSERT_TRUE(s().waitFor([&] { return !overlayWith("UpdateNoteViewController"); }));
  s().settle();
  EXPECT_EQ(focused(), edit) << "the focus is not back on 修改";
  EXPECT_TRUE(focus().ringShown());
  const gtktest::Shot shot = s().shot();
  gtktest::keepShot(shot, "keys-note-sheet-closed");
  expectRingAbove(shot, WindowSession::frameOf(*edit));
}

// After a question of a long page is answered with the keys (the page scrolls as the keys go down its
// options), Tab still reaches the bar's 返回: the bar stays where it is while the keys are in use.
TEST_F(AppKeys, TabReachesTheBarAfterAnAnswerOnALongPage) {
  ASSERT_NO_FATAL_FAILURE(launch("[]"));
  QuestionsArray questions = testsupport::sampleChoiceQuestions(2);
  std::string stem;
  for (int i = 0; i < 60; ++i) stem += "这是一道很长的题目，它的题干要翻过好几屏才能读完。";
  questions[0]->MainTitle = stem;
  auto screen = answering(questions, AnsweringMode::Practice);
  ASSERT_NE(screen, nullptr);
  ui::NavigationBar& bar = home_->navigationController()->navigationBar();
  const double barY = bar.frame().origin.y;
  ui::View* back = bar.leftItemViews().front().get();
  ui::WebView& page = *pageOnShow(*screen);
  ASSERT_TRUE(tabInPageTo(page, "radio_D"));
  key("space");
  ASSERT_TRUE(s().waitFor([&] { return questions[0]->reply == "D"; })) << questions[0]->reply;
  s().settle();
  ASSERT_GT(page.scrollView().contentOffset().y, 50) << "the page did not scroll: not a long page";
  EXPECT_EQ(bar.frame().origin.y, barY) << "the bar moved away";
  for (int i = 0; i < 40 && focused() != back; ++i) {
    const std::string before = activeIn(page);
    ui::View* const was = focused();
    key("Tab");
    ASSERT_TRUE(s().waitFor([&] { return focused() != was || activeIn(page) != before; }));
  }
  ASSERT_EQ(focused(), back) << "Tab does not reach 返回";
  EXPECT_EQ(bar.frame().origin.y, barY);
  const gtktest::Shot shot = s().shot();
  gtktest::keepShot(shot, "keys-long-page-back");
  expectRingAbove(shot, WindowSession::frameOf(*back));
}
