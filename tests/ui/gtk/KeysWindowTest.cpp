// The keyboard in the real window, with real key events (XTEST through xdotool): Tab through the login
// screen's focus chain with the ring drawn, user name and password typed with a Tab between them, an
// alert answered with Return and with Escape, and the next question with the Right key.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/SubjectChoice.h"
#include "app/VDViewControllerFactory.h"
#include "model/TestPager.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "ui/AlertLayer.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationController.h"
#include "ui/TextField.h"
#include "ui/WebView.h"
#include "ui/Window.h"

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
    auto screen = std::dynamic_pointer_cast<T>(
        VDViewControllerFactory::shareFactory().instantiateViewControllerWithIdentifier(identifier));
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
  std::shared_ptr<ui::NavigationController> nav_;
};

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
  ASSERT_TRUE(SubjectChoice::saveQuoteProduct(core::Dictionary{{"Key", "常识"}, {"Value", "GKSample"}}));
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
  auto screen = testsupport::answeringScreenOver(questions);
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
