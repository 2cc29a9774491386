// The "more" menu: its rows and what each does (with its statistics event), the find-test gate, the
// update badge and check, the header for a logged-in user, the login from the header and the logout.

#include <filesystem>

#include "app/AvatarFile.h"
#include "app/SettingDefaults.h"
#include "platform/runloop/BlockingCall.h"
#include "screens/account/LoginViewController.h"
#include "screens/review/FindTestViewController.h"
#include "screens/settings/SettingViewController.h"
#include "screens/settings/SoftUsinghelpContentViewController.h"
#include "screens/subject/SelectSortViewController.h"
#include "tests/screens/settings/MenuSettingsFixture.h"
#include "tests/support/KeychainGate.h"
#include "ui/Button.h"

namespace menusettings_test {
namespace {

using Menu = MenuSettingsFixture;

// This is the guest layout: four sections in table order. With nobody logged in, the header shows
// the not-logged-in view and keeps the logged-on view hidden.
TEST_F(Menu, ShowsItsFourSectionsOfRows) {
  openMenu();
  EXPECT_EQ(rowTexts(), (std::vector<std::vector<std::string>>{{"选择科目", "软件设置", "软件评价", "查找试题"},
                                                                {"意见反馈", "软件分享"},
                                                                {"检查更新"},
                                                                {"关于软件"}}));
  EXPECT_FALSE(menu().notLoggedinView()->isHidden());
  EXPECT_TRUE(menu().hasLoggedonView()->isHidden());
}

// Each row opens its screen in a navigation controller of its own, presented over the container, with a
// "返回" button that closes it; the event is counted first.
TEST_F(Menu, RowsOpenTheirScreensModallyAndCountTheirEvents) {
  // One table of cases lets a single loop check every modal row the same way. Each case's events
  // list is what must be counted after the tap, and the share row's empty list means it counts
  // none.
  struct Case {
    const char* row;
    std::vector<std::string> events;
    const char* screen;
  };
  const Case cases[] = {
      {"意见反馈", {"Feedback"}, "FeedbackViewController"},
      {"软件分享", {}, "SoftShareViewController"},
      {"软件设置", {"Setting"}, "SettingViewController"},
      {"关于软件", {"Above"}, "SoftUsinghelpContentViewController"},
      {"选择科目", {"ChooseSubject"}, "SelectSortViewController"},
  };
  openMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Statistics are reset for each case so that its events are compared alone, not added to those
    // of earlier taps.
    resetStatistics();
    ASSERT_TRUE(tapRow(c.row));
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(top(), c.screen);
    // Only the about row opens the help page, so the title and file checks apply to that case
    // alone; the other screens fail the cast and skip them.
    if (auto* help = dynamic_cast<SoftUsinghelpContentViewController*>(h().topScreen())) {
      EXPECT_EQ(help->navTitle(), "关于软件");  // the menu hands the page its title and file
      EXPECT_EQ(help->htmlFileName(), "AboutSoft.html");
    }
    // The presented controller must be the very one the menu keeps as its modal. After "返回" and a
    // settle both are cleared, so the next case starts from the bare menu.
    ASSERT_NE(menu().currentModalViewController(), nullptr);
    EXPECT_EQ(menu().presentedViewController(), menu().currentModalViewController().get());
    ASSERT_TRUE(h().tapBarButton("返回"));
    h().settle();
    EXPECT_EQ(menu().currentModalViewController(), nullptr);
    EXPECT_EQ(menu().presentedViewController(), nullptr);
  }
}

// Opened from the menu, settings are not in test mode, and the first section then has six rows.
TEST_F(Menu, SettingsFromTheMenuShowTheFullList) {
  openMenu();
  ASSERT_TRUE(tapRow("软件设置"));
  auto* settings = dynamic_cast<SettingViewController*>(h().topScreen());
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->isTest());
  EXPECT_EQ(settings->tableView()->numberOfRowsInSection(0), 6);
}

// The chosen screen stays reachable through the delegate: the delegate's view controller is the
// same object as the top screen, and it is a SelectSortViewController.
TEST_F(Menu, SubjectChoiceBecomesTheDelegatesScreen) {
  openMenu();
  ASSERT_TRUE(tapRow("选择科目"));
  // The bundle is called "vardo": the category choice, which the application delegate now keeps.
  ASSERT_NE(app().viewController(), nullptr);
  EXPECT_EQ(app().viewController().get(), h().topScreen());
  EXPECT_NE(dynamic_cast<SelectSortViewController*>(app().viewController().get()), nullptr);
}

// Rating counts "NetworkCount" before it asks. Declining leaves the opener's record empty; only
// "评分" hands the review address to the recording opener, so nothing is really opened.
TEST_F(Menu, RatingAsksFirstAndOpensTheStoresReviewPage) {
  openMenu();
  resetStatistics();
  ASSERT_TRUE(tapRow("软件评价"));
  EXPECT_EQ(events(), std::vector<std::string>{"NetworkCount"});
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "Vardo");
  EXPECT_EQ(h().alert()->message(), "给Vardo评个分吧");
  ASSERT_TRUE(h().press("不了，谢谢"));
  h().settle();
  EXPECT_TRUE(opener_->opened.empty());

  // Statistics are not reset before this second tap, so only the opened address is checked.
  ASSERT_TRUE(tapRow("软件评价"));
  ASSERT_TRUE(h().press("评分"));
  h().settle();
  EXPECT_EQ(opener_->opened,
            std::vector<std::string>{"itms-apps://itunes.apple.com/WebObjects/MZStore.woa/wa/"
                                     "viewContentsUserReviews?type=Purple+Software&id=0"});
}

// With no bank installed the row counts no event and starts a download instead. One query goes out
// with max_batchid -1. The down session marks neither isEvenMore nor isHavefileName, and
// toBool(true) makes a missing key fail these checks rather than pass them.
TEST_F(Menu, FindTestWithoutTheBankStartsTheDownloadAndCountsNothing) {
  openMenu();
  server().clearJournal();
  resetStatistics();
  ASSERT_TRUE(tapRow("查找试题"));
  // The prompt is awaited with runUntil rather than checked at once. Requests are then settled
  // before the journal is read, so the single query is sure to be recorded.
  ASSERT_TRUE(runUntil([this] { return h().alert() != nullptr; })) << "no download prompt";
  settleRequests();
  EXPECT_TRUE(events().empty());
  const auto queries = requests("1.0/json/query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(JSONValue(queries[0]["body"].toString())["max_batchid"].toInt(), -1);
  const core::Value down = app().downSession();
  EXPECT_FALSE(down["isEvenMore"].toBool(true));
  EXPECT_FALSE(down["isHavefileName"].toBool(true));
  EXPECT_EQ(h().alert()->buttonTitleAtIndex(1), "下载");
  // Cancelling the download prompt leaves no modal screen behind.
  ASSERT_TRUE(h().press("取消"));
  h().settle();
  EXPECT_EQ(menu().currentModalViewController(), nullptr);
}

// With a bank installed, FindTest is counted whether or not anyone is logged in. A guest gets a
// login prompt, and cancelling it presents nothing.
TEST_F(Menu, FindTestAsksAGuestToLogInAndOpensForAUser) {
  installSampleBank();
  openMenu();
  resetStatistics();
  ASSERT_TRUE(tapRow("查找试题"));
  EXPECT_EQ(events(), std::vector<std::string>{"FindTest"});
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "提示");
  EXPECT_EQ(h().alert()->message(), "该功能需要登录后才能使用，请登录");
  ASSERT_TRUE(h().press("取消"));
  h().settle();
  EXPECT_EQ(menu().presentedViewController(), nullptr);

  // "登录" presents the login screen in a plain navigation controller, the menu as its delegate.
  ASSERT_TRUE(tapRow("查找试题"));
  ASSERT_TRUE(h().press("登录"));
  h().settle();
  auto* login = dynamic_cast<LoginViewController*>(h().topScreen());
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->delegate().get(), static_cast<LoginDelegate*>(&menu()));
  EXPECT_EQ(menu().currentModalViewController(), nullptr);
  // The login screen is dismissed by hand without logging in. The later tap therefore sees a user
  // only because of loginAs.
  menu().dismissViewController(false);
  h().settle();

  // Once a user is logged in, the same row opens FindTestViewController modally with no prompt.
  loginAs("user01");
  resetStatistics();
  ASSERT_TRUE(tapRow("查找试题"));
  EXPECT_EQ(events(), std::vector<std::string>{"FindTest"});
  EXPECT_NE(dynamic_cast<FindTestViewController*>(h().topScreen()), nullptr);
  EXPECT_NE(menu().currentModalViewController(), nullptr);
}

TEST_F(Menu, UpdateBadgeFollowsTheCachedUpdateList) {
  openMenu();
  // The lambda counts the direct subviews of the update cell that carry kUpdateBadgeTag, so a
  // badge added again on a redraw would show as 2. A missing cell counts as 0.
  auto badges = [this] {
    ui::TableViewCell* cell = menu().cellForRowText("检查更新");
    int n = 0;
    if (cell)
      for (const auto& sub : cell->subviews()) n += sub->tag() == EvenMoreViewController::kUpdateBadgeTag;
    return n;
  };
  EXPECT_EQ(badges(), 0);
  // A cached reply with one packet turns the badge on. The two updateUI calls check that a redraw
  // reuses the badge instead of stacking another.
  app().setUpdateReply(UpdateCentreReply{0, "", {UpdatePacket{}}});
  menu().updateUI();
  menu().updateUI();  // drawn again: still one badge
  EXPECT_EQ(badges(), 1);
  ui::View* badge = menu().cellForRowText("检查更新")->viewWithTag(EvenMoreViewController::kUpdateBadgeTag);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->frame(), ui::Rect(130, 10, 30, 20));
  // Only the update row carries it.
  EXPECT_EQ(menu().cellForRowText("关于软件")->viewWithTag(EvenMoreViewController::kUpdateBadgeTag), nullptr);

  // An empty reply removes the badge again on the next draw.
  app().setUpdateReply(UpdateCentreReply{});
  menu().updateUI();
  EXPECT_EQ(badges(), 0);
}

// With an empty update list the check only tells the user that the software is current.
// CheckUpdate is counted, and even after requests settle no query has been sent.
TEST_F(Menu, CheckingWithNoUpdatesSaysTheSoftwareIsCurrent) {
  openMenu();
  app().setUpdateReply(UpdateCentreReply{});
  server().clearJournal();
  resetStatistics();
  ASSERT_TRUE(tapRow("检查更新"));
  EXPECT_EQ(events(), std::vector<std::string>{"CheckUpdate"});
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "提示");
  EXPECT_EQ(h().alert()->message(), "该软件已是最新版本");
  EXPECT_EQ(h().alert()->buttonTitleAtIndex(0), "确定");
  settleRequests();
  EXPECT_TRUE(requests("1.0/json/query").empty());
}

// With updates cached and a bank installed, the check sends a query marked as coming from the
// menu: isEvenMore and isHavefileName are true, while isUpdateDB and Main are false. As above, a
// missing key would fail through toBool(true).
TEST_F(Menu, CheckingWithUpdatesAsksTheUpdateCentreAsTheMenu) {
  installSampleBank();
  openMenu();
  app().setUpdateReply(UpdateCentreReply{0, "", {UpdatePacket{}}});
  server().clearJournal();
  resetStatistics();
  ASSERT_TRUE(tapRow("检查更新"));
  EXPECT_EQ(events(), std::vector<std::string>{"CheckUpdate"});
  // The bank's batch is read on its worker before the query goes out.
  EXPECT_TRUE(rl::RunLoop::main().runUntil(
      [this] {
        // Draining the main queue inside the loop lets work handed back from the worker run, so
        // that the query can go out; the 20 passed to runUntil bounds the wait.
        h().drainMain();
        return !requests("1.0/json/query").empty();
      },
      20));
  settleRequests();
  EXPECT_EQ(requests("1.0/json/query").size(), 1u);
  const core::Value down = app().downSession();
  EXPECT_TRUE(down["isEvenMore"].toBool());
  EXPECT_TRUE(down["isHavefileName"].toBool());
  EXPECT_FALSE(down["isUpdateDB"].toBool(true));
  EXPECT_FALSE(down["Main"].toBool(true));
}

// An empty NickName makes the header label fall back to "vardo".
TEST_F(Menu, HeaderShowsTheUserAndVardoForAnEmptyNickName) {
  loginAs("user01");
  app().userSession()["userInfo"].set("NickName", "");
  openMenu();
  EXPECT_TRUE(menu().notLoggedinView()->isHidden());
  EXPECT_FALSE(menu().hasLoggedonView()->isHidden());
  ASSERT_NE(menu().nickNameLabel(), nullptr);
  EXPECT_EQ(menu().nickNameLabel()->text(), "vardo");
}

// The avatar: the file named after the user name, else the one named after the e-mail address.
TEST_F(Menu, AvatarOfTheEmailIsShownWhenTheUserNameHasNone) {
  // Both avatar tests copy one bundle image to paths built by AvatarFile::path, so the name of the
  // shown image tells which file was picked.
  const std::string picture = *core::Bundle::main().pathForResource("right", "png");
  loginAs("user01");
  app().userSession()["userInfo"].set("Email", "user01@example.org");
  const std::string byEmail = AvatarFile::path("user01@example.org");
  std::filesystem::copy_file(picture, byEmail);
  openMenu();
  ASSERT_NE(menu().userHeaderImageView()->image(), nullptr);
  EXPECT_EQ(menu().userHeaderImageView()->image()->name(), byEmail);
}

// With both files present, the one named after the user name is shown.
TEST_F(Menu, AvatarOfTheUserNameWinsOverTheEmailOne) {
  const std::string picture = *core::Bundle::main().pathForResource("right", "png");
  loginAs("user01");
  app().userSession()["userInfo"].set("Email", "user01@example.org");
  std::filesystem::copy_file(picture, AvatarFile::path("user01@example.org"));
  const std::string byName = AvatarFile::path("user01");
  std::filesystem::copy_file(picture, byName);
  openMenu();
  ASSERT_NE(menu().userHeaderImageView()->image(), nullptr);
  EXPECT_EQ(menu().userHeaderImageView()->image()->name(), byName);
}

TEST_F(Menu, LoggingInFromTheHeaderSwitchesIt) {
  openMenu();
  ASSERT_TRUE(h().tap(*menu().loginButton()));
  h().settle();
  auto* login = dynamic_cast<LoginViewController*>(h().topScreen());
  ASSERT_NE(login, nullptr);
  // The first login's hint over the window: a tap takes it away.
  if (auto* hint = h().find<ui::Button>([](const ui::Button& b) {
        return b.currentBackgroundImage() && b.currentBackgroundImage()->name() == LoginViewController::kFirstRunImage;
      })) {
    ASSERT_TRUE(h().tap(*hint));
  }
  ASSERT_TRUE(h().type(*h().field("用户名/邮箱/手机号"), "user01"));
  ASSERT_TRUE(h().type(*h().field("请输入密码"), "secret1"));
  ASSERT_TRUE(h().tap(*h().button("登录")));
  // The header switches only after the login completes, so the loop settles in half-second steps
  // until the logged-on view shows.
  ASSERT_TRUE(runUntil([this] {
    h().settle(0.5);
    return !menu().hasLoggedonView()->isHidden();
  })) << "the header did not switch";
  EXPECT_TRUE(menu().notLoggedinView()->isHidden());
  EXPECT_FALSE(menu().nickNameLabel()->text().empty());
}

// Logging out through my centre: the session forgets the user, the header goes back to the login
// button; the keychain item and the automatic login stay for the next start.
TEST_F(Menu, LogoutKeepsTheKeychainAndTheAutomaticLogin) {
  // A keychain item and isAutoLogon are set before logging in, so the end of the test can check
  // that logout left both in place.
  testsupport::keepItem(MainInterfaceViewController1::kKeychainIdentifier, "user01", "");
  core::UserDefaults::standard().setBool("isAutoLogon", true);
  loginAs("user01");
  openMenu();
  // Logout is reached through the centre button, which sets isIntoCenter and shows
  // MyCenterViewController; confirming with "确定" ends the session.
  ASSERT_TRUE(h().tap(*menu().centerButton()));
  h().settle();
  EXPECT_TRUE(menu().isIntoCenter());
  EXPECT_EQ(top(), "MyCenterViewController");
  ASSERT_TRUE(h().tap(*h().button("退出登录")));
  h().settle();
  ASSERT_TRUE(h().press("确定"));
  h().settle();

  // After confirming, the session drops userInfo and records isUserLogout, the header returns to
  // the login view, and isIntoCenter is cleared.
  EXPECT_FALSE(app().userSession().contains("userInfo"));
  EXPECT_TRUE(app().userSession()["isUserLogout"].toBool());
  EXPECT_FALSE(menu().notLoggedinView()->isHidden());
  EXPECT_TRUE(menu().hasLoggedonView()->isHidden());
  EXPECT_FALSE(menu().isIntoCenter());
  EXPECT_EQ(testsupport::keptItem(MainInterfaceViewController1::kKeychainIdentifier).first, "user01");
  EXPECT_TRUE(core::UserDefaults::standard().boolForKey("isAutoLogon"));
}

}  // namespace
}  // namespace menusettings_test
