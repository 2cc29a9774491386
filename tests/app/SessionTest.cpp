/*
 * Tests how the app reads and writes its session data. SessionUser::from turns a userInfo value
 * into a login record or refuses it. DownloadState::from and writeTo move the bank check's flags
 * in and out of the download dictionary. The last tests launch the app through StartupFixture and
 * check that the context's session and shell are the delegate itself, how a finished bank check
 * rewrites the flags, and how the context stores the chosen subject.
 */
#include <gmock/gmock.h>

#include <optional>

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/DownloadState.h"
#include "app/Session.h"
#include "app/SessionUser.h"
#include "tests/app/StartupFixture.h"

using namespace startup_test;

// ---- the logged-in user ----

TEST(SessionUserTest, ReadsTheLoginRecordAndRefusesWhatIsNoRecord) {
  struct Case {
    const char* name;
    core::Value userInfo;
    bool loggedIn;
    std::string id, userName, nickName, pwd;
    std::int64_t loginCount;
  };
  // Only a dictionary counts as a record, so nil, a text and an array give no user. The numeric ID
  // 42 comes back as the text "42". A dictionary whose fields are of another kind or missing still
  // gives a user, with empty texts and a count of 0.
  const Case cases[] = {
      {"nothing", core::Value(), false, "", "", "", "", 0},
      {"a text", core::Value("user01"), false, "", "", "", "", 0},
      {"a list", core::Value::newArray(), false, "", "", "", "", 0},
      {"a full record",
       core::Dictionary{
           {"ID", 42}, {"UserName", "user01"}, {"NickName", "小王"}, {"Pwd", "secret"}, {"LoginCount", 1}},
       true, "42", "user01", "小王", "secret", 1},
      {"fields of another kind or missing",
       core::Dictionary{{"UserName", core::Dictionary{{"x", 1}}}, {"NickName", core::Value::newArray()}},
       true, "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SessionUser> user = SessionUser::from(c.userInfo);
    ASSERT_EQ(user.has_value(), c.loggedIn);
    if (!user) continue;
    EXPECT_EQ(user->id, c.id);
    EXPECT_EQ(user->userName, c.userName);
    EXPECT_EQ(user->nickName, c.nickName);
    EXPECT_EQ(user->pwd, c.pwd);
    EXPECT_EQ(user->loginCount, c.loginCount);
  }
}

// ---- the bank check's flags ----

TEST(DownloadStateTest, ReadsTheFlagsOfTheDownloadDictionary) {
  struct Case {
    const char* name;
    core::Value down;
    DownloadState expected;
  };
  // Numbers are read as booleans (1 true, 0 false) and stored texts as "YES"/"NO". So the third
  // case sets only main and isUpdateDB, and the fourth only isFirstOpenMain.
  const Case cases[] = {
      {"no dictionary", core::Value("Main"), {}},
      {"no flags", core::Value::dictionary(), {}},
      {"booleans and numbers",
       core::Dictionary{{"Main", true}, {"isUpdateDB", 1}, {"isEvenMore", 0}},
       {.main = true, .isUpdateDB = true}},
      {"stored texts",
       core::Dictionary{{"isFirstOpenMain", "YES"}, {"isHavefileName", "NO"}},
       {.isFirstOpenMain = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DownloadState::from(c.down), c.expected);
  }
}

TEST(DownloadStateTest, WritingKeepsTheCheckReplyAndReadsBack) {
  const DownloadState states[] = {
      {},
      {.isFirstOpenMain = true, .isHavefileName = true},
      {.isEvenMore = true, .main = true, .isUpdateDB = true},
  };
  for (const DownloadState& state : states) {
    // The dictionary starts with a check reply and Main true. Each write must replace every flag,
    // which clears Main for the empty state so that reading back equals it, and must leave
    // jsonObject.status at 0.
    core::Value down = core::Dictionary{{"jsonObject", core::Dictionary{{"status", 0}}}, {"Main", true}};
    state.writeTo(down);
    EXPECT_EQ(DownloadState::from(down), state);
    EXPECT_EQ(down["jsonObject"]["status"].toInt(-1), 0);
  }
  // Writing into a nil value leaves it nil: writeTo makes no dictionary of its own.
  core::Value none;
  DownloadState{.main = true}.writeTo(none);
  EXPECT_TRUE(none.isNil());
}

// ---- the running application's session ----

using RunningSession = StartupFixture;

TEST_F(RunningSession, ScreensSeeTheDelegatesUserAndShell) {
  AppDelegate& app = launch();
  const AppContext& context = *app.context();
  Session* session = context.session();
  // Screens reach the session and shell through the context, and both are the delegate, so they
  // see its state directly.
  ASSERT_EQ(session, static_cast<Session*>(&app));
  EXPECT_EQ(context.shell(), static_cast<AppShell*>(&app));
  EXPECT_FALSE(session->isLoggedIn());
  EXPECT_EQ(session->userName(), "");

  // Setting userInfo in the delegate's user session is enough for session->user() to read it back.
  app.userSession().set("userInfo", core::Dictionary{{"UserName", "user01"}, {"Pwd", "pw"}});
  ASSERT_TRUE(session->user().has_value());
  EXPECT_EQ(session->user()->pwd, "pw");
  EXPECT_EQ(session->userName(), "user01");

  // Ending the session logs the user out and sets the isUserLogout entry to true.
  app.endUserSession();
  EXPECT_FALSE(session->isLoggedIn());
  EXPECT_TRUE(session->entry("isUserLogout").toBool());
}

TEST_F(RunningSession, TheFinishedBackgroundCheckKeepsHowTheCheckWasStarted) {
  AppDelegate& app = launch();
  app.setDownSession(core::Value());  // no check ran yet: setting the flags makes the dictionary
  app.setDownloadState({.isFirstOpenMain = true, .isEvenMore = true, .isUpdateDB = true});
  ASSERT_TRUE(app.downSession().isDictionary());

  // With the database present, the check sets isHavefileName and main and clears isUpdateDB.
  // isFirstOpenMain and isEvenMore, which record how the check was started, keep their values.
  app.bankCheckFinished(/*databaseExists=*/true);
  EXPECT_EQ(app.downloadState(), (DownloadState{.isFirstOpenMain = true,
                                                .isEvenMore = true,
                                                .isHavefileName = true,
                                                .main = true,
                                                .isUpdateDB = false}));
}

TEST_F(RunningSession, TheChosenSubjectIsTheContextsValue) {
  AppDelegate& app = launch();
  AppContext& context = *app.context();
  EXPECT_FALSE(context.subject().hasSubject());

  // A name that would leave the storage is no choice.
  EXPECT_FALSE(context.chooseSubject(core::Dictionary{{"Key", "../x"}, {"Value", "../x"}}));
  // A refused choice leaves no subject behind.
  EXPECT_FALSE(context.subject().hasSubject());

  // A product with a quote sets both pairs. The next call gives only a product, so it replaces the
  // product and keeps the earlier quote "yixue".
  ASSERT_TRUE(context.chooseSubject(core::Dictionary{{"Key", "药师"}, {"Value", "yaoshi"}},
                                    core::Dictionary{{"Key", "医学"}, {"Value", "yixue"}}));
  EXPECT_EQ(context.subject().product, (ChosenSubject::Pair{"药师", "yaoshi"}));
  EXPECT_EQ(context.subject().quote, (ChosenSubject::Pair{"医学", "yixue"}));

  ASSERT_TRUE(context.chooseSubject(core::Dictionary{{"Key", "中医执业医师"}, {"Value", "zyys"}}));
  EXPECT_EQ(context.subject().product, (ChosenSubject::Pair{"中医执业医师", "zyys"}));
  EXPECT_EQ(context.subject().quote.value, "yixue");
}
