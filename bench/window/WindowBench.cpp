// window_bench: the application's window beside a minimal WebKitGTK program (window_peer) showing the
// same question pages, in one run on one display, so that the machine's load falls on both alike.
//
//   window_bench [--rounds N] [--road] [--busy]      (on a display: xvfb-run -a window_bench)
//
// --busy runs a busy loop on every core the run does not use (BusyCores.h: the cores outside the ones
// taskset gave it, or the second half of the machine's), from the first program's start to the last
// one's end: the figures of a machine whose other cores are taken.
//
// Each round starts the application's window (this program with --window-side) and the peer, one after the
// other, each in a process of its own with a GL shader cache of its own kept through the run (the first
// round finds both empty, the later ones both filled, as a user's later starts do), and reads what they
// measured:
// - start to first frame: from the process's start to the end of the window's first painted frame;
// - chapter open: the answering screen pushed over 20 questions, to the frame that shows its first
//   page painted by WebKit (two seconds after the first frame, as a person takes longer to reach a
//   chapter); for the peer, its first page loaded into its one view;
// - a move: the click of "下一题" to the frame that shows the next question, painted by WebKit, with the
//   move's end; for the peer, the next page loaded into its view and painted; and the frames painted a
//   second during the move;
// - memory: the proportional set size of the process and all its children (WebKit's) after 12 moves.
// Each round then walks the road (this program with --road-side, on a home of its own): home, logged in,
// the chapter practice reached through its screens, a chapter opened from its row four times (the
// row's tap to the frame that shows its first question painted by WebKit: the first open, then the
// later ones, each after going back to the chapters), 12 moves, the wrong-answer book, an exam set and
// opened; then its memory and web processes, at rest, beside the peer's after its 12 moves (the memory
// whole, and split into the window's own process, its web processes and its other children; and their
// own, anonymous, memory, which the machine's other programs do not move).
// "Painted by WebKit" is the page's text in its document and two of its animation frames run since; the
// frames are the window's frame clock's paints. The table gives medians over the rounds (over every
// move of every round for the moves). VD_BENCH_VERBOSE=1 prints each start's steps and first frame, each
// move's parts, each road open's times, the pages its main thread faulted in and the processor time of its
// main thread and of its web processes, and each process's memory (its PSS and its own, anonymous, memory) on
// standard error, VD_BENCH_MAPS=1 also the largest mappings of each; VD_BENCH_HOLD=S keeps the road at the
// exam and the peer after its moves S seconds more, for a look at their processes. VD_OPEN_TRACE=1 (with
// VD_BENCH_VERBOSE=1) adds the steps of each question page (built, swapped in, its neighbours asked for) and
// each frame of the window, on the monotonic clock, beside each open's push or tap time: the split of an
// open. Under callgrind (valgrind --tool=callgrind --trace-children=yes, WebKit's processes skipped) the
// road's process dumps the instructions of each open, from the tap to the frame that shows it, on their
// own: a measure of its work that the machine's load does not move. --road leaves the window's side out (the road and the peer only); VD_BENCH_ROAD_ONLY=1 also leaves
// the peer out, to compare two builds' roads quickly.
//
// Each wait ends on its event; kHangSeconds (BenchClock.h) only ends a hang, and the step that hung is
// named on standard error: a run on a machine busy with other work takes longer, and fails only on a
// fault.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/ChosenSubject.h"
#include "app/SessionUser.h"
#include "app/VDViewControllerFactory.h"
#include "bench/window/BenchClock.h"
#include "bench/window/BusyCores.h"
#include "model/TestPager.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/PageStrip.h"
#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionPageBuilder.h"
#include "screens/answering/TestHtmlVCFactory.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/practice/ExamSetting1ViewController.h"
#include "screens/practice/ExamSetting2ViewController.h"
#include "screens/practice/SimulateExamsViewController.h"
#include "screens/review/ErrorRedoViewController.h"
#include "service/ServerConfig.h"
#include "service/User.h"
#include "tests/support/SampleQuestions.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/FrameTimer.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/PangoTextMeasurer.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/GtkPresenter.h"
#include "ui/gtk/WindowStartUp.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(label)
#endif

extern char** environ;

namespace {

using winbench::nowUs;
// Every wait of the two sides ends on its event; this deadline only ends a hang.
constexpr double kHang = winbench::kHangSeconds;

// The pages this thread touched for the first time since it started (minor and major faults).
long threadPageFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_minflt + usage.ru_majflt;
}

// The processor time this thread has used since it started, in microseconds (a busy machine's other
// work left out: steadier than the clock on the wall for comparing two builds).
std::int64_t threadCpuUs() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The processor time this process's web processes have used since they started, in microseconds (each
// thread's time on a processor, from the scheduler's own count: finer than the clock's ticks), and the
// pages they touched for the first time (minor and major faults, every thread's), in `faults`.
std::int64_t webProcessesCpuUs(long* faults = nullptr) {
  std::int64_t ns = 0;
  if (faults) *faults = 0;
  const std::string self = std::to_string(getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) continue;
    if (!line.substr(open + 1, close - open - 1).starts_with("WebKitWebProces")) continue;
    std::istringstream rest(line.substr(close + 4));
    std::string parent;
    rest >> parent;
    if (parent != self) continue;
    if (faults) {
      // Fields 10 and 12 of the process's stat: its minor and major faults (fields 4 on follow the name).
      std::string field;
      long minor = 0, major = 0;
      for (int f = 5; f <= 12 && rest >> field; ++f) {
        if (f == 10) minor = std::atol(field.c_str());
        if (f == 12) major = std::atol(field.c_str());
      }
      *faults += minor + major;
    }
    for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      std::int64_t onProcessor = 0;
      if (schedstat >> onProcessor) ns += onProcessor;
    }
  }
  return ns / 1000;
}

constexpr int kQuestions = 20;
constexpr int kMoves = 12;
constexpr const char* kSubject = "GKSample";

std::shared_ptr<Questions> question(int n) { return testsupport::sampleChoiceQuestion(n); }

std::string titleOf(int n) { return "第" + std::to_string(n + 1) + "题"; }

// The run starts itself as each of its programs: the window's side and the road.
constexpr const char* kWindowRun = "--window-side";
constexpr const char* kRoadRun = "--road-side";

// ---- the application's side (window_bench --window-side T0) ----

// Asks a page again and again whether WebKit has painted `text` (BenchClock.h's probe); once it has,
// the window is asked for a frame (WebKit's frame may have reached the window already, and then no
// frame of its own follows): the next paint shows the page.
class PaintProbe {
 public:
  PaintProbe(ui::WebView& web, const std::string& text, GtkWidget* window)
      : web_(web.shared_from_this()), script_(winbench::paintProbeScript(text)), window_(window) {}
  // Polls; true once WebKit has painted the text.
  bool poll() {
    if (state_->paintedAt) return true;
    if (!state_->pending) {
      state_->pending = true;
      ++state_->asks;
      auto state = state_;
      GtkWidget* window = window_;
      std::static_pointer_cast<ui::WebView>(web_)->stringByEvaluatingJavaScriptFromString(
          script_, [state, window](const std::string& r) {
            state->pending = false;
            if (r == "1" && !state->paintedAt) {
              state->paintedAt = nowUs();
              gtk_widget_queue_draw(window);
            }
          });
    }
    return false;
  }
  std::int64_t paintedAt() const { return state_->paintedAt; }
  int asks() const { return state_->asks; }

 private:
  struct State {
    bool pending = false;
    int asks = 0;
    std::int64_t paintedAt = 0;
  };
  std::shared_ptr<ui::View> web_;
  std::string script_;
  GtkWidget* window_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

int runProject(std::int64_t t0) {
  const bool verbose = std::getenv("VD_BENCH_VERBOSE") != nullptr;
  auto mark = [&](const char* what) {
    if (verbose)
      std::fprintf(stderr, "start: %s %.1f ms\n", what, static_cast<double>(nowUs() - t0) / 1000.0);
  };
  mark("main");
  auto fail = [](const char* where) {
    std::fprintf(stderr, "window_bench: the window stopped at %s\n", where);
    return 1;
  };
  ui::gtk::WindowStartUp::tuneHeap();  // as the application's start does
  ui::gtk::WindowStartUp::writeEnvironment();
  ui::PangoTextMeasurer::startLoadingFonts();
  std::string why;
  if (!ui::gtk::GtkPresenter::canOpenWindow({}, &why)) {
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    return 2;
  }
  rl::RunLoop::setMainThread();
  rl::RunLoop::main().setClock(rl::Clock::real());
  ui::TextMeasurer::setCurrent(std::make_shared<ui::PangoTextMeasurer>());
  auto& defaults = core::UserDefaults::standard();
  defaults.setBool("isFirstOpen", true);  // a later start: no welcome pages
  defaults.setBool("isFirstMain", false);
  defaults.setBool("isFirstLoginApp", false);
  defaults.setBool("isAutoLogon", false);
  defaults.synchronize();
  mark("display open");
  registerEveryScreen();
  ui::Application app;
  prepareApplication(app);  // as the application's start does
  ui::gtk::GtkPresenter window(app);
  mark("window made");
  auto delegate = std::make_shared<AppDelegate>(AppServices::standard());
  app.setDelegate(delegate);
  app.launch();
  mark("launched");
  window.show();
  mark("shown");
  GtkWidget* toplevel = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !toplevel; ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_visible(w)) toplevel = w;
    g_object_unref(w);
  }
  if (!toplevel) return fail("the window (none on show)");
  winbench::PaintWatch paints;
  paints.attach(toplevel);
  if (!window.runUntil([&] { return !paints.paints().empty(); }, kHang)) return fail("the first frame");
  winbench::report("first_frame_ms", static_cast<double>(paints.paints().front() - t0) / 1000.0);
  winbench::reportText("renderer", winbench::rendererOf(toplevel));

  // The way to a chapter: the subject chosen, its bank in place, two seconds after the first frame.
  delegate->context()->chooseSubject(core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}});
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
                             AppPaths::dbSavePath() + "/" + kSubject + ".db",
                             std::filesystem::copy_options::overwrite_existing, error);
  delegate->userSession().set("appInfo", core::Dictionary{{"Name", "常识综合（样例）"}, {"EName", kSubject}});
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  app.keyWindow().setRootViewController(nav);
  if (!window.settle(kHang)) return fail("the empty screen");
  const std::int64_t ready = paints.paints().front() + 2'000'000;
  window.runUntil([&] { return nowUs() >= ready; }, 10);

  auto screen = testsupport::answeringScreenOver(delegate->context()->factory(),
                                                 testsupport::sampleChoiceQuestions(kQuestions));
  if (!screen) return fail("the answering screen (not made)");
  const std::int64_t open = nowUs();
  nav->pushViewController(screen, false);
  if (!window.runUntil([&] { return screen->pageWebView(1) != nullptr; }, kHang))
    return fail("the answering screen's page view");
  PaintProbe first(*screen->pageWebView(1), titleOf(0), toplevel);
  if (!window.runUntil([&] { return first.poll() && paints.firstPaintAfter(first.paintedAt()) != 0; }, kHang))
    return fail("the first question painted");
  const std::int64_t opened = first.paintedAt() ? paints.firstPaintAfter(first.paintedAt()) : 0;
  if (std::getenv("VD_BENCH_VERBOSE"))
    std::fprintf(stderr, "open: page painted %.1f ms, shown %.1f ms (pushed at %lld)\n",
                 (first.paintedAt() - open) / 1000.0, (opened - open) / 1000.0, static_cast<long long>(open));
  winbench::report("open_ms", static_cast<double>(opened - open) / 1000.0);
  if (!window.runUntil([&] { return screen->loadNumber() == 0; }, kHang))
    return fail("the neighbours' pages");
  if (!window.settle(kHang)) return fail("the answering screen at rest");

  for (int move = 1; move <= kMoves; ++move) {
    // The view that holds the next question (it stands a page to the right).
    const double next = PageStrip::kPageWidth * move;
    std::shared_ptr<ui::WebView> target;
    for (int v = 1; v <= 3; ++v)
      if (auto web = screen->pageWebView(v); web && web->frame().origin.x == next) target = web;
    if (!target) return fail("the next question's page view");
    PaintProbe probe(*target, titleOf(move), toplevel);
    const std::int64_t click = nowUs();
    screen->nextButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // The move's last step, seen in the frame that makes it (after the window's own update handler).
    struct LastStep {
      ExammingViewController* screen;
      std::int64_t at = 0;
    } last{screen.get()};
    auto ended = [](LastStep& l) {
      if (!l.at && !ui::FrameTimer::running() && l.screen->scrollSlide() == 0) l.at = nowUs();
    };
    const gulong update = g_signal_connect(
        gtk_widget_get_frame_clock(toplevel), "update", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
          auto* l = static_cast<LastStep*>(data);
          if (!l->at && !ui::FrameTimer::running() && l->screen->scrollSlide() == 0) l->at = nowUs();
        }),
        &last);
    std::int64_t& moved = last.at;
    const bool done = window.runUntil(
        [&] {
          ended(last);
          const bool painted = probe.poll();
          return moved && paints.firstPaintAfter(moved) != 0 && painted &&
                 paints.firstPaintAfter(probe.paintedAt()) != 0;
        },
        kHang);
    g_signal_handler_disconnect(gtk_widget_get_frame_clock(toplevel), update);
    if (!done) return fail("a move");
    const std::int64_t shown = paints.firstPaintAfter(probe.paintedAt());
    const std::int64_t end = std::max(paints.firstPaintAfter(moved), shown);
    if (std::getenv("VD_BENCH_VERBOSE"))
      std::fprintf(stderr,
                   "move: last step %.1f ms, its frame %.1f ms, the page painted %.1f ms, shown %.1f ms\n",
                   (moved - click) / 1000.0, (paints.firstPaintAfter(moved) - click) / 1000.0,
                   (probe.paintedAt() - click) / 1000.0, (shown - click) / 1000.0);
    winbench::report("move_ms", static_cast<double>(end - click) / 1000.0);
    const std::int64_t lastPaint = paints.firstPaintAfter(moved);
    winbench::report("fps",
                     paints.paintsBetween(click, lastPaint) / (static_cast<double>(lastPaint - click) / 1e6));
    if (!window.runUntil([&] { return screen->loadNumber() == 0; }, kHang))
      return fail("the pages after a move");
    if (!window.settle(kHang)) return fail("the screen at rest after a move");
  }
  window.runUntil([] { return false; }, 1.5);  // at rest: the window has stopped painting a while
  const winbench::Memory memory = winbench::memoryOf(static_cast<int>(::getpid()));
  winbench::report("pss_mb", memory.pssMB);
  winbench::report("processes", memory.processes);
  winbench::report("web_processes", memory.webProcesses);
  return 0;
}

// ---- the road (window_bench --road-side T0) ----
// The application as a person walks it: home, the chapter practice reached through its screens, a
// chapter opened from its row (four times: the first open and three later ones), 12 moves, the
// wrong-answer book, an exam set and opened. Taps go to the model's window (hit-tested, as the window's
// input router sends them); buttons are pressed through their actions.

constexpr const char* kRoadLevel = "常识综合";
constexpr const char* kRoadSubject = "人文常识";
constexpr const char* kRoadChapter = "地理常识";
constexpr int kChapterPracticeFunction = 1;
constexpr int kSimulatedExamFunction = 2;
constexpr int kWrongRedoFunction = 7;
constexpr int kRoadOpens = 4;

ui::ViewController* topScreen(ui::Window& window) {
  ui::ViewController* vc = nullptr;
  const auto& subviews = window.subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend() && !vc; ++it) {
    ui::View& v = **it;
    if (&v == &window.alertLayer() || !v.isVisibleSelf()) continue;
    vc = v.viewController();
  }
  while (vc) {
    ui::ViewController* child = vc->visibleChildViewController();
    if (!child) break;
    vc = child;
  }
  return vc;
}

// The first view on show (front to back is not needed here) that `match` takes.
template <class T>
T* findShown(ui::View& v, const std::function<bool(T&)>& match) {
  if (!v.isVisibleSelf()) return nullptr;
  if (auto* t = dynamic_cast<T*>(&v); t && match(*t)) return t;
  for (const auto& child : v.subviews())
    if (T* found = findShown<T>(*child, match)) return found;
  return nullptr;
}

ui::TableViewCell* rowWith(ui::Window& window, const std::string& text) {
  return findShown<ui::TableViewCell>(window, [&](ui::TableViewCell& cell) {
    return findShown<ui::Label>(cell, [&](ui::Label& l) { return l.text() == text; }) != nullptr;
  });
}

ui::Button* buttonTitled(ui::Window& window, const std::string& title) {
  return findShown<ui::Button>(window, [&](ui::Button& b) { return b.currentTitle() == title; });
}

// A finger's tap in the middle of a view.
void tap(ui::Window& window, ui::View& view) {
  auto keep = view.shared_from_this();
  const ui::Point p = view.convertPointToView(view.bounds().center(), nullptr);
  window.dispatchTouch(ui::TouchPhase::Began, p, 0, rl::RunLoop::main().now());
  window.dispatchTouch(ui::TouchPhase::Ended, p, 0, rl::RunLoop::main().now());
}

void press(ui::Button& button) { button.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside); }

int runRoad(std::int64_t t0) {
  ui::gtk::WindowStartUp::tuneHeap();
  ui::gtk::WindowStartUp::writeEnvironment();
  ui::PangoTextMeasurer::startLoadingFonts();
  std::string why;
  if (!ui::gtk::GtkPresenter::canOpenWindow({}, &why)) {
    std::fprintf(stderr, "window_bench: %s\n", why.c_str());
    return 2;
  }
  rl::RunLoop::setMainThread();
  rl::RunLoop::main().setClock(rl::Clock::real());
  ui::TextMeasurer::setCurrent(std::make_shared<ui::PangoTextMeasurer>());
  auto& defaults = core::UserDefaults::standard();
  defaults.setBool("isFirstOpen", true);  // a later start: no welcome pages
  defaults.setBool("isFirstMain", false);
  defaults.setBool("isFirstLoginApp", false);
  defaults.setBool("isAutoLogon", false);
  defaults.synchronize();
  registerEveryScreen();
  // The subject chosen (stored: the start-up takes it) and its bank in place, as after the download.
  ChosenSubject::store(core::UserDefaults::standard(),
                       core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}}, core::Value());
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(testserver::ApiServer::defaultSampleDir()) / "GKSample.db",
                             AppPaths::dbSavePath() + "/" + kSubject + ".db",
                             std::filesystem::copy_options::overwrite_existing, error);
  ui::Application app;
  prepareApplication(app);  // as the application's start does
  ui::gtk::GtkPresenter window(app);
  auto delegate = std::make_shared<AppDelegate>(AppServices::standard());
  delegate->userSession().set("appInfo", core::Dictionary{{"Name", "常识综合（样例）"}, {"EName", kSubject}});
  app.setDelegate(delegate);
  app.launch();
  window.show();
  GtkWidget* toplevel = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !toplevel; ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_visible(w)) toplevel = w;
    g_object_unref(w);
  }
  if (!toplevel) return 1;
  winbench::PaintWatch paints;
  paints.attach(toplevel);
  ui::Window& model = app.keyWindow();
  auto fail = [&](const char* where) {
    ui::ViewController* top = topScreen(model);
    ui::AlertPanel* alert = model.alertLayer().topPanel();
    std::fprintf(stderr, "window_bench: the road stopped at %s (top screen %s%s%s)\n", where,
                 top ? top->className().c_str() : "none", alert ? ", alert: " : "",
                 alert ? alert->describe().c_str() : "");
    return 1;
  };
  auto home = [&] { return dynamic_cast<MainInterfaceViewController1*>(topScreen(model)); };
  if (!window.runUntil([&] { return !paints.paints().empty() && home(); }, kHang)) return fail("home");
  // Logged in, as the chapter practice asks.
  struct LoginReply : UserDelegate {
    std::optional<bool> ok;
    core::Value user;
    void didLogin(bool success, const core::Value& json) override {
      ok = success;
      user = json["Body"].deepCopy();
    }
  };
  auto reply = std::make_shared<LoginReply>();
  auto user = std::make_shared<User>(delegate->context()->services());
  user->delegate = reply;
  user->login(R"({"UserName":"user01","Pwd":"secret1"})");
  if (!window.runUntil([&] { return reply->ok.has_value(); }, kHang) || !*reply->ok) return fail("login");
  reply->user.set("Pwd", "secret1");
  delegate->userSession().set(SessionUser::kSessionKey, reply->user);  // as the login screen keeps it
  if (!window.settle(kHang)) return fail("a screen at rest");
  // As a person takes a while to reach a chapter.
  const std::int64_t ready = paints.paints().front() + 2'000'000;
  window.runUntil([&] { return nowUs() >= ready; }, 10);

  // The chapter practice, down to the chapter's row.
  if (!home()) return fail("home again");
  ui::Button* function = home()->functionButton(kChapterPracticeFunction);
  if (!function) return fail("the chapter practice function");
  press(*function);
  SimulateExamsViewController* hub = nullptr;
  if (!window.runUntil([&] { return (hub = dynamic_cast<SimulateExamsViewController*>(topScreen(model))); },
                       kHang))
    return fail("the practice hub");
  if (!window.settle(kHang)) return fail("a screen at rest");
  press(*hub->btnChapterPratice());
  for (const char* level : {kRoadLevel, kRoadSubject}) {
    if (!window.runUntil([&] { return rowWith(model, level) != nullptr; }, kHang)) return fail(level);
    if (!window.settle(kHang)) return fail("a screen at rest");
    tap(model, *rowWith(model, level));
  }
  if (!window.runUntil([&] { return rowWith(model, kRoadChapter) != nullptr; }, kHang))
    return fail("the chapter row");
  if (!window.settle(kHang)) return fail("a screen at rest");
  ui::ViewController* chapters = topScreen(model);

  // The chapter opened from its row, again and again: the row's tap to the first question painted.
  std::shared_ptr<ui::ViewController> screen;
  for (int open = 0; open < kRoadOpens; ++open) {
    ui::TableViewCell* row = rowWith(model, kRoadChapter);
    if (!row) return fail("the chapter row again");
    const long faultsBefore = threadPageFaults();
    const std::int64_t cpuBefore = threadCpuUs();
    long webFaultsBefore = 0;
    const std::int64_t webCpuBefore = webProcessesCpuUs(&webFaultsBefore);
    const std::int64_t tapped = nowUs();
    CALLGRIND_ZERO_STATS;  // under callgrind, each open's instructions are dumped on their own
    tap(model, *row);
    ExammingViewController* answering = nullptr;
    if (!window.runUntil(
            [&] {
              answering = dynamic_cast<ExammingViewController*>(topScreen(model));
              return answering && answering->pageWebView(1) && answering->testPager();
            },
            kHang))
      return fail("the answering screen");
    const std::string number = "1/" + std::to_string(answering->testPager()->testArray().size()) + "、";
    PaintProbe first(*answering->pageWebView(1), number, toplevel);
    if (!window.runUntil([&] { return first.poll() && paints.firstPaintAfter(first.paintedAt()) != 0; },
                         kHang))
      return fail("the first question painted");
    const std::int64_t shown = paints.firstPaintAfter(first.paintedAt());
    CALLGRIND_DUMP_STATS_AT(open == 0 ? "road open first" : "road open later");
    const long faults = threadPageFaults() - faultsBefore;
    const double cpuMs = static_cast<double>(threadCpuUs() - cpuBefore) / 1000.0;
    long webFaults = 0;
    const double webCpuMs = static_cast<double>(webProcessesCpuUs(&webFaults) - webCpuBefore) / 1000.0;
    if (std::getenv("VD_BENCH_VERBOSE"))
      std::fprintf(
          stderr,
          "road open %d: page painted %.1f ms, shown %.1f ms (tapped at %lld; the main thread %.1f ms "
          "on a processor, %ld page faults; the web process %.1f ms, %ld page faults; the probe asked %d "
          "times)\n",
          open + 1, (first.paintedAt() - tapped) / 1000.0, (shown - tapped) / 1000.0,
          static_cast<long long>(tapped), cpuMs, faults, webCpuMs, webFaults - webFaultsBefore, first.asks());
    winbench::report(open == 0 ? "road_open_first_ms" : "road_open_later_ms",
                     static_cast<double>(shown - tapped) / 1000.0);
    if (!window.runUntil([&] { return answering->loadNumber() == 0; }, kHang))
      return fail("the neighbours' pages");
    if (!window.settle(kHang)) return fail("a screen at rest");
    screen = answering->shared_from_this();
    if (open + 1 < kRoadOpens) {
      // Back to the chapters, a moment later.
      answering->navigationController()->popViewController(false);
      screen.reset();
      if (!window.runUntil([&] { return topScreen(model) == chapters; }, kHang))
        return fail("back to the chapters");
      if (!window.settle(kHang)) return fail("a screen at rest");
      const std::int64_t later = nowUs() + 1'000'000;
      window.runUntil([&] { return nowUs() >= later; }, 5);
    }
  }

  // 12 moves on.
  auto* answering = dynamic_cast<ExammingViewController*>(screen.get());
  if (answering->styleHud()) {  // the group's instructions go at a tap
    model.dispatchTouch(ui::TouchPhase::Began, {160, 450}, 0, rl::RunLoop::main().now());
    model.dispatchTouch(ui::TouchPhase::Ended, {160, 450}, 0, rl::RunLoop::main().now());
    if (!window.settle(kHang)) return fail("a screen at rest");
  }
  for (int move = 0; move < kMoves; ++move) {
    const int from = answering->currentIndex();
    press(*answering->nextButton());
    if (!window.runUntil(
            [&] {
              return answering->currentIndex() == from + 1 && answering->loadNumber() == 0 &&
                     answering->scrollSlide() == 0 && !ui::FrameTimer::running();
            },
            kHang))
      return fail("a move");
    if (!window.settle(kHang)) return fail("a screen at rest");
  }

  // The wrong-answer book.
  answering->navigationController()->popToRootViewController(false);
  screen.reset();
  if (!window.runUntil([&] { return home() != nullptr; }, kHang)) return fail("home after the chapter");
  if (!window.settle(kHang)) return fail("a screen at rest");
  if (!home()->functionButton(kWrongRedoFunction)) return fail("the wrong-answer book function");
  press(*home()->functionButton(kWrongRedoFunction));
  if (!window.runUntil([&] { return dynamic_cast<ErrorRedoViewController*>(topScreen(model)) != nullptr; },
                       kHang))
    return fail("the wrong-answer book");
  if (!window.settle(kHang)) return fail("a screen at rest");

  // An exam: its subjects, one style's count, started.
  topScreen(model)->navigationController()->popToRootViewController(false);
  if (!window.runUntil([&] { return home() != nullptr; }, kHang)) return fail("home after the book");
  if (!window.settle(kHang)) return fail("a screen at rest");
  if (!home()->functionButton(kSimulatedExamFunction)) return fail("the exam function");
  press(*home()->functionButton(kSimulatedExamFunction));
  ExamSetting1ViewController* subjects = nullptr;
  if (!window.runUntil(
          [&] {
            if (ui::AlertPanel* alert = model.alertLayer().topPanel()) {  // an earlier exam offered again
              for (int b = 0; b < alert->numberOfButtons(); ++b)
                if (alert->buttonTitleAtIndex(b) == "否" && alert->buttonView(b))
                  press(*alert->buttonView(b));
              return false;
            }
            subjects = dynamic_cast<ExamSetting1ViewController*>(topScreen(model));
            return subjects && subjects->sbjArr().size() > 0;
          },
          kHang))
    return fail("the exam's subjects");
  if (!window.settle(kHang)) return fail("a screen at rest");
  ui::Button* nextStep = buttonTitled(model, ExamSetting1ViewController::kNextTitle);
  if (!nextStep) return fail("the exam's next step");
  press(*nextStep);
  if (!window.runUntil([&] { return dynamic_cast<ExamSetting2ViewController*>(topScreen(model)) != nullptr; },
                       kHang))
    return fail("the exam's styles");
  if (!window.settle(kHang)) return fail("a screen at rest");
  ui::TableViewCell* single = rowWith(model, "单项选择题");
  auto* count =
      single ? dynamic_cast<ui::TextField*>(single->viewWithTag(ExamSetting2ViewController::kCountFieldTag))
             : nullptr;
  if (!count) return fail("the single-choice count");
  tap(model, *count);
  count->userInsertText("3");
  if (!window.settle(kHang)) return fail("a screen at rest");
  ui::Button* start = buttonTitled(model, ExamSetting2ViewController::kStartTitle);
  if (!start) return fail("the exam's start");
  press(*start);
  ExammingViewController* exam = nullptr;
  if (!window.runUntil(
          [&] {
            exam = dynamic_cast<ExammingViewController*>(topScreen(model));
            return exam && exam->pageWebView(1) && exam->loadNumber() == 0;
          },
          kHang))
    return fail("the exam");
  PaintProbe examPage(*exam->pageWebView(1), "1/3、", toplevel);
  if (!window.runUntil([&] { return examPage.poll(); }, kHang)) return fail("the exam's first question");
  if (!window.settle(kHang)) return fail("a screen at rest");

  window.runUntil([] { return false; }, 1.5);  // at rest
  const winbench::Memory memory = winbench::memoryOf(static_cast<int>(::getpid()));
  winbench::report("road_pss_mb", memory.pssMB);
  winbench::report("road_pss_own_mb", memory.ownMB);
  winbench::report("road_pss_web_mb", memory.webMB);
  winbench::report("road_pss_other_mb", memory.otherMB);
  winbench::report("road_anon_mb", memory.anonymousMB);
  winbench::report("road_anon_own_mb", memory.ownAnonymousMB);
  winbench::report("road_anon_web_mb", memory.webAnonymousMB);
  winbench::report("road_web_processes", memory.webProcesses);
  // VD_BENCH_HOLD=S keeps the road at the exam S seconds more, for a look at its processes.
  if (const char* hold = std::getenv("VD_BENCH_HOLD")) window.runUntil([] { return false; }, std::atof(hold));
  (void)t0;
  return 0;
}

// ---- the run (window_bench [--rounds N] [--road]) ----

using Figures = std::map<std::string, std::vector<double>>;

// A program of the run ends itself once a wait of its own has hung (kHangSeconds), however busy the
// machine; one still running after this long has stopped turning its main loop.
constexpr double kChildHangSeconds = 15 * 60;

// Starts a program, reads its "name value" lines into `figures`; false when it fails or has not ended
// after kChildHangSeconds (then it is killed, by its process id).
bool runChild(const std::vector<std::string>& args, Figures& figures,
              std::map<std::string, std::string>& texts) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return false;
  }
  // Read until the program ends (its web processes may hold the pipe a little longer).
  std::string text;
  const std::int64_t end = nowUs() + static_cast<std::int64_t>(kChildHangSeconds * 1e6);
  char buffer[4096];
  int status = 0;
  bool ended = false;
  while (!ended && nowUs() < end) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::string what = args[0] + (args.size() > 1 && args[1].starts_with("--") ? " " + args[1] : "");
    std::fprintf(stderr, "window_bench: %s did not end in %.0f s: killed\n", what.c_str(), kChildHangSeconds);
  }
  std::istringstream lines(text);
  for (std::string name, value; lines >> name >> value;) {
    char* rest = nullptr;
    const double v = std::strtod(value.c_str(), &rest);
    if (rest && *rest == '\0') {
      figures[name].push_back(v);
    } else {
      texts[name] = value;
    }
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The question pages as the answering screen builds them, for the peer.
bool writePages(const std::string& dir) {
  const std::string pageTemplate = QuestionPageBuilder::questionPageTemplate();
  if (pageTemplate.empty()) return false;
  for (int n = 0; n <= kMoves; ++n) {
    QuestionPageInput input;
    input.question = *question(n);
    input.mode = 0;
    input.number = n + 1;
    input.count = kQuestions;
    input.isLast = n == kQuestions - 1;
    if (!TestHtmlVCFactory::createTestHtmlVC(input.question.type, nullptr, nullptr)) return false;
    QuestionImageStep step{std::string(), std::string()};
    const std::string html = QuestionPageBuilder(input, step).loadWebViewHtml(pageTemplate);
    if (!core::Paths::atomicWrite(dir + "/page-" + std::to_string(n) + ".html", std::string_view(html)))
      return false;
  }
  return true;
}

std::string self() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  return path;
}

int runBench(int rounds, bool roadOnly, bool busy) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "window_bench: no display; run it as: xvfb-run -a window_bench\n");
    return 2;
  }
  // With --busy, every core the run does not use spins from before the first program starts to after
  // the last one ends.
  winbench::BusyCores busyCores;
  if (busy) {
    std::string why;
    if (!busyCores.start(&why)) {
      std::fprintf(stderr, "window_bench: --busy: %s\n", why.c_str());
      return 2;
    }
    std::fprintf(stderr, "window_bench: %s\n", busyCores.description().c_str());
  }
  const std::string work =
      std::filesystem::temp_directory_path() / ("vd-window-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(work + "/pages");
  if (!writePages(work + "/pages")) {
    std::fprintf(stderr, "window_bench: the question pages cannot be built (no bundle?)\n");
    return 1;
  }
  // The application's servers: the loopback server, a process of this program (not of the window's). It
  // lives as long as this program does, however long a round takes (by default it ends after five idle
  // minutes, and a round with no request of the window's can take that on a busy machine: the road's
  // start then met no server).
  testserver::ApiServer server;
  testserver::ApiServerOptions serverOptions;
  serverOptions.idleTimeoutSeconds = 0;
  if (!server.start(serverOptions)) {
    std::fprintf(stderr, "window_bench: the loopback server did not start: %s\n", server.failure().c_str());
    return 1;
  }
  if (!server.scenario(R"({"state": "bank", "notices": []})")) {
    std::fprintf(stderr, "window_bench: the loopback server does not answer\n");
    return 1;
  }
  setenv(ServerConfig::kMainAPIBaseEnv, server.mainBase().c_str(), 1);
  setenv(ServerConfig::kUpdateCentreBaseEnv, server.updateBase().c_str(), 1);
  setenv(ServerConfig::kResourceRootEnv, server.origin().c_str(), 1);
  setenv("VARDO_STATS_HOST", server.statisticsHost().c_str(), 1);
  setenv("VARDO_STATS_FALLBACK_HOST", server.statisticsHost().c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);  // the keyring stays out of it

  const std::string exe = self();
  const std::string peer = (std::filesystem::path(exe).parent_path() / "window_peer").string();
  // The peer reads the pages' files (style sheet, scripts, pictures) from the bundle's folder, as a
  // minimal program would: the application's "vdbundle" scheme is served by the window alone. (Given
  // that scheme, the peer's pages could not load their scripts, which put each question's text in:
  // its first page never showed its text.)
  gchar* bundleURI = g_filename_to_uri(
      (std::filesystem::absolute(core::Bundle::main().resourcePath()) / "").c_str(), nullptr, nullptr);
  if (!bundleURI) {
    std::fprintf(stderr, "window_bench: the bundle's folder has no file URL\n");
    return 1;
  }
  const std::string base = bundleURI;
  g_free(bundleURI);
  Figures project, other;
  std::map<std::string, std::string> projectTexts, peerTexts;
  // The GL driver's shader cache of each side lives as long as the run, as a user's lives from one start
  // to the next: the window keeps its own under its home's caches, which each round's new home would
  // leave empty, and the peer would use the machine's, filled by earlier runs. So each side has one of
  // its own (its web processes inherit it): the first round starts both sides cold, the later ones warm.
  const std::string windowShaders = work + "/shaders-window";
  const std::string peerShaders = work + "/shaders-peer";
  for (int round = 0; round < rounds; ++round) {
    const std::string home = work + "/home-" + std::to_string(round);
    std::filesystem::create_directories(home);
    setenv("VARDO_HOME", home.c_str(), 1);
    // The two sides take turns at going first.
    for (int side = 0; side < 2; ++side) {
      const bool projectSide = (side + round) % 2 == 0;
      if (projectSide && roadOnly) continue;
      if (std::getenv("VD_BENCH_ROAD_ONLY")) continue;
      setenv("MESA_SHADER_CACHE_DIR", (projectSide ? windowShaders : peerShaders).c_str(), 1);
      const std::string t0 = std::to_string(nowUs());
      const bool ok =
          projectSide ? runChild({exe, kWindowRun, t0}, project, projectTexts)
                      : runChild({peer, t0, work + "/pages", base, std::to_string(kMoves)}, other, peerTexts);
      if (!ok)
        std::fprintf(stderr, "window_bench: round %d: the %s failed\n", round + 1,
                     projectSide ? "window" : "peer");
      const auto& firstFrames = (projectSide ? project : other)["first_frame_ms"];
      if (ok && std::getenv("VD_BENCH_VERBOSE") && !firstFrames.empty())
        std::fprintf(stderr, "round %d: %s first frame %.1f ms\n", round + 1, projectSide ? "window" : "peer",
                     firstFrames.back());
    }
    // The road, on a home of its own.
    const std::string roadHome = work + "/road-" + std::to_string(round);
    std::filesystem::create_directories(roadHome);
    setenv("VARDO_HOME", roadHome.c_str(), 1);
    if (!server.scenario(R"({"state": "bank", "notices": []})")) {
      std::fprintf(stderr, "window_bench: round %d: the loopback server does not answer\n", round + 1);
      break;
    }
    setenv("MESA_SHADER_CACHE_DIR", windowShaders.c_str(), 1);
    if (!runChild({exe, kRoadRun, std::to_string(nowUs())}, project, projectTexts))
      std::fprintf(stderr, "window_bench: round %d: the road failed\n", round + 1);
  }
  busyCores.stop();
  std::filesystem::remove_all(work);

  std::printf(
      "\nThe window beside a minimal WebKitGTK program (one 320 x 480 window, one web view), %d rounds;\n"
      "renderer: window %s, peer %s; web processes after %d moves: window %.0f, peer %.0f\n%s%s\n",
      rounds, projectTexts["renderer"].c_str(), peerTexts["renderer"].c_str(), kMoves,
      median(project["web_processes"]), median(other["web_processes"]),
      busy ? busyCores.description().c_str() : "", busy ? "\n" : "");
  std::printf("%-46s %12s %12s %8s  %s\n", "Measured", "Project", "Peer", "Ratio", "Goal");
  auto row = [&](const char* what, const char* key, const char* unit, const char* goal, bool ratio) {
    const double p = median(project[key]), q = median(other[key]);
    char ps[32] = "missing", qs[32] = "-", rs[16] = "-";
    if (p >= 0) std::snprintf(ps, sizeof ps, "%.1f %s", p, unit);
    if (q >= 0) std::snprintf(qs, sizeof qs, "%.1f %s", q, unit);
    if (ratio && p >= 0 && q > 0) std::snprintf(rs, sizeof rs, "%.2fx", p / q);
    std::printf("%-46s %12s %12s %8s  %s\n", what, ps, qs, rs, goal);
  };
  row("Start to first frame", "first_frame_ms", "ms", "<= 0.8x", true);
  row("Chapter open to first question painted", "open_ms", "ms", "<= 60 ms", true);
  row("Click to next question painted", "move_ms", "ms", "<= 180 ms", true);
  row("Frames a second during a move", "fps", "fps", ">= 55", false);
  row("PSS with children after 12 moves", "pss_mb", "MB", "<= 1.2x", true);
  // The road's figures; its memory beside the peer's.
  row("Road: chapter row tapped to first question, first", "road_open_first_ms", "ms", "<= 60 ms", false);
  row("Road: the same, later opens", "road_open_later_ms", "ms", "<= 60 ms", false);
  // The road's memory at the exam beside the peer's after its moves, whole and split.
  auto memoryRow = [&](const char* what, const char* roadKey, const char* peerKey, const char* goal) {
    const double p = median(project[roadKey]), q = median(other[peerKey]);
    char ps[32] = "missing", qs[32] = "-", rs[16] = "-";
    if (p >= 0) std::snprintf(ps, sizeof ps, "%.1f MB", p);
    if (q >= 0) std::snprintf(qs, sizeof qs, "%.1f MB", q);
    if (p >= 0 && q > 0) std::snprintf(rs, sizeof rs, "%.2fx", p / q);
    std::printf("%-46s %12s %12s %8s  %s\n", what, ps, qs, rs, goal);
  };
  memoryRow("Road: PSS with children at the exam", "road_pss_mb", "pss_mb", "<= 1.1x");
  memoryRow("  of it the window's process", "road_pss_own_mb", "pss_own_mb", "");
  memoryRow("  of it the web processes", "road_pss_web_mb", "pss_web_mb", "");
  memoryRow("  of it the other children", "road_pss_other_mb", "pss_other_mb", "");
  // Their own (anonymous) memory: the steady part of the figure above, which the sharing of libraries
  // and fonts with other programs on the machine moves by tens of MB from one round to the next.
  memoryRow("Road: own memory at the exam (anonymous)", "road_anon_mb", "anon_mb", "");
  memoryRow("  of it the window's process", "road_anon_own_mb", "anon_own_mb", "");
  memoryRow("  of it the web processes", "road_anon_web_mb", "anon_web_mb", "");
  std::printf("%-46s %12.0f %12.0f %8s  %s\n", "Road: web processes at the exam",
              median(project["road_web_processes"]), median(other["web_processes"]), "-", "1");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("VARDO_BUNDLE", VD_BUNDLE_DIR, 0);  // the build tree's bundle, unless one is named
  if (argc >= 3 && std::strcmp(argv[1], kWindowRun) == 0) return runProject(std::atoll(argv[2]));
  if (argc >= 3 && std::strcmp(argv[1], kRoadRun) == 0) return runRoad(std::atoll(argv[2]));
  int rounds = 3;
  bool roadOnly = false;
  bool busy = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--road") == 0) {
      roadOnly = true;
    } else if (std::strcmp(argv[i], "--busy") == 0) {
      busy = true;
    } else {
      std::fprintf(stderr, "usage: window_bench [--rounds N] [--road] [--busy]\n");
      return 2;
    }
  }
  return runBench(rounds, roadOnly, busy);
}
