// The screens agree on whether a user is logged in when the server starts again between a login and
// the next request: a server that keeps its state (as the demo server does) still knows the session, so
// the user's notes open; a server that lost it tells the application so, and the application logs the
// user out on every screen and offers the login again, instead of showing a user that the server
// refuses.

#include "screens/account/LoginViewController.h"
#include "screens/notes/MainNoteViewController.h"
#include "screens/notes/NotesScreens.h"
#include "tests/screens/home/HomeFixture.h"
#include "ui/AlertView.h"
#include "ui/Button.h"

namespace home_test {
namespace {

const char* kSeeded = "这道题要记住。";  // user01's note on question 1003

class HomeSession : public HomeFixture {
 protected:
  void SetUp() override {
    HomeFixture::SetUp();
    registerNotesScreens();  // the user's notes themselves, not a stand-in
    core::UserDefaults::standard().setBool("isFirstLoginApp", false);  // the login screen's guide was seen
    settleRequests();
    // The server of this test program, started again on its port with a state folder, as run.sh runs it.
    testsupport::LoopbackApp::stopServer();
    ASSERT_TRUE(testsupport::LoopbackApp::restartServer(state_.path())) << server().failure();
  }
  void TearDown() override {
    HomeFixture::TearDown();
    // The next test of the program gets the server as it was: no state folder (this one goes).
    testsupport::LoopbackApp::stopServer();
    EXPECT_TRUE(testsupport::LoopbackApp::restartServer()) << server().failure();
  }

  // The server stops and starts again on the same port, keeping its state folder or not.
  void restartServer(bool keepState) {
    settleRequests();
    testsupport::LoopbackApp::stopServer();
    ASSERT_TRUE(testsupport::LoopbackApp::restartServer(keepState ? state_.path() : ""))
        << server().failure();
  }

  // The login as a person makes it: the header's "登录", the name and password typed, "登录" tapped.
  void logInAsAPerson() {
    ASSERT_TRUE(h().tap(*homeScreen().loginButton()));
    h().settle();
    auto* login = dynamic_cast<LoginViewController*>(h().topScreen());
    ASSERT_NE(login, nullptr) << top();
    for (auto [field, text] :
         {std::pair{login->usernameField(), "user01"}, std::pair{login->pwdField(), "secret1"}}) {
      ASSERT_TRUE(h().focus(*field));
      h().backspace(*field, static_cast<int>(field->text().size()));
      ASSERT_TRUE(h().type(*field, text));
    }
    ASSERT_TRUE(h().tap(*login->loginButton()));
    ASSERT_TRUE(runUntil([this] { return app().userSession().contains("userInfo"); }));
    settleRequests();
    ASSERT_TRUE(waitForTop("MainInterfaceViewController1"));
  }

  std::string alertText() {
    ui::AlertView* a = h().alert();
    return a ? a->title() + "|" + a->message() : "<no alert>";
  }

  testsupport::TempDir state_{"vd-demo-server"};
};

TEST_F(HomeSession, AServerStartedAgainWithItsStateKeepsTheUserLoggedIn) {
  installSampleBank();
  openHome();
  ASSERT_NO_FATAL_FAILURE(logInAsAPerson());
  ASSERT_EQ(homeScreen().registButton()->currentTitle(), "注销");

  restartServer(true);
  server().clearJournal();
  ASSERT_TRUE(tapFunction(13));
  ASSERT_TRUE(waitForTop("MainNoteViewController")) << top();
  settleRequests();
  EXPECT_EQ(alertText(), "<no alert>");
  auto* notes = dynamic_cast<MainNoteViewController*>(h().topScreen());
  ASSERT_NE(notes, nullptr);
  ASSERT_TRUE(runUntil([notes] { return !notes->isShapingFirstPage(); }));  // shaped on a worker
  ASSERT_EQ(notes->noteArray()->size(), 1u);
  EXPECT_EQ(notes->noteArray()->front()->noteStr, kSeeded);
  const auto asked = requests("GetMyNotes");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["session_user"].toString(), "user01");
  EXPECT_TRUE(app().userSession().contains("userInfo"));
  EXPECT_TRUE(requests("User/login").empty()) << "no new login was needed";
}

TEST_F(HomeSession, AServerThatLostTheSessionLogsTheUserOutOnEveryScreen) {
  installSampleBank();
  openHome();
  ASSERT_NO_FATAL_FAILURE(logInAsAPerson());

  restartServer(false);
  ASSERT_TRUE(tapFunction(13));
  ASSERT_TRUE(runUntil([this] { return h().alert() != nullptr; }));
  EXPECT_EQ(alertText(), "警告|您的帐号已被抢登！请重新登录");
  EXPECT_FALSE(app().userSession().contains("userInfo")) << "logged out at once";
  settleRequests();
  ASSERT_TRUE(h().press("确定")) << alertText() << " over " << top();
  h().settle();
  // The login is offered again as the window's root.
  auto* root = dynamic_cast<ui::NavigationController*>(h().window().rootViewController());
  ASSERT_NE(root, nullptr);
  auto* login = dynamic_cast<LoginViewController*>(root->topViewController());
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isStolen());

  // Closed without logging in: the main screen shows nobody, and the notes ask for a login first.
  ASSERT_TRUE(h().tapBarButton("返回"));
  settleRequests();
  ASSERT_TRUE(waitForTop("MainInterfaceViewController1"));
  EXPECT_EQ(homeScreen().registButton()->currentTitle(), "注册");
  server().clearJournal();
  ASSERT_TRUE(tapFunction(13));
  EXPECT_EQ(alertText(), "提示|该功能需要登录后才能使用，请登录");
  EXPECT_TRUE(requests("GetMyNotes").empty());
  ASSERT_TRUE(h().press("取消"));
  h().settle();

  // Logged in again, the notes open.
  ASSERT_NO_FATAL_FAILURE(logInAsAPerson());
  ASSERT_TRUE(tapFunction(13));
  ASSERT_TRUE(waitForTop("MainNoteViewController")) << top();
  settleRequests();
  EXPECT_EQ(alertText(), "<no alert>");
}

}  // namespace
}  // namespace home_test
