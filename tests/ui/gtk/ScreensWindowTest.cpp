// The application's own screens in the window, with the loopback server behind them: the favourites and
// wrong-answer lists of a logged-in user, the note edit sheet and the answering screen. Each is checked
// for what a person would notice first (text that runs out of its place, pieces that overlap) and its
// picture is kept for a look.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/SettingDefaults.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "dao/BankLocation.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/json/JsonParser.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/OperationQueue.h"
#include "platform/security/Keychain.h"
#include "platform/security/KeychainFile.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "screens/review/ErrorRedoViewController.h"
#include "screens/review/MyFavoriteViewController.h"
#include "service/ServerConfig.h"
#include "service/ServiceShell.h"
#include "service/User.h"
#include "statistics/UsageStats.h"
#include "tests/support/AppLaunch.h"
#include "tests/support/FixedReachability.h"
#include "tests/support/RequestsIdle.h"
#include "tests/support/RunningApp.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TableView.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/WebKitEngine.h"

using gtktest::WindowSession;

namespace {

constexpr const char* kSubject = "GKSample";

testserver::ApiServer& server() {
  static testserver::ApiServer s;
  return s;
}

// The first question of a subject in the sample bank the server answers from.
int firstQuestionOf(int subject) {
  std::ifstream in(std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.manifest.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const core::Value& q : JSONValue(text)["States"]["bank"]["Questions"].array())
    if (!q["Bad"].toBool() && q["Subject"].toInt() == subject) return static_cast<int>(q["AID"].toInt());
  return 0;
}

// Labels on show whose one-line text is wider than the label (and the label does not wrap): text a
// person sees cut. As "text (needs W, has w)".
void cutLabels(const ui::View& v, std::vector<std::string>& out) {
  if (v.isHidden() || v.alpha() < 0.01) return;
  if (const auto* label = dynamic_cast<const ui::Label*>(&v); label && !label->text().empty()) {
    const ui::Size needed = ui::sizeWithFont(label->text(), label->font());
    if (label->numberOfLines() == 1 && needed.width > label->bounds().width() + 1 &&
        label->bounds().width() > 0) {
      out.push_back(label->text() + " (needs " + std::to_string(static_cast<int>(needed.width)) + ", has " +
                    std::to_string(static_cast<int>(label->bounds().width())) + ")");
    }
  }
  for (const auto& child : v.subviews()) cutLabels(*child, out);
}

class Tour {
 public:
  Tour() : home_("vd-gtk-tour") {
    if (server().port() == 0) {
      EXPECT_TRUE(server().start()) << server().failure();
    }
    EXPECT_TRUE(server().reset());
    EXPECT_TRUE(server().scenario(R"({"state": "bank", "notices": []})"));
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
  ~Tour() {
    window_.reset();
    setServiceShell({});
    HTTPRequestContext::defaultContext()->clearSession();
    HTTPRequestContext::defaultContext()->cookieStorage().removeAllCookies();
    registerEveryScreen();
  }

  WindowSession& s() { return *window_; }

  void launch() {
    window_ = std::make_unique<WindowSession>();
    prepareApplication(window_->app());
    AppServices services;
    testsupport::connectServiceShell(services);
    services.reachabilityForInternetConnection = [] { return std::make_shared<testsupport::FixedReachability>(2); };
    delegate_ = std::make_shared<AppDelegate>(services);
    s().app().setDelegate(delegate_);
    ASSERT_TRUE(s().app().launch());
    s().open();
    answerAlerts();
    ASSERT_TRUE(delegate_->context()->chooseSubject(
        core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}}));
    std::filesystem::copy_file(
        std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
        AppPaths::dbSavePath() + "/" + kSubject + ".db", std::filesystem::copy_options::overwrite_existing);
    delegate_->userSession().set("appInfo", core::Dictionary{{"Name", "常识综合（样例）"}, {"EName", kSubject}});
    nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    s().app().keyWindow().setRootViewController(nav_);
    s().settle();
  }

  void login() {
    struct Reply : UserDelegate {
      std::optional<bool> ok;
      void didLogin(bool success, const core::Value&) override { ok = success; }
    };
    auto reply = std::make_shared<Reply>();
    auto user = std::make_shared<User>(delegate_->context()->services());
    user->delegate = reply;
    user->login(R"({"UserName":"user01","Pwd":"secret1"})");
    ASSERT_TRUE(s().waitFor([&] { return reply->ok.has_value(); }));
    ASSERT_TRUE(*reply->ok);
  }

  static void seed(const core::Value& what) {
    core::Value doc = what.deepCopy();
    doc.set("user", "user01");
    auto reply = server().request("POST", "/__test/seed", JSONRepresentation(doc).value_or(""),
                                  {{"Content-Type", "application/json"}});
    ASSERT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no reply");
  }

  void settleRequests() {
    EXPECT_TRUE(s().waitFor([] { return testsupport::requestsIdle(); }));
    s().settle();
  }

  // A click on each alert's first button until none shows.
  void answerAlerts() {
    ui::Window& window = s().app().keyWindow();
    for (int i = 0; i < 5; ++i) {
      ui::AlertPanel* panel = window.alertLayer().topPanel();
      if (!panel) return;
      ui::Button* button = panel->buttonView(0);
      ASSERT_NE(button, nullptr);
      s().click(WindowSession::frameOf(*button).center());
      ASSERT_TRUE(s().waitFor([&] { return window.alertLayer().topPanel() != panel; }));
      s().settle();
    }
  }

  std::shared_ptr<ui::ViewController> push(const char* identifier) {
    auto screen = testsupport::runningFactory().instantiateViewControllerWithIdentifier(identifier);
    EXPECT_NE(screen, nullptr) << identifier;
    if (screen) nav_->pushViewController(screen, false);
    settleRequests();
    return screen;
  }

  // Keeps a picture and lists the labels that cut their text.
  void look(const std::string& name) {
    gtktest::keepShot(s().shot(), name);
    std::vector<std::string> cut;
    cutLabels(s().app().keyWindow(), cut);
    EXPECT_TRUE(cut.empty()) << name << ": " << cut.size() << " labels cut, first: " << cut.front();
  }

  std::shared_ptr<AppDelegate> delegate_;
  std::shared_ptr<ui::NavigationController> nav_;

 private:
  testsupport::TempHome home_;
  std::unique_ptr<WindowSession> window_;
};

}  // namespace

// A logged-in user's favourites and wrong answers: the subject lists, each row of one subject with its
// count, drawn without cut text.
TEST(ScreensWindow, TheReviewListsOfALoggedInUser) {
  Tour tour;
  tour.launch();
  tour.login();
  Tour::seed(core::Dictionary{{"favourites", core::Dictionary{{"subject", 12}, {"count", 5}}}});
  const int aid = firstQuestionOf(12);
  ASSERT_NE(aid, 0);
  Tour::seed(core::Dictionary{
      {"wrong", core::Value(core::Array{core::Dictionary{{"aid", aid}, {"count", 3}, {"days_ago", 0}}})}});
  auto favourites = std::dynamic_pointer_cast<MyFavoriteViewController>(tour.push("myFavorites"));
  ASSERT_NE(favourites, nullptr);
  ASSERT_TRUE(tour.s().waitFor([&] { return !favourites->myTableView()->isHidden(); }));
  tour.look("review-favourites");
  tour.push("errorRedoList");
  tour.look("review-wrong");
}

// Screens pushed from a screen without a title (the tour's root has none) say "返回" on their back button,
// as the application's own back items do, never the system's English word.
TEST(ScreensWindow, PushedScreensGoBackInTheApplicationsWords) {
  Tour tour;
  tour.launch();
  tour.login();
  for (const char* id : {"simulateExam", "learningRecord", "softSetting"}) {
    SCOPED_TRACE(id);
    ASSERT_NE(tour.push(id), nullptr);
    ui::NavigationBar& bar = tour.nav_->navigationBar();
    ASSERT_NE(bar.backButtonView(), nullptr);
    EXPECT_EQ(bar.backButtonTitle(), "返回");
    gtktest::keepShot(tour.s().shot(), std::string("back-") + id);
    tour.nav_->popToRootViewController(false);
    tour.settleRequests();
  }
}

// The note edit sheet over the window: its text in the native text view, ready to edit.
TEST(ScreensWindow, TheNoteEditSheet) {
  Tour tour;
  tour.launch();
  tour.login();
  auto sheet = std::dynamic_pointer_cast<UpdateNoteViewController>(
      testsupport::runningFactory().instantiateViewControllerWithIdentifier("updateNote"));
  ASSERT_NE(sheet, nullptr);
  sheet->setUnID(1);
  sheet->setAID(1003);
  sheet->setNoteStr("这道题要记住。");
  sheet->showOnWindow();
  tour.s().settle();
  ui::TextView* text = sheet->noteTextView();
  ASSERT_NE(text, nullptr);
  const ui::Rect frame = WindowSession::frameOf(*text);
  const gtktest::Shot shot = tour.s().shot();
  EXPECT_GT(shot.inkIn({frame.minX() + 2, frame.minY() + 2, frame.width() - 4, 28},
                       gtktest::Shot(shot).at({frame.maxX() - 3, frame.maxY() - 3})),
            40)
      << "the note's text is not drawn";
  tour.look("notes-edit");
}

// The answering screen over three questions: the first page loaded in WebKit, the bars around it.
TEST(ScreensWindow, TheAnsweringScreen) {
  Tour tour;
  tour.launch();
  const QuestionsArray questions = testsupport::sampleChoiceQuestions(3);
  auto screen = testsupport::answeringScreenOver(testsupport::runningFactory(), questions);
  ASSERT_NE(screen, nullptr);
  tour.nav_->pushViewController(screen, false);
  // The first page loads in WebKit; the group's instructions show over it until a click.
  struct Asking {
    bool pending = false;
    bool shows = false;
  };
  auto asking = std::make_shared<Asking>();  // answers may come after the wait
  ASSERT_TRUE(tour.s().waitFor([&] {
    auto web = screen->pageWebView(1);
    if (asking->shows) return true;
    if (!web || asking->pending) return false;
    asking->pending = true;
    web->stringByEvaluatingJavaScriptFromString(
        "document.body && document.body.innerText.indexOf('第1题') >= 0", [asking](const std::string& r) {
          asking->shows = r == "true";
          asking->pending = false;
        });
    return false;
  })) << "the first page did not show";
  // The screen takes touches once its neighbours' pages have loaded too, and the group's
  // instructions come up then.
  ASSERT_TRUE(tour.s().waitFor([&] { return screen->view().isUserInteractionEnabled(); }));
  tour.s().settle();
  gtktest::keepShot(tour.s().shot(), "answering-banner");
  if (screen->styleHud()) {
    tour.s().click({20, 400});
    ASSERT_TRUE(tour.s().waitFor([&] { return screen->styleHud() == nullptr; }));
  }
  tour.look("answering");

  // "下一题": the pages slide on, frame by frame, to the second question.
  ui::ScrollView& pages = *screen->pageScrollView();
  ASSERT_TRUE(tour.s().waitFor([&] { return screen->view().isUserInteractionEnabled(); }));
  tour.s().click(WindowSession::frameOf(*screen->nextButton()).center());
  ASSERT_TRUE(tour.s().waitFor([&] { return pages.contentOffset().x >= 60; }));
  gtktest::keepShot(tour.s().shotAsShown(), "answering-moving");
  tour.s().settle();
  EXPECT_EQ(pages.contentOffset().x, 320);
  EXPECT_EQ(screen->testPager()->currentTest(), questions[1]);
  std::shared_ptr<ui::WebView> shown;
  for (int v = 1; v <= 3; ++v)
    if (screen->pageWebView(v) && screen->pageWebView(v)->frame().origin.x == 320)
      shown = screen->pageWebView(v);
  ASSERT_NE(shown, nullptr);
  auto second = std::make_shared<std::string>();
  shown->stringByEvaluatingJavaScriptFromString("String(document.body.innerText.indexOf('第2题') >= 0)",
                                                [second](const std::string& r) { *second = r; });
  ASSERT_TRUE(tour.s().waitFor([&] { return !second->empty(); }));
  EXPECT_EQ(*second, "true") << "the page on show is not the second question's";
  tour.look("answering-moved");
}

// The answering screen's page views live on after it: two chapters and an exam opened in turn take the
// same page views, with the question page kept loaded in them (each question goes in with no document
// load), and none of them shows anything of the run before (its text, keys, scroll, selection, script
// globals or listeners), while each shows the text size and night style set since.
TEST(ScreensWindow, TheAnsweringScreensPageViewsComeBackCleanForTheNextRun) {
  Tour tour;
  tour.launch();
  // A script's answer, waited for (an answer that comes after the wait goes nowhere).
  auto evaluate = [&tour](ui::WebView& web, const std::string& script) {
    auto answer = std::make_shared<std::optional<std::string>>();
    web.stringByEvaluatingJavaScriptFromString(script, [answer](const std::string& r) { *answer = r; });
    EXPECT_TRUE(tour.s().waitFor([&] { return answer->has_value(); })) << script;
    return answer->value_or("(no answer)");
  };
  struct Run {
    std::string chapter;
    AnsweringMode mode;
    const char* fontSize;
    bool night;
    std::string size;   // what the question text's size computes to
    std::string color;  // and its colour
  };
  const std::vector<Run> runs = {
      {"甲章", AnsweringMode::Practice, "中号", false, "18px", ""},
      {"乙章", AnsweringMode::Practice, "大号", false, "20px", ""},
      {"模拟考试", AnsweringMode::Exam, "特大", true, "24px", "rgb(54, 107, 166)"},
  };
  // What the pages write to their console: a view whose scripts or handlers were set up again over those
  // of the run before would report each line more than once.
  auto console = std::make_shared<std::vector<std::string>>();
  const auto webKit = tour.s().presenter().webKitContext();
  webKit->setConsoleListener(
      [console](const ui::gtk::WebKitContext::ConsoleMessage& m) { console->push_back(m.text); });
  std::vector<std::set<GtkWidget*>> widgets;
  std::string chapterBefore;            // the run before's chapter
  std::vector<std::string> keysBefore;  // and the keys of its pages
  // The pool is filled once the window has painted, and its warm-up page (asked for once, early) has
  // come and gone: a run that began while a view of the pool was busy with it would have a new view made.
  const auto poolReady = [&] { return webKit->pool().readyViews() == 3 && !webKit->pool().warmingUp(); };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.chapter);
    ASSERT_TRUE(tour.s().waitFor(poolReady));
    tour.s().settle();
    SettingDefaults().setFontSize(run.fontSize);
    SettingDefaults().setNightMode(run.night);
    auto screen = testsupport::answeringScreenOver(testsupport::runningFactory(),
                                                   testsupport::sampleChoiceQuestions(3, run.chapter),
                                                   run.chapter, run.mode);
    ASSERT_NE(screen, nullptr);
    tour.nav_->pushViewController(screen, false);
    ASSERT_TRUE(tour.s().waitFor([&] { return screen->pageWebView(1) && screen->loadNumber() == 0; }));
    tour.s().settle();
    std::set<GtkWidget*> shown;
    std::vector<std::weak_ptr<ui::WebView>> views;
    for (int v = 1; v <= 3; ++v) {
      auto web = screen->pageWebView(v);
      ASSERT_NE(web, nullptr);
      views.push_back(web);
      auto* engine = dynamic_cast<ui::gtk::WebKitEngine*>(&web->engine());
      ASSERT_NE(engine, nullptr);
      shown.insert(engine->widget());
    }
    ui::WebView& first = *screen->pageWebView(1);
    EXPECT_EQ(evaluate(first, "String(document.body.innerText.indexOf('" + run.chapter + "第1题') >= 0)"), "true");
    // The views came with the question page kept loaded (the warm-up page's, or the run before's): the
    // questions went into it with no document load.
    for (int v = 1; v <= 3; ++v)
      EXPECT_EQ(dynamic_cast<ui::gtk::WebKitEngine&>(screen->pageWebView(v)->engine()).documentLoads(), 0)
          << "view " << v;
    // Nothing of the run before: its text, keys, scroll, selection, globals, listener.
    for (int v = 1; v <= 3; ++v) {
      ui::WebView& web = *screen->pageWebView(v);
      if (!chapterBefore.empty()) {
        EXPECT_EQ(evaluate(web, "String(document.body.innerText.indexOf('" + chapterBefore + "') >= 0)"),
                  "false")
            << "view " << v;
      }
      for (const std::string& key : keysBefore) {
        EXPECT_EQ(evaluate(web, "String(document.querySelectorAll('[data-vd=\"" + key + "\"]').length)"), "0")
            << "view " << v;
      }
      EXPECT_EQ(evaluate(web, "String(window.scrollY)"), "0") << "view " << v;
      EXPECT_EQ(evaluate(web, "'[' + String(window.getSelection()) + ']'"), "[]") << "view " << v;
      EXPECT_EQ(evaluate(web, "typeof window.leftOver"), "undefined") << "view " << v;
      EXPECT_EQ(evaluate(web, "window.dispatchEvent(new Event('leftover'));"
                              "String(document.title.indexOf('leaked') < 0)"),
                "true")
          << "view " << v;
    }
    // The views that show a question (the one before the first shows none).
    int questionPages = 0;
    for (int v = 1; v <= 3; ++v) {
      if (evaluate(*screen->pageWebView(v),
                   "String(document.body.innerText.indexOf('" + run.chapter + "') >= 0)") != "true")
        continue;
      ++questionPages;
      const std::string line = run.chapter + " view " + std::to_string(v);
      evaluate(*screen->pageWebView(v), "console.log('" + line + "'); 'logged'");
      ASSERT_TRUE(tour.s().waitFor([&] { return std::count(console->begin(), console->end(), line) >= 1; }))
          << line;
      tour.s().settle();
      EXPECT_EQ(std::count(console->begin(), console->end(), line), 1) << line;
    }
    EXPECT_EQ(questionPages, 2);
    // The settings of this run.
    EXPECT_EQ(evaluate(first, "getComputedStyle(document.getElementById('MainTitle_Area')).fontSize"), run.size);
    if (!run.color.empty()) {
      EXPECT_EQ(evaluate(first, "getComputedStyle(document.getElementById('MainTitle_Area')).color"), run.color);
    }
    // What the next run must not find.
    for (int v = 1; v <= 3; ++v)
      evaluate(*screen->pageWebView(v),
               "window.leftOver = 1; document.body.style.minHeight = '4000px'; window.scrollTo(0, 600);"
               "window.getSelection().selectAllChildren(document.body);"
               "window.addEventListener('leftover', function () { document.title = 'leaked'; });"
               "String(window.scrollY > 0)");
    widgets.push_back(shown);
    chapterBefore = run.chapter;
    keysBefore.clear();
    for (int v = 1; v <= 3; ++v) {
      const std::string key = evaluate(*screen->pageWebView(v), "document.body.getAttribute('data-vd')");
      if (!key.empty()) keysBefore.push_back(key);
    }
    // The screen closes; its page views go back.
    tour.nav_->popViewController(false);
    screen.reset();
    ASSERT_TRUE(tour.s().waitFor([&] {
      for (const auto& w : views)
        if (!w.expired()) return false;
      return true;
    })) << "the answering screen did not go";
    // Its views are back, ready for the next screen.
    ASSERT_TRUE(tour.s().waitFor(poolReady));
    tour.s().settle();
  }
  webKit->setConsoleListener({});
  // Each run took the views the run before gave back.
  EXPECT_EQ(widgets[1], widgets[0]);
  EXPECT_EQ(widgets[2], widgets[1]);
  SettingDefaults().setNightMode(false);
  SettingDefaults().setFontSize("中号");
}

// With a Secret Service that never answers (ctest gtk.keyring.silent runs this under a silent keyring of
// its own): the main screen's automatic login asks the keychain, and while the keyring keeps it waiting
// the window goes on painting frames (counted by its frame clock) and answers a click; the login starts
// once the keychain gives up on the keyring and answers from its file.
TEST(SilentKeyringWindow, TheStartWithAnAutomaticLoginPaintsAndAnswersWhileTheKeyringIsSilent) {
  if (!std::getenv("VD_SILENT_KEYRING"))
    GTEST_SKIP() << "runs under a silent Secret Service: ctest gtk.keyring.silent";
  Tour tour;
  // The login kept at an earlier start, in the keychain's file (written without asking the keyring).
  sec::KeychainItem kept;
  kept.attributes = {{sec::kSecAttrGeneric, "UserNamePwdService"}, {sec::kSecAttrAccount, "user01"}};
  kept.data = {'s', 'e', 'c', 'r', 'e', 't', '1'};
  ASSERT_TRUE(sec::KeychainFile(core::Paths::documents()).add(kept));
  core::UserDefaults::standard().setBool("isAutoLogon", true);
  tour.launch();

  GtkWidget* toplevel = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !toplevel; ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_visible(w)) toplevel = w;
    g_object_unref(w);
  }
  ASSERT_NE(toplevel, nullptr);
  // Every frame asks for the next one, and the frames painted before the keychain answers are counted.
  // The keychain's queue is held until ten frames have been painted (a minute at most), so that the
  // count does not hang on how fast a busy machine paints: a main thread that waited on the keychain
  // would paint none of them.
  struct Frames {
    std::atomic<bool> keychainAnswered{false};
    std::atomic<int> paintedWhileWaiting{0};
    std::mutex lock;
    std::condition_variable tenPainted;
  };
  constexpr int kFramesWhileWaiting = 10;
  auto frames = std::make_shared<Frames>();
  const guint ticking = gtk_widget_add_tick_callback(
      toplevel,
      [](GtkWidget* w, GdkFrameClock*, gpointer) -> gboolean {
        gtk_widget_queue_draw(w);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(toplevel);
  const gulong painting =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* f = static_cast<Frames*>(data);
                         if (f->keychainAnswered || ++f->paintedWhileWaiting != kFramesWhileWaiting) return;
                         std::lock_guard<std::mutex> hold(f->lock);
                         f->tenPainted.notify_all();
                       }),
                       frames.get());
  sec::Keychain::queue().async([frames] {
    std::unique_lock<std::mutex> hold(frames->lock);
    frames->tenPainted.wait_for(hold, std::chrono::minutes(1),
                                [&] { return frames->paintedWhileWaiting >= kFramesWhileWaiting; });
  });

  VDHelper::showMainVC(*testsupport::runningApp().context());
  auto* home = dynamic_cast<MainInterfaceViewController1*>(tour.delegate_->mainInterfaceVC().get());
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(tour.s().waitFor([&] { return home->isViewLoaded(); }));
  // After the home screen's read on the keychain's queue: says when that read has been answered.
  sec::Keychain::queue().async([frames] { frames->keychainAnswered = true; });

  // The header's "登录", clicked while the keychain waits, opens the login screen.
  tour.s().settle();
  tour.s().click(WindowSession::frameOf(*home->loginButton()).center());
  auto top = [&] {
    ui::NavigationController* nav = home->navigationController();
    return nav && nav->topViewController() ? nav->topViewController()->className() : std::string();
  };
  ASSERT_TRUE(tour.s().waitFor([&] { return top() == "LoginViewController"; }));
  const bool clickAnsweredWhileWaiting = !frames->keychainAnswered;
  ASSERT_TRUE(tour.s().waitFor(
      [&] { return frames->paintedWhileWaiting >= kFramesWhileWaiting || frames->keychainAnswered; }));
  const int paintedWhileWaiting = frames->paintedWhileWaiting;
  gtktest::keepShot(tour.s().shotAsShown(), "silent-keyring-login");

  // The keychain answers from its file, and the automatic login goes on with the kept account.
  const bool answered = tour.s().waitFor([&] { return frames->keychainAnswered.load(); });
  const bool loggedIn =
      answered && tour.s().waitFor([&] { return tour.delegate_->userSession().contains("userInfo"); });
  g_signal_handler_disconnect(clock, painting);
  gtk_widget_remove_tick_callback(toplevel, ticking);
  EXPECT_TRUE(clickAnsweredWhileWaiting) << "the click was answered only after the keychain";
  EXPECT_GE(paintedWhileWaiting, kFramesWhileWaiting)
      << "frames painted while the keychain waited for the keyring";
  ASSERT_TRUE(answered);
  ASSERT_TRUE(loggedIn) << "no automatic login once the keychain answered";
  EXPECT_EQ(tour.delegate_->userSession()["userInfo"]["UserName"].toString(), "user01");
  tour.settleRequests();
}
