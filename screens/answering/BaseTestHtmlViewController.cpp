/*
 * Builds a question's HTML page on the global queue and installs it in the given web view, either
 * by a script swap or by a full load. After the load it restores the question's marking,
 * explanation and outline. The page talks back through URLs with kScheme, which
 * shouldStartLoadWithRequest turns into owner actions or replies; a reply is validated, marked by
 * the type's replyClick hook, then saved through the owner. initWithExammingViewController must
 * run before AsynloadWebViewHtml, because it sets the question, pager and views. A file-wide list
 * of weak views records which views have shown a question page, and that list decides whether a
 * swap is possible.
 */
#include "screens/answering/BaseTestHtmlViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/SettingDefaults.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TaskAndReply.h"
#include "platform/runloop/Timer.h"
#include "screens/answering/ImageBrowserViewController.h"
#include "screens/answering/OpenTrace.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionChoices.h"
#include "screens/answering/QuestionPageBuilder.h"
#include "screens/answering/QuestionTextBounds.h"
#include "screens/answering/WebViewScriptTarget.h"
#include "service/ServerConfig.h"
#include "ui/PageResources.h"

namespace {

// The web views that have shown a question page (the page's script says whether one still does).
std::vector<std::weak_ptr<ui::View>>& questionPageViews() {
  // Entries are weak, so the list never keeps a view alive.
  static std::vector<std::weak_ptr<ui::View>> views;
  return views;
}

bool showsQuestionPage(const ui::WebView& view) {
  auto& views = questionPageViews();
  // Expired entries are pruned on every lookup, so a destroyed view cannot match a new view that
  // reuses its address.
  std::erase_if(views, [](const std::weak_ptr<ui::View>& v) { return v.expired(); });
  return std::any_of(views.begin(), views.end(), [&](const auto& v) { return v.lock().get() == &view; });
}

void rememberQuestionPage(ui::WebView& view) {
  // Checked first so that a view loaded many times appears only once.
  if (!showsQuestionPage(view)) questionPageViews().push_back(view.weak_from_this());
}

// The texts of `input` as the page's outline reads them: each within the outline's bytes, with the note
// when it is cut.
QuestionPageInput outlined(QuestionPageInput input) {
  // Texts at or under kOutlineTextBytes stay as they are. Longer ones are bounded, and they get a
  // space plus kCutNote only when bound reports a cut.
  const auto within = [](std::string& text) {
    if (text.size() <= BaseTestHtmlViewController::kOutlineTextBytes) return;
    BoundedText bounded = QuestionTextBounds::bound(text, BaseTestHtmlViewController::kOutlineTextBytes);
    text = std::move(bounded.text);
    if (bounded.cut) text += std::string(" ") + QuestionTextBounds::kCutNote;
  };
  Questions& q = input.question;
  // Option texts live inside a Value, so they are handled separately below.
  for (std::string* text : {&q.Style_Explain, &q.FrontTitle, &q.MainTitle, &q.Answer, &q.Explain}) within(*text);
  if (q.ChoiceItems.isArray()) {
    for (core::Value& item : q.ChoiceItems.array()) {
      std::string text = item["Text"].describe();
      // Only long option texts are written back; short ones keep their original Value.
      if (text.size() <= BaseTestHtmlViewController::kOutlineTextBytes) continue;
      within(text);
      item.set("Text", text);
    }
  }
  // The input was taken by value, so the caller's copy keeps its full texts.
  return input;
}

}  // namespace

BaseTestHtmlViewController::~BaseTestHtmlViewController() {
  // Stops a pending delayed restore from firing once this page is gone.
  if (delayLoadTimer_) delayLoadTimer_->invalidate();
}

void BaseTestHtmlViewController::initWithExammingViewController(
    const std::shared_ptr<TestHtmlPageOwner>& exammingVC, const std::shared_ptr<ui::WebView>& webView) {
  exammingVC_ = exammingVC;
  myWebView_ = webView;
  if (exammingVC) {
    if (auto pager = exammingVC->testPager()) {
      // The question is taken from the pager as it stands now; later pager changes do not reach
      // this page.
      currentTest_ = pager->currentLoadTest();
      pager_ = pager;
    }
    currentMode_ = exammingVC->currentMode();
    isShowExplain_ = exammingVC->isShowExplain();
    // The owner's three paging views are kept so that setBackgroundColor can colour all of them.
    myWebView1_ = exammingVC->pageWebView(1);
    myWebView2_ = exammingVC->pageWebView(2);
    myWebView3_ = exammingVC->pageWebView(3);
  }
  if (webView) {
    // Being the view's delegate is the test that pageBuilt, the swap reply and updateOutline use
    // to tell whether this page still owns the view.
    webView->setDelegate(weak_from_this());
    webView->scrollView().setBounces(false);
  }
  imgDic_.clear();
}

// ---------------------------------------------------------------------------------------------------
// Loading

void BaseTestHtmlViewController::AsynloadWebViewHtml(std::function<void()> onComplete) {
  // Stored before the early return, so the callback is replaced even when no page is built.
  onComplete_ = std::move(onComplete);
  if (!currentTest_ || !myWebView_) return;
  openTrace("build asked");
  QuestionPageInput input = pageInput();
  // Cleared so that updateOutline does nothing until the new page comes back.
  builtFrom_.reset();
  // The new page starts with its explanation hidden.
  explained_ = false;
  // The background takes the page's colour at once, before the build finishes.
  setBackgroundColor(backgroundColor(input.nightMode));
  const auto owner = exammingVC();
  // Only a weak context crosses to the worker, so the build never holds the application context.
  std::weak_ptr<const AppContext> context = owner ? owner->appContext() : nullptr;
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), weak_from_this(),
      [input = std::move(input), context = std::move(context)]() mutable {
        openTrace("build begun");
        QuestionImageStep images(input.imageDirectory, input.imageURLBase);
        // Traffic is counted on the main thread, and the count is dropped if the context is gone
        // by then.
        images.setTrafficCounter([context](std::int64_t bytes) {
          rl::RunLoop::main().post([context, bytes] {
            if (const auto app = context.lock()) app->countTraffic(bytes);
          });
        });
        BuiltPage page;
        page.html =
            QuestionPageBuilder(input, images).loadWebViewHtml(QuestionPageBuilder::questionPageTemplate());
        // For a view that shows a question page already: the page has run the template's scripts, so it
        // takes the body and the settings' styles through its own script.
        page.swapScript = "typeof vdSwapPage === 'function' && vdSwapPage('" +
                          javaScriptEscaped(QuestionPageBuilder::swapPart(page.html)) + "')";
        page.imgDic = images.imgDic();
        // The outline gets the input with its long texts bounded, not the page's full texts.
        page.outlined = outlined(std::move(input));
        openTrace("build done");
        return page;
      },
      [](BaseTestHtmlViewController& self, BuiltPage page) { self.pageBuilt(std::move(page)); });
}

void BaseTestHtmlViewController::pageBuilt(BuiltPage page) {
  openTrace("page back");
  // Nothing is stored if the view was dropped.
  if (!myWebView_) return;
  // The answering screen may have given the web view to another question meanwhile.
  if (myWebView_->delegate().get() != static_cast<ui::WebViewDelegate*>(this)) return;
  // The image map and outline source are taken only after ownership is confirmed, so a stale build
  // cannot overwrite a newer page's data.
  imgDic_ = std::move(page.imgDic);
  builtFrom_ = std::move(page.outlined);
  QuestionPageBuilder::trustPageHandlers();
  // A web view that shows a question page already (one of this screen's, or the template its engine
  // took over with a view kept loaded) takes the new one through the page's script, with no load; one
  // that loads, or shows something else, loads it.
  const bool swappable = showsQuestionPage(*myWebView_) || myWebView_->engine().showsPageTakenOver();
  // A view that is still loading, or that shows no question page, gets a full load from the bundle
  // base URL.
  if (myWebView_->isLoading() || !swappable) {
    myWebView_->loadHTMLString(std::move(page.html), bundleBaseURL());
    return;
  }
  // Shared so that the reply can still do a full load with this HTML if the swap fails.
  auto html = std::make_shared<std::string>(std::move(page.html));
  std::weak_ptr<BaseTestHtmlViewController> weak = weak_from_this();
  openTrace("swap sent");
  myWebView_->stringByEvaluatingJavaScriptFromString(
      std::move(page.swapScript), [weak, html](const std::string& result) {
        openTrace("swap answered");
        auto self = weak.lock();
        if (!self || !self->myWebView_) return;
        auto& view = *self->myWebView_;
        if (view.delegate().get() != static_cast<ui::WebViewDelegate*>(self.get()))
          return;  // taken meanwhile
        // The swap counts only if the script answered "true" and no load began meanwhile. A swap
        // fires no load event, so webViewDidFinishLoad is called directly.
        if (result == "true" && !view.isLoading()) {
          self->webViewDidFinishLoad(view);
        } else {
          // Any other answer, such as the one given when vdSwapPage is missing, falls back to a
          // full load.
          view.loadHTMLString(std::move(*html), bundleBaseURL());
        }
      });
}

const QuestionsArray& BaseTestHtmlViewController::testArray() const {
  // An empty array shared by every call made without a pager.
  static const QuestionsArray kNone;
  return pager_ ? pager_->testArray() : kNone;
}

QuestionPageInput BaseTestHtmlViewController::pageInput() {
  QuestionPageInput input;
  if (currentTest_) {
    input.question = *currentTest_;
    // deepCopy, so the background build does not share the question's option Value with the main
    // thread.
    input.question.ChoiceItems = currentTest_->ChoiceItems.deepCopy();
  }
  input.mode = static_cast<int>(currentMode_);
  const QuestionsArray& all = testArray();
  const auto found = std::find(all.begin(), all.end(), currentTest_);
  // Numbering starts at 1: the third of ten questions gives 3, and a question not in the array
  // gives 0.
  input.number = found == all.end() ? 0 : static_cast<int>(found - all.begin()) + 1;
  input.count = static_cast<int>(all.size());
  // isLast follows the view's page position, not the found index. With 10 questions and a view at
  // x = 9*kPageWidth, position 9 makes isLast true.
  input.isLast = pagePosition() + 1 == input.count;

  const auto atPosition = testAtPagePosition();
  const bool fav = atPosition && atPosition->IsFav;
  // The star follows the question at the view's page position, which can differ from currentTest_.
  favImage_ = fav ? "ic_t_fav_true.png" : "ic_t_fav_false.png";
  favImage_down_ = fav ? "favCancelBtn.png" : "favBtn.png";
  input.favImage = favImage_;
  input.favImage_down = favImage_down_;

  input.fontSize = SettingDefaults().fontSize();
  input.nightMode = SettingDefaults().isNightMode();
  const auto owner = exammingVC();
  const std::shared_ptr<AppContext> context = owner ? owner->appContext() : nullptr;
  // Without a context the page is built with no image folder and no remote image base.
  if (!context) return input;
  input.imageDirectory = context->paths().imageSavePath();
  if (myWebView_) myWebView_->setPageImageDirectory(input.imageDirectory);  // what the page's image URLs name
  const std::string& subject = context->subject().product.value;
  // An empty product name leaves imageURLBase empty.
  if (!subject.empty())
    input.imageURLBase =
        context->server().resourceURL("/tk_img/imgdir_" + core::escapeComponent(subject) + "/");
  return input;
}

int BaseTestHtmlViewController::pagePosition() const {
  if (!myWebView_) return 0;
  // Truncation maps any x inside a page to that page's index: x = 2.5*kPageWidth gives 2, and so
  // does 2.9*kPageWidth.
  return static_cast<int>(std::trunc(myWebView_->frame().origin.x / kPageWidth));
}

std::shared_ptr<Questions> BaseTestHtmlViewController::testAtPagePosition() const {
  const int position = pagePosition();
  const QuestionsArray& all = testArray();
  // A position outside the array falls back to the current question.
  if (position >= 0 && position < static_cast<int>(all.size())) return all[static_cast<std::size_t>(position)];
  return currentTest_;
}

void BaseTestHtmlViewController::setBackgroundColor(const ui::Color& color) {
  // Null views are skipped; the current view may also be one of the three, in which case it is
  // simply coloured twice.
  for (const auto& view : {myWebView1_, myWebView2_, myWebView3_, myWebView_}) {
    if (!view) continue;
    view->setBackgroundColor(color);
    view->scrollView().setBackgroundColor(color);
  }
  if (auto owner = exammingVC())
    if (auto scrollView = owner->pageScrollView()) scrollView->setBackgroundColor(color);
}

// ---------------------------------------------------------------------------------------------------
// The page

std::string BaseTestHtmlViewController::bundleBaseURL() { return ui::PageResources::bundleBaseURL(); }

ui::Color BaseTestHtmlViewController::backgroundColor(bool nightMode) {
  // The night colour is given as 8-bit components divided by 255.
  return nightMode ? ui::Color::rgb(26.0 / 255, 33.0 / 255, 49.0 / 255) : ui::Color::white();
}

// ---------------------------------------------------------------------------------------------------
// After the load

void BaseTestHtmlViewController::webViewDidFinishLoad(ui::WebView& webView) {
  auto owner = exammingVC();
  // The restore is delayed only on the owner's first hud, in reading mode, and for any view except
  // the first page view; every other case restores at once.
  if (owner && owner->isFirstHud() && currentMode_ == AnsweringMode::Reading &&
      &webView != myWebView1_.get()) {
    // A newer load replaces a pending delayed restore, so only the latest one fires.
    if (delayLoadTimer_) delayLoadTimer_->invalidate();
    std::weak_ptr<BaseTestHtmlViewController> weak = weak_from_this();
    std::weak_ptr<ui::View> weakView = webView.weak_from_this();
    // The timer does not repeat, and its weak captures let neither the controller nor the view be
    // kept alive by it.
    delayLoadTimer_ = rl::Timer::scheduled(kDelayedRestoreSeconds, false, [weak, weakView](rl::Timer&) {
      auto self = weak.lock();
      auto view = std::static_pointer_cast<ui::WebView>(weakView.lock());
      if (self && view) self->didFinishLoad(*view);
    });
    return;
  }
  didFinishLoad(webView);
}

void BaseTestHtmlViewController::didFinishLoad(ui::WebView& webView) {
  openTrace("page loaded");
  rememberQuestionPage(webView);
  auto keep = shared_from_this();  // the completion may drop the screen's hold on this page
  // The explanation button follows the question at the page position.
  if (auto test = testAtPagePosition()) showExplain(*test);
  // The steps run in order: explanation button, completion, restore scripts, then outline. The
  // outline reads explained_ as restorePage left it.
  if (onComplete_) onComplete_();
  restorePage();
  updateOutline();
}

void BaseTestHtmlViewController::showExplain(const Questions& test) {
  // Reading with explanations shown disables the button. Practice enables it only for an
  // unanswered question. Exam sends nothing.
  if (currentMode_ == AnsweringMode::Reading && isShowExplain_) {
    jsClickType(VDHelper::kUserDisAnalysis);
  } else if (currentMode_ == AnsweringMode::Practice) {
    jsClickType(test.state != AnswerState::NotAnswered ? VDHelper::kUserDisAnalysis
                                                       : VDHelper::kUserAnalysis);
  }
}

void BaseTestHtmlViewController::restorePage() {
  if (!currentTest_) return;
  const Questions& q = *currentTest_;
  const bool answered = q.state != AnswerState::NotAnswered;
  const bool multiple = isMultipleTest(q.type);
  const bool freeText = isFreeTextTest(q.type);
  // Reading shows the result, plus the explanation for free text. Exam shows only the chosen
  // options, never a result.
  switch (currentMode_) {
    case AnsweringMode::Reading:
      if (freeText) displayExplain(true);
      displayResult();
      return;
    case AnsweringMode::Exam:
      if (answered) displaySelect(q.reply);
      return;
    case AnsweringMode::Practice:
      break;
  }
  // In practice, an answered single-answer or free-text question shows its result; free text also
  // shows its explanation.
  if (answered && !multiple) {
    if (freeText) displayExplain(true);
    displayResult();
    return;
  }
  // An answered multiple-choice question shows its explanation and result, and an unanswered one
  // shows its partial choice. Both then show the explanation if the owner's setting asks for it.
  if (answered) {
    displayExplain(true);
    displayResult();
  } else if (multiple) {
    displaySelect(q.reply);
  }
  auto owner = exammingVC();
  // The owner's current setting takes precedence over the value copied at init.
  if (owner ? owner->isShowExplain() : isShowExplain_) displayExplain(true);
}

// ---------------------------------------------------------------------------------------------------
// Hooks

void BaseTestHtmlViewController::replyClick(const std::string&) {
  // Exam mode leaves the analysis image alone.
  if (ownerMode() != AnsweringMode::Exam) jsClickType(VDHelper::kUpdateAnalysisImage);
}

void BaseTestHtmlViewController::replyClickOK(const std::string&) {
  // The update happens only when the stored reply is the literal text "replyclickOK".
  if (ownerMode() != AnsweringMode::Exam && currentTest_ && currentTest_->reply == "replyclickOK")
    jsClickType(VDHelper::kUpdateAnalysisImage);
}

// Does nothing by default; subclasses restore their inputs here.
void BaseTestHtmlViewController::displaySelect(const std::string&) {}

void BaseTestHtmlViewController::displayResult() {
  // An answered practice question disables the explanation button and refreshes the analysis
  // image.
  if (currentMode_ == AnsweringMode::Practice && currentTest_ &&
      currentTest_->state != AnswerState::NotAnswered) {
    jsClickType(VDHelper::kUserDisAnalysis);
    jsClickType(VDHelper::kUpdateAnalysisImage);
  }
}

void BaseTestHtmlViewController::displayExplain(bool show) {
  evaluate(show ? "displayexplain()" : "dismissexplain()");
  // Recorded for the explained flag that updateOutline reads.
  explained_ = show;
}

void BaseTestHtmlViewController::updateOutline() {
  // Needs a built page and a current question, so it does nothing between a build request and its
  // reply.
  if (!myWebView_ || !builtFrom_ || !currentTest_) return;
  if (myWebView_->delegate().get() != static_cast<ui::WebViewDelegate*>(this)) return;  // another page's now
  const Questions& q = *currentTest_;
  QuestionOutlineState state;
  // A stored reply that is not valid is left out of the outline.
  if (isValidReply(q, q.reply)) state.reply = q.reply;
  const bool answered = q.state != AnswerState::NotAnswered;
  switch (currentMode_) {
    case AnsweringMode::Practice:
      state.marked = answered;
      break;
    case AnsweringMode::Reading:
      state.marked = true;
      break;
    case AnsweringMode::Exam:
      break;
  }
  // Marking a choice shows the explanation with it (the page's script does both).
  state.explained = explained_ || (state.marked && !isFreeTextTest(q.type));
  const auto atPosition = testAtPagePosition();  // whose star the page shows
  state.favourite = atPosition ? atPosition->IsFav : q.IsFav;
  myWebView_->setOutline(questionOutline(*builtFrom_, state));
}

bool BaseTestHtmlViewController::isValidReply(const Questions& question, std::string_view reply) {
  // Free text accepts any reply up to kMaxReplyBytes, the empty one included.
  if (isFreeTextTest(question.type)) return reply.size() <= kMaxReplyBytes;
  std::vector<std::string> names;
  for (const QuestionChoice& choice : questionChoices(question)) names.push_back(choice.name);
  if (isSingleAnswerTest(question.type))
    return !reply.empty() && std::find(names.begin(), names.end(), reply) != names.end();
  // Any other type has no valid reply.
  if (!isMultipleTest(question.type)) return false;
  // Names of options in page order, each at most once: which places of the reply can follow from which
  // options (options may be longer than a letter, so every split is tried).
  std::vector<bool> reached(reply.size() + 1, false);
  reached[0] = true;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    // Positions are walked downward, so a place just set by this name is not revisited for it, and
    // no option is used twice.
    for (std::size_t at = reply.size() + 1; at-- > 0;) {
      if (reached[at] && reply.substr(at).starts_with(name)) reached[at + name.size()] = true;
    }
  }
  // With options A, B and C: "AC" reaches 1 through A and 2 through C, so it is valid. "CA"
  // reaches 1 only through C, after A was already tried, so it is not valid.
  return reached[reply.size()];
}

bool BaseTestHtmlViewController::isSendableReply(std::string_view type, AnsweringMode mode,
                                                 std::string_view command, std::size_t components) {
  // Free text may send only "replyclick" with no argument, which gives one component.
  if (isFreeTextTest(type)) return command == "replyclick" && components == 1;
  // A choice reply must carry exactly one argument: "replyclick/A" splits into two parts.
  if (components != 2) return false;
  if (isSingleAnswerTest(type)) return command == "replyclick";
  if (!isMultipleTest(type) || mode == AnsweringMode::Reading) return false;  // no checkbox sends then
  // replyclickOK, the confirm button, is accepted only in practice.
  return command == "replyclick" || (command == "replyclickOK" && mode == AnsweringMode::Practice);
}

bool BaseTestHtmlViewController::isSingleAnswerTest(std::string_view type) {
  return type == "ATEST" || type == "BTEST" || type == "PDTEST";
}

bool BaseTestHtmlViewController::isMultipleTest(std::string_view type) {
  return type == "A3TEST" || type == "XTEST";
}

bool BaseTestHtmlViewController::isFreeTextTest(std::string_view type) {
  return type == "JDTEST" || type == "TKTEST";
}

void BaseTestHtmlViewController::evaluate(const std::string& script) {
  // The script's result is discarded.
  if (myWebView_) myWebView_->stringByEvaluatingJavaScriptFromString(script);
}

void BaseTestHtmlViewController::jsClickType(int jsType) {
  if (!myWebView_) return;
  // VDHelper works through a script target that wraps this view.
  WebViewScriptTarget page(myWebView_);
  VDHelper::jsClickType(page, jsType);
}

AnsweringMode BaseTestHtmlViewController::ownerMode() const {
  auto owner = exammingVC();
  // Falls back to the mode copied at init once the owner is gone.
  return owner ? owner->currentMode() : currentMode_;
}

// ---------------------------------------------------------------------------------------------------
// The bridge

namespace {

// The text cut to the bridge's cap, between two characters.
std::string capped(const std::string& text) {
  // A text at or under the cap is returned unchanged. Otherwise the cut steps back over UTF-8
  // continuation bytes (10xxxxxx), so a 3-byte character that straddles the cap is dropped whole.
  if (text.size() <= BaseTestHtmlViewController::kMaxReplyBytes) return text;
  std::size_t end = BaseTestHtmlViewController::kMaxReplyBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool BaseTestHtmlViewController::shouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                            ui::WebViewNavigationType) {
  // Any view that asks to navigate becomes this controller's current view.
  myWebView_ = std::static_pointer_cast<ui::WebView>(webView.shared_from_this());
  const std::string_view scheme(kScheme);
  // Ordinary navigation is allowed; only kScheme URLs are commands.
  if (!std::string_view(url).starts_with(scheme)) return true;

  // Holds this controller while owner callbacks run, since they may drop it.
  auto keep = shared_from_this();
  // The text after the scheme is split on "/": "replyclick/AB" gives the command "replyclick" and
  // the argument "AB".
  const std::vector<std::string> parts = core::split(std::string_view(url).substr(scheme.size()), "/");
  const std::string& command = parts[0];
  const std::string argument = parts.size() >= 2 ? parts[1] : std::string();
  auto owner = exammingVC();
  if (command == "imageclick") {
    openImageBrowser(argument);
  } else if (command == "analysisClick") {
    if (owner) owner->analysisClick();
  } else if (command == "noteClick") {
    if (owner) owner->openMyNote();
  } else if (command == "wrongredoClick") {
    if (owner) owner->errorFeedback();
  } else if (command == "favClick") {
    if (owner) owner->favClick();
  } else if (command == "chongzuoClick") {
    if (owner) owner->againTest();
  } else if (command == "markClick") {
    if (owner) owner->markClick();
  } else if (command == "replyclick" || command == "replyclickOK") {
    if (currentTest_ && isSendableReply(currentTest_->type, currentMode_, command, parts.size()))
      handleReply(command, argument);
  }
  // Any other command (or none) is no control of the page: refused, and nothing changes.
  updateOutline();
  // Command URLs never navigate, and the outline is refreshed after every command.
  return false;
}

void BaseTestHtmlViewController::handleReply(const std::string& command, const std::string& argument) {
  if (!currentTest_) return;
  // What a page sends is bounded: no option is longer than the cap, escaped (three bytes a byte) or not.
  if (argument.size() > 3 * kMaxReplyBytes) return;
  // The page escapes what it sends; option names outside ASCII arrive escaped.
  const std::string reply = core::removingPercentEscapes(argument).value_or(argument);
  // Checked again after unescaping, because the decoded reply can still exceed the cap.
  if (reply.size() > kMaxReplyBytes) return;
  // Only an answer the question can have is marked: anything else came from no option of the page.
  if (!isValidReply(*currentTest_, reply)) return;
  // In practice a checkbox tap is only a partial choice. It is kept through replyClickOK and
  // saved, but not marked.
  if (command == "replyclick" && isMultipleTest(currentTest_->type) &&
      ownerMode() == AnsweringMode::Practice) {
    replyClickOK(reply);
    if (auto owner = exammingVC()) owner->saveToLastLearningRecord();
    return;
  }
  // The URL carries no free text, so the textarea is read with kTextareaScript, and its capped
  // text becomes the reply.
  if (isFreeTextTest(currentTest_->type) && myWebView_) {
    std::weak_ptr<BaseTestHtmlViewController> weak = weak_from_this();
    myWebView_->stringByEvaluatingJavaScriptFromString(kTextareaScript, [weak](const std::string& text) {
      auto self = weak.lock();
      if (!self) return;
      // A non-empty practice answer shows the explanation before it is marked.
      if (!text.empty() && self->ownerMode() == AnsweringMode::Practice) self->displayExplain(true);
      self->markReply(capped(text));
      self->updateOutline();
    });
    return;
  }
  markReply(reply);
}

void BaseTestHtmlViewController::markReply(const std::string& reply) {
  replyClick(reply);
  auto owner = exammingVC();
  if (!owner) return;
  // A wrong practice answer is reported to markExamPapers(true) before the record is saved.
  if (ownerMode() == AnsweringMode::Practice && currentTest_->state == AnswerState::Wrong)
    owner->markExamPapers(true);
  owner->saveToLastLearningRecord();
}

void BaseTestHtmlViewController::openImageBrowser(const std::string& argument) {
  const std::string name = core::removingPercentEscapes(argument).value_or(argument);
  // Looked up first by the key of the unescaped name, then by the raw argument.
  auto found = imgDic_.find(QuestionImageStep::imageKey(name));
  if (found == imgDic_.end()) found = imgDic_.find(argument);
  if (found == imgDic_.end()) return;  // no such image on the page: nothing to show
  auto owner = exammingVC();
  const auto context = owner ? owner->appContext() : nullptr;
  if (!context) return;
  auto browser = std::dynamic_pointer_cast<ImageBrowserViewController>(
      context->factory().instantiateViewControllerWithIdentifier(ImageBrowserViewController::kIdentifier));
  if (!browser) return;
  // The browser gets a one-image page built from the stored source.
  browser->setWebhtml("<img src='" + found->second + "' />");
  owner->presentImageBrowser(browser);
}
