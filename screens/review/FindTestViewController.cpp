/*
 * Runs a keyword search over the chosen bank and shows the hits a page at a time. The search bar
 * checks the keywords, search() sends the text built by searchJson, and searchReplied hands the
 * reply's body to a worker that builds the page from the local bank; showResults then puts that
 * page on screen. findContent_ and pageIndex_ hold the search being asked for, while shownContent_
 * and shownPage_ hold the one whose rows are on screen, and any failure copies the latter back
 * into the former. searchSerial_ lets only the newest reply's page reach the screen. A long press
 * on a row offers to add that question to the favourites through MyFavorite, whose reply comes
 * back to didAddfavour.
 */
#include "screens/review/FindTestViewController.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "app/VDAppStatistics.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/runloop/TaskAndReply.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/PageJumpAlert.h"
#include "screens/common/QuestionListPaging.h"
#include "screens/common/QuestionRowCell.h"
#include "screens/common/ScreenLayout.h"
#include "ui/ActionSheet.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationItem.h"
#include "ui/TextMeasurer.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

// The row table is made here, before any view exists, so findTestsArray() can read its rows at any
// time; viewDidLoad attaches it to the table view.
FindTestViewController::FindTestViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {
  // A row is as high as its title and answer line and 34 more.
  rowTable_ = std::make_shared<QuestionRowTable>("testCell", [](const ui::TableView& table, const QuestionListRow& row) {
    return QuestionRowCell::wholeWidthHeight(table, row, 34);
  });
}

void FindTestViewController::showAlert(const std::string& title, const std::string& message) {
  FailurePresenter::alert(title, message, QuestionListPaging::kOKButton);
}

// Every value is sent as a string, the numbers too: page 3 goes as "PageIndex":"3", and "PageSize"
// is the shared page size. If the dictionary can't be written, the request text falls back to
// "{}".
std::string FindTestViewController::searchJson(const std::string& softName, const std::string& words,
                                               int pageIndex) {
  return JSONRepresentation(core::Dictionary{{"AppEName", softName},
                                             {"SbjIDs", ""},
                                             {"Word", words},
                                             {"PageIndex", std::to_string(pageIndex)},
                                             {"PageSize", std::to_string(QuestionListPaging::kPageSize)}})
      .value_or("{}");
}

// Only the bank and the question's AID change from call to call; "StarNum" and "FavTypeID" are
// fixed texts.
std::string FindTestViewController::favouriteJson(const std::string& softName, const std::string& aid) {
  return JSONRepresentation(
             core::Dictionary{
                 {"AppEName", softName}, {"AllTestID", aid}, {"StarNum", "3"}, {"FavTypeID", "1"}})
      .value_or("{}");
}

// ---- views ----

void FindTestViewController::loadView() {
  // Lays the screen out from top to bottom: the search bar, the hint just under it, the table from
  // the bar's bottom down to the toolbar, and the paging toolbar pinned to the bottom edge.
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const ui::Rect b = root->bounds();
  findContentField_ = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, b.width(), ui::SearchBar::kHeight});
  findContentField_->setPlaceholder("请输入关键字");
  findContentField_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  root->addSubview(findContentField_);
  const double top = ui::SearchBar::kHeight;
  // The table is added after the hint and covers the same area, so the hint is what fills that
  // area while the table is hidden.
  lblHint_ = std::make_shared<ui::Label>(ui::Rect{15, top + 10, b.width() - 30, 80});
  lblHint_->setNumberOfLines(0);
  lblHint_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  lblHint_->setFont(ui::Font::system(14));
  lblHint_->setTextColor(ui::Color::gray());
  root->addSubview(lblHint_);
  // For a view 480 high and a toolbar kHeight of 44, barTop is 436, and the table runs from the
  // search bar's height down to 436.
  const double barTop = b.height() - ui::Toolbar::kHeight;
  tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, top, b.width(), barTop - top});
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(tableView_);
  // pagingBar wires the four member functions to the bar's previous, jump, next and browse buttons
  // and returns the bar with its page and browse buttons.
  auto bar =
      ScreenLayout::pagingBar(*this, {0, barTop, b.width(), ui::Toolbar::kHeight},
                              &FindTestViewController::previousPage, &FindTestViewController::fastPaging,
                              &FindTestViewController::nextPage, &FindTestViewController::browsePage);
  bottomToolbar_ = bar.toolbar;
  pageButton_ = bar.pageButton;
  // Four Chinese characters need more room than the toolbar's estimate of a title gives them.
  bar.browseButton->setWidth(84);
  // The browse button's width changed after the bar was built, so the toolbar has to lay out its
  // items again.
  bottomToolbar_->setNeedsLayout();
  root->addSubview(bottomToolbar_);
  setView(root);
}

void FindTestViewController::viewDidLoad() {
  VDAppStatistics::pageviewStartWithViewController(*this);
  setTitle(kTitle);
  lblHint_->setText(kHint);
  findContentField_->setDelegate(weakAs<ui::SearchBarDelegate>());
  // The tap handler indexes testsList_ with the table row. showResults replaces testsList_ and the
  // rows together, so the same index names the same question in both. The bounds check drops a row
  // index that has no question.
  rowTable_->attach(*tableView_, ui::whileAlive(*this, [](FindTestViewController& self, int row) {
    if (row < 0 || row >= static_cast<int>(self.testsList_.size())) return;
    AnsweringLauncher::openReading(*self.context_, self, self.testsList_,
                                   self.testsList_[static_cast<std::size_t>(row)], FunctionModule::FindTest, kTitle,
                                   std::nullopt);
  }));
  // The recognizer reports Began only after a press held for kLongPressDuration, so a short touch
  // stays a tap and opens the question.
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(
      ui::whileAlive(*this, [](FindTestViewController& s, ui::GestureRecognizer& r) { s.longPressed(r); }));
  press->setMinimumPressDuration(kLongPressDuration);
  tableView_->addGestureRecognizer(press);
  pageIndex_ = 1;
  // The bank is read once, at load, and every search and favourite request from this screen uses
  // it.
  softName_ = context_->subject().product.value;
  // The list and the paging bar stay hidden until showResults has a first page to show.
  tableView_->setHidden(true);
  bottomToolbar_->setHidden(true);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void FindTestViewController::viewDidDisappear(bool animated) {
  VDAppStatistics::pageviewEndWithViewController(*this);
}

// ---- searching ----

void FindTestViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar) {
  searchBar.resignFirstResponder();
  findContent_ = searchBar.text();
  // Length is counted in UTF-16 units. "ab" is 2 and is sent; one Chinese character is 1 and is
  // refused; a character outside the basic plane counts as 2.
  const std::size_t length = core::utf16Length(findContent_);
  if (length == 0) {
    showAlert("提示", "请输入关键字");
  } else if (length == 1) {
    showAlert("提示", "关键字不得少于2个汉字");
  } else {
    // A new search always starts at page 1.
    pageIndex_ = 1;
    search();
    searchBar.resignFirstResponder();
  }
}

void FindTestViewController::search() {
  // Each request makes a fresh SearchTest client and keeps it in searchTestBll_, replacing any
  // earlier one. Its reply goes to searchReplied.
  searchTestBll_ = std::make_shared<SearchTest>(context_->services());
  searchTestBll_->findTest(searchJson(softName_, findContent_, pageIndex_),
                           ui::whileAlive(*this, [](FindTestViewController& s, bool ok,
                                                    const core::Value& json) { s.searchReplied(ok, json); }));
}

void FindTestViewController::restoreShownSearch() {
  findContent_ = shownContent_;
  // Before any page has been shown, shownPage_ is 0, so paging falls back to page 1.
  pageIndex_ = shownPage_ > 0 ? shownPage_ : 1;
}

void FindTestViewController::searchReplied(bool ok, const core::Value& json) {
  // A later reply supersedes a page still being built.
  const std::uint64_t serial = ++searchSerial_;
  // Every reply takes a new serial, a failed one too, so a page still being built for an earlier
  // reply is dropped.
  if (!ok) {
    restoreShownSearch();
    showAlert(kListTitle, FailurePresenter::replyText(json, core::localized("unFindTest")));
    return;
  }
  const core::Value body = json["Body"];
  // A body that can't hold questions skips the worker and goes straight to showResults, with a hit
  // count of 0 and whatever refusedPage makes of it.
  if (!QuestionListPaging::mayHoldQuestions(body)) {
    showResults(0, QuestionListPaging::refusedPage(body));
    return;
  }
  // The page reads the bank: built on a worker, shown when it is back (and only while this screen is).
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = body.deepCopy(), bank = context_->bankLocation()] {
        return QuestionListPaging::buildPage(body, bank);
      },
      [serial, hits = json["Message"].toInt()](FindTestViewController& self,
                                               std::optional<QuestionListPaging::Page> page) {
        // Replies A then B take serials 1 and 2; if A's page finishes after B has arrived, 1 != 2
        // and A's page is dropped.
        if (serial == self.searchSerial_) self.showResults(hits, std::move(page));
      });
}

void FindTestViewController::showResults(std::int64_t hits, std::optional<QuestionListPaging::Page> page) {
  // When the worker built no page, or the page carries a refusal, the rows on screen stay and the
  // keywords and page go back to theirs.
  if (!page || !page->refusal.empty()) {
    restoreShownSearch();
    showAlert(kListTitle, page ? page->refusal : core::localized("unFindTest"));
    return;
  }
  testsList_ = std::move(page->questions);
  rowTable_->setRows(std::move(page->rows));
  testsCount_ = hits;
  pageCount_ = QuestionListPaging::pageCountFor(testsCount_);
  // The shown search is recorded only here, after success, so paging always continues the search
  // the rows belong to.
  shownContent_ = findContent_;
  shownPage_ = pageIndex_;
  tableView_->setHidden(false);
  bottomToolbar_->setHidden(false);
  setTitle("“" + findContent_ + "”查找到" + std::to_string(testsCount_) + "题");
  pageButton_->setTitle(QuestionListPaging::pageButtonTitle(pageIndex_, pageCount_));
  tableView_->reloadData();
  // Each new page starts scrolled to its top.
  tableView_->setContentOffset({0, 0});
}

// ---- paging ----

void FindTestViewController::previousPage() {
  // On the first page nothing is asked and the page stays as it is.
  if (pageIndex_ <= 1) {
    showAlert(kListTitle, QuestionListPaging::kFirstPageMessage);
    return;
  }
  --pageIndex_;
  search();
}

void FindTestViewController::nextPage() {
  // Before any page arrives pageCount_ is 0, so 1 >= 0 refuses here too.
  if (pageIndex_ >= pageCount_) {
    showAlert(kListTitle, "已经是最后一页了！");
    return;
  }
  // The page moves before the reply comes; if the reply fails, restoreShownSearch moves it back.
  ++pageIndex_;
  search();
}

void FindTestViewController::fastPaging() {
  // With one page or none, no jump is offered.
  if (pageCount_ <= 1) return;
  PageJumpAlert::show("快速翻页",
                      ui::whileAlive(*this, [](FindTestViewController& self, const std::string& typed) {
                        // The search runs only when pageToOpen returns a page for the typed text.
                        if (auto page = PageJumpAlert::pageToOpen(typed, self.pageIndex_, self.pageCount_,
                                                                  QuestionListPaging::kSamePageMessage)) {
                          self.pageIndex_ = *page;
                          self.search();
                        }
                      }));
}

void FindTestViewController::browsePage() {
  // Reading opens at the first question of the page shown; an empty page opens nothing.
  if (testsList_.empty()) return;
  AnsweringLauncher::openReading(*context_, *this, testsList_, testsList_.front(), FunctionModule::FindTest,
                                 kTitle, std::nullopt);
}

// ---- favourites ----

void FindTestViewController::longPressed(ui::GestureRecognizer& recognizer) {
  const ui::GestureState state = recognizer.state();
  // The row under the finger is recomputed on Began and Changed. The sheet is offered once, at
  // Began, and only when the press is over a row.
  if (state != ui::GestureState::Began && state != ui::GestureState::Changed) return;
  longPressRow_ = tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
  if (state != ui::GestureState::Began || !longPressRow_) return;
  // The sheet has no delegate; its onClicked handler does the work.
  auto sheet = std::make_shared<ui::ActionSheet>(kListTitle, std::weak_ptr<ui::ActionSheetDelegate>{}, "取消",
                                                 std::nullopt, std::vector<std::string>{kFavouriteTitle});
  const auto weak = ui::weakScreen(*this);
  sheet->onClicked = [weak](ui::ActionSheet& s, int index) {
    auto self = weak.lock();
    // Only the favourite button acts, and the cancel button does nothing. The row comes from
    // longPressRow_ at tap time and is checked against the current rows, which a new page may have
    // replaced in the meantime.
    if (!self || index != s.firstOtherButtonIndex() || !self->longPressRow_) return;
    const int row = self->longPressRow_->row;
    if (row < 0 || row >= static_cast<int>(self->findTestsArray().size())) return;
    self->addFavourite(self->findTestsArray()[static_cast<std::size_t>(row)].AID);
  };
  sheet->showInView(view());
}

void FindTestViewController::addFavourite(const std::string& aid) {
  // A fresh client each time; its reply comes back through MyFavoriteDelegate to didAddfavour.
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  myFavoriteBll_->addfavour(favouriteJson(softName_, aid));
}

void FindTestViewController::didAddfavour(bool ok, const core::Value& json) {
  if (!ok) {
    showAlert(kFavouriteTitle, FailurePresenter::replyText(json, core::localized("nodataMessage")));
    return;
  }
  // The server's word on the favourite, when its answer has the shape of one (a flag and a text);
  // else what is wrong with the reply.
  const core::Value body = json["Body"];
  const core::Value message = json["Message"];
  // Only the type of "Body" is checked, not its value, so a "Body" of false with a non-empty
  // "Message" still shows that message.
  const bool flag = body.isBool() || body.isNumber();
  if (flag && message.isString() && !message.str().empty()) {
    showAlert(kFavouriteTitle, FailurePresenter::shortened(message.str()));
  } else {
    showAlert(kFavouriteTitle, FailurePresenter::malformedMessage());
  }
}
