/*
 * Shows the wrong-answer book in three groupings, each fetched by its own WrongRedo client. Each
 * appearance clears the success flags and shows the waiting overlay, and viewDidAppear asks for
 * all three again. Each reply goes through groupingAnswered to took, which records usability, hint
 * text and rows, and then to answered, which drops the grouping's request. Only when no grouping
 * holds a request does the overlay go and showWhenAnswered_ show, as rows or as its hint. The
 * table and the hint label share the area below the control, and redoArray_ holds a copy of the
 * rows of the grouping shown.
 */
#include "screens/review/ErrorRedoViewController.h"

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/review/ErrorRedoDetailViewController.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/ProgressHUD.h"

ErrorRedoViewController::ErrorRedoViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ErrorRedoViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  segmentedControl_ =
      std::make_shared<ui::SegmentedControl>(std::vector<std::string>{kBySubject, kByTime, kByNumber},
                                             ui::Rect{10, 8, width - 20, ui::SegmentedControl::kHeight});
  root->addSubview(segmentedControl_);
  const double top = 8 + ui::SegmentedControl::kHeight + 8;
  redoTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, top, width, root->bounds().height() - top});
  redoTableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(redoTableView_);
  // The hint sits 80 below the table's top, inset 20 on each side. It starts hidden and takes the
  // table's place when a grouping fails.
  hideLabel_ = std::make_shared<ui::Label>(ui::Rect{20, top + 80, width - 40, 40}, kHint);
  hideLabel_->setTextAlignment(ui::TextAlignment::Center);
  hideLabel_->setTextColor(ui::Color::gray());
  hideLabel_->setHidden(true);
  root->addSubview(hideLabel_);
  setView(root);
}

void ErrorRedoViewController::viewDidLoad() {
  setTitle(kTitle);
  // softName_ is the bank that every request and the detail screen use.
  softName_ = context_->subject().product.value;
  // By subject is the default until another grouping is chosen. viewDidAppear reads this title to
  // pick what shows.
  redoCategory_ = kBySubject;
  redoTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  redoTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  redoTableView_->setRowHeight(60);
  // The action holds the screen weakly, so the control does not keep a closed screen, and the
  // action then does nothing.
  const auto weak = ui::weakScreen(*this);
  segmentedControl_->addTarget(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->segSwitch();
  });
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void ErrorRedoViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // Clearing the flags means a segment chosen before the fresh replies arrive waits for them
  // rather than showing old rows.
  for (GroupingState& state : groupings_) state.isSuccess = false;
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  showWaiting();
}

void ErrorRedoViewController::viewDidAppear(bool animated) {
  // The grouping last shown comes back once all three have answered.
  showWhenAnswered_ = BySubject;
  // The grouping whose title matches redoCategory_ is picked. An unmatched title falls back to by
  // subject.
  for (Grouping g : {BySubject, ByTime, ByNumber})
    if (redoCategory_ == groupingTitle(g)) showWhenAnswered_ = g;
  // The overlay shown in viewWillAppear stays until the last of these three answers.
  for (Grouping g : {BySubject, ByTime, ByNumber}) request(g);
}

// ---- the groupings ----

std::shared_ptr<WrongRedo> ErrorRedoViewController::newClient() {
  wrongRedoBll_ = std::make_shared<WrongRedo>(context_->services());
  wrongRedoBll_->delegate = weakAs<WrongRedoDelegate>();
  return wrongRedoBll_;
}

void ErrorRedoViewController::request(Grouping grouping) {
  // An earlier request of the grouping that has not answered yet no longer reports here.
  if (auto& earlier = groupings_[grouping].request) earlier->delegate.reset();
  auto client = newClient();
  // Storing the client marks the grouping as outstanding, and answered waits on it.
  groupings_[grouping].request = client;
  WrongAnswerGrouping::request(*client, grouping, softName_, /*inBackground=*/true);
}

void ErrorRedoViewController::answered(Grouping grouping) {
  // A grouping's request is dropped when it answers. For example, if by time answers first, by
  // subject and by number still hold requests, so the method returns with the overlay still up.
  groupings_[grouping].request.reset();
  for (const GroupingState& state : groupings_)
    if (state.request) return;
  hideWaiting();
  // The grouping shown is the one last chosen, not the one that just answered, so a late reply
  // does not switch the segment.
  const Grouping chosen = showWhenAnswered_;
  if (succeeded(chosen)) {
    showGrouping(chosen);
  } else {
    // The segment is selected here because showHint does not select it.
    segmentedControl_->setSelectedSegmentIndex(chosen);
    showHint(chosen);
  }
}

bool ErrorRedoViewController::succeeded(Grouping grouping) const { return groupings_[grouping].isSuccess; }

std::string ErrorRedoViewController::failureText(bool usable, const core::Value& json) {
  if (usable) return std::string();
  // An empty book (an empty or null list, or counts that add up to 0) is the hint; anything else says
  // what went wrong.
  const bool emptyBook =
      FailurePresenter::bodyIsEmpty(json) || FailurePresenter::bodyIsRecordList(json, kMaxRows);
  return emptyBook ? kHint : FailurePresenter::failureMessage(json);
}

void ErrorRedoViewController::took(Grouping grouping, bool usable, const core::Value& json) {
  GroupingState& state = groupings_[grouping];
  state.isSuccess = usable;
  state.failureText = failureText(usable, json);
  // Rows are kept only for a usable reply. After an unusable reply the earlier rows stay, and they
  // are not shown because isSuccess is false.
  if (usable) state.list = groupingRows(grouping, json["Body"]);
  answered(grouping);
}

void ErrorRedoViewController::groupingAnswered(Grouping grouping, bool ok, const core::Value& json) {
  bool usable = ok && FailurePresenter::bodyIsRecordList(json, kMaxRows);
  // An empty subject list counts as an empty book.
  if (grouping == BySubject) usable = usable && json["Body"].size() > 0;
  took(grouping, usable, json);
}

void ErrorRedoViewController::showGrouping(Grouping grouping) {
  segmentedControl_->setSelectedSegmentIndex(grouping);
  // The table reads redoArray_, a copy kept apart from the grouping's own list.
  redoArray_ = groupings_[grouping].list.deepCopy();
  // The title set here is what the detail screen receives and what the next appearance uses to
  // pick the grouping.
  redoCategory_ = groupingTitle(grouping);
  hideLabel_->setHidden(true);
  redoTableView_->setHidden(false);
  segmentedControl_->setHidden(false);
  redoTableView_->reloadData();
}

void ErrorRedoViewController::showHint(Grouping grouping) {
  // The control stays: it is the way to the groupings that did load.
  const std::string& text = groupings_[grouping].failureText;
  hideLabel_->setText(text.empty() ? kHint : text);
  hideLabel_->setHidden(false);
  redoTableView_->setHidden(true);
  segmentedControl_->setHidden(false);
}

void ErrorRedoViewController::segSwitch() {
  const int index = segmentedControl_->selectedSegmentIndex();
  // An index outside the three groupings is ignored.
  if (index < BySubject || index > ByNumber) return;
  const auto grouping = static_cast<Grouping>(index);
  redoTableView_->setHidden(false);
  segmentedControl_->setHidden(false);
  // Remembering the choice makes answered show this grouping once the last outstanding reply
  // arrives.
  showWhenAnswered_ = grouping;
  if (!succeeded(grouping)) {
    // Asked again; the rows or the hint come with the answer.
    showWaiting();
    // A request already out for this grouping is left to answer rather than sent twice.
    if (!groupings_[grouping].request) request(grouping);
    return;
  }
  showGrouping(grouping);
}

// ---- overlays ----

void ErrorRedoViewController::showWaiting() {
  // Any earlier overlay, waiting or toast, is removed first so that overlays do not stack.
  hideWaiting();
  hudView_ = std::make_shared<ProgressHUD>(view());
  view().addSubview(hudView_);
  view().bringSubviewToFront(*hudView_);
  hudView_->setLabelText(core::Bundle::main().localizedString("alertMessage"));
  hudView_->show(true);
}

void ErrorRedoViewController::hideWaiting() {
  if (hudView_) hudView_->removeFromSuperview();
  hudView_.reset();
}

void ErrorRedoViewController::toast(const std::string& text) {
  hideWaiting();
  // The toast takes hudView_'s place, so the next showWaiting or hideWaiting removes it.
  hudView_ = FailurePresenter::toast(view(), text, kToastYOffset, kToastDuration);
}

// ---- table ----

int ErrorRedoViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(redoArray_.size());
}

std::shared_ptr<ui::TableViewCell> ErrorRedoViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("redoTableCell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "redoTableCell");
  const core::Value row = redoArray_[indexPath.row];
  cell->textLabel()->setText(row["Title"].describe());
  // The detail line puts the count between "共" and "题". For example, a count of 12 reads "共12题".
  cell->detailTextLabel()->setText("共" + row["TestsCount"].describe() + "题");
  return cell;
}

void ErrorRedoViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const core::Value row = redoArray_[indexPath.row];
  // A row with no wrong answers opens nothing and shows a toast naming its title instead.
  if (row["TestsCount"].toInt() == 0) {
    toast(row["Title"].describe() + "错题数为0");
    return;
  }
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(ErrorRedoDetailViewController::kIdentifier);
  auto* detail = dynamic_cast<ErrorRedoDetailViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  // Without a detail screen of the right type, or without a navigation stack, the selection does
  // nothing.
  if (!detail || !nav) return;
  // The detail's page request follows this grouping title, so redoCategory_ must be the title of
  // the grouping shown. The row's ID goes over as text.
  detail->setRedoCategory(redoCategory_);
  detail->setSoftEName(softName_);
  detail->setSubject1(row["Title"].describe());
  detail->setSbjid(row["ID"].describe());
  detail->setTestsCount(row["TestsCount"].toInt());
  nav->pushViewController(screen, true);
}
