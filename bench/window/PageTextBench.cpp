// page_text_bench: the question page's cleaning of its texts, in the application's window and web view,
// beside the same pages without the cleaning, in one run on one display.
//
//   page_text_bench [--rounds N]      (on a display: xvfb-run -a page_text_bench)
//
// Each round loads, into one web view of the window, the question page the application builds for a
// question whose title is N plain elements ("<i>题</i>", N = 2,500, 5,000, 10,000, 20,000, the last one
// "<i>终点</i>"), and the same page without the cleaning: its texts written straight into their slots,
// without DOMPurify and the script that cleans (a stand-in puts nothing in). Each load is timed from the
// load to the window's frame that shows the title's last element painted by WebKit (in the document,
// and two of its animation frames run since: BenchClock.h's probe). Prints one line a size: the medians
// over the rounds of the page, of the page without the cleaning, and their ratio; then the ratio of the
// page's time at 20,000 elements to its time at 10,000. VD_BENCH_VERBOSE=1 prints each load.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench/window/BenchClock.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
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

namespace {

using winbench::nowUs;

constexpr const char* kLast = "终点";
constexpr int kSizes[] = {2500, 5000, 10000, 20000};

// The page of a question whose title is `elements` plain elements.
std::string questionPage(int elements) {
  QuestionPageInput input;
  input.question = *testsupport::sampleChoiceQuestion(0);
  std::string title;
  for (int i = 1; i < elements; ++i) title += "<i>题</i>";
  title += std::string("<i>") + kLast + "</i>";
  input.question.MainTitle = title;
  input.number = 1;
  input.count = 1;
  input.favImage = "ic_t_fav_false.png";
  input.favImage_down = "favBtn.png";
  QuestionImageStep images(std::string(), std::string());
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
  page.erase(data, close + 10 - data);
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

struct Window {
  ui::gtk::GtkPresenter& presenter;
  GtkWidget* toplevel;
  winbench::PaintWatch& paints;
  ui::WebView& web;
};

// Loads `page` and runs until the window has shown its last element painted; the time from the load to
// that frame in milliseconds, or -1 when it never comes.
double load(Window& w, const std::string& page) {
  struct Probe {
    bool pending = false;
    std::int64_t paintedAt = 0;
  };
  auto probe = std::make_shared<Probe>();
  const std::string script = winbench::paintProbeScript(kLast);
  // An empty page first, so that no probe finds the text of the load before.
  w.web.loadHTMLString("<html><body></body></html>", ui::PageResources::bundleBaseURL());
  w.presenter.runUntil([&] { return !w.web.isLoading(); }, winbench::kHangSeconds);
  const std::int64_t start = nowUs();
  w.web.loadHTMLString(page, ui::PageResources::bundleBaseURL());
  GtkWidget* toplevel = w.toplevel;
  const bool shown = w.presenter.runUntil(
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
  if (!shown) return -1;
  return static_cast<double>(w.paints.firstPaintAfter(probe->paintedAt) - start) / 1000.0;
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
  ui::gtk::GtkPresenter::setUpHeap();
  ui::gtk::GtkPresenter::setUpEnvironment();
  ui::PangoTextMeasurer::startLoadingFonts();
  std::string why;
  if (!ui::gtk::GtkPresenter::canOpenWindow(&why)) {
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

  std::map<int, std::pair<std::string, std::string>> pages;
  for (const int n : kSizes) {
    std::string page = questionPage(n);
    pages[n] = {page, withoutCleaning(page)};
  }
  // A first load of each kind warms the web process (its scripts compiled, its fonts read).
  load(w, pages[kSizes[0]].first);
  load(w, pages[kSizes[0]].second);
  std::map<int, std::vector<double>> cleaned, plain;
  for (int round = 0; round < rounds; ++round) {
    for (const int n : kSizes) {
      const double a = load(w, pages[n].first), b = load(w, pages[n].second);
      if (a < 0 || b < 0) {
        std::fprintf(stderr, "page_text_bench: the page of %d elements was never shown\n", n);
        return 1;
      }
      cleaned[n].push_back(a);
      plain[n].push_back(b);
      if (verbose) std::fprintf(stderr, "round %d, %d elements: %.1f ms, without the cleaning %.1f ms\n", round + 1, n, a, b);
    }
  }
  std::printf("%-10s %14s %22s %7s\n", "elements", "page (ms)", "without cleaning (ms)", "ratio");
  for (const int n : kSizes) {
    const double a = median(cleaned[n]), b = median(plain[n]);
    std::printf("%-10d %14.1f %22.1f %6.2fx\n", n, a, b, a / b);
  }
  std::printf("page at 20,000 elements / at 10,000: %.2fx (medians of %d rounds)\n",
              median(cleaned[20000]) / median(cleaned[10000]), rounds);
  return 0;
}
