/*
 * Drives the user's notes screen: a header with name and avatar over a table whose row 0 is a
 * spacer, row i + 1 note i, and, while the list is empty, a trailing placeholder. Three parallel
 * containers hold the list: noteArray_ (the notes), rows_ (each note's MainNoteRow, empty until
 * its row shows) and viewArr_ (spacer, row views, placeholder). Every insertion or removal must
 * change all three together and then retag built rows with againSetTage. Pages are fetched and
 * shaped on global-queue workers and applied on the main side through showPage and nextInitArray.
 */
#include "screens/notes/MainNoteViewController.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AvatarFile.h"
#include "app/NotePageFiller.h"
#include "app/Session.h"
#include "model/Note.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/TaskAndReply.h"
#include "questions/AnsweringScreen.h"
#include "questions/TestBuilder.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/notes/MainNoteRow.h"
#include "screens/notes/NotePageReply.h"
#include "screens/notes/NoteUpdateContext.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

constexpr double kWidth = MainNoteRow::kWidth;

}  // namespace

MainNoteViewController::MainNoteViewController(std::shared_ptr<AppContext> context)
    : NoteListViewController(std::move(context)) {}

void MainNoteViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  setView(root);

  // A 60-point header; the table fills the rest of the root view below it and resizes with it.
  logoView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeaderHeight));
  root->addSubview(logoView_);
  headImageView_ = std::make_shared<ui::ImageView>(ui::Rect(10, 10, 40, 40));
  logoView_->addSubview(headImageView_);
  nameLable_ = std::make_shared<ui::Label>(ui::Rect(60, 10, 250, 40));
  nameLable_->setFont(ui::Font::boldSystem(16));
  nameLable_->setTextColor(ui::Color::white());
  logoView_->addSubview(nameLable_);

  const ui::Rect bounds = root->bounds();
  myTableView_ = std::make_shared<ui::TableView>(
      ui::Rect(0, kHeaderHeight, bounds.width(), bounds.height() - kHeaderHeight));
  myTableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  myTableView_->setBackgroundColor(ui::Color::white());
  root->addSubview(myTableView_);
}

void MainNoteViewController::viewDidLoad() {
  isBack_ = false;
  initArray();
  const std::optional<SessionUser> user = context_->user();
  const std::string nick = user ? user->nickName : std::string();
  const std::string userName = user ? user->userName : std::string();
  // Falls back to the user name when there is no nick name; both are empty without a logged-in
  // user.
  nameLable_->setText(nick.empty() ? userName : nick);
  const std::string avatar = AvatarFile::path(userName);
  // The avatar shows only when a path exists and the file is on disk; otherwise any earlier image
  // is cleared.
  if (!avatar.empty() && AppPaths::isHavefile(avatar)) {
    headImageView_->setImage(ui::Image::create(avatar, {40, 40}));
  } else {
    headImageView_->setImage(nullptr);
  }
  setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  logoView_->setBackgroundColor(MainNoteRow::kDarkGray);
}

void MainNoteViewController::viewWillAppear(bool animated) {
  NoteListViewController::viewWillAppear(animated);
  // isBack_ is set by didFTbyAID before the question opens, so only a return from a note's
  // question rebuilds the list here.
  if (isBack_) initArray();
}

// ---- building ----

void MainNoteViewController::initArray() {
  myTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  myTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  paging_.attachFooter(*myTableView_, kWidth, weakAs<LoadMoreFooterViewDelegate>());
  // Resets all row state; noteArray_ is kept when coming back, so its size drives the fresh, empty
  // row slots below.
  timeDic_ = core::Value::dictionary();
  viewArr_.clear();
  rows_.clear();
  headView_ = std::make_shared<ui::View>();
  viewArr_.push_back(headView_);
  paging_.restart();

  // Back from a note's question: the list is this screen's own array, which the question's notes panel
  // may have changed meanwhile (NoteUpdateContext). Else the first page is shaped on a worker (it looks
  // its notes' questions up in the bank) and comes in through showFirstPage.
  if (!isBack_) {
    noteArray_->clear();
    if (json_.isArray() && json_.size() > 0) shapeFirstPage();
  }
  // A note's row is built when the table first shows it (buildRow).
  rows_.resize(noteArray_->size());
  // One slot more than notes for the spacer in viewArr_[0]; the new slots are null until buildRow
  // fills them.
  viewArr_.resize(noteArray_->size() + 1);
  // The old placeholder left viewArr_ with the clear() above; dropping the pointer lets
  // showPlaceholderWhenEmpty add a new one.
  placeholder_.reset();
  showPlaceholderWhenEmpty();
  myTableView_->reloadData();
}

void MainNoteViewController::shapeFirstPage() {
  // Set before posting so showPlaceholderWhenEmpty, run next in initArray, does not show the
  // placeholder for a list that is still coming.
  shapingFirstPage_ = true;
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [page = json_.deepCopy(), context = NotePageFiller::notePageContext(*context_)] {
        return NotePageFiller::getNoteArr(page, 1, context);
      },
      [](MainNoteViewController& self, NoteArray notes) { self.showFirstPage(std::move(notes)); });
}

void MainNoteViewController::showFirstPage(NoteArray notes) {
  shapingFirstPage_ = false;
  // Before anything a further page brought meanwhile; each row is built when it shows.
  const std::size_t count = notes.size();
  noteArray_->insert(noteArray_->begin(), notes.begin(), notes.end());
  // Rows already listed from further pages move down by count; againSetTage then renumbers those
  // that are built.
  rows_.insert(rows_.begin(), count, NoteRow{});
  viewArr_.insert(viewArr_.begin() + 1, count, nullptr);
  againSetTage();
  showPlaceholderWhenEmpty();
  myTableView_->reloadData();
}

void MainNoteViewController::showPlaceholderWhenEmpty() {
  // No placeholder while the first page is being shaped: the list is not known to be empty yet.
  if (noteArray_->empty() && !placeholder_ && !shapingFirstPage_) {
    placeholder_ = placeholderView(*myTableView_, kWidth);
    viewArr_.push_back(placeholder_);
  } else if (!noteArray_->empty() && placeholder_) {
    // The placeholder is found by identity, wherever it sits at the end of viewArr_.
    std::erase(viewArr_, placeholder_);
    placeholder_.reset();
  }
}

void MainNoteViewController::buildRow(std::size_t tableRow) {
  // Row 0 is the spacer; an index past the notes (the placeholder) or a row already built is left
  // as is.
  if (tableRow == 0) return;
  const std::size_t index = tableRow - 1;
  if (index >= rows_.size() || index >= noteArray_->size() || rows_[index].contentView) return;
  NoteRow row = MainNoteRow::make(*(*noteArray_)[index], static_cast<int>(index), context_->now());
  // Keeps the month and day of the last built row that shows a date.
  if (row.monthDay) timeDic_ = core::Dictionary{{"month", row.monthDay->month}, {"day", row.monthDay->day}};
  btnAddTarget(row);
  rows_[index] = row;
  viewArr_[index + 1] = row.contentView;
}

void MainNoteViewController::btnAddTarget(NoteRow& row) {
  row.showOptionButton->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this,
                     [](MainNoteViewController& self, ui::Control& sender) { self.showOption(&sender); }));
  row.editButton->addTarget(ui::ControlEvent::TouchUpInside,
                            ui::whileAlive(*this, [](MainNoteViewController& self, ui::Control& sender) {
                              self.updateNote(sender);
                            }));
  row.deleteButton->addTarget(ui::ControlEvent::TouchUpInside,
                              ui::whileAlive(*this, [](MainNoteViewController& self, ui::Control& sender) {
                                self.deleteNote(sender);
                              }));
  ui::Label* label = row.noteLabel;
  label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(
      ui::whileAlive(*this, [label](MainNoteViewController& self, ui::GestureRecognizer& tap) {
        // The tag is read at tap time rather than captured, so a row renumbered after a deletion
        // opens the right note; only a finished tap counts.
        if (tap.state() == ui::GestureState::Ended) self.getFTbyAID(label->tag());
      })));
}

void MainNoteViewController::againSetTage() {
  // Unbuilt rows need no retag: buildRow tags them with their index when they are built.
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].contentView) rows_[i].setTag(static_cast<int>(i));
}

const MainNoteViewController::NoteRow* MainNoteViewController::noteRow(std::size_t index) {
  if (index >= rows_.size()) return nullptr;
  // Table row index + 1 holds note index, so this builds the row when needed before handing it
  // out.
  buildRow(index + 1);
  return &rows_[index];
}

std::shared_ptr<MyNote> MainNoteViewController::newClient() {
  // A fresh client per request, held in myNoteBll_ so it stays alive until its reply handler
  // resets it.
  myNoteBll_ = std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader());
  myNoteBll_->delegate = weakAs<MyNoteDelegate>();
  return myNoteBll_;
}

// ---- option panels ----

void MainNoteViewController::showOption(ui::Control* sender) {
  int open = -1;
  if (sender) {
    const int i = sender->tag();
    // A stale tag beyond the list is ignored; the option button also records the note id and page
    // for a later edit's reload.
    if (i < 0 || static_cast<std::size_t>(i) >= noteArray_->size()) return;
    currentUID_ = (*noteArray_)[static_cast<std::size_t>(i)]->NID;
    paging_.updatePage = (*noteArray_)[static_cast<std::size_t>(i)]->indexPage;
    open = i;
  }
  for (NoteRow& row : rows_) {
    if (!row.contentView) continue;  // not built: its panel is closed
    const bool mine = row.contentView->tag() == open;
    // Toggles only the tapped row's panel: for example, row 2's closed panel opens while every
    // other built panel closes, and a second tap closes it; with nullptr, open is -1 and all
    // close.
    row.optionsView->setHidden(!(mine && row.optionsView->isHidden()));
  }
  view().endEditing(true);
}

// ---- editing ----

void MainNoteViewController::updateNote(ui::Control& sender) {
  const int i = sender.tag();
  if (i < 0 || static_cast<std::size_t>(i) >= noteArray_->size()) return;
  const std::shared_ptr<Note> note = (*noteArray_)[static_cast<std::size_t>(i)];
  // currentOperating_ is 2 for an edit and 1 for a deletion.
  currentOperating_ = 2;
  currentUID_ = note->NID;
  paging_.updatePage = note->indexPage;
  // The edit goes to the note's own question.
  auto done = ui::whileAlive(*this, [](MainNoteViewController& self) { self.noteEditDone(); });
  // updateNoteVC_ keeps the sheet only when openEditSheet returns one.
  if (auto sheet = NoteActions::openEditSheet(*context_, currentUID_, note->AID, note->noteStr, std::move(done)))
    updateNoteVC_ = sheet;
}

void MainNoteViewController::noteEditDone() {
  view().endEditing(true);
  // Cleared so the reply of GetMyNotes is handled as a reload of the edited note's page, not as a
  // further page.
  paging_.isNextPage = false;
  GetMyNotes(paging_.updatePage);
}

// ---- deleting ----

void MainNoteViewController::deleteNote(ui::Control& sender) {
  const int i = sender.tag();
  if (i < 0 || static_cast<std::size_t>(i) >= noteArray_->size()) return;
  currentOperating_ = 1;
  updateRow_ = i;
  currentUID_ = (*noteArray_)[static_cast<std::size_t>(i)]->NID;
  NoteActions::confirmDelete(ui::whileAlive(*this, [](MainNoteViewController& self) {
    // currentUID_ and the subject's name are read when the user confirms, not when the delete
    // button was tapped.
    self.newClient()->deleteUserNote(self.currentUID_, self.context_->userSession()["appInfo"]["EName"].toString());
  }));
}

void MainNoteViewController::didDeleteUserNote(bool ok, const core::Value&) {
  myNoteBll_.reset();
  // Not deleted: the note stays listed.
  if (!ok) {
    FailurePresenter::toast(kDeleteFailedToast);
    return;
  }
  // The row of the deleted note, found again by its id: the list may have changed while the request ran.
  auto at = std::find_if(noteArray_->begin(), noteArray_->end(),
                         [this](const std::shared_ptr<Note>& n) { return n->NID == currentUID_; });
  if (at != noteArray_->end()) {
    const auto index = static_cast<std::size_t>(at - noteArray_->begin());
    // viewArr_ is offset by one for the spacer, so note index sits at index + 1; rows_ and
    // noteArray_ use index itself.
    viewArr_.erase(viewArr_.begin() + static_cast<std::ptrdiff_t>(index + 1));
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    noteArray_->erase(at);
  }
  showPlaceholderWhenEmpty();
  // A deletion shifts later notes to earlier pages, so paging is told more may come.
  paging_.isHaveMore = true;
  againSetTage();
  myTableView_->reloadData();
}

// ---- a note's question ----

void MainNoteViewController::getFTbyAID(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= noteArray_->size()) return;
  const std::shared_ptr<Note> note = (*noteArray_)[static_cast<std::size_t>(index)];
  auto context = std::make_shared<NoteUpdateContext>();
  context->currentNote = note;
  context->noteArray = noteArray_;
  NoteUpdateContext::store(*context_, context);
  newClient()->fTbyAID(std::to_string(note->AID));
}

void MainNoteViewController::didFTbyAID(bool ok, const core::Value& json) {
  myNoteBll_.reset();
  if (!ok) {
    // A reply with LoginState 2 shows no toast; every other failure shows the "notCaption" text.
    if (json["LoginState"].toInt() != 2) FailurePresenter::toast(core::localized("notCaption"));
    return;
  }
  // Set before the set is built, so viewWillAppear rebuilds the list from the shared array when
  // the user comes back.
  isBack_ = true;
  // The set reads the bank: built on a worker, opened when it is back (and only while this screen is).
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = TestBuilder::copyForBuild(json["Body"]), bank = context_->bankLocation()] {
        return TestBuilder::buildQuestionSet(body, bank);
      },
      [](MainNoteViewController& self, TestBuilder::BuiltSet built) { self.openNoteQuestion(built); });
}

void MainNoteViewController::openNoteQuestion(const TestBuilder::BuiltSet& built) {
  const std::optional<QuestionsArray>& tests = built.questions;
  // A set with no questions shows the builder's refusal, or "notCaption" when it gives none.
  if (!tests || tests->empty()) {
    FailurePresenter::toast(built.refusal.empty() ? core::localized("notCaption") : built.refusal);
    return;
  }
  AnsweringLauncher::open(*context_, *this, *tests, nullptr, [](AnsweringScreen& answering) {
    answering.setOriginalMode(AnsweringMode::Practice);
    answering.setUnSaveRecord(true);
    answering.setIsAllow(false);
  });
}

// ---- pages ----

void MainNoteViewController::loadFurtherPage() { GetMyNotes(paging_.updatePage); }

void MainNoteViewController::GetMyNotes(int page) {
  // Everything the worker needs is read here; the worker only asks the server and returns the reply.
  // The worker also shapes the page, which looks its notes' questions up in the bank (one read).
  const std::string eName = context_->userSession()["appInfo"]["EName"].toString();
  // Read at request time and restored on reply, since noteEditDone or another request may change
  // isNextPage while this one runs; updatePage likewise takes the page that was asked for.
  const bool further = paging_.isNextPage;
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [eName, page, context = NotePageFiller::notePageContext(*context_), services = context_->services()] {
        // With no subject name the worker asks nothing and returns a default reply.
        if (eName.empty()) return NotePageReply{};
        return NotePageReply::shape(std::make_shared<MyNote>(services)->getMyNotesSyn(eName, page), page,
                                          context);
      },
      [page, further](MainNoteViewController& self, NotePageReply reply) {
        self.paging_.updatePage = page;
        self.paging_.isNextPage = further;
        self.showPage(reply.ok, std::move(reply.notes), reply.replied);
      });
}

void MainNoteViewController::didGetMyNotes(bool ok, const core::Value& json) {
  showPage(
      ok,
      ok ? NotePageFiller::getNoteArr(json["Body"], paging_.updatePage, NotePageFiller::notePageContext(*context_))
         : NoteArray{},
      !json.isNil());
}

void MainNoteViewController::showPage(bool ok, NoteArray notes, bool replied) {
  // Cleared on every reply, so nextInitArray only ever sees the notes of the page just accepted by
  // takeReply.
  currentLoadNoteArray_.clear();
  if (paging_.takeReply(ok, notes, *noteArray_, replied)) {
    currentLoadNoteArray_ = std::move(notes);
    nextInitArray();
  }
  // Runs whether or not the page was accepted, ending the footer's loading state.
  paging_.finishLoading(*myTableView_);
}

void MainNoteViewController::nextInitArray() {
  NoteArray& notes = *noteArray_;
  // The k-th note of the reply replaces the k-th listed note of that page; for example, with page
  // 2 listed at indexes 4, 5 and 6 and four notes returned, three replace those and the fourth is
  // appended.
  const std::vector<std::size_t> positions = NoteListPaging::positionsOfPage(notes, paging_.updatePage);
  std::vector<bool> fromReply(notes.size(), false);
  for (std::size_t k = 0; k < currentLoadNoteArray_.size(); ++k) {
    const std::shared_ptr<Note>& note = currentLoadNoteArray_[k];
    if (k < positions.size()) {
      const std::size_t at = positions[k];
      notes[at] = note;
      fromReply[at] = true;
      // Built again, from the new note, when it shows.
      rows_[at] = NoteRow{};
      viewArr_[at + 1] = nullptr;
    } else {
      notes.push_back(note);
      fromReply.push_back(true);
      // Before the placeholder, which an empty list ends with (the rows follow the spacer row).
      viewArr_.insert(viewArr_.begin() + static_cast<std::ptrdiff_t>(rows_.size() + 1), nullptr);
      rows_.push_back(NoteRow{});
    }
  }
  if (!paging_.isNextPage) {
    // A note that the reload brings is not listed again where another page showed it before.
    const std::vector<bool> twice = NoteListPaging::listedTwice(notes, fromReply, currentLoadNoteArray_);
    // Walks backwards so each erase shifts only entries already visited; all three containers lose
    // the same index.
    for (std::size_t i = notes.size(); i-- > 0;) {
      if (!twice[i]) continue;
      viewArr_.erase(viewArr_.begin() + static_cast<std::ptrdiff_t>(i + 1));
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
      notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    againSetTage();
  }
  showPlaceholderWhenEmpty();
  myTableView_->reloadData();
}

// ---- table ----

std::shared_ptr<ui::TableViewCell> MainNoteViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  // Iterates a copy, since removing a subview changes the list; subviews 5 points tall or less
  // stay on the reused cell, taller ones (row views from earlier use) go.
  for (const auto& sub : std::vector(cell->contentView().subviews())) {
    if (sub->frame().height() > 5) sub->removeFromSuperview();
  }
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  const auto row = static_cast<std::size_t>(indexPath.row);
  buildRow(row);
  if (row < viewArr_.size() && viewArr_[row]) cell->contentView().addSubview(viewArr_[row]);
  // An empty background view only while no note is listed; otherwise the cell's default.
  cell->setBackgroundView(noteArray_->empty() ? std::make_shared<ui::View>() : nullptr);

  // On the last row the content height is corrected, and the load-more footer shows only when the
  // content is at least as tall as the table.
  if (row + 1 == viewArr_.size()) {
    paging_.correctContentHeight(tableView);
    if (tableView.contentSize().height < tableView.frame().height()) {
      loadMoreFooterView()->setHidden(true);
    } else {
      tableView.setScrollEnabled(true);
      loadMoreFooterView()->setHidden(false);
    }
  }
  return cell;
}

double MainNoteViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  const auto row = static_cast<std::size_t>(indexPath.row);
  if (row >= viewArr_.size()) return 0;
  // A row not built yet is measured from its note's text.
  const ui::Rect frame =
      viewArr_[row] ? viewArr_[row]->frame()
                    : ui::Rect(0, MainNoteRow::kTop, kWidth, MainNoteRow::height(*(*noteArray_)[row - 1]));
  // For example, an unbuilt note of measured height 80 sits at y 5: 80 + 5 + 5 = 90, plus 10 when
  // it is the last row; row 0 gets 5 less.
  double height = frame.height() + frame.minY() + 5;
  if (row + 1 == viewArr_.size()) height += 10;
  if (row == 0) height -= 5;
  return height;
}

void MainNoteViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  // A tap on a row body closes every option panel.
  showOption(nullptr);
}
