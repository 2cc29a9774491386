// The password change against the loopback server: the submit rules and the live hints (lengths in
// UTF-16 units, Chinese characters allowed), the request with both passwords escaped as path segments,
// and what a change does to the session and the keychain.

#include "screens/account/PasswordSettingViewController.h"
#include "tests/screens/account/AccountFixture.h"
#include "tests/support/RunningApp.h"

namespace account_test {
namespace {

using Screen = PasswordSettingViewController;

// Each test starts from open(), which logs in as user01, pushes the password screen on the main
// screen and then clears the journal, so requests() later sees only what the screen itself sent
// and none of the login's traffic.
class Password : public AccountFixture {
 protected:
  // Logged in as user01 (password "secret1"), the password screen pushed on the main screen.
  Screen& open() {
    logIn("user01", "secret1");
    openHome();
    // The screen is built by its identifier "password" from the running app's factory and pushed
    // on the main screen's navigation controller, as the app would push it.
    auto screen = testsupport::runningFactory().instantiateViewControllerWithIdentifier("password");
    homeScreen().navigationController()->pushViewController(screen, true);
    h().settle();
    // The cast confirms that the pushed screen is now on top; top() names whatever screen is there
    // when it is not.
    auto* s = dynamic_cast<Screen*>(h().topScreen());
    EXPECT_NE(s, nullptr) << top();
    server().clearJournal();
    return *s;
  }
  // Empties the field by pressing backspace once per byte of its text; a UTF-8 string has at least
  // as many bytes as characters, so Chinese text is cleared too, and the surplus presses find
  // nothing to delete.
  void fill(ui::TextField& field, const std::string& text) {
    ASSERT_TRUE(h().focus(field));
    h().backspace(field, static_cast<int>(field.text().size()));
    if (!text.empty()) {
      ASSERT_TRUE(h().type(field, text));
    }
  }
  // A hidden label counts as no hint, so cases compare text only for hints that actually show.
  static std::string hint(ui::Label* label) { return label->isHidden() ? "" : label->text(); }
};

TEST_F(Password, TheFirstFailingRuleShowsItsHintAndNothingIsSent) {
  Screen& screen = open();
  EXPECT_EQ(screen.title(), "修改密码");
  struct Case {
    const char* name;
    std::string oldPwd, newPwd, repeat;
    int field;  // the hint that shows: 0 old, 1 new, 2 repeat; the ones before it are cleared
    const char* message;
  };
  // Twenty-one letters is one over the accepted length; the next test shows the lower bound, where
  // five units fail and six pass.
  const std::string twentyOne(21, 'a');
  const Case cases[] = {
      {"old empty", "", "abc123", "abc123", 0, Screen::kOldEmpty},
      {"old wrong", "secret2", "abc123", "abc123", 0, Screen::kOldWrong},
      {"five", "secret1", "abc12", "abc12", 1, Screen::kLength},
      {"five Chinese", "secret1", "一二三四五", "一二三四五", 1, Screen::kLength},
      {"twenty-one", "secret1", twentyOne, twentyOne, 1, Screen::kLength},
      {"blank", "secret1", "abc 123", "abc 123", 1, Screen::kIllegal},
      {"punctuation", "secret1", "abc_123", "abc_123", 1, Screen::kIllegal},
      {"same as old", "secret1", "secret1", "secret1", 1, Screen::kSameAsOld},
      {"repeat differs", "secret1", "新密码abc", "新密码abd", 2, Screen::kMismatch},
  };
  // All three fields are refilled in each case, so no case depends on what an earlier one typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(*screen.oldPasswordField(), c.oldPwd);
    fill(*screen.setPasswordField(), c.newPwd);
    fill(*screen.setPasswordField2(), c.repeat);
    ASSERT_TRUE(h().tap(*screen.submitButton()));
    // The labels are in field order, so c.field picks the hint expected to show, and the loop
    // below checks that every earlier hint has been cleared.
    ui::Label* labels[] = {screen.lab_oldPwd(), screen.lab_newPwd(), screen.lab_newPwd2()};
    EXPECT_EQ(hint(labels[c.field]), c.message);
    for (int i = 0; i < c.field; ++i) EXPECT_EQ(hint(labels[i]), "") << i;
    EXPECT_NE(h().label(c.message), nullptr) << "shown";
  }
  // Only after all the cases have run are the requests allowed to finish; none of the failing
  // submits may have reached ResetPassWord.
  settleRequests();
  EXPECT_TRUE(requests("ResetPassWord").empty());
}

TEST_F(Password, HintsFollowTheTextAsItIsTyped) {
  Screen& screen = open();
  ui::TextField& oldField = *screen.oldPasswordField();
  ASSERT_TRUE(h().focus(oldField));
  // backspace returns how many characters it deleted.
  EXPECT_EQ(h().backspace(oldField, 1), 0) << "nothing to delete in an empty field";
  EXPECT_EQ(hint(screen.lab_oldPwd()), "");
  // Hidden exactly while the text is empty or the stored password.
  const char* typed[] = {"s", "se", "sec", "secr", "secre", "secret", "secret1", "secret12"};
  for (const char* t : typed) {
    fill(oldField, t);
    // The old-password hint is compared live against the stored "secret1": every prefix of it, and
    // the longer "secret12", show kOldWrong.
    EXPECT_EQ(hint(screen.lab_oldPwd()), std::string(t) == "secret1" ? "" : Screen::kOldWrong) << t;
  }
  // This turns the field's "secret12" back into "secret1", which hides the hint again.
  h().backspace(oldField, 1);
  EXPECT_EQ(hint(screen.lab_oldPwd()), "");

  ui::TextField& newField = *screen.setPasswordField();
  struct Step {
    const char* text;
    const char* hint;
  };
  // "新密码" is three units and "新密码ab" five, both too short; "新密码abc" is six and passes; "!" is an
  // illegal character; "secret1" equals the stored old password.
  const Step steps[] = {{"新密码", Screen::kLength},  {"新密码ab", Screen::kLength}, {"新密码abc", ""},
                        {"新密码abc!", Screen::kIllegal}, {"secret1", Screen::kSameAsOld}};
  for (const Step& s : steps) {
    fill(newField, s.text);
    EXPECT_EQ(hint(screen.lab_newPwd()), s.hint) << s.text;
  }
  fill(newField, "新密码abc");
  ui::TextField& repeat = *screen.setPasswordField2();
  fill(repeat, "新密码ab");
  EXPECT_EQ(hint(screen.lab_newPwd2()), Screen::kMismatch);
  // The repeat hint follows the typing too: adding "c" makes the two fields equal and clears it.
  ASSERT_TRUE(h().type(repeat, "c"));
  EXPECT_EQ(hint(screen.lab_newPwd2()), "");
}

TEST_F(Password, AChangeLogsOutKeepsTheNewPasswordForTheNextLoginAndOpensTheLogin) {
  Screen& screen = open();
  fill(*screen.oldPasswordField(), "secret1");
  fill(*screen.setPasswordField(), "新密码abc1");
  fill(*screen.setPasswordField2(), "新密码abc1");
  ASSERT_TRUE(h().tap(*screen.submitButton()));
  settleRequests();

  const auto sent = requests("ResetPassWord");
  ASSERT_EQ(sent.size(), 1u);
  // decoded_path is the path after unescaping, so it shows the old and then the new password as
  // the last two segments.
  EXPECT_EQ(sent[0]["decoded_path"], core::Value("/api/1.0/json/user/ResetPassWord/secret1/新密码abc1"));
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->message(), Screen::kChanged);
  // A successful change removes userInfo from the session and stores the account and the new
  // password in the keychain.
  EXPECT_FALSE(app().userSession().contains("userInfo"));
  EXPECT_EQ(keychain(sec::kSecAttrAccount), "user01");
  EXPECT_EQ(keychain(sec::kSecValueData), "新密码abc1");
  h().press("OK");
  h().settle();
  EXPECT_EQ(top(), "LoginViewController");

  // The server takes the new password from the kept account.
  server().clearJournal();
  // Logging in with the keychain's values proves that the server now holds the new password.
  logIn(keychain(sec::kSecAttrAccount), keychain(sec::kSecValueData));
  EXPECT_EQ(userInfo()["UserName"], core::Value("user01"));
}

TEST_F(Password, PasswordsGoIntoThePathAsEscapedSegmentsAndARefusalShowsItsMessage) {
  Screen& screen = open();
  // A stored password with path characters in it (one the server does not hold).
  userInfo().set("Pwd", "ab/c?d#1");
  fill(*screen.oldPasswordField(), "ab/c?d#1");
  fill(*screen.setPasswordField(), "abc1234");
  fill(*screen.setPasswordField2(), "abc1234");
  ASSERT_TRUE(h().tap(*screen.submitButton()));
  settleRequests();
  const auto sent = requests("ResetPassWord");
  ASSERT_EQ(sent.size(), 1u);
  // The raw path shows '/', '?' and '#' escaped as %2F, %3F and %23, so each password stays a
  // single path segment.
  EXPECT_EQ(sent[0]["path"], core::Value("/api/1.0/json/user/ResetPassWord/ab%2Fc%3Fd%231/abc1234"));
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->message(), "原密码不正确");
  // The refusal leaves both the session and the keychain as they were.
  EXPECT_TRUE(app().userSession().contains("userInfo"));
  EXPECT_EQ(keychain(sec::kSecValueData), "secret1");
}

TEST_F(Password, NoAnswerOrNoNetwork) {
  Screen& screen = open();
  fill(*screen.oldPasswordField(), "secret1");
  fill(*screen.setPasswordField(), "abc1234");
  fill(*screen.setPasswordField2(), "abc1234");
  // The trailing wildcard matches any ResetPassWord path, and "drop" makes the server close the
  // connection instead of answering.
  fault(core::Dictionary{{"path", "/api/1.0/json/user/ResetPassWord/*"}, {"drop", true}, {"count", 2}});
  ASSERT_TRUE(h().tap(*screen.submitButton()));
  settleRequests();
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->message(), core::Bundle::main().localizedString("requestFaile"));
  h().press("OK");
  h().settle();

  // Offline, the tap shows the 断网提示 alert and sends no request at all.
  goOffline();
  server().clearJournal();
  ASSERT_TRUE(h().tap(*screen.submitButton()));
  h().settle();
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "断网提示");
  settleRequests();
  EXPECT_TRUE(requests("ResetPassWord").empty());
  EXPECT_TRUE(app().userSession().contains("userInfo"));
}

}  // namespace
}  // namespace account_test
