// What the login screen makes of every answer a server may give to a login: a user record whose "ID" is
// a number or a text of digits logs the user in, whatever else the record holds; anything else (a null
// or false "Body", a text, a list, a record without a usable id) logs nobody in, and the alert says the
// server's "Message", or the login's own failure text, or that the reply was malformed. Against fault
// replies, and against the loopback server answering the id as digits.

#include "app/AppDelegate.h"
#include "app/ReplyCheck.h"
#include "screens/account/LoginViewController.h"
#include "tests/screens/account/AccountFixture.h"

namespace account_test {
namespace {

class LoginAnswers : public AccountFixture {
 protected:
  LoginViewController& openLogin() {
    MainInterfaceViewController1& home = openHome();
    EXPECT_TRUE(h().tap(*home.loginButton()));
    h().settle();
    auto* screen = dynamic_cast<LoginViewController*>(h().topScreen());
    EXPECT_NE(screen, nullptr) << top();
    return *screen;
  }
  void fill(ui::TextField& field, const std::string& text) {
    ASSERT_TRUE(h().focus(field));
    h().backspace(field, static_cast<int>(field.text().size()));
    ASSERT_TRUE(h().type(field, text));
  }
  void typeLogin(LoginViewController& screen) {
    fill(*screen.usernameField(), "user01");
    fill(*screen.pwdField(), "secret1");
    ASSERT_TRUE(h().tap(*screen.loginButton()));
  }
  // The login answered by `reply` (and the personal details a real session would give, for a reply
  // that carries no session cookie).
  void answerLogin(const std::string& reply) {
    fault(core::Dictionary{{"path", "/api/1.0/json/User/login"}, {"body", reply}});
    fault(core::Dictionary{
        {"path", "/api/1.0/json/user/GetPersonalDetails"},
        {"body", R"({"Body":{"NickName":"小明","Tel":"","Email":"user01@example.com"},"LoginState":1})"}});
  }
};

TEST_F(LoginAnswers, ARecordWithAnIdAsNumberOrDigitsLogsTheUserIn) {
  struct Case {
    const char* reply;
    const char* id;  // as the session keeps it
  };
  const Case cases[] = {
      {R"({"Body":{"ID":"42","UserName":"user01","LoginCount":3},"Message":"登录成功","LoginState":1})",
       "42"},
      {R"({"Body":{"ID":42,"UserName":"user01","LoginCount":3},"Message":"","LoginState":1})", "42"},
      // What else the record holds is the server's: a record without "UserName" is still the user.
      {R"({"Body":{"ID":"7","LoginCount":"3"},"Message":""})", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    app().userSession().remove("userInfo");
    app().userSession().set("isUserLogout", true);  // the home screen shown logged out, no automatic login
    LoginViewController& screen = openLogin();
    server().clearJournal();
    answerLogin(c.reply);
    typeLogin(screen);
    ASSERT_TRUE(runUntil([this] { return app().userSession().contains("userInfo"); }));
    settleRequests();
    EXPECT_EQ(h().alert(), nullptr);
    EXPECT_EQ(userInfo()["ID"].toString(), c.id);
    EXPECT_EQ(userInfo()["Pwd"], core::Value("secret1"));
    ASSERT_TRUE(Session::currentUser().has_value());
    EXPECT_EQ(Session::currentUser()->id, c.id);
    EXPECT_EQ(requests(std::string("Img_UID/") + c.id + ".jpg").size(), 1u) << "the avatar of that id";
    EXPECT_TRUE(AppDelegate::isAutoLoginTimerRunning());
    EXPECT_EQ(top(), "MainInterfaceViewController1");
    EXPECT_EQ(homeScreen().registButton()->currentTitle(), "注销");
    app().stopAutoLoginTimer();
  }
}

TEST_F(LoginAnswers, AnythingElseLogsNobodyInAndSaysWhy) {
  const std::string failed = LoginViewController::kLoginFailedMessage;
  struct Case {
    const char* reply;
    std::string alert;
  };
  const Case cases[] = {
      {R"({"Body":null,"Message":"用户名不存在","LoginState":0})", "用户名不存在"},
      {R"({"Body":false,"Message":"密码错误","LoginState":0})", "密码错误"},
      {R"({"Body":null,"Message":"","LoginState":0})", failed},
      {R"({"Body":false})", failed},
      {R"({"Body":{"UserName":"user01","LoginCount":3},"Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":{"ID":"4x2","UserName":"user01"},"Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":{"ID":null,"UserName":"user01"},"Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":{"ID":4.5,"UserName":"user01"},"Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":"user01","Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":[{"ID":1,"UserName":"user01"}],"Message":""})", ReplyCheck::kMalformedMessage},
      {R"({"Body":1,"Message":""})", ReplyCheck::kMalformedMessage},
  };
  LoginViewController& screen = openLogin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    fault(core::Dictionary{{"path", "/api/1.0/json/User/login"}, {"body", c.reply}});
    typeLogin(screen);
    ASSERT_TRUE(runUntil([this] { return h().alert() != nullptr; }));
    EXPECT_EQ(h().alert()->message(), c.alert);
    ASSERT_TRUE(h().press("OK"));
    h().settle();
    EXPECT_FALSE(app().userSession().contains("userInfo"));
    EXPECT_FALSE(Session::currentUser().has_value());
  }
  settleRequests();
  EXPECT_TRUE(requests("GetPersonalDetails").empty());
  EXPECT_EQ(keychain(sec::kSecAttrAccount), "");
  EXPECT_FALSE(AppDelegate::isAutoLoginTimerRunning());
  EXPECT_EQ(top(), "LoginViewController");
  EXPECT_EQ(homeScreen().registButton()->currentTitle(), "注册");
}

// The loopback server sends the user's id as a text of digits: the login is the real one (its session
// cookie rides on the next requests), and the user is logged in on every screen.
TEST_F(LoginAnswers, TheServerSendingTheIdAsDigitsLogsTheUserIn) {
  scenario(R"({"answers":{"user_id":"digits"}})");
  LoginViewController& screen = openLogin();
  typeLogin(screen);
  ASSERT_TRUE(runUntil([this] { return app().userSession().contains("userInfo"); }));
  settleRequests();
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_EQ(userInfo()["ID"], core::Value("1"));
  EXPECT_EQ(userInfo()["NickName"], core::Value("小明")) << "the personal details of the real session";
  EXPECT_EQ(app().userSession()["appInfo"]["EName"], core::Value("GKSample"));
  EXPECT_EQ(requests("Img_UID/1.jpg").size(), 1u);
  EXPECT_EQ(top(), "MainInterfaceViewController1");
  EXPECT_EQ(homeScreen().registButton()->currentTitle(), "注销");
  EXPECT_EQ(keychain(sec::kSecAttrAccount), "user01");
}

}  // namespace
}  // namespace account_test
