// A real question page in the window: the page the question controllers build from the bundle's template
// (with its scripts and jQuery) runs in WebKit, a click on an option with real X input reaches the
// controller through "vdprotocol://", the reply is marked, and neither the page nor the scripts the
// controller runs in it report an error.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Bundle.h"
#include "screens/answering/ExamScreens.h"
#include "screens/answering/TestHtmlVCFactory.h"
#include "tests/screens/answering/qpage/QuestionPageSupport.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "ui/PageResources.h"
#include "ui/detail/PangoText.h"
#include "ui/gtk/WebKitContext.h"

using gtktest::WindowSession;

namespace {

std::string pageEvaluate(WindowSession& s, ui::WebView& web, const std::string& script) {
  std::optional<std::string> result;
  web.stringByEvaluatingJavaScriptFromString(script, [&](const std::string& r) { result = r; });
  EXPECT_TRUE(s.waitFor([&] { return result.has_value(); })) << script;
  return result.value_or("(no answer)");
}

// Every console message of every page of the window while it lives.
struct ConsoleRecorder {
  explicit ConsoleRecorder(WindowSession& s) : webKit(s.presenter().webKitContext()) {
    webKit->setConsoleListener([this](const ui::gtk::WebKitContext::ConsoleMessage& m) {
      all.push_back(m.level + ": " + m.text);
      if (m.level == "error") errors.push_back(m.text);
    });
  }
  ~ConsoleRecorder() { webKit->setConsoleListener({}); }
  std::shared_ptr<ui::gtk::WebKitContext> webKit;
  std::vector<std::string> all;
  std::vector<std::string> errors;
};

// One single-choice question page ("下列哪一项是正确的？", answer A) in the window, built by its screen's
// page controller from the bundle's template; load() loads it and says whether it came.
class OneQuestionInWindow {
 public:
  explicit OneQuestionInWindow(const char* home) : home_(home) {
    owner->pager = std::make_shared<TestPager>(QuestionsArray{question});
    owner->pager->setCurrentLoadTest(question);
    s.app().keyWindow().setRootViewController(owner);
    s.open();
  }
  bool load() {
    page = TestHtmlVCFactory::createTestHtmlVC("ATEST", owner, owner->webViews[0]);
    if (!page) return false;
    bool loaded = false;
    page->AsynloadWebViewHtml([&] { loaded = true; });
    return s.waitFor([&] { return loaded; });
  }

 private:
  testsupport::TempHome home_;
  int registered_ = (core::Bundle::resetMain(), registerExamScreens(), 0);

 public:
  WindowSession s;
  int warmUp_ = (offerQuestionPageWarmUp(s.app()), 0);
  std::shared_ptr<qpage::RecordingOwner> owner = std::make_shared<qpage::RecordingOwner>();
  std::shared_ptr<Questions> question = qpage::makeQuestion("ATEST", "A", "下列哪一项是正确的？");
  std::shared_ptr<BaseTestHtmlViewController> page;
};

// The first GTK label of the window's widgets whose text holds `part`.
GtkWidget* labelHolding(GtkWidget* widget, const std::string& part) {
  if (GTK_IS_LABEL(widget) &&
      std::string(gtk_label_get_text(GTK_LABEL(widget))).find(part) != std::string::npos)
    return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = labelHolding(child, part)) return found;
  return nullptr;
}

GtkWidget* windowLabelHolding(const std::string& part) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* at = toplevels; at && !found; at = at->next) found = labelHolding(GTK_WIDGET(at->data), part);
  g_list_free(toplevels);
  return found;
}

// The families of the faces a widget's text is laid out in.
std::set<std::string> facesOf(GtkWidget* widget, const std::string& text) {
  std::set<std::string> families;
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it)) {
      PangoFontDescription* face = pango_font_describe(run->item->analysis.font);
      families.insert(pango_font_description_get_family(face));
      pango_font_description_free(face);
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  g_object_unref(layout);
  return families;
}

}  // namespace

// GTK's own widgets in the window (here the page's outline, which a screen reader reads) lay their text
// out in the faces the window's own text is drawn in, which the start has loaded: with GTK's default
// font a question's characters took another CJK face, opened and read on the main thread while the
// first question opened.
TEST(QuestionPageWindow, TheOutlineIsLaidOutInTheFacesOfTheWindowsText) {
  OneQuestionInWindow q("vd-gtk-qpage-faces");
  ASSERT_TRUE(q.load()) << "the question page did not load";
  GtkWidget* title = nullptr;
  ASSERT_TRUE(q.s.waitFor([&] { return (title = windowLabelHolding("下列哪一项是正确的")) != nullptr; }))
      << "the page's outline has no title";
  const std::string text = gtk_label_get_text(GTK_LABEL(title));
  EXPECT_EQ(facesOf(title, text), (std::set<std::string>{ui::detail::kLatinFamily, ui::detail::kCJKFamily}))
      << text;
}

// The console reports the page's own errors and those of scripts run in it: without that, the
// test below could not tell a page whose scripts fail from one that works.
TEST(QuestionPageWindow, TheConsoleReportsScriptErrors) {
  WindowSession s;
  ConsoleRecorder console(s);
  auto owner = std::make_shared<qpage::RecordingOwner>();
  s.app().keyWindow().setRootViewController(owner);
  s.open();
  ui::WebView& web = *owner->webViews[0];
  struct Recorder : ui::WebViewDelegate {
    int finished = 0;
    void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
  };
  auto recorder = std::make_shared<Recorder>();
  web.setDelegate(recorder);
  // The page's own inline scripts run by their hashes (the page policy).
  ui::PageResources::trustInlineScript("console.log('hello');");
  ui::PageResources::trustInlineScript("undefinedFunction();");
  web.loadHTMLString(
      "<html><body><script>console.log('hello');</script>"
      "<script>undefinedFunction();</script>"
      "<script src='missing-script.js'></script></body></html>",
      ui::PageResources::bundleBaseURL());
  ASSERT_TRUE(s.waitFor([&] { return recorder->finished == 1; })) << "the page did not load";
  pageEvaluate(s, web, "nothing.here()");
  EXPECT_TRUE(s.waitFor([&] { return console.errors.size() >= 3; }));
  auto has = [&](const std::vector<std::string>& list, const std::string& part) {
    for (const auto& m : list)
      if (m.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(console.all, "log: hello"));
  EXPECT_TRUE(has(console.errors, "undefinedFunction"));
  EXPECT_TRUE(has(console.errors, "missing-script.js"));
  EXPECT_TRUE(has(console.errors, "nothing.here()"));
}

// A single-choice question in practice: a click on option B (the wrong one) marks it wrong, records the
// reply, has the screen send its reply log and save the learning record, and the page shows the choice.
TEST(QuestionPageWindow, AClickOnAnOptionAnswersThroughThePageBridge) {
  OneQuestionInWindow q("vd-gtk-qpage");
  WindowSession& s = q.s;
  ConsoleRecorder console(s);
  const auto& owner = q.owner;
  const auto& question = q.question;
  ASSERT_TRUE(q.load()) << "the question page did not load";
  ui::WebView& web = *owner->webViews[0];
  // The template's scripts and jQuery are there.
  EXPECT_EQ(
      pageEvaluate(s, web, "typeof jQuery + ',' + typeof radioReplyClick + ',' + typeof displayRadioResult"),
      "function,function,function");
  EXPECT_EQ(pageEvaluate(s, web, "document.body.innerText.indexOf('下列哪一项是正确的') >= 0"), "true");
  gtktest::keepShot(s.shot(), "question-page");

  const std::string box = pageEvaluate(s, web,
                                   "var r = document.getElementById('radio_B').getBoundingClientRect();"
                                   "r.x + ',' + r.y + ',' + r.width + ',' + r.height");
  double x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h), 4) << box;
  const ui::Rect frame = WindowSession::frameOf(web);
  ASSERT_TRUE(frame.contains({frame.minX() + x + w / 2, frame.minY() + y + h / 2})) << box;
  s.click({frame.minX() + x + w / 2, frame.minY() + y + h / 2});
  ASSERT_TRUE(s.waitFor([&] { return question->state != AnswerState::NotAnswered; }))
      << "the click did not reach the page's controller";
  EXPECT_EQ(question->state, AnswerState::Wrong);
  EXPECT_EQ(question->reply, "B");
  EXPECT_TRUE(s.waitFor([&] { return owner->calls.size() >= 2; }));
  EXPECT_EQ(owner->calls, (std::vector<std::string>{"markExamPapers:YES", "saveToLastLearningRecord"}));
  // Scripts run in order: once this answers, the page has run what the controller sent it after the reply.
  EXPECT_EQ(pageEvaluate(s, web, "document.getElementById('radio_B').checked"), "true");
  gtktest::keepShot(s.shot(), "question-page-answered");
  EXPECT_TRUE(console.errors.empty()) << "first error: " << console.errors.front();
}
