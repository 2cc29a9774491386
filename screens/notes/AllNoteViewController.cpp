/*
 * Lists the notes on one question. Row 0 holds the user's own note panel (MyNoteViewController);
 * the rows after it hold the notes in noteArray_, each built when the table first shows it, or a
 * placeholder row when there are none. The first page comes through getAllNoteByAID and
 * didGetAllNoteByAID, and further pages through loadFurtherPage. Both shape each page on a worker
 * and merge it on the main thread in mergeNotes and nextInitArray, while paging_ keeps the page
 * number, the next-page flag and the footer. The own-note panel calls back through panelDidChange,
 * reloadNotePage and noteDeleted.
 */
#include "screens/notes/AllNoteViewController.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/NotePageFiller.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "model/Note.h"
#include "platform/runloop/TaskAndReply.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/common/FailurePresenter.h"
#include "screens/notes/MyNoteViewController.h"
#include "screens/notes/NoteLayout.h"
#include "screens/notes/NotePageReply.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

constexpr double kListWidth = 320;
constexpr double kRowInset = 5;  // a note row's view sits this far in from its cell

}  // namespace

AllNoteViewController::AllNoteViewController(std::shared_ptr<AppContext> context)
    : NoteListViewController(std::move(context)) {}

void AllNoteViewController::loadView() {
  // The table is the whole view and stretches with it in both directions.
  myTabelView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  myTabelView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  myTabelView_->setBackgroundColor(ui::Color::white());
  setView(myTabelView_);
}

void AllNoteViewController::viewDidLoad() {
  setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  // Stored for loadFurtherPage, which sends no request when this is empty.
  questionId_ = context_->userSession()["ALLTESTID"].toString();
  initArray();
}

void AllNoteViewController::viewDidAppear(bool) {
  // Focus goes to the own-note box only when it exists, is not already editing, sits in a window
  // and no view up its superview chain is hidden.
  ui::TextView* box = myNoteVC_ ? myNoteVC_->noteTextView() : nullptr;
  if (!box || box->isEditing() || !box->window()) return;
  for (const ui::View* v = box; v; v = v->superview())
    if (!v->isVisibleSelf()) return;  // the user has a note: the box does not show
  box->becomeFirstResponder();
}

// ---- building ----

void AllNoteViewController::initArray() {
  // Everything is reset before row 0 is rebuilt, so a second call starts from an empty list and
  // from the first page.
  viewArr_.clear();
  myTabelView_->setDataSource(weakAs<ui::TableViewDataSource>());
  myTabelView_->setDelegate(weakAs<ui::TableViewDelegate>());
  noteArray_.clear();
  paging_.restart();

  // Row 0: the panel with the user's own note.
  auto made = context_->factory().instantiateViewControllerWithIdentifier(MyNoteViewController::kIdentifier);
  // If the factory gives anything else, a 10-point empty view takes row 0, so note rows still
  // start at 1 and map to noteArray_[row - 1].
  myNoteVC_ = std::dynamic_pointer_cast<MyNoteViewController>(made);
  if (myNoteVC_) {
    myNoteVC_->setJson(myNoteJson_);
    myNoteVC_->setAllNoteVC(ui::weakScreen(*this));
    myNoteVC_->setIsOne(true);
    ui::View& panel = myNoteVC_->view();
    ui::Rect frame = panel.frame();
    // Row 0 is cut to logoBottom, and heightForRowAtIndexPath takes a further 10 off it.
    frame.size.height = myNoteVC_->logoBottom();
    panel.setFrame(frame);
    viewArr_.push_back(myNoteVC_->sharedView());
  } else {
    viewArr_.push_back(std::make_shared<ui::View>(ui::Rect(0, 0, kListWidth, 10)));
  }

  // Only an array body is read, and it is read as page 1; any other value leaves the list empty.
  if (json_.isArray())
    noteArray_ = NotePageFiller::getNoteArr(json_, 1, NotePageFiller::notePageContext(*context_));
  rebuildNoteRows();

  paging_.attachFooter(*myTabelView_, kListWidth, weakAs<LoadMoreFooterViewDelegate>());
  myTabelView_->reloadData();
}

void AllNoteViewController::rebuildNoteRows() {
  // Keeps row 0 and drops every built note row, because their indexes may no longer match
  // noteArray_.
  viewArr_.resize(1);
  placeholder_.reset();
  if (noteArray_.empty()) {
    placeholder_ = placeholderView(*myTabelView_, kListWidth);
    viewArr_.push_back(placeholder_);
    return;
  }
  // A note's row is built when the table first shows it (buildRow): a long list costs what shows.
  viewArr_.resize(noteArray_.size() + 1);
}

void AllNoteViewController::buildRow(std::size_t row) {
  // Nothing is built for row 0, a row out of range, a row already built or a row with no matching
  // note.
  if (row == 0 || row >= viewArr_.size() || viewArr_[row] || row - 1 >= noteArray_.size()) return;
  viewArr_[row] = initNoteView(*noteArray_[row - 1], static_cast<int>(row - 1));
}

// Must match initNoteView's arithmetic. For example, a text height of 40 gives 40 + 20 + 30 + 10 =
// 100, and heightForRowAtIndexPath then adds the inset above and below, giving 110.
double AllNoteViewController::noteViewHeight(const Note& note) {
  // As initNoteView lays the row out: the text with 10 above and below, the name bar of 30, 10 below.
  constexpr double kNoteWidth = kListWidth - 2 * kRowInset;
  auto label = std::make_shared<ui::Label>(ui::Rect(10, 10, 0, 0));
  NoteLayout::setLabel(*label, note.noteStr, 17, NoteLayout::kTextFont, ui::Color::black(), kNoteWidth - 20);
  return label->frame().height() + 20 + 30 + 10;
}

std::shared_ptr<ui::View> AllNoteViewController::initNoteView(const Note& note, int index) const {
  constexpr double kNoteWidth = kListWidth - 2 * kRowInset;
  auto testLabel = std::make_shared<ui::Label>(ui::Rect(10, 10, 0, 0));
  NoteLayout::setLabel(*testLabel, note.noteStr, 17, NoteLayout::kTextFont, ui::Color::black(),
                       kNoteWidth - 20);
  auto testView = std::make_shared<ui::View>(ui::Rect(0, 0, kNoteWidth, testLabel->frame().height() + 20));
  testView->addSubview(testLabel);

  auto otherView = std::make_shared<ui::View>(ui::Rect(0, testView->frame().maxY(), kNoteWidth, 30));
  otherView->setTag(104);
  auto nameLabel = std::make_shared<ui::Label>(ui::Rect(10, 5, 0, 0));
  VDHelper::setLabel(*nameLabel, note.userName, 14, kNoteWidth / 2);
  nameLabel->setTextColor(ui::Color::darkGray());
  otherView->addSubview(nameLabel);
  auto timeLabel = std::make_shared<ui::Label>(ui::Rect(kNoteWidth / 2, 5, 0, 0));
  VDHelper::setLabel(*timeLabel, NoteLayout::rowTimeText(note.noteTime, context_->now()), 14, kNoteWidth / 2);
  timeLabel->setTextColor(ui::Color::gray());
  otherView->addSubview(timeLabel);

  const double height = testView->frame().height() + otherView->frame().height() + 10;
  auto noteView = std::make_shared<ui::View>(ui::Rect(0, 0, kNoteWidth, height));
  noteView->addSubview(testView);
  noteView->addSubview(otherView);
  auto contentView = std::make_shared<ui::View>(ui::Rect(kRowInset, kRowInset, kNoteWidth, height));
  contentView->addSubview(noteView);
  // The tag is the note's index in noteArray_. Interaction is off, so a touch on the row reaches
  // the table's selection.
  contentView->setTag(index);
  contentView->setUserInteractionEnabled(false);
  return contentView;
}

// ---- what the panel asks ----

void AllNoteViewController::panelDidChange() {
  VD_DCHECK_ON_MAIN_THREAD();
  myTabelView_->reloadData();
}

void AllNoteViewController::reloadNotePage(int page) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Marked as a reload rather than a next page, so nextInitArray removes notes that the reload
  // brings again.
  paging_.updatePage = page;
  paging_.isNextPage = false;
  getAllNoteByAID(page);
}

void AllNoteViewController::noteDeleted(std::int32_t nid) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Every note with that NID is removed. The rows are rebuilt because their indexes shift, and
  // loading more is allowed again.
  std::erase_if(noteArray_, [nid](const std::shared_ptr<Note>& note) { return note->NID == nid; });
  rebuildNoteRows();
  paging_.isHaveMore = true;
  myTabelView_->reloadData();
}

// ---- loading ----

void AllNoteViewController::getAllNoteByAID(int page) {
  // Kept for didGetAllNoteByAID, which receives only the reply.
  reloadPage_ = page;
  // Each request gets a new MyNote, and didGetAllNoteByAID releases it.
  myNoteBll_ = std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader());
  myNoteBll_->delegate = weakAs<MyNoteDelegate>();
  myNoteBll_->getAllNoteByAID(page);
}

void AllNoteViewController::loadFurtherPage() {
  paging_.isHaveMore = true;
  // Everything the worker needs is read here; the worker only asks the server and returns the reply.
  const std::string eName = context_->userSession()["appInfo"]["EName"].toString();
  const std::string question = questionId_;
  const int page = paging_.updatePage;
  // The worker also shapes the page, which looks its notes' questions up in the bank (one read).
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [eName, question, page, context = NotePageFiller::notePageContext(*context_),
       services = context_->services()] {
        // A missing application name or question sends no request and yields an empty reply.
        if (eName.empty() || question.empty()) return NotePageReply{};
        return NotePageReply::shape(
            std::make_shared<MyNote>(services)->getDataSynchroUserNoteSyn(question, eName, page), page, context);
      },
      [page](AllNoteViewController& self, NotePageReply reply) {
        // Set again in the reply because another load may have changed paging_ while the worker
        // ran. A next page is placed or appended without the duplicate pass.
        self.paging_.updatePage = page;
        self.paging_.isNextPage = true;
        self.mergeNotes(reply.ok, std::move(reply.notes), reply.replied);
      });
}

void AllNoteViewController::didGetAllNoteByAID(bool ok, const core::Value& json) {
  myNoteBll_.reset();
  const int page = reloadPage_;
  // A failed reply or a reply of the wrong shape merges as a failure. replied tells paging_
  // whether any body came back at all.
  if (!ok || !FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage)) {
    paging_.updatePage = page;
    paging_.isNextPage = false;
    mergeNotes(false, {}, !json.isNil());
    return;
  }
  // The page is shaped on a worker (it looks its notes' questions up in the bank), then merged.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = json["Body"].deepCopy(), page, context = NotePageFiller::notePageContext(*context_)] {
        return NotePageFiller::getNoteArr(body, page, context);
      },
      [page](AllNoteViewController& self, NoteArray notes) {
        self.paging_.updatePage = page;
        self.paging_.isNextPage = false;
        self.mergeNotes(true, std::move(notes));
      });
}

void AllNoteViewController::mergeNotes(bool ok, NoteArray notes, bool replied) {
  // Cleared first, so a rejected reply puts nothing into the list. finishLoading runs in every
  // case, so the footer always leaves its loading state.
  currentLoadNoteArray_.clear();
  const bool merge = paging_.takeReply(ok, notes, noteArray_, replied);
  if (merge) currentLoadNoteArray_ = std::move(notes);
  // A failed page still shows the list again.
  if (merge || !ok) nextInitArray();
  paging_.finishLoading(*myTabelView_);
}

void AllNoteViewController::nextInitArray() {
  // A deleted note has left the list already (noteDeleted).
  isDelete_ = false;
  // The reply's notes overwrite the slots that this page held, in order, and any surplus is
  // appended. For example, if page 2 held positions 10, 11 and 12 and the reply brings 4 notes,
  // three slots are replaced and the fourth note goes to the end.
  const std::vector<std::size_t> positions = NoteListPaging::positionsOfPage(noteArray_, paging_.updatePage);
  std::vector<bool> fromReply(noteArray_.size(), false);
  for (std::size_t k = 0; k < currentLoadNoteArray_.size(); ++k) {
    if (k < positions.size()) {
      noteArray_[positions[k]] = currentLoadNoteArray_[k];
      fromReply[positions[k]] = true;
    } else {
      noteArray_.push_back(currentLoadNoteArray_[k]);
      fromReply.push_back(true);
    }
  }
  // Runs only for a reload that brought notes; a next page only adds to the list.
  if (!paging_.isNextPage && !currentLoadNoteArray_.empty()) {
    // Notes move between pages as others write or delete: a note the reload brings is not listed again
    // where another page showed it before.
    const std::vector<bool> twice = NoteListPaging::listedTwice(noteArray_, fromReply, currentLoadNoteArray_);
    NoteArray kept;
    for (std::size_t i = 0; i < noteArray_.size(); ++i) {
      if (!twice[i]) kept.push_back(noteArray_[i]);
    }
    noteArray_ = std::move(kept);
  }
  rebuildNoteRows();
  myTabelView_->reloadData();
}

// ---- table ----

std::shared_ptr<ui::TableViewCell> AllNoteViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  // A reused cell keeps the previous row's views, so they are removed first, iterating over a copy
  // because each removal changes the list.
  for (const auto& sub : std::vector(cell->contentView().subviews())) sub->removeFromSuperview();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto row = static_cast<std::size_t>(indexPath.row);
  // Separator lines start at the second note row, so none is drawn between the own-note panel and
  // the first note.
  if (row >= 2) {
    auto line = std::make_shared<ui::View>(ui::Rect(0, 0, kListWidth, 1));
    line->setBackgroundColor(ui::Color::lightGray());
    cell->contentView().addSubview(line);
  }
  // The row is built on demand here, so only the rows that are shown cost a layout.
  buildRow(row);
  if (row < viewArr_.size() && viewArr_[row]) cell->contentView().addSubview(viewArr_[row]);

  // Only the last row checks the real content height, because only then is every visible height
  // known.
  if (row + 1 == viewArr_.size()) {
    // The last row: the first rendering after a load hides the footer's strip below the end, and the
    // list scrolls (and offers more) only when it is longer than the screen.
    paging_.correctContentHeight(tableView);
    // The list scrolls only when its content, without the footer, is at least as tall as the
    // table, and the footer is hidden whenever the list does not scroll.
    const bool scrolls = tableView.contentSize().height - kFooterHeight >= tableView.frame().height();
    tableView.setScrollEnabled(scrolls);
    loadMoreFooterView()->setHidden(!scrolls);
  }
  return cell;
}

double AllNoteViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= viewArr_.size()) return 0;
  // A row not built yet is measured from its note's text.
  const ui::Rect frame = viewArr_[row] ? viewArr_[row]->frame()
                                       : ui::Rect(kRowInset, kRowInset, kListWidth - 2 * kRowInset,
                                                  noteViewHeight(*noteArray_[row - 1]));
  if (row == 0) return frame.height() - 10;
  // A note row is its view's height plus the inset above and below it.
  return frame.height() + 2 * frame.minY();
}

void AllNoteViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  // Tapping any row closes the own-note options and ends editing anywhere in the view.
  if (myNoteVC_ && myNoteVC_->isViewLoaded()) myNoteVC_->showOption(false);
  view().endEditing(true);
}
