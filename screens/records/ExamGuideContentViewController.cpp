/*
 * Shows one exam-guide article in a web view. The row value's "Title" is both the screen's title
 * and the key for the local lookup that viewDidLoad starts. The reply arrives in
 * didGetExamGuideContent, which either loads the body as HTML or shows an alert. Page-view
 * statistics start when the screen appears and end when it disappears.
 */
#include "screens/records/ExamGuideContentViewController.h"

#include "app/AppContext.h"
#include "app/VDAppStatistics.h"
#include "screens/common/FailurePresenter.h"
#include "ui/NavigationItem.h"

ExamGuideContentViewController::ExamGuideContentViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

std::string ExamGuideContentViewController::articleHTML(const core::Value& body) {
  std::string text = body.describe();
  std::string out;
  out.reserve(text.size());
  // Each pair of quotes collapses to one. For example, "it''s" becomes "it's", "'''" becomes "''"
  // and "''''" becomes "''".
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;  // "''" shows as "'"
  }
  return out;
}

void ExamGuideContentViewController::loadView() {
  contentWebView_ = std::make_shared<ui::WebView>(defaultViewFrame());
  contentWebView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  setView(contentWebView_);
}

void ExamGuideContentViewController::viewDidLoad() {
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  examGuideBll_ = std::make_shared<ExamGuide>(context_->services());
  examGuideBll_->delegate = weakAs<ExamGuideDelegate>();
  // The reply comes back through didGetExamGuideContent. examGuideBll_ holds the service until
  // then.
  examGuideBll_->getLocalExamGuideContent(context_->bankLocation(), rowValue_["Title"].toString());
}

void ExamGuideContentViewController::viewWillAppear(bool) { setTitle(rowValue_["Title"].toString()); }

void ExamGuideContentViewController::viewDidAppear(bool) { VDAppStatistics::pageviewStartWithViewController(*this); }

void ExamGuideContentViewController::viewWillDisappear(bool) {
  VDAppStatistics::pageviewEndWithViewController(*this);
}

void ExamGuideContentViewController::didGetExamGuideContent(bool ok, const core::Value& json) {
  if (!ok) {
    const std::string message = json["Message"].toString();
    // A reply without a "Message" gets the fixed text "获取失败！"; otherwise the message is shortened
    // by FailurePresenter.
    FailurePresenter::alert(kGuideTitle,
                            message.empty() ? "获取失败！" : FailurePresenter::shortened(message), "OK");
    return;
  }
  // The body's text is loaded with its quote pairs collapsed and no base URL.
  contentWebView_->loadHTMLString(articleHTML(json["Body"]), std::nullopt);
}
