// page_text_bench: the question page's cleaning of its texts, in the application's window and web view,
// beside the same pages without the cleaning, in one run on one display.
//
//   page_text_bench [--rounds N]      (on a display: xvfb-run -a page_text_bench)
//
// Each round shows, in one web view of the window, the question page the application builds for a
// question whose title is N plain elements ("<i>题</i>", N = 2,500, 5,000, 10,000, 20,000, the last one
// "<i>终点</i>"), and the same page without the cleaning: its texts written straight into their slots,
// without DOMPurify and the script that cleans (a stand-in puts nothing in). Each is shown two ways: as
// a page loaded (a document of its own: its scripts start cold), and as the answering screen shows its
// questions, swapped into a page of the template already loaded (vdSwapPage; each kind in a document of
// its own, warmed by one question first). Each is timed from the load or the swap to the window's frame
// that shows the title's last element painted by WebKit (in the document, and two of its animation
// frames run since, as BenchClock.h's probe has it). Prints, for each way, one line a size: the medians
// over the rounds of the page, of the page without the cleaning, and their ratio; then the ratio of the
// page's time at 20,000 elements to its time at 10,000. Beside each time on the wall, the processor
// time the web process used meanwhile (the machine's other work lengthens the first, hardly the second).
// VD_BENCH_VERBOSE=1 prints each one.

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/window/BenchClock.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionPageBuilder.h"
#include "tests/support/SampleQuestions.h"
#include "ui/Application.h"
#include "ui/PageResources.h"
#include "ui/PangoTextMeasurer.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/GtkPresenter.h"
#include "ui/gtk/WindowStartUp.h"

namespace {

using winbench::nowUs;

constexpr const char* kLast = "终点";  // and the load's number: a probe never finds the page before
constexpr int kSizes[] = {2500, 5000, 10000, 20000};

// The page of a question whose title is `elements` plain elements, the last one "终点" and `mark`.
std::string questionPage(int elements, const std::string& mark) {
  QuestionPageInput input;
  input.question = *testsupport::sampleChoiceQuestion(0);
  std::string title;
  for (int i = 1; i < elements; ++i) title += "<i>题</i>";
  title += std::string("<i>") + kLast + mark + "</i>";
  input.question.MainTitle = title;
  input.number = 1;
  input.count = 1;
  input.favImage = "ic_t_fav_false.png";
  input.favImage_down = "favBtn.png";
  QuestionImageStep images{std::string(), std::string()};
  return QuestionPageBuilder(input, images).loadWebViewHtml(QuestionPageBuilder::questionPageTemplate());
}

// The script element of `page` that holds `marker` (its whole element), or "" when none does.
std::string scriptHolding(const std::string& page, const std::string& marker) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) return std::string();
  const std::size_t open = page.rfind("<script", at);
  const std::size_t close = page.find("</script>", at);
  if (open == std::string::npos || close == std::string::npos) return std::string();
  return page.substr(open, close + 9 - open);
}

void eraseAll(std::string& page, const std::string& part) {
  if (part.empty()) return;
  for (std::size_t at = page.find(part); at != std::string::npos; at = page.find(part, at)) page.erase(at, part.size());
}

// The same page without the cleaning: each text of its data written into its slot as it stands, the
// data element, DOMPurify and the cleaning script gone, and a stand-in for the script's vdShowTexts.
std::string withoutCleaning(std::string page) {
  static const std::string stub = "function vdShowTexts() {}";
  ui::PageResources::trustInlineScript(stub);
  const std::string cleaning = scriptHolding(page, "function vdShowTexts");
  page.replace(page.find(cleaning), cleaning.size(), "<script type=\"text/javascript\">" + stub + "</script>");
  eraseAll(page, "<script type=\"text/javascript\" src=\"purify.min.js\"></script>");
  const std::size_t data = page.find("<script type=\"application/json\" id=\"QuestionTexts\"");
  const std::size_t open = page.find(">[", data);
  const std::size_t close = page.find("]</script>", open);
  // The texts (JSON strings; the builder escapes "<", ">", "&" and control characters as \u00XX).
  std::vector<std::string> texts;
  for (std::size_t i = open + 2; i < close; ++i) {
    if (page[i] != '"') continue;
    std::string text;
    for (++i; i < close && page[i] != '"'; ++i) {
      if (page[i] != '\\') {
        text += page[i];
      } else if (page[++i] == 'u') {
        text += static_cast<char>(std::stoi(page.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else {
        text += page[i];
      }
    }
    texts.push_back(text);
  }
  // (An empty data element stays: the page's swap takes only a page that has one.)
  page.replace(data, close + 10 - data, "<script type=\"application/json\" id=\"QuestionTexts\">[]</script>");
  static const std::regex kSlot("<span class=\"QuestionText\" data-text=\"([0-9]+)\"( data-cut=\"1\")?></span>");
  std::string out;
  std::size_t last = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), kSlot), stop; it != stop; ++it) {
    out += page.substr(last, static_cast<std::size_t>(it->position()) - last);
    out += "<span class=\"QuestionText\">" + texts.at(std::stoul((*it)[1].str())) + "</span>";
    last = static_cast<std::size_t>(it->position() + it->length());
  }
  return out + page.substr(last);
}

// The parent of process `pid` (0 when it cannot be read).
int parentOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 4 >= line.size()) return 0;
  std::istringstream rest(line.substr(close + 4));
  int parent = 0;
  rest >> parent;
  return parent;
}

// The processor time this program's WebKit web processes have used since they started, in microseconds
// (each thread's time on a processor, from the scheduler's own count): the page's own work, which the
// machine's other work does not lengthen as it does the time on the wall.
std::int64_t webProcessesCpuUs() {
  std::int64_t ns = 0;
  const int self = static_cast<int>(::getpid());
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (!command.starts_with("WebKitWebProces")) continue;
    bool ours = false;
    for (int p = parentOf(std::stoi(name)), hops = 0; p > 1 && hops < 8 && !ours; p = parentOf(p), ++hops)
      ours = p == self;  // (through the sandbox's processes between)
    if (!ours) continue;
    for (const auto& task : std::filesystem::directory_iterator(entry.path() / "task", error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      std::int64_t onProcessor = 0;
      if (schedstat >> onProcessor) ns += onProcessor;
    }
  }
  return ns / 1000;
}

struct Window {
  ui::gtk::GtkPresenter& presenter;
  GtkWidget* toplevel;
  winbench::PaintWatch& paints;
  ui::WebView& web;
};

struct Timing {
  double ms = -1;     // from the load to the frame that shows the page; -1 when it never comes
  double cpuMs = 0;   // the web process's processor time meanwhile
};

// Runs until the window has shown the title's last element, "终点" and `mark`, painted; the times from
// `start` and `cpu`.
Timing shown(Window& w, const std::string& mark, std::int64_t start, std::int64_t cpu);

// Loads `page` (a document of its own) and runs until the window shows its last element painted.
Timing load(Window& w, const std::string& page, const std::string& mark) {
  // An empty page first, shown before the load begins: the page before leaves nothing to do meanwhile.
  w.web.loadHTMLString("<html><body></body></html>", ui::PageResources::bundleBaseURL());
  auto empty = std::make_shared<std::string>();
  w.presenter.runUntil(
      [&] {
        if (*empty == "1") return true;
        if (*empty != "?") {
          *empty = "?";
          w.web.stringByEvaluatingJavaScriptFromString(
              "document.getElementById('zoom') ? '0' : '1'", [empty](const std::string& r) { *empty = r; });
        }
        return false;
      },
      winbench::kHangSeconds);
  const std::int64_t start = nowUs(), cpu = webProcessesCpuUs();
  w.web.loadHTMLString(page, ui::PageResources::bundleBaseURL());
  return shown(w, mark, start, cpu);
}

// Swaps `page` into the page of the template the web view shows, as the answering screen shows its
// questions (vdSwapPage), and runs until the window shows its last element painted.
Timing swap(Window& w, const std::string& page, const std::string& mark) {
  const std::string script = "vdSwapPage('" + javaScriptEscaped(QuestionPageBuilder::swapPart(page)) + "')";
  const std::int64_t start = nowUs(), cpu = webProcessesCpuUs();
  w.web.stringByEvaluatingJavaScriptFromString(script, [](const std::string&) {});
  return shown(w, mark, start, cpu);
}

Timing shown(Window& w, const std::string& mark, std::int64_t start, std::int64_t cpu) {
  struct Probe {
    bool pending = false;
    std::int64_t paintedAt = 0;
  };
  auto probe = std::make_shared<Probe>();
  // The probe looks at the title's last element only: a probe that reads the whole page's text would
  // lay the page out at each look while it loads, and so lengthen the load it times.
  const std::string script = std::string(
                                 "(function () {"
                                 "  var t = document.querySelector('#MainTitle_Area .QuestionText');"
                                 "  if (!t || !t.lastElementChild || t.lastElementChild.textContent != '") +
                             kLast + mark +
                             "') return 0;"
                             "  if (window.__vdProbe === undefined) {"
                             "    window.__vdProbe = 0;"
                             "    requestAnimationFrame(function () { requestAnimationFrame(function () {"
                             "      window.__vdProbe = 1; }); });"
                             "  }"
                             "  return window.__vdProbe;"
                             "})()";
  GtkWidget* toplevel = w.toplevel;
  const bool painted = w.presenter.runUntil(
      [&] {
        if (!probe->paintedAt && !probe->pending) {
          probe->pending = true;
          w.web.stringByEvaluatingJavaScriptFromString(script, [probe, toplevel](const std::string& r) {
            probe->pending = false;
            if (r == "1" && !probe->paintedAt) {
              probe->paintedAt = nowUs();
              gtk_widget_queue_draw(toplevel);
            }
          });
        }
        return probe->paintedAt && w.paints.firstPaintAfter(probe->paintedAt) != 0;
      },
      winbench::kHangSeconds);
  Timing t;
  if (!painted) return t;
  t.ms = static_cast<double>(w.paints.firstPaintAfter(probe->paintedAt) - start) / 1000.0;
  t.cpuMs = static_cast<double>(webProcessesCpuUs() - cpu) / 1000.0;
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  setenv("VARDO_BUNDLE", VD_BUNDLE_DIR, 0);  // the build tree's bundle, unless one is named
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: page_text_bench [--rounds N]\n");
      return 2;
    }
  }
  const bool verbose = std::getenv("VD_BENCH_VERBOSE") != nullptr;
  ui::gtk::WindowStartUp::tuneHeap();
  ui::gtk::WindowStartUp::writeEnvironment();
  ui::PangoTextMeasurer::startLoadingFonts();
  std::string why;
  if (!ui::gtk::GtkPresenter::canOpenWindow({}, &why)) {
    std::fprintf(stderr, "page_text_bench: %s\n", why.c_str());
    return 2;
  }
  rl::RunLoop::setMainThread();
  rl::RunLoop::main().setClock(rl::Clock::real());
  ui::TextMeasurer::setCurrent(std::make_shared<ui::PangoTextMeasurer>());
  core::Bundle::resetMain();
  ui::Application app;
  ui::gtk::GtkPresenter presenter(app);
  auto screen = std::make_shared<ui::ViewController>();
  app.keyWindow().setRootViewController(screen);
  auto web = std::make_shared<ui::WebView>(ui::Rect{{0, 0}, {320, 480}});
  screen->view().addSubview(web);
  presenter.show();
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
  if (!presenter.settle(winbench::kHangSeconds)) return 1;
  QuestionPageBuilder::trustPageHandlers();
  Window w{presenter, toplevel, paints, *web};

  int loads = 0;
  // The page of `n` elements, with the cleaning or without it, and its mark.
  const auto pageOf = [&](int n, bool cleaning) {
    std::string mark = std::to_string(++loads);
    const std::string page = questionPage(n, mark);
    return std::make_pair(cleaning ? page : withoutCleaning(page), mark);
  };
  // Each kind in its own document, loaded and then warmed by a question swapped in (its scripts compiled,
  // its fonts read), as the answering screen's page views are before a question is asked for.
  const auto prepare = [&](bool cleaning) {
    const auto first = pageOf(kSizes[0], cleaning);
    const auto second = pageOf(kSizes[0], cleaning);
    return load(w, first.first, first.second).ms >= 0 && swap(w, second.first, second.second).ms >= 0;
  };
  struct Series {
    std::map<int, std::vector<double>> ms, cpuMs;
  };
  // [loaded or swapped][with the cleaning or without]
  Series series[2][2];
  const char* const kHow[] = {"a page loaded", "a question swapped into a page"};
  for (int round = 0; round < rounds; ++round) {
    for (const bool cleaning : {true, false}) {
      for (const int n : kSizes) {
        const auto page = pageOf(n, cleaning);
        const Timing t = load(w, page.first, page.second);
        if (t.ms < 0) {
          std::fprintf(stderr, "page_text_bench: the page of %d elements was never shown\n", n);
          return 1;
        }
        series[0][cleaning ? 0 : 1].ms[n].push_back(t.ms);
        series[0][cleaning ? 0 : 1].cpuMs[n].push_back(t.cpuMs);
        if (verbose)
          std::fprintf(stderr, "round %d, %s, %d elements%s: %.1f ms (%.1f ms of the web process)\n", round + 1,
                       kHow[0], n, cleaning ? "" : " without the cleaning", t.ms, t.cpuMs);
      }
      if (!prepare(cleaning)) {
        std::fprintf(stderr, "page_text_bench: the page to swap into was never shown\n");
        return 1;
      }
      for (const int n : kSizes) {
        const auto page = pageOf(n, cleaning);
        const Timing t = swap(w, page.first, page.second);
        if (t.ms < 0) {
          std::fprintf(stderr, "page_text_bench: the question of %d elements was never shown\n", n);
          return 1;
        }
        series[1][cleaning ? 0 : 1].ms[n].push_back(t.ms);
        series[1][cleaning ? 0 : 1].cpuMs[n].push_back(t.cpuMs);
        if (verbose)
          std::fprintf(stderr, "round %d, %s, %d elements%s: %.1f ms (%.1f ms of the web process)\n", round + 1,
                       kHow[1], n, cleaning ? "" : " without the cleaning", t.ms, t.cpuMs);
      }
    }
  }
  std::printf("medians of %d rounds: the time on the wall to the first frame that shows the text, and the\n"
              "web process's processor time meanwhile (in brackets)\n", rounds);
  for (int how = 0; how < 2; ++how) {
    const Series& with = series[how][0];
    const Series& without = series[how][1];
    std::printf("\n%s\n%-9s %22s %26s %17s\n", kHow[how], "elements", "page (ms)", "without cleaning (ms)", "ratio");
    for (const int n : kSizes) {
      const double a = median(with.ms.at(n)), b = median(without.ms.at(n));
      const double ac = median(with.cpuMs.at(n)), bc = median(without.cpuMs.at(n));
      std::printf("%-9d %12.1f (%7.1f) %16.1f (%7.1f) %6.2fx (%5.2fx)\n", n, a, ac, b, bc, a / b, ac / bc);
    }
    std::printf("page at 20,000 elements / at 10,000: %.2fx (%.2fx)\n",
                median(with.ms.at(20000)) / median(with.ms.at(10000)),
                median(with.cpuMs.at(20000)) / median(with.cpuMs.at(10000)));
  }
  return 0;
}
