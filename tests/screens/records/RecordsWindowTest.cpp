// The records screens in the real window (Xvfb, GTK, WebKit), against the loopback server and the
// sample bank: each screen draws its rows with Chinese text in glyphs where the model has them, and a
// click on a guide item opens its article. With VD_GTK_SHOTS set to a directory the pictures are kept
// there, to be looked at.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "questions/LearningRecordFile.h"
#include "screens/AllScreens.h"
#include "screens/records/ExamGuideContentViewController.h"
#include "screens/records/ExamGuideViewController.h"
#include "screens/records/LearningRecordViewController.h"
#include "screens/records/StatisticsTableCell.h"
#include "screens/records/StatisticsViewController.h"
#include "screens/records/TestsRankViewController.h"
#include "service/ServerConfig.h"
#include "service/User.h"
#include "tests/support/FixedReachability.h"
#include "tests/support/RunningApp.h"
#include "tests/ui/gtk/WindowSession.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/NavigationController.h"
#include "ui/PixbufCodec.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using gtktest::Shot;
using gtktest::WindowSession;

namespace {

// Writes the shot as a PNG named after the screen (for example "records-statistics" becomes
// records-statistics.png in that directory). It does nothing when VD_GTK_SHOTS is unset or empty,
// and writes no file when encoding gives no bytes.
void keep(const Shot& shot, const std::string& name) {
  const char* dir = std::getenv("VD_GTK_SHOTS");
  if (!dir || !*dir) return;
  if (auto png = ui::PixbufCodec::encode(shot.pixels, "png"))
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << *png;
}

// Lets the test wait on a login. reply stays empty until didLogin runs. It then holds the JSON on
// success, or a default core::Value on failure, so has_value() only says that an answer came.
struct LoginReply : UserDelegate {
  std::optional<core::Value> reply;
  void didLogin(bool ok, const core::Value& json) override { reply = ok ? json : core::Value(); }
};

// A table of the screen with its first row on show.
ui::TableView* firstTableWithRows(ui::View& root) {
  // A hidden view is skipped with its whole subtree, so a table inside a hidden container is never
  // chosen.
  if (root.isHidden()) return nullptr;
  // The view itself qualifies only when section 0 has rows and a cell comes back for row 0.
  if (auto* t = dynamic_cast<ui::TableView*>(&root); t && t->numberOfRowsInSection(0) > 0 &&
                                                     t->cellForRowAtIndexPath({0, 0}))
    return t;
  // The search is depth-first in subview order, and the first table found wins.
  for (auto& child : root.subviews())
    if (ui::TableView* found = firstTableWithRows(*child)) return found;
  return nullptr;
}

}  // namespace

// One window session walks four record screens, then the guide's container. Each screen must draw
// ink where its first row's label sits, and the guide list's second row must open a web page that
// draws.
TEST(RecordsWindow, EachScreenDrawsItsRowsAndAGuideItemOpensItsArticle) {
  testserver::ApiServer server;
  ASSERT_TRUE(server.start()) << server.failure();
  ASSERT_TRUE(server.scenario(R"({"state": "bank", "notices": []})"));
  // mkdtemp fills in the XXXXXX of this buffer in place, so home then holds the real directory.
  // That directory is the app's home for the run and is removed at the end.
  std::string home = (std::filesystem::temp_directory_path() / "vd-records-window-XXXXXX").string();
  ASSERT_NE(::mkdtemp(home.data()), nullptr);
  ::setenv("VARDO_HOME", home.c_str(), 1);
  ::setenv(ServerConfig::kMainAPIBaseEnv, server.mainBase().c_str(), 1);
  ::setenv(ServerConfig::kUpdateCentreBaseEnv, server.updateBase().c_str(), 1);
  ::setenv(ServerConfig::kResourceRootEnv, server.origin().c_str(), 1);
  // The shared defaults and bundle are reset after the environment is set, so the instances taken
  // below are not ones left over from an earlier test.
  core::UserDefaults::resetStandard();
  core::Bundle::resetMain();
  auto& defaults = core::UserDefaults::standard();
  // These flags are written and synchronized before launch, so the delegate reads them when it
  // starts.
  defaults.setBool("isFirstOpen", true);
  defaults.setBool("isAutoLogon", false);
  defaults.synchronize();
  // The factory can only instantiate the identifiers below once every screen is registered.
  registerEveryScreen();
  {
    // The session's scope closes before the home directory is removed, so the window and app are
    // gone by then.
    WindowSession s;
    AppServices services = AppServices::standard();
    services.statistics.reset();
    services.crashCatcher.reset();
    services.newUser = nullptr;
    // Every reachability request gets a fixed object instead of the platform's, so the network
    // state does not depend on the machine running the test.
    services.reachabilityForInternetConnection = [] { return std::make_shared<testsupport::FixedReachability>(2); };
    auto delegate = std::make_shared<AppDelegate>(services);
    s.app().setDelegate(delegate);
    // The launch must succeed before the window is opened, and the key window is only taken after
    // both.
    ASSERT_TRUE(s.app().launch());
    s.open();
    ui::Window& window = s.app().keyWindow();

    // The sample bank chosen and installed, user01 logged in, one stored run in the history.
    ASSERT_TRUE(delegate->context()->chooseSubject(
        core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", "GKSample"}}));
    // This overwrites whatever bank is in the save path with the sample bank, so the subject
    // chosen above has its questions.
    std::filesystem::copy_file(
        std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
        AppPaths::dbSavePath() + "/GKSample.db", std::filesystem::copy_options::overwrite_existing);
    auto reply = std::make_shared<LoginReply>();
    auto user = std::make_shared<User>(delegate->context()->services());
    user->delegate = reply;
    user->login(R"({"UserName":"user01","Pwd":"secret1"})");
    // The login answer arrives asynchronously, and waitFor polls until LoginReply has recorded
    // one.
    ASSERT_TRUE(s.waitFor([&] { return reply->reply.has_value(); }));
    ASSERT_TRUE(reply->reply->isDictionary());
    // The reply's Body is deep-copied into the session as userInfo, so the screens see user01 as
    // logged in.
    delegate->userSession().set("userInfo", (*reply->reply)["Body"].deepCopy());
    // The question set stored with the run holds three single-choice ids, and its record answers
    // 1301.
    const std::string set =
        R"({"Body":{"ID":0,"Name":"四则运算","Sessions":[{"Type":"ATEST","ATestid":"1301,1302,1303"}]},"Message":""})";
    const core::Value run = core::Dictionary{
        {"ReplyRecord", core::Dictionary{{"ExamingMode", 2}, {"ChapterName", "四则运算"},
                                         {"SaveTime", "2013-07-08 12:30:00"},
                                         {"TestsRecord", core::Array{core::Dictionary{{"AllTestID", "1301"},
                                                                                      {"Reply", "A"}}}},
                                         {"CurrentID", "1301"}}},
        {"TestsJSON", set}};
    // pathFor's result is dereferenced, so the record path must resolve. The run is stored under
    // the sample bank's key for user01.
    ASSERT_TRUE(LearningRecordFile(*LearningRecordFile::pathFor(AppPaths::learningRecordSavePath(), "user01"))
                    .store("GKSample", run));

    // Each identifier gets a fresh screen inside a new navigation controller, which replaces the
    // previous root.
    for (const char* id : {"learningRecord", "testsRank", "statistics", "examGuideList"}) {
      SCOPED_TRACE(id);
      auto screen = testsupport::runningFactory().instantiateViewControllerWithIdentifier(id);
      ASSERT_NE(screen, nullptr);
      window.setRootViewController(std::make_shared<ui::NavigationController>(screen));
      ui::TableView* table = nullptr;
      // table is assigned inside the predicate, so it holds the found table once waitFor returns
      // true.
      ASSERT_TRUE(s.waitFor([&] { return (table = firstTableWithRows(screen->view())) != nullptr; }))
          << "no rows on show";
      // The screen settles before the shot so the drawn pixels match the laid-out frames.
      s.settle();
      const Shot shot = s.shot();
      keep(shot, std::string("records-") + id);
      // The first row's text (a statistics row's chapter name) drawn in glyphs.
      ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, 0});
      ui::Label* label = cell->textLabel();
      // Statistics cells keep the chapter name in labChapter rather than in textLabel, so that
      // label is checked instead.
      if (auto* statistics = dynamic_cast<StatisticsTableCell*>(cell)) label = statistics->labChapter();
      ASSERT_FALSE(label->text().empty());
      const ui::Rect text = WindowSession::frameOf(*label);
      // The colour one pixel in from the label's top-left corner is passed as the reference. More
      // than 30 counted pixels are needed for the text to count as drawn.
      EXPECT_GT(shot.inkIn(text, shot.at({text.minX() + 1, text.minY() + 1})), 30)
          << "no glyphs drawn for " << label->text();

      if (std::string(id) == "examGuideList") {
        // 复习建议 has an article: a click on its row shows it in a web page.
        ASSERT_GE(table->numberOfRowsInSection(0), 2);
        // Row 1 is clicked at its on-screen centre, so the event goes through the real window
        // rather than a direct call.
        s.click(WindowSession::frameOf(*table->cellForRowAtIndexPath({0, 1})).center());
        ExamGuideContentViewController* article = nullptr;
        // The article is pushed asynchronously, so the check polls until the navigation
        // controller's top screen is the content screen.
        ASSERT_TRUE(s.waitFor([&] {
          auto* nav = dynamic_cast<ui::NavigationController*>(window.rootViewController());
          article = nav ? dynamic_cast<ExamGuideContentViewController*>(nav->topViewController()) : nullptr;
          return article != nullptr;
        }));
        s.settle();
        const ui::Rect page = WindowSession::frameOf(*article->contentWebView());
        const bool inked = s.waitFor([&] {
          const Shot now = s.shot();
          // Web content draws late, so each poll takes a new shot. The reference colour is two
          // pixels in from the page's bottom-right corner, and more than 200 counted pixels are
          // needed.
          return now.inkIn(page, now.at({page.maxX() - 2, page.maxY() - 2})) > 200;
        });
        std::string state;
        if (!inked) {
          // What the page holds tells a page that never got its text from one that has it undrawn.
          std::optional<std::string> text;
          article->contentWebView()->stringByEvaluatingJavaScriptFromString(
              "document.body ? String(document.body.innerText.length) : 'no body'",
              [&](const std::string& result) { text = result; });
          // The wait's result is ignored. If the script never answers, text stays empty and the
          // message says so.
          s.waitFor([&] { return text.has_value(); });
          state = std::string(article->contentWebView()->isLoading() ? "still loading" : "not loading") +
                  ", its text: " + (text ? *text : "no answer from the page");
        }
        ASSERT_TRUE(inked) << "the article page shows nothing (" << state << ")";
        // A new shot is taken here, because the one inside the wait is gone after it.
        keep(s.shot(), "records-examGuideContent");
      }
    }
    {
      // The guide's container: its own dark bar across the top, no navigation bar above it.
      auto screen = testsupport::runningFactory().instantiateViewControllerWithIdentifier("examInterface");
      ASSERT_NE(screen, nullptr);
      window.setRootViewController(std::make_shared<ui::NavigationController>(screen));
      s.settle();
      const Shot shot = s.shot();
      keep(shot, "records-examInterface");
      // The bar is found by tag 12. It must exist, start at the same y as the whole view, sample
      // darker than 0.3 luminance at its centre, and leave the view's centre brighter than 0.9.
      ui::View* bar = screen->view().viewWithTag(12);
      ASSERT_NE(bar, nullptr);
      const ui::Rect top = WindowSession::frameOf(*bar);
      const ui::Rect whole = WindowSession::frameOf(screen->view());
      EXPECT_EQ(top.minY(), whole.minY()) << "the bar stands at the top of the screen";
      EXPECT_LT(gtktest::luminance(shot.at(top.center())), 0.3) << "the bar is drawn dark";
      EXPECT_GT(gtktest::luminance(shot.at({whole.midX(), whole.midY()})), 0.9) << "the rest is white";
    }
    // The default HTTP context's session is cleared while the app still runs, before the window
    // session ends.
    HTTPRequestContext::defaultContext()->clearSession();
  }
  // This runs after the session's scope has closed, so nothing still uses the directory when it is
  // removed.
  core::Paths::removeAll(home);
}
