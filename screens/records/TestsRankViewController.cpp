/*
 * Shows two ranked question lists, the error rank and the favourite rank, one for each segment, as
 * horizontally paged tables with a page counter and a jump dialog below them. A rank's reply is
 * built into pages on a worker (rankReplied, then rankBuilt) and cached per rank in rankData, so
 * switching back to a rank reuses it; intRankView then draws it. Only a window of tables, from
 * locIndex_ to endIndex_, exists at a time. initScrollView builds that window around a page, and
 * scrollViewDidScroll slides it through loadTestView as the user nears either end. Touching a row
 * opens the answering screen on that question.
 */
#include "screens/records/TestsRankViewController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/VDAppStatistics.h"
#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "questions/AnsweringScreen.h"
#include "questions/TestBuilder.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/QuestionListPaging.h"
#include "screens/common/QuestionRowCell.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

constexpr double kBarHeight = 44;

}  // namespace

TestsRankViewController::TestsRankViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

// Five spaces of padding come before the figures: page 3 of 12 gives "     3/12".
std::string TestsRankViewController::pageTitle(int pageIndex, int pageCount) {
  char text[64];
  std::snprintf(text, sizeof text, "     %d/%d", pageIndex, pageCount);
  return text;
}

// ---- views ----

void TestsRankViewController::loadView() {
  // Three bands: a 44-point top bar with the segment control, the scroll view between the two bars
  // (full height minus 88), and a dark 44-point bottom bar holding the page button.
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const ui::Rect b = root->bounds();
  // The control actions capture only this weak handle, so they do nothing once the screen is gone.
  const auto weak = ui::weakScreen(*this);

  auto top = std::make_shared<ui::View>(ui::Rect{0, 0, b.width(), kBarHeight});
  top->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
  top->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  segmentedControl_ = std::make_shared<ui::SegmentedControl>(
      std::vector<std::string>{kErrorRank, kFavourRank},
      ui::Rect{20, (kBarHeight - ui::SegmentedControl::kHeight) / 2, b.width() - 40, ui::SegmentedControl::kHeight});
  segmentedControl_->setSelectedSegmentIndex(0);
  segmentedControl_->addTarget(ui::ControlEvent::ValueChanged, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->segSwitch();
  });
  top->addSubview(segmentedControl_);
  root->addSubview(top);

  rankScrollView_ =
      std::make_shared<ui::ScrollView>(ui::Rect{0, kBarHeight, b.width(), b.height() - 2 * kBarHeight});
  root->addSubview(rankScrollView_);

  auto bottom = std::make_shared<ui::View>(ui::Rect{0, b.height() - kBarHeight, b.width(), kBarHeight});
  bottom->setBackgroundColor(ui::Color::rgb255(40, 40, 40));
  bottom->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  pageButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom, {b.width() / 2 - 60, 0, 120, kBarHeight});
  pageButton_->setTitleColor(ui::Color::white());
  pageButton_->setHidden(true);
  pageButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->fastPaging();
  });
  bottom->addSubview(pageButton_);
  root->addSubview(bottom);
  setView(root);
}

void TestsRankViewController::viewDidLoad() {
  if (title().empty()) setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  softName_ = context_->subject().product.value;
  AppShell* app = context_->shell();
  // When offline, this shows the shared offline notice and makes no request. With no shell at all,
  // the request still goes ahead.
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  getErrorTestRank(softName_);
}

// ---- the two ranks ----

TestsRankViewController::Rank TestsRankViewController::shownRank() const {
  return segmentedControl_->selectedSegmentIndex() == 1 ? Rank::Favour : Rank::Error;
}

void TestsRankViewController::segSwitch() {
  // Reset before the request; setPageButton recomputes it from the offset once a rank is drawn.
  pageIndex_ = 1;
  const int segment = segmentedControl_->selectedSegmentIndex();
  VDAppStatistics::logEvent(VDAppStatistics::kSegSwitchEvent,
                            std::optional<std::string>(segmentedControl_->titleForSegmentAtIndex(segment)),
                            VDAppStatistics::kRankingScreenName);
  if (segment == 0)
    getErrorTestRank(softName_);
  else
    getFavourRank(softName_);
}

bool TestsRankViewController::showBuiltRank(Rank rank) {
  const RankData& data = rankData(rank);
  // A rank counts as built only with both rows and questions. rankBuilt clears the questions of an
  // empty reply, so that rank is asked for again next time.
  if (data.testsArray.empty() || data.testsList.empty()) return false;
  testsJSON_ = data.testsJSON;
  intRankView(data.testsArray, data.testsList);
  return true;
}

void TestsRankViewController::getErrorTestRank(const std::string& bank) {
  if (showBuiltRank(Rank::Error)) return;
  wrongRedoBll_ = std::make_shared<WrongRedo>(context_->services());
  wrongRedoBll_->delegate = weakAs<WrongRedoDelegate>();
  wrongRedoBll_->errorTestRank(bank);
}

void TestsRankViewController::getFavourRank(const std::string& bank) {
  if (showBuiltRank(Rank::Favour)) return;
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  myFavoriteBll_->favourRank(bank);
}

void TestsRankViewController::didErrorTestRank(bool ok, const core::Value& json) {
  rankReplied(Rank::Error, ok, json);
}

void TestsRankViewController::didFavourRank(bool ok, const core::Value& json) {
  rankReplied(Rank::Favour, ok, json);
}

void TestsRankViewController::rankReplied(Rank rank, bool ok, const core::Value& json) {
  if (!ok) {
    // A null "Body" comes with the client's no-data text; a reply of the wrong shape says so.
    FailurePresenter::notice(FailurePresenter::failureMessage(json));
    return;
  }
  // The rank reads the bank: its questions and rows are built on a worker from a copy of the reply and
  // shown when they are back, while this screen is.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = TestBuilder::copyForBuild(json["Body"]), bank = context_->bankLocation()] {
        // If buildPage yields nothing, the result is an empty page, which rankBuilt reports with
        // "nodataMessage".
        return QuestionListPaging::buildPage(body, bank).value_or(QuestionListPaging::Page{});
      },
      [rank, json](TestsRankViewController& self, QuestionListPaging::Page built) {
        self.rankBuilt(rank, json, built.refusal, std::move(built.questions), std::move(built.rows));
      });
}

void TestsRankViewController::rankBuilt(Rank rank, const core::Value& json, const std::string& refusal,
                                        QuestionsArray questions, std::vector<QuestionListRow> rows) {
  RankData& data = rankData(rank);
  data.testsJSON = json;
  // On an empty result, the build's refusal text is shown, or "nodataMessage" when there is none.
  // The old rows stay, but the cleared question list keeps showBuiltRank from reusing them.
  if (questions.empty()) {
    data.testsList.clear();
    FailurePresenter::notice(refusal.empty() ? core::localized("nodataMessage") : refusal);
    return;
  }
  data.testsList = std::move(questions);
  data.testsArray = std::move(rows);
  // A rank that comes back after the user has switched to the other one waits for its segment.
  if (rank != shownRank()) return;
  // Only the shown rank updates testsJSON_, which is handed on to the answering screen.
  testsJSON_ = json;
  intRankView(data.testsArray, data.testsList);
}

void TestsRankViewController::intRankView(const std::vector<QuestionListRow>& rows,
                                          const QuestionsArray& questions) {
  // Builds one QuestionRowTable per page of rows. pushToExamingVC looks up the touched row in
  // testsList_ by the same page and row numbers, so setTestsRankData must split rows and questions
  // alike.
  pageRows_.clear();
  for (std::vector<QuestionListRow>& page : setTestsRankData(rows)) {
    // A row is as high as its title and answer line and 20 more.
    auto source = std::make_shared<QuestionRowTable>(kCellIdentifier, [](const ui::TableView& table,
                                                                        const QuestionListRow& row) {
      return QuestionRowCell::wholeWidthHeight(table, row, 20);
    });
    source->setRows(std::move(page));
    pageRows_.push_back(std::move(source));
  }
  testsList_ = setTestsRankData(questions);
  initScrollView(0, true);
  setPageButton();
}

// ---- page tables ----

int TestsRankViewController::pageWidth() const {
  // At least 1, so the page divisions never divide by zero while the scroll view has no width.
  return std::max(1, static_cast<int>(rankScrollView_->bounds().width()));
}

int TestsRankViewController::shownPage() const {
  // Gives the whole page under the left edge: offset 700 at width 320 gives page 2.
  return static_cast<int>(rankScrollView_->contentOffset().x) / pageWidth();
}

std::vector<int> TestsRankViewController::pagesWithTables() const {
  std::vector<int> pages;
  for (const auto& view : rankScrollView_->subviews())
    if (dynamic_cast<ui::TableView*>(view.get())) pages.push_back(view->tag() - 1);
  std::sort(pages.begin(), pages.end());
  return pages;
}

void TestsRankViewController::removeTables(const std::function<bool(int page)>& drop) {
  const auto views = rankScrollView_->subviews();  // a copy: removal changes the list
  for (const auto& view : views)
    if (dynamic_cast<ui::TableView*>(view.get()) && drop(view->tag() - 1)) view->removeFromSuperview();
}

void TestsRankViewController::addTable(int page) {
  // A page kept on screen while the window moved (see loadTestView) still has its table.
  for (const auto& view : rankScrollView_->subviews())
    if (dynamic_cast<ui::TableView*>(view.get()) && view->tag() == page + 1) return;
  // Each table is the size of the scroll view's frame and sits at page × pageWidth: page 4 at
  // width 320 starts at x 1280.
  const ui::Rect frame = rankScrollView_->frame();
  auto table = std::make_shared<ui::TableView>(
      ui::Rect{static_cast<double>(page) * pageWidth(), 0, frame.width(), frame.height()});
  table->setTag(page + 1);
  // Only a page inside 0..pageCount()-1 gets rows. A touched row reaches pushToExamingVC through
  // whileAlive, so only while this screen exists.
  if (page >= 0 && page < pageCount())
    pageRows_[static_cast<std::size_t>(page)]->attach(
        *table, ui::whileAlive(*this, [page](TestsRankViewController& self, int row) { self.pushToExamingVC(page, row); }));
  rankScrollView_->addSubview(table);
  table->reloadData();
}

void TestsRankViewController::initScrollView(int page, bool isFirst) {
  // addTable skips any page that already has a table, so without this step a previous rank's
  // tables would stay.
  removeTables([](int) { return true; });
  rankScrollView_->setPagingEnabled(true);
  rankScrollView_->setShowsHorizontalScrollIndicator(false);
  rankScrollView_->setBounces(false);
  rankScrollView_->setDecelerationRate(1.0);
  rankScrollView_->setScrollViewDelegate(weakAs<ui::ScrollViewDelegate>());

  const int pages = pageCount();
  // The window starts at the page minus half the page count when there are fewer pages than
  // kMaxTables, or four pages before the page otherwise, and never below 0. For example, with at
  // least kMaxTables pages, page 10 gives a start of 6.
  const int first = std::max(0, pages < kMaxTables ? page - pages / 2 : page - 4);
  locIndex_ = first;
  int made = 0;
  for (int g = first; g < pages; ++g) {
    addTable(g);
    ++made;
    // endIndex_ becomes the last page that got a table: either the final page, or the
    // kMaxTables-th table from first if the cap is reached first.
    if (g == pages - 1) endIndex_ = pages - 1;
    if (made == kMaxTables) {
      endIndex_ = first + kMaxTables - 1;
      break;
    }
  }
  if (isFirst) rankScrollView_->setContentOffset({0, 0});
  // The content spans every page even though only the window has tables, so scrolling can reach
  // pages that are still to be added.
  rankScrollView_->setContentSize(
      {static_cast<double>(pages) * pageWidth(), rankScrollView_->frame().height()});
}

void TestsRankViewController::loadTestView(int page) {
  const int pages = pageCount();
  int n = 0;
  int step = 1;
  // A page of endIndex_ + 1 means growing forward; any other page is taken as growing backward
  // from locIndex_ - 1.
  if (page == endIndex_ + 1) {
    if (endIndex_ == pages) return;
    // Adds up to kLoadStep pages, fewer near the end. At the last page, pages - page is 0 and
    // nothing is added.
    n = std::min(kLoadStep, pages - page);
    if (n < 1) return;
  } else {
    if (locIndex_ == 0) return;
    // Going backward, n stops at page 0: if kLoadStep is larger than 2, page 2 gives an n of 3 and
    // adds pages 2, 1 and 0.
    n = page < kLoadStep ? page + 1 : kLoadStep;
    step = -1;
  }
  for (int i = 0; i < n; ++i) addTable(page + i * step);
  // Drop the tables at the far end; the page on show and its neighbours keep theirs, so a window
  // narrower than usual (few pages, after a jump) never empties the page the user is looking at.
  const int shown = shownPage();
  const int from = locIndex_, to = endIndex_;
  removeTables([&](int p) {
    // Going forward, the first n pages of the old window are dropped; going backward, the last n.
    // For example, with a window of 0..9 and an n of 3 going forward, pages 0 to 2 go, except any
    // page within one of the shown page.
    const bool out = step > 0 ? p < from + n : p > to - n;
    return out && std::abs(p - shown) > 1;
  });
  // The window indices shift by n in the direction of growth, e.g. 0..9 becomes 3..12.
  locIndex_ += n * step;
  endIndex_ += n * step;
}

void TestsRankViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  if (&scrollView != rankScrollView_.get()) return;
  const int x = static_cast<int>(scrollView.contentOffset().x);
  // The direction comes from comparing with the last offset. Going forward, the next pages load
  // once the shown page passes endIndex_ - 3: at width 320 with endIndex_ 9, offset 2240 (page 7)
  // loads from page 10.
  if (x > lastOffsetX_) {
    lastOffsetX_ = x;
    if (x / pageWidth() > endIndex_ - 3) loadTestView(endIndex_ + 1);
  } else if (x < lastOffsetX_) {
    lastOffsetX_ = x;
    // Going backward, a shown page below locIndex_ + 3 loads the pages before the window.
    if (x / pageWidth() < locIndex_ + 3) loadTestView(locIndex_ - 1);
  }
  setPageButton();
}

void TestsRankViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
  if (&scrollView == rankScrollView_.get()) setPageButton();
}

void TestsRankViewController::setPageButton() {
  pageButton_->setHidden(false);
  // One-based page number: offset 640 at width 320 gives 3.
  pageIndex_ = static_cast<int>(rankScrollView_->contentOffset().x / pageWidth() + 1);
  pageButton_->setTitle(pageTitle(pageIndex_, pageCount()));
}

// ---- jump to a page ----

void TestsRankViewController::fastPaging() {
  auto alert = std::make_shared<UIAlertViewBlock>("快速翻页", QuestionListPaging::kJumpMessage, nullptr,
                                                  QuestionListPaging::kCancelButton,
                                                  std::vector<std::string>{QuestionListPaging::kJumpButton});
  alert->setAlertViewStyle(ui::AlertView::Style::PlainTextInput);
  if (ui::TextField* field = alert->textFieldAtIndex(0)) field->setKeyboardType(ui::KeyboardType::NumberPad);
  std::weak_ptr<ui::AlertPanel> weakAlert = alert->weak_from_this();
  const auto weak = ui::weakScreen(*this);
  // The completion holds both the screen and the alert weakly and acts only if both still exist.
  alert->setCompletion([weak, weakAlert](bool, int buttonIndex) {
    auto self = weak.lock();
    auto shown = std::static_pointer_cast<ui::AlertView>(weakAlert.lock());
    // Index 1 is the jump button; index 0 is cancel.
    if (buttonIndex != 1 || !self || !shown) return;
    const ui::TextField* field = shown->textFieldAtIndex(0);
    const int n = core::intValue(field ? field->text() : "");
    const int pages = self->pageCount();
    // Casting to unsigned makes a negative n larger than any page count, so negatives are refused
    // along with 0 and pages past the end.
    if (n == 0 || static_cast<unsigned>(n) > static_cast<unsigned>(pages)) {
      FailurePresenter::notice(QuestionListPaging::rangeMessage(pages));
      return;
    }
    if (n - 1 == self->shownPage()) return;
    // Moves to the page first, then rebuilds the window around it. Only page 1 counts as a first
    // build, which also rewinds the offset to 0.
    self->rankScrollView_->setContentOffset({static_cast<double>((n - 1) * self->pageWidth()), 0});
    self->initScrollView(n - 1, n == 1);
    self->setPageButton();
  });
  alert->show();
}

// ---- rows ----

void TestsRankViewController::pushToExamingVC(int page, int row) {
  // Page and row are checked against testsList_, so a touch outside the built questions does
  // nothing.
  if (page < 0 || page >= static_cast<int>(testsList_.size())) return;
  const QuestionsArray& questions = testsList_[page];
  if (row < 0 || row >= static_cast<int>(questions.size())) return;
  // Opens the answering screen over the whole page's questions, starting at the touched one. It
  // opens in reading mode, with exam as the redo mode, and carries the shown rank's testsJSON_.
  AnsweringLauncher::open(*context_, *this, questions, questions[row], [this](AnsweringScreen& screen) {
    screen.setOriginalMode(AnsweringMode::Reading);
    screen.setRedoMode(AnsweringMode::Exam);
    screen.setChapterName(kTitle);
    screen.setTestsJSON(testsJSON_);
    screen.setIsAllow(false);
  });
}
