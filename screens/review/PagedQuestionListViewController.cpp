/*
 * Shows one subject's questions a page at a time and lets the user remove them one by one or in a
 * batch. The requests themselves are left to subclass hooks: beginLoading, requestPage,
 * requestRemoval and showPageFailure, plus texts and caption for the wording. Each appearance
 * resets to page 1 and calls requestPage. The subclass feeds replies to pageLoaded, which builds
 * the page on a worker and shows it through showPage; pageSerial_ drops any page overtaken by a
 * newer reply or appearance. Removal edits rows_ at once and keeps the earlier rows in
 * originalArray_, restoring them on cancel or refusal; after success, afterRemoval lowers
 * testsCount_ and asks for a page that still exists.
 */
#include "screens/review/PagedQuestionListViewController.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "app/AppContext.h"
#include "platform/core/Bundle.h"
#include "platform/core/Saturating.h"
#include "platform/runloop/TaskAndReply.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/PageJumpAlert.h"
#include "screens/common/QuestionListPaging.h"
#include "screens/common/QuestionRowCell.h"
#include "screens/common/ScreenLayout.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

PagedQuestionListViewController::PagedQuestionListViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void PagedQuestionListViewController::showAlert(const std::string& title, const std::string& message,
                                                const std::string& button) {
  FailurePresenter::alert(title, message, button);
}

// ---- views ----

void PagedQuestionListViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  // The table, the remove button and the toolbar are made without frames; layoutBottom places them
  // from the root's bounds once the view is set.
  tableView_ = std::make_shared<ui::TableView>();
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(tableView_);

  // The bottom remove button is shown only in batch mode, and its title carries the number of
  // selected rows, starting at "(0)".
  btnBatchRemove2_ = std::make_shared<ui::Button>();
  btnBatchRemove2_->setTitle(std::string(kRemoveTitle) + "(0)");
  btnBatchRemove2_->setTitleColor(ui::Color::white());
  btnBatchRemove2_->setBackgroundColor(ui::Color::rgb255(220, 50, 40));
  btnBatchRemove2_->setHidden(true);
  btnBatchRemove2_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  btnBatchRemove2_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](PagedQuestionListViewController& s) { s.batchRemove2(); }));
  root->addSubview(btnBatchRemove2_);

  auto bar = ScreenLayout::pagingBar(
      *this, {}, &PagedQuestionListViewController::previousPage, &PagedQuestionListViewController::fastPaging,
      &PagedQuestionListViewController::nextPage, &PagedQuestionListViewController::browsePage);
  bottomToolBar_ = bar.toolbar;
  pageButton_ = bar.pageButton;
  browseButton_ = bar.browseButton;
  root->addSubview(bottomToolBar_);
  setView(root);
  layoutBottom();
}

// Stacks the views from the bottom: toolbar, then the remove button right above it, then the
// table. The button always gets its frame, but the table stops above it only while it is shown.
// For a height of 480, toolbar height T and button height R, the table is 480−T high, or 480−T−R
// in batch mode.
void PagedQuestionListViewController::layoutBottom() {
  const ui::Rect b = view().bounds();
  const double barTop = b.height() - ui::Toolbar::kHeight;
  bottomToolBar_->setFrame({0, barTop, b.width(), ui::Toolbar::kHeight});
  btnBatchRemove2_->setFrame({0, barTop - kRemoveButtonHeight, b.width(), kRemoveButtonHeight});
  const double tableBottom = btnBatchRemove2_->isHidden() ? barTop : barTop - kRemoveButtonHeight;
  // The clamp keeps the table's height from going negative when the view is shorter than the bars.
  tableView_->setFrame({0, 0, b.width(), std::max(0.0, tableBottom)});
}

void PagedQuestionListViewController::viewDidLoad() {
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  btnBatchRemove_ = ui::BarButtonItem::withTitle(
      kBatchRemoveTitle, ui::BarButtonItem::Style::Bordered,
      ui::whileAlive(*this, [](PagedQuestionListViewController& s) { s.batchRemove(); }));
  // The select-all button is made here but appears only in batch mode, when it takes the batch
  // button's place on the right.
  selectAllButton_ = ui::BarButtonItem::withTitle(
      kSelectAllTitle, ui::BarButtonItem::Style::Bordered,
      ui::whileAlive(*this, [](PagedQuestionListViewController& s) { s.selectAllItem(); }));
  navigationItem().setRightBarButtonItems({btnBatchRemove_});
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle(kBackTitle, ui::BarButtonItem::Style::Plain, {}));
  setTitle(caption());
}

void PagedQuestionListViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // The rows aren't restored, since a fresh page is about to replace them.
  if (batchMode_) leaveBatchMode(false);
  pageIndex_ = 1;
  shownPage_ = 0;
  // shownPage_ is 0 at this point, so a failure before any page arrives falls back to page 1.
  ++pageSerial_;  // a page of the last appearance still being built is not shown
  tableView_->setHidden(true);
  // Removal stays disabled until showPage has a page.
  btnBatchRemove_->setEnabled(false);
  bottomToolBar_->setHidden(true);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  // When beginLoading refuses, the screen stays hidden and nothing is asked.
  if (!beginLoading()) return;
  deleteList_.clear();
  requestPage();
}

// ---- pages ----

void PagedQuestionListViewController::goToPage(int page) {
  // The page moves before the reply comes; restoreShownPage moves it back if the reply fails.
  pageIndex_ = page;
  requestPage();
}

void PagedQuestionListViewController::restoreShownPage() { pageIndex_ = shownPage_ > 0 ? shownPage_ : 1; }

void PagedQuestionListViewController::pageLoaded(bool ok, const core::Value& json) {
  // A later reply supersedes a page still being built.
  const std::uint64_t serial = ++pageSerial_;
  if (!ok) {
    restoreShownPage();
    // A nil reply counts as no reply at all.
    showPageFailure(!json.isNil());
    return;
  }
  const core::Value body = json["Body"];
  if (!QuestionListPaging::mayHoldQuestions(body)) {
    showPage(json, QuestionListPaging::refusedPage(body));
    return;
  }
  // The page reads the bank: built on a worker, shown when it is back (and only while this screen is).
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = body.deepCopy(), bank = context_->bankLocation()] {
        return QuestionListPaging::buildPage(body, bank);
      },
      [serial, json](PagedQuestionListViewController& self, std::optional<QuestionListPaging::Page> page) {
        if (serial == self.pageSerial_) self.showPage(json, std::move(page));
      });
}

void PagedQuestionListViewController::showPage(const core::Value& json,
                                               std::optional<QuestionListPaging::Page> page) {
  if (!page || !page->refusal.empty()) {
    restoreShownPage();
    showAlert(texts().listTitle, page ? page->refusal : core::localized("nodataMessage"), QuestionListPaging::kOKButton);
    return;
  }
  testsList_ = std::move(page->questions);
  // The full reply is kept and passed to the answering screen along with the questions.
  testsJSON_ = json;
  rows_ = std::move(page->rows);
  // The page count comes from testsCount_, which the subclass sets before the push and
  // afterRemoval lowers, not from the reply.
  pageCount_ = QuestionListPaging::pageCountFor(testsCount_);
  shownPage_ = pageIndex_;
  tableView_->setHidden(false);
  btnBatchRemove_->setEnabled(true);
  bottomToolBar_->setHidden(false);
  // A page that arrives in batch mode keeps the batch title.
  setTitle(batchMode_ ? kBatchRemoveTitle : caption());
  updatePageButton();
  tableView_->reloadData();
  tableView_->setContentOffset({0, 0});
}

void PagedQuestionListViewController::updatePageButton() {
  // The page button works only when there is more than one page.
  pageButton_->setEnabled(pageCount_ > 1);
  pageButton_->setTitle(QuestionListPaging::pageButtonTitle(pageIndex_, pageCount_));
}

void PagedQuestionListViewController::previousPage() {
  if (pageIndex_ <= 1) {
    showAlert(texts().listTitle, QuestionListPaging::kFirstPageMessage, QuestionListPaging::kOKButton);
    return;
  }
  goToPage(pageIndex_ - 1);
}

void PagedQuestionListViewController::nextPage() {
  if (pageIndex_ >= pageCount_) {
    showAlert(texts().listTitle, texts().lastPageMessage, QuestionListPaging::kOKButton);
    return;
  }
  goToPage(pageIndex_ + 1);
}

// There is no page-count check here; pageToOpen gets the count and decides.
void PagedQuestionListViewController::fastPaging() {
  PageJumpAlert::show(texts().jumpTitle, ui::whileAlive(*this, [](PagedQuestionListViewController& self,
                                                                  const std::string& typed) {
                        if (auto page = PageJumpAlert::pageToOpen(typed, self.pageIndex_, self.pageCount_,
                                                                  QuestionListPaging::kSamePageMessage))
                          self.goToPage(*page);
                      }));
}

void PagedQuestionListViewController::browsePage() {
  // The browse button may have been disabled by disableBrowsing.
  if (!browseButton_->isEnabled() || testsList_.empty()) return;
  AnsweringLauncher::openReading(*context_, *this, testsList_, testsList_.front(), texts().module,
                                 texts().answeringTitle, testsJSON_);
}

void PagedQuestionListViewController::disableBrowsing() { browseButton_->setEnabled(false); }

void PagedQuestionListViewController::openAnsweringAtRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  std::shared_ptr<Questions> question;
  // Rows and questions line up by index only while their counts match. Once a removal has
  // shortened rows_, the question is found by matching the row's AID against AllTestID.
  if (rows_.size() == testsList_.size()) {
    question = testsList_[static_cast<std::size_t>(row)];
  } else {
    const std::string& aid = rows_[static_cast<std::size_t>(row)].AID;
    for (const auto& q : testsList_) {
      if (q->AllTestID == aid) {
        question = q;
        break;
      }
    }
  }
  AnsweringLauncher::openReading(*context_, *this, testsList_, question, texts().module,
                                 texts().answeringTitle, testsJSON_);
}

// ---- table ----

int PagedQuestionListViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(rows_.size());
}

std::shared_ptr<ui::TableViewCell> PagedQuestionListViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath ip) {
  auto cell = QuestionRowCell::dequeue(tableView, texts().rowIdentifier);
  if (ip.row >= 0 && ip.row < static_cast<int>(rows_.size()))
    cell->fill(rows_[static_cast<std::size_t>(ip.row)]);
  return cell;
}

double PagedQuestionListViewController::heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  // An index outside rows_ gets the table's default height.
  if (ip.row < 0 || ip.row >= static_cast<int>(rows_.size())) return tableView.rowHeight();
  return QuestionRowCell::rowHeight(tableView, rows_[static_cast<std::size_t>(ip.row)]);
}

void PagedQuestionListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  // Outside editing a tap opens the question; in editing it selects rows for removal.
  if (!tableView.isEditing()) {
    tableView.deselectRowAtIndexPath(ip, true);
    openAnsweringAtRow(ip.row);
    return;
  }
  if (ip.row < static_cast<int>(rows_.size()))
    setRowsOfQuestions(rows_[static_cast<std::size_t>(ip.row)].AID, true);
  showSelectedCount();
}

void PagedQuestionListViewController::didDeselectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  if (!tableView.isEditing()) return;
  if (ip.row < static_cast<int>(rows_.size()))
    setRowsOfQuestions(rows_[static_cast<std::size_t>(ip.row)].AID, false);
  // Any deselection means not everything is selected, so the button offers select-all again.
  selectAllButton_->setTitle(kSelectAllTitle);
  showSelectedCount();
}

void PagedQuestionListViewController::setRowsOfQuestions(const std::string& aid, bool selected) {
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].AID != aid) continue;
    const ui::IndexPath ip{0, static_cast<int>(r)};
    if (selected) {
      tableView_->selectRowAtIndexPath(ip, false);
    } else {
      tableView_->deselectRowAtIndexPath(ip, false);
    }
  }
}

void PagedQuestionListViewController::showSelectedCount() {
  // For example, with 20 rows and all 20 selected, the button reads "(20)" and select-all becomes
  // deselect-all.
  const auto n = tableView_->indexPathsForSelectedRows().size();
  if (n > 0) {
    btnBatchRemove2_->setTitle(std::string(kRemoveTitle) + "(" + std::to_string(n) + ")");
    if (n == rows_.size()) selectAllButton_->setTitle(kDeselectAllTitle);
  } else {
    selectAllButton_->setTitle(kSelectAllTitle);
    btnBatchRemove2_->setTitle(std::string(kRemoveTitle) + "(0)");
  }
}

// ---- removal ----

void PagedQuestionListViewController::commitEditingStyle(ui::TableView& tableView,
                                                         ui::TableViewCellEditingStyle style,
                                                         ui::IndexPath ip) {
  if (style != ui::TableViewCellEditingStyle::Delete || ip.row < 0 ||
      ip.row >= static_cast<int>(rows_.size()))
    return;
  // A swipe removes one question: the row leaves the table before the reply, and originalArray_
  // keeps the earlier rows so a refused removal can bring it back.
  deleteList_ = {rows_[static_cast<std::size_t>(ip.row)].AID};
  originalArray_ = rows_;
  rows_.erase(rows_.begin() + ip.row);
  tableView.deleteRowsAtIndexPaths({ip}, ui::TableViewRowAnimation::Automatic);
  requestRemoval(deleteList_);
}

void PagedQuestionListViewController::batchRemove() {
  // The navigation button toggles: the first tap enters batch mode, and a tap in batch mode
  // removes the selection.
  if (batchMode_) {
    removeSelected();
  } else {
    enterBatchMode();
  }
}

void PagedQuestionListViewController::batchRemove2() {
  if (batchMode_) removeSelected();
}

void PagedQuestionListViewController::enterBatchMode() {
  batchMode_ = true;
  tableView_->setAllowsMultipleSelectionDuringEditing(true);
  tableView_->setEditing(true, true);
  // Reloaded so every cell redraws for editing.
  tableView_->reloadData();
  btnBatchRemove_->setTitle(kDoneTitle);
  setTitle(kBatchRemoveTitle);
  btnBatchRemove2_->setHidden(false);
  btnBatchRemove2_->setTitle(std::string(kRemoveTitle) + "(0)");
  selectAllButton_->setTitle(kSelectAllTitle);
  navigationItem().setRightBarButtonItems({selectAllButton_});
  // Laid out again so the table ends above the remove button, which is now shown.
  layoutBottom();
}

void PagedQuestionListViewController::selectAllItem() {
  if (!batchMode_) return;
  // The button's current title decides whether this selects every row or clears the selection.
  if (selectAllButton_->title() == kSelectAllTitle) {
    for (std::size_t r = 0; r < rows_.size(); ++r)
      tableView_->selectRowAtIndexPath(ui::IndexPath{0, static_cast<int>(r)}, false);
    selectAllButton_->setTitle(kDeselectAllTitle);
  } else {
    for (const ui::IndexPath& ip : tableView_->indexPathsForSelectedRows())
      tableView_->deselectRowAtIndexPath(ip, false);
    selectAllButton_->setTitle(kSelectAllTitle);
  }
  showSelectedCount();
}

void PagedQuestionListViewController::removeSelected() {
  originalArray_ = rows_;
  deleteList_.clear();
  // Rows 2 and 5 selected with the same AID give chosen {2,5} and deleteList_ with one AID, so the
  // confirmation asks about 1 question.
  std::set<int> chosen;
  for (const ui::IndexPath& ip : tableView_->indexPathsForSelectedRows()) {
    if (ip.row < 0 || ip.row >= static_cast<int>(rows_.size())) continue;
    chosen.insert(ip.row);
    const std::string& aid = rows_[static_cast<std::size_t>(ip.row)].AID;
    if (std::find(deleteList_.begin(), deleteList_.end(), aid) == deleteList_.end())
      deleteList_.push_back(aid);
  }
  std::vector<QuestionListRow> kept;
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (!chosen.count(static_cast<int>(r))) kept.push_back(rows_[r]);
  rows_ = std::move(kept);
  tableView_->setAllowsMultipleSelectionDuringEditing(false);
  // With nothing selected there is nothing to confirm: batch mode ends and the rows come back.
  if (deleteList_.empty()) {
    leaveBatchMode(true);
    return;
  }
  const std::string message =
      "您确定要移除（" + std::to_string(deleteList_.size()) + "）题吗？（移除后将不可恢复）";
  const auto weak = ui::weakScreen(*this);
  auto confirm = std::make_shared<UIAlertViewBlock>(
      kConfirmTitle, message,
      [weak](bool cancelled, int) {
        auto self = weak.lock();
        if (!self) return;
        // Cancel brings back the rows from before the selection; confirm sends deleteList_, which
        // the reply handler still needs.
        if (cancelled) {
          self->leaveBatchMode(true);
        } else {
          self->requestRemoval(self->deleteList_);
        }
      },
      "取消", std::vector<std::string>{"确定"});
  confirm->show();
}

void PagedQuestionListViewController::leaveBatchMode(bool restoreRows) {
  // Callers whose rows are already correct pass false.
  if (restoreRows) rows_ = originalArray_;
  deleteList_.clear();
  batchMode_ = false;
  btnBatchRemove_->setTitle(kBatchRemoveTitle);
  setTitle(caption());
  btnBatchRemove2_->setHidden(true);
  btnBatchRemove2_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  navigationItem().setRightBarButtonItems({btnBatchRemove_});
  tableView_->setEditing(false, true);
  layoutBottom();
  tableView_->reloadData();
}

void PagedQuestionListViewController::removalAnswered(bool ok, const core::Value& json) {
  // The count is read first, since leaveBatchMode below clears deleteList_.
  const std::size_t removed = deleteList_.size();
  if (ok) {
    const auto weak = ui::weakScreen(*this);
    auto done = std::make_shared<UIAlertViewBlock>(
        texts().removalTitle, kDoneMessage,
        [weak, removed](bool, int) {
          if (auto self = weak.lock()) self->afterRemoval(removed);
        },
        "确定", std::vector<std::string>{});
    done->show();
    // The shortened rows stay on screen; afterRemoval runs only when the alert's button is tapped.
    leaveBatchMode(false);
    return;
  }
  showAlert(texts().removalTitle, FailurePresenter::replyText(json, core::localized("nodataMessage")),
            QuestionListPaging::kOKButton);
  // On refusal, browsing is turned off and the rows from before the removal come back.
  disableBrowsing();
  rows_ = originalArray_;
  leaveBatchMode(false);
}

void PagedQuestionListViewController::afterRemoval(std::size_t removed) {
  const std::int64_t before = testsCount_;
  // The removed count is capped at INT64_MAX so it fits the signed total.
  const auto gone = static_cast<std::int64_t>(std::min<std::size_t>(removed, INT64_MAX));
  // The total came from the server and may be any count: never below zero, never overflowing.
  testsCount_ = std::max<std::int64_t>(0, core::satSub(testsCount_, gone));
  // With a total of 3 and 3 removed, 3 >= 3, so the subject is treated as empty and no page is
  // asked for.
  if (gone >= before) {
    // Nothing is left of the subject: no page to ask for, nor one still being built to show.
    ++pageSerial_;
    disableBrowsing();
    rows_.clear();
    tableView_->reloadData();
    return;
  }
  // The total changed: the page count with it, and the page to reload must be one that exists.
  pageCount_ = QuestionListPaging::pageCountFor(testsCount_);
  pageIndex_ = QuestionListPaging::clampPage(pageIndex_, pageCount_);
  shownPage_ = QuestionListPaging::clampPage(shownPage_, pageCount_);
  requestPage();
}
