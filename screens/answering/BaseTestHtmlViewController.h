#pragma once
// BaseTestHtmlViewController: one question shown as one HTML page in one of the answering screen's web
// views. It has the page made from the question (QuestionPageBuilder fills the bundle's question page
// template, QuestionImageStep inlines the question's images, fetching missing ones into the bank's image
// cache), loads it with the bundle directory as base URL, restores an earlier answer once the page has
// loaded, and turns the page's "vdprotocol://" links into replies and into calls of the answering
// screen (TestHtmlPageOwner). Each question type has its own subclass (TestHtmlVCFactory makes them): it
// marks replies and shows stored ones.
//
// Life: the factory makes a page for the pager's currentLoadTest in a given web view
// (initWithExammingViewController); the answering screen keeps it while that web view shows the question
// and calls AsynloadWebViewHtml. The page is the web view's delegate (held weakly by it) and holds the
// screen weakly.
//
// Building (AsynloadWebViewHtml): on the main thread the page takes a copy of what it is built from
// (pageInput: the question, the mode, its place, the settings, the image folders) and sets the page
// background (night mode) on the three page views, their scroll views and the paging scroll view; the
// page text (QuestionPageBuilder, which writes each type's reply area), with the image fetches, is then
// made on the global queue from that copy alone; back on the main thread the text goes into myWebView,
// unless the page is gone or another page has taken the web view meanwhile. A web view that has shown a
// question page, or whose engine took over a question template kept loaded in its view
// (ui::WebEngine::showsPageTakenOver), and is not loading, is offered the text first: the page's script takes it in place of
// the question before (vdSwapPage, resources/QuestionPageTemplate.html) with no document load, and the
// page goes on as after a load (webViewDidFinishLoad). A web view whose page cannot take it loads it.
//
// After the load (webViewDidFinishLoad -> didFinishLoad): showExplain for the question at the page's
// place, the onComplete block, then restorePage by the page's mode:
//   2 reading    free-text types: displayExplain(true); then displayResult()
//   1 exam       answered: displaySelect(reply) (earlier choices show, unmarked)
//   0 practice   answered single-answer or free-text: displayExplain(true) for free text; displayResult()
//                answered A3TEST/XTEST: displayExplain(true), displayResult(), then the last step
//                not answered: A3TEST/XTEST displaySelect(reply) (a partial choice), then the last step
//                last step: displayExplain(true) when the screen's isShowExplain is set
// In reading mode while the screen builds its first pages (isFirstHud), a page in another web view than
// myWebView1 is restored 2.0 s after its load (on the main run loop's clock).
//
// The bridge (shouldStartLoadWithRequest): the web view that asks becomes myWebView. A URL that does not
// begin with "vdprotocol://" loads; every "vdprotocol://" URL is refused. Its text after the scheme is
// split at "/": the first piece is the command, the second (when there is one) the argument.
//   "imageclick"                 the image viewer ("imageBrowser") on imgDic's entry for the argument,
//                                presented by the screen; nothing for a name without an entry
//   "analysisClick", "noteClick", "wrongredoClick", "favClick", "chongzuoClick", "markClick"
//                                the screen's analysisClick, openMyNote, errorFeedback, favClick,
//                                againTest, markClick
//   "replyclick", "replyclickOK" the reply (below), then the screen's saveToLastLearningRecord
//   anything else                nothing (an unknown command or an empty address changes nothing and
//                                saves nothing)
// Reply: only a link the question's page can send is taken (isSendableReply); any other (a single-answer
// page's "replyclick/A/B/C", a free-text page's "replyclick/text", "replyclickOK" from a page without a
// confirm button) marks, stores, saves and sends nothing. What each page sends, its argument escaped as a
// URI component (so an argument never holds a "/"):
//   ATEST, BTEST, PDTEST  "replyclick/<option>"            a radio tap
//   A3TEST, XTEST         "replyclick/<options ticked>"    a checkbox tap, practice and exam modes
//                         "replyclickOK/<options ticked>"  "确认", practice mode
//   JDTEST, TKTEST        "replyclick"                     leaving the text box (no argument: the text
//                                                          is read from the box)
// The argument is percent-decoded (empty when there is none). A reply longer than kMaxReplyBytes
// (4 KiB, before or after decoding) is no option of any page and is ignored: nothing is marked, stored
// or sent. So is any reply that is no answer the question can have (isValidReply): an empty reply to a
// single-answer page (ATEST, BTEST, PDTEST), a name that is not one of its options, options repeated or
// out of their order, "%", "-1" or markup. A free-text answer read from the text box is kept to its
// first kMaxReplyBytes (cut between characters). "replyclick" on an A3TEST/XTEST
// page while the screen is in practice mode only records a partial choice (replyClickOK). Otherwise a
// free-text page first reads its text box (kTextareaScript, the page's own box; the
// rest waits for the answer) and shows the explanation in practice mode when the text is not empty;
// then replyClick marks the reply, and a wrong answer in practice mode has the screen send its reply log
// at once (markExamPapers(true)).
//
// What bank text can do on the page (the question's texts, options, answer and explanation, as markup):
// nothing that reaches the bridge, hides, covers or rewrites the page's controls. Each text is handed to
// the page as data and cleaned there on its own by an allow-list sanitizer (QuestionPageBuilder.h). Every page is built with a new key (QuestionPageBuilder::makePageKey),
// which the template's body carries and which the builder writes on the page's own controls only (the
// option inputs and their labels, the star, the tool row, the confirm and submit buttons, the text box,
// the hidden answer, the tappable images). The template's script records those elements when the page has
// been read, and its senders act only for a tap whose control is one of them: a copy of a handler in bank
// text (an overlay with onclick="markClick(this)", a button "A" with radioReplyClick(this)) sends
// nothing, and the reply a page sends is built from its own controls only (bank checkboxes and hidden
// inputs are not counted). A tap on a link or on a label of bank text does nothing; the engine takes no
// link of the markup to the bridge's scheme (ui/gtk/WebKitEngine.h) and the page's script sends through
// vdCommand, which markup cannot call. Bank text cannot read the key: it runs no script.
//
// What a screen reader hears of the page (the web view's outline, QuestionOutline) is set when the page has
// loaded and its stored answer is restored, and again after every command of the page, from the record
// the page was built from and the question's reply and state now. Its texts are made on the global queue
// with the page: each as far as kOutlineTextBytes of it (QuestionTextBounds), then the note
// QuestionTextBounds::kCutNote when there is more; so no text of any length is laid out by the window.
//
// Main thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/AnsweringMode.h"
#include "model/Questions.h"
#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionOutline.h"
#include "screens/answering/QuestionPageInput.h"
#include "screens/answering/TestHtmlPageOwner.h"
#include "ui/Color.h"
#include "ui/WebView.h"

namespace rl {
class Timer;
}

class BaseTestHtmlViewController : public ui::WebViewDelegate,
                                   public std::enable_shared_from_this<BaseTestHtmlViewController> {
 public:
  static constexpr const char* kScheme = "vdprotocol://";
  static constexpr double kPageWidth = 320;  // the answering screen lays its pages out this far apart
  static constexpr double kDelayedRestoreSeconds = 2.0;
  // The longest reply the bridge takes from a page, in bytes of UTF-8.
  static constexpr std::size_t kMaxReplyBytes = 4096;
  // The script that reads a free-text answer: the page's own text box, whatever the question's texts hold.
  static constexpr const char* kTextareaScript = "replyText()";
  // How much of each question text the page's outline reads out (bytes of its markup).
  static constexpr std::size_t kOutlineTextBytes = 8 * 1024;

  BaseTestHtmlViewController() = default;
  ~BaseTestHtmlViewController() override;
  BaseTestHtmlViewController(const BaseTestHtmlViewController&) = delete;
  BaseTestHtmlViewController& operator=(const BaseTestHtmlViewController&) = delete;

  // Copies from the screen: currentTest = its pager's currentLoadTest, currentMode, isShowExplain and the
  // three page views, and keeps its pager, whose testArray it reads (never copied: a set may hold a
  // hundred thousand questions); becomes the web view's delegate, switches off the bounce of
  // its scroll view and starts an empty imgDic. Called once, by the factory.
  void initWithExammingViewController(const std::shared_ptr<TestHtmlPageOwner>& exammingVC,
                                      const std::shared_ptr<ui::WebView>& webView);

  // ---- what the page holds ----
  std::shared_ptr<TestHtmlPageOwner> exammingVC() const { return exammingVC_.lock(); }
  const std::shared_ptr<ui::WebView>& myWebView() const { return myWebView_; }
  const std::shared_ptr<ui::WebView>& myWebView1() const { return myWebView1_; }
  const std::shared_ptr<ui::WebView>& myWebView2() const { return myWebView2_; }
  const std::shared_ptr<ui::WebView>& myWebView3() const { return myWebView3_; }
  const std::shared_ptr<Questions>& currentTest() const { return currentTest_; }
  AnsweringMode currentMode() const { return currentMode_; }
  const QuestionsArray& testArray() const;
  bool isShowExplain() const { return isShowExplain_; }
  const std::string& favImage() const { return favImage_; }
  const std::string& favImage_down() const { return favImage_down_; }
  // Image name key (QuestionImageStep::imageKey) -> page URL, for the "imageclick" command.
  const std::map<std::string, std::string>& imgDic() const { return imgDic_; }

  // ---- loading ----
  // Builds the page in the background and loads it; onComplete runs once the page has loaded (after
  // showExplain, before the restore).
  void AsynloadWebViewHtml(std::function<void()> onComplete);
  // The copy the page is built from, taken now; also chooses favImage and favImage_down.
  QuestionPageInput pageInput();
  // The page's place in the set: the x of myWebView divided by 320, truncated.
  int pagePosition() const;
  // The question at the page's place (currentTest when the place is outside the set).
  std::shared_ptr<Questions> testAtPagePosition() const;

  // ---- the page ----
  // "vdbundle://bundle/": the base URL of every page (ui/PageResources.h).
  static std::string bundleBaseURL();
  // The page background: night (26, 33, 49) or white.
  static ui::Color backgroundColor(bool nightMode);

  // ---- after the load ----
  void didFinishLoad(ui::WebView& webView);
  // Reading mode with isShowExplain: userDisAnalysis(); practice: userDisAnalysis() for an answered
  // question, else userAnalysis(); exam: nothing.
  void showExplain(const Questions& test);
  // Shows the stored answer as the mode says (the table above).
  void restorePage();

  // ---- the hooks of each type ----
  // Marks a reply. Base: unless the screen is in exam mode, updateAnalysisImage().
  virtual void replyClick(const std::string& reply);
  // Records a partial choice. Base: unless the screen is in exam mode, and only when the question's reply
  // is the text "replyclickOK", updateAnalysisImage().
  virtual void replyClickOK(const std::string& reply);
  // Shows a stored reply unmarked. Base: nothing.
  virtual void displaySelect(const std::string& reply);
  // Shows the stored reply marked. Base: in practice mode for an answered question, userDisAnalysis()
  // then updateAnalysisImage().
  virtual void displayResult();
  // Shows ("displayexplain()") or hides ("dismissexplain()") the explanation.
  virtual void displayExplain(bool show);

  // An answer the question can have: for a single-answer type one of its options' names; for
  // A3TEST/XTEST names of its options in their order, each at most once, or nothing (no box ticked);
  // for a free-text type any text within kMaxReplyBytes; for any other type nothing.
  static bool isValidReply(const Questions& question, std::string_view reply);
  // Whether a page of a question of `type` built in `mode` sends the reply command `command` with
  // `components` parts to its link ("replyclick/B" has two, "replyclick" one); see the table above.
  static bool isSendableReply(std::string_view type, AnsweringMode mode, std::string_view command,
                              std::size_t components);
  static bool isSingleAnswerTest(std::string_view type);  // "ATEST", "BTEST", "PDTEST"
  static bool isMultipleTest(std::string_view type);      // "A3TEST", "XTEST"
  static bool isFreeTextTest(std::string_view type);      // "JDTEST", "TKTEST"

  // ---- web view delegate ----
  bool shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                  ui::WebViewNavigationType navigationType) override;
  void webViewDidFinishLoad(ui::WebView& webView) override;

  // Sets the web view's outline from the page's record and what it shows now (the screen calls it when
  // the question's favourite changed).
  void updateOutline();

 protected:
  // Runs a script in myWebView; its result is not used.
  void evaluate(const std::string& script);
  // Runs the page call of VDHelper::pageScript(jsType) in myWebView.
  void jsClickType(int jsType);
  // The screen's mode now; the page's own when the screen is gone.
  AnsweringMode ownerMode() const;

 private:
  struct BuiltPage {
    std::string html;
    std::string swapScript;  // the script that swaps it into a page of the template already loaded
    std::map<std::string, std::string> imgDic;
    QuestionPageInput outlined;  // the record the outline reads: its texts as far as a screen reader hears them
  };
  void pageBuilt(BuiltPage page);
  void handleReply(const std::string& command, const std::string& argument);
  void markReply(const std::string& reply);
  void openImageBrowser(const std::string& argument);
  void setBackgroundColor(const ui::Color& color);

  std::weak_ptr<TestHtmlPageOwner> exammingVC_;
  std::shared_ptr<ui::WebView> myWebView_;
  std::shared_ptr<ui::WebView> myWebView1_;
  std::shared_ptr<ui::WebView> myWebView2_;
  std::shared_ptr<ui::WebView> myWebView3_;
  std::shared_ptr<Questions> currentTest_;
  AnsweringMode currentMode_ = AnsweringMode::Practice;
  std::shared_ptr<const TestPager> pager_;
  bool isShowExplain_ = false;
  std::function<void()> onComplete_;
  std::string favImage_ = "ic_t_fav_false.png";
  std::string favImage_down_ = "favBtn.png";
  std::map<std::string, std::string> imgDic_;
  std::shared_ptr<rl::Timer> delayLoadTimer_;
  std::optional<QuestionPageInput> builtFrom_;  // the record of the page loaded last (its texts bounded)
  bool explained_ = false;                      // the page shows its explanation
};
