/*
 * Loads a chapter's questions from the server, builds their list rows on a worker and shows them a
 * page at a time above a paging bar. A row tap or the browse button opens the answering screen on
 * the current page's questions. Control runs viewDidLoad → getChapterTests → chapterAnswered →
 * worker build → chapterBuilt → initFastLearnData → showPage. showPage cuts the same range from
 * testsList_ and chapterTestArray_. A tap on table row n therefore opens
 * currentPageTestsArray_[n].
 */
#include "screens/practice/FastLearnDetailViewController.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "model/AnsweringMode.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "questions/TestBuilder.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/PageJumpAlert.h"
#include "screens/common/QuestionListPaging.h"
#include "screens/common/ScreenLayout.h"
#include "screens/practice/PracticeLaunch.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

// The entries of `all` from `start`, at most `count` of them.
template <class T>
std::vector<T> cut(const std::vector<T>& all, std::size_t start, std::size_t count) {
  // A start past the end gives an empty list; otherwise the slice stops at the end. With 25
  // entries, start 20 and count 10 give entries 20 to 24.
  if (start >= all.size()) return {};
  const std::size_t end = std::min(all.size(), start + count);
  return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(start), all.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

FastLearnDetailViewController::FastLearnDetailViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void FastLearnDetailViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const ui::Rect b = root->bounds();
  // The table fills the screen above a strip one toolbar high, where the paging bar goes.
  fastLearnTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, b.width(), b.height() - ui::Toolbar::kHeight});
  fastLearnTableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(fastLearnTableView_);

  auto bar = ScreenLayout::pagingBar(
      *this, {0, b.height() - ui::Toolbar::kHeight, b.width(), ui::Toolbar::kHeight},
      &FastLearnDetailViewController::previousPage, &FastLearnDetailViewController::fastPaging,
      &FastLearnDetailViewController::nextPage, &FastLearnDetailViewController::browsePage);
  bottomToolBar_ = bar.toolbar;
  pageButton_ = bar.pageButton;
  root->addSubview(bottomToolBar_);
  setView(root);
}

void FastLearnDetailViewController::viewDidLoad() {
  pageIndex_ = 1;
  // Taps outside the current page's questions are ignored.
  rowTable_->attach(*fastLearnTableView_, ui::whileAlive(*this, [](FastLearnDetailViewController& self, int row) {
    if (row < 0 || row >= static_cast<int>(self.currentPageTestsArray_.size())) return;
    self.pushToExamingVC(self.currentPageTestsArray_[static_cast<std::size_t>(row)]);
  }));
  // The table and the bar stay hidden until a chapter's questions arrive, so a failed load shows
  // only its alert.
  fastLearnTableView_->setHidden(true);
  bottomToolBar_->setHidden(true);
  setTitle(navTitle_);
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  getChapterTests();
}

void FastLearnDetailViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// ---- loading ----

void FastLearnDetailViewController::getChapterTests() {
  // A new builder is made for each load with softname_ and chapterid_. Its reply is handled only
  // while the screen still exists.
  chapterBll_ = std::make_shared<ChapterTestBuilder>(context_->services());
  chapterBll_->setSoftname(softname_);
  chapterBll_->setChapterid(chapterid_);
  const auto weak = ui::weakScreen(*this);
  chapterBll_->chapterTests([weak](bool ok, const core::Value& reply) {
    if (auto self = weak.lock()) self->chapterAnswered(ok, reply);
  });
}

void FastLearnDetailViewController::chapterAnswered(bool ok, const core::Value& reply) {
  if (!ok) {
    // Without a reply text, the localized "nodataMessage" is shown.
    FailurePresenter::alert(navTitle_, FailurePresenter::replyText(reply, core::localized("nodataMessage")),
                            "OK");
    return;
  }
  // The chapter's questions are read from the bank on a worker (from a copy of the reply), with their
  // rows; they are shown when they are back, while this screen is.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = TestBuilder::copyForBuild(reply["Body"]), bank = context_->bankLocation()] {
        // A failed build yields an empty page, which chapterBuilt then reports as an empty set.
        return QuestionListPaging::buildPage(body, bank).value_or(QuestionListPaging::Page{});
      },
      [reply](FastLearnDetailViewController& self, QuestionListPaging::Page built) {
        self.chapterBuilt(reply, std::move(built.questions), std::move(built.rows), built.refusal);
      });
}

void FastLearnDetailViewController::chapterBuilt(const core::Value& reply, QuestionsArray questions,
                                                 std::vector<QuestionListRow> rows, const std::string& refusal) {
  // The questions and the reply are stored before any check, so they are kept even when an alert
  // follows.
  testsList_ = std::move(questions);
  testsJSON_ = reply;
  AppShell* app = context_->shell();
  // Reachability is checked after the reply has arrived. When the app is offline, the network
  // alert replaces the list; with no shell the check is skipped.
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  if (!refusal.empty()) {
    FailurePresenter::alert(kListTitle, refusal, "OK");
    return;
  }
  if (testsList_.empty()) {
    FailurePresenter::alert(kListTitle, PracticeLaunch::failureText(reply, "requestFaile", "nodataMessage"),
                            "OK");
    return;
  }
  initFastLearnData(std::move(rows));
}

void FastLearnDetailViewController::initFastLearnData(std::vector<QuestionListRow> rows) {
  chapterTestArray_ = std::move(rows);
  testsCount_ = static_cast<std::int64_t>(chapterTestArray_.size());
  pageCount_ = getPageCount(testsCount_);
  pageIndex_ = 1;
  fastLearnTableView_->setHidden(false);
  bottomToolBar_->setHidden(false);
  showPage();
}

int FastLearnDetailViewController::getPageCount(std::int64_t count) {
  return QuestionListPaging::pageCountFor(count);
}

void FastLearnDetailViewController::showPage() {
  // Page p starts at (p − 1) × kPageSize, so page 3 starts at 2 × kPageSize. The last page may
  // hold fewer entries.
  const std::size_t start = static_cast<std::size_t>(pageIndex_ - 1) * kPageSize;
  rowTable_->setRows(cut(chapterTestArray_, start, kPageSize));
  currentPageTestsArray_ = cut(testsList_, start, kPageSize);
  fastLearnTableView_->reloadData();
  // Each newly shown page opens scrolled to its top.
  fastLearnTableView_->setContentOffset({0, 0});
  setToolBarPageButton();
}

void FastLearnDetailViewController::setToolBarPageButton() {
  pageButton_->setTitle(QuestionListPaging::pageButtonTitle(pageIndex_, pageCount_));
}

// ---- paging ----

void FastLearnDetailViewController::previousPage() {
  // On the first page the user is told so, and the page does not move.
  if (pageIndex_ <= 1) {
    FailurePresenter::alert(navTitle_, QuestionListPaging::kFirstPageMessage, "OK");
    return;
  }
  --pageIndex_;
  showPage();
}

void FastLearnDetailViewController::nextPage() {
  if (pageIndex_ >= pageCount_) {
    FailurePresenter::alert(navTitle_, kLastPageMessage, "OK");
    return;
  }
  ++pageIndex_;
  showPage();
}

void FastLearnDetailViewController::fastPaging() {
  PageJumpAlert::show(kJumpTitle, ui::whileAlive(*this, [](FastLearnDetailViewController& self,
                                                           const std::string& typed) {
                        // The page changes only when pageToOpen yields one for the typed text; it
                        // is also given the same-page message.
                        if (auto page = PageJumpAlert::pageToOpen(typed, self.pageIndex_, self.pageCount_,
                                                                  kSamePageMessage)) {
                          self.pageIndex_ = *page;
                          self.showPage();
                        }
                      }));
}

void FastLearnDetailViewController::browsePage() {
  // Opens the page's first question; an empty page does nothing.
  if (!currentPageTestsArray_.empty()) pushToExamingVC(currentPageTestsArray_.front());
}

void FastLearnDetailViewController::pushToExamingVC(const std::shared_ptr<Questions>& current) {
  // The answering screen gets only the current page's questions, starting at the chosen one, in
  // reading mode with exam as its redo mode.
  AnsweringLauncher::open(*context_, *this, currentPageTestsArray_, current, [this](AnsweringScreen& screen) {
    screen.setOriginalMode(AnsweringMode::Reading);
    screen.setRedoMode(AnsweringMode::Exam);
    screen.setChapterName(kListTitle);
    screen.setTestsJSON(testsJSON_);
    screen.setIsAllow(false);
  });
}
