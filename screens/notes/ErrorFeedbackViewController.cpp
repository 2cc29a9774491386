/*
 * Builds a fixed four-row table for reporting an error in the current question: the kind buttons,
 * a text view, a submit button and a link to the earlier reports. The buttons' selection states
 * are the only record of the chosen kind. submitClick reads them together with the text, builds
 * the report with errorReport and sends it through a Center held in centerBll_. The reply comes
 * back to didErrorfeedback, which releases that client, shows the alert and leaves the screen when
 * the report was accepted. The row views are built once in loadView, before viewDidLoad wires the
 * delegates and loads the table.
 */
#include "screens/notes/ErrorFeedbackViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "dao/DBVersionDAO.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "ui/BarButtonItem.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

constexpr const char* kUncheckedImage = "ic_feedback_unchecked.png";
constexpr const char* kCheckedImage = "ic_feedback_checked.png";
// Heights of rows 0 to 3 in order; each row view is given its height here, and
// heightForRowAtIndexPath reads it back from the view's frame. Row 1 is 130 high so the 110-high
// text view at y 10 fits with a margin.
constexpr double kRowHeights[] = {100, 130, 60, 44};

}  // namespace

ErrorFeedbackViewController::ErrorFeedbackViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ErrorFeedbackViewController::loadView() {
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(ui::Color::white());
  setView(tableView_);

  // Row 0: the four kinds.
  auto kinds = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kRowHeights[0]));
  // Each entry's position in this array becomes its button's tag (0 to 3), and those tags are what
  // isChooesClick switches on, so the order must match the kinds there.
  const struct {
    const char* title;
    ui::Rect frame;
    std::shared_ptr<ui::Button>* outlet;
  } buttons[] = {{"试题有错字", {20, 10, 130, 36}, &erratumBtn_},
                 {"试题重复了", {170, 10, 130, 36}, &repeatBtn_},
                 {"答案有误", {20, 54, 130, 36}, &answerBtn_},
                 {"其他", {170, 54, 130, 36}, &othersBtn_}};
  int tag = 0;
  for (const auto& b : buttons) {
    auto button = std::make_shared<ui::Button>(b.frame);
    button->setTitle(b.title);
    button->setTitleColor(ui::Color::black());
    button->setContentHorizontalAlignment(ui::TextAlignment::Left);
    button->setTag(tag++);
    button->addTarget(ui::ControlEvent::TouchUpInside,
                      ui::whileAlive(*this, [](ErrorFeedbackViewController& self, ui::Control& sender) {
                        self.isChooesClick(sender.tag());
                      }));
    kinds->addSubview(button);
    *b.outlet = button;
  }
  // The first three look checked while selected; "其他" is the kind chosen while nothing is selected, so
  // its selected look is the unchecked one.
  for (auto* b : {&erratumBtn_, &repeatBtn_, &answerBtn_}) {
    (*b)->setImage(ui::Image::create(kUncheckedImage, {20, 20}));
    (*b)->setImage(ui::Image::create(kCheckedImage, {20, 20}), ui::kControlStateSelected);
  }
  // The inverted images make "其他" look checked in the normal state, which is the state it is in
  // before any kind is picked and after tag 3 clears it.
  othersBtn_->setImage(ui::Image::create(kCheckedImage, {20, 20}));
  othersBtn_->setImage(ui::Image::create(kUncheckedImage, {20, 20}), ui::kControlStateSelected);

  // Row 1: the text.
  auto text = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kRowHeights[1]));
  feedbackTextView_ = std::make_shared<ui::TextView>(ui::Rect(10, 10, 300, 110));
  feedbackTextView_->setFont(ui::Font::system(15));
  feedbackTextView_->layer().setBorderColor(ui::Color::lightGray());
  feedbackTextView_->layer().setBorderWidth(1);
  text->addSubview(feedbackTextView_);

  // Row 2: the submit button.
  auto submit = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kRowHeights[2]));
  submitBtn_ = std::make_shared<ui::Button>(ui::Rect(20, 10, 280, 40));
  submitBtn_->setTitle(kSubmitTitle);
  submitBtn_->setTitleColor(ui::Color::white());
  submitBtn_->setBackgroundColor(ui::Color::rgb255(67, 67, 67));
  submitBtn_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](ErrorFeedbackViewController& self, ui::Control&) { self.submitClick(); }));
  submit->addSubview(submitBtn_);

  // Row 3: the way to the earlier reports.
  auto link = std::make_shared<ui::View>(ui::Rect(0, 0, 320, kRowHeights[3]));
  feedback_lab_ = std::make_shared<ui::Label>(ui::Rect(10, 0, 300, kRowHeights[3]), kRecordsLink);
  feedback_lab_->setTextColor(ui::Color::blue());
  feedback_lab_->setTextAlignment(ui::TextAlignment::Right);
  link->addSubview(feedback_lab_);

  // The order of this vector defines the table: numberOfRowsInSection counts it, and
  // cellForRowAtIndexPath and heightForRowAtIndexPath index it by row.
  rowViews_ = {kinds, text, submit, link};
}

void ErrorFeedbackViewController::viewDidLoad() {
  setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  feedbackTextView_->setText(kPrompt);
  feedbackTextView_->setTextColor(ui::Color::gray());
  feedbackTextView_->setDelegate(weakAs<ui::TextViewDelegate>());
  feedback_lab_->setUserInteractionEnabled(true);
  feedback_lab_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
      ui::whileAlive(*this, [](ErrorFeedbackViewController& self, ui::GestureRecognizer& tap) {
        // A tap fires the handler more than once as its state changes, so the records screen opens
        // only once, when the tap ends.
        if (tap.state() == ui::GestureState::Ended) self.toFeedbackRecord();
      })));
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  // The row views already exist from loadView, so this first load shows all four rows.
  tableView_->reloadData();
}

// ---- kinds ----

void ErrorFeedbackViewController::isChooesClick(int tag) {
  // A tag outside 0 to 3 changes nothing.
  if (tag < 0 || tag > 3) return;
  erratumBtn_->setSelected(tag == 0);
  repeatBtn_->setSelected(tag == 1);
  answerBtn_->setSelected(tag == 2);
  // For example, tag 1 leaves only "试题重复了" and "其他" selected, and "其他" then shows unchecked. Tag 3
  // clears all four, so "其他" shows its normal, checked image.
  othersBtn_->setSelected(tag != 3);
}

// ---- the report ----

core::Value ErrorFeedbackViewController::errorReport(const std::string& label,
                                                     const std::string& text) const {
  const core::Value appInfo = context_->userSession()["appInfo"];
  // Without a current question the id is empty, and the report's Content starts with
  // "AllTestId:/R/N".
  const std::string testId = currentTest_ ? currentTest_->AllTestID : "";
  const std::int64_t batch = DBVersionDAO(context_->bankLocation()).getMaxBatchID();
  core::Value report = core::Value::dictionary();
  report.set("AppCName", appInfo["Name"].toString());
  report.set("AppEName", appInfo["EName"].toString());
  report.set("AppVersion", "iPhone版" + core::Bundle::main().version());
  // With test id "12", batch 7 and text "abc", the Content is "AllTestId:12/R/NBatchId:7/R/Nabc".
  // The user's text always comes last, after the two "/R/N" separators.
  report.set("Content", "AllTestId:" + testId + "/R/NBatchId:" + std::to_string(batch) + "/R/N" + text);
  report.set("StarNum", label);
  const std::optional<SessionUser> user = context_->user();
  // A missing user is sent as an empty UserName rather than leaving the key out.
  report.set("UserName", user ? user->userName : std::string());
  report.set("phone", "");
  return report;
}

void ErrorFeedbackViewController::submitClick() {
  std::string text = feedbackTextView_->text();
  // An unchanged prompt counts as no text, so it is neither sent nor treated as a filled-in
  // opinion.
  if (text == kPrompt) text.clear();
  std::string label;
  if (erratumBtn_->isSelected()) {
    label = kErratumLabel;
  } else if (repeatBtn_->isSelected()) {
    label = kRepeatLabel;
  } else if (answerBtn_->isSelected()) {
    label = kAnswerLabel;
  } else if (othersBtn_->isSelected() || text.empty()) {
    showAlert(kMissingMessage);
    return;
  } else {
    label = kOthersLabel;
  }
  AppShell* app = context_->shell();
  // With no shell the reachability check is skipped and the report is sent anyway.
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  // Closes the keyboard before the request starts.
  view().endEditing(true);
  // A fresh client is made for each submission and held in centerBll_ until didErrorfeedback
  // releases it.
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  // If the report cannot be written as JSON, "{}" is sent in its place.
  centerBll_->errorfeedback(JSONRepresentation(errorReport(label, text)).value_or("{}"));
}

void ErrorFeedbackViewController::didErrorfeedback(bool ok, const core::Value& json) {
  centerBll_.reset();
  // A refusal is always explained: the server's message, or a text of our own when there is none (a
  // "Body" of false, 0 or null is the server saying no; one of another kind, a malformed reply).
  std::string message = json.isDictionary() && json["Message"].isString()
                            ? FailurePresenter::shortened(json["Message"].str())
                            : std::string();
  // A missing reply overrides any message found above with the localized "requestFaile".
  if (json.isNil()) {
    message = core::localized("requestFaile");
  } else if (message.empty() && !ok) {
    const core::Value body = json["Body"];
    // For example, {"Body": false} counts as the server saying no and gives "nodataMessage", while
    // {"Body": "x"} gets FailurePresenter's failure message.
    const bool saidNo = json.isDictionary() && (body.isNull() || body.isBool() || body.isNumber());
    message = saidNo ? core::localized("nodataMessage") : FailurePresenter::failureMessage(json);
  }
  // An accepted reply that carries a message also shows it, before the screen is popped.
  if (!message.empty()) showAlert(message);
  if (ok) {
    if (ui::NavigationController* nav = navigationController()) nav->popViewController(true);
  }
}

void ErrorFeedbackViewController::showAlert(const std::string& message) const {
  FailurePresenter::notice(message, "OK");
}

void ErrorFeedbackViewController::toFeedbackRecord() {
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("feedbackRecord");
  ui::NavigationController* nav = navigationController();
  // Nothing happens if the factory returns no screen or this screen is not in a navigation stack.
  if (screen && nav) nav->pushViewController(screen, true);
}

void ErrorFeedbackViewController::hidekeyboard() { view().endEditing(true); }

// ---- text view ----

bool ErrorFeedbackViewController::textViewShouldBeginEditing(ui::TextView& textView) {
  // Only the first edit clears the prompt; later edits keep whatever the user wrote.
  if (!isSelectText_) {
    isSelectText_ = true;
    textView.setText("");
    textView.setTextColor(ui::Color::black());
  }
  return true;
}

void ErrorFeedbackViewController::textViewDidEndEditing(ui::TextView& textView) {
  textView.setTextColor(ui::Color::black());
}

// ---- table ----

int ErrorFeedbackViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(rowViews_.size());
}

std::shared_ptr<ui::TableViewCell> ErrorFeedbackViewController::cellForRowAtIndexPath(
    ui::TableView&, ui::IndexPath indexPath) {
  // Fixed rows: each has its own cell, never reused.
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A row beyond the row views gets an empty cell. The same view is added again each time its row
  // is asked for, which works because these cells are never reused.
  if (row < rowViews_.size()) cell->contentView().addSubview(rowViews_[row]);
  return cell;
}

double ErrorFeedbackViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  // A row beyond the row views is 0 high.
  return row < rowViews_.size() ? rowViews_[row]->frame().height() : 0;
}

void ErrorFeedbackViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, false);
  // Tapping any row, including the text row outside the text view, closes the keyboard.
  hidekeyboard();
}
