#pragma once
// MainNoteViewController ("mainNote", title "我的笔记"): the notes the logged-in user wrote on any question
// of the chosen subject. The home screen hands over the first page (MainNoteScreen). The header shows the
// user's nick name (or user name) and avatar.
//
// Rows: row 0 is an empty spacer; then the placeholder row (image "ic_Notenot_bg") while no note is
// listed, or one row per note, note i in row i + 1. A row (MainNoteRow) shows the note's text, a date
// badge (a relative time such as "刚刚", or the month and day) and an option button that opens the row's
// panel with an edit and a delete button. The row's view, its option button, the two buttons and the
// note's text carry the note's index (renumbered after a deletion); a tap on the text opens the note's
// question in the answering screen, after storing the NoteUpdateContext that the question's notes panel
// changes. When the screen appears again after that, the list is rebuilt from the context's array (this
// screen's own).
// A row's views are built when the table first shows it (its height measured from the text until then),
// and the cells are reused: a long list costs what shows. The first page is shaped into notes on a
// worker (the bank is read there, once for the page); its rows come in when it is back, and until
// then the list shows neither notes nor the placeholder.
//
// Further pages load as on a question's notes (AllNoteViewController), through "GetMyNotes", on a worker
// of the global queue; so does the reload of a note's page after an edit. A page that is not a list of
// note records within MyNote::kMaxNotesPerPage counts as a failed one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Note.h"
#include "model/Questions.h"
#include "questions/TestBuilder.h"
#include "platform/core/Value.h"
#include "screens/common/MainNoteScreen.h"
#include "screens/notes/MainNoteRow.h"
#include "screens/notes/NoteActions.h"
#include "screens/notes/NoteListViewController.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableView.h"

class UpdateNoteViewController;

class AppContext;

class MainNoteViewController : public NoteListViewController, public MainNoteScreen {
 public:
  static constexpr const char* kIdentifier = "mainNote";
  static constexpr const char* kCellIdentifier = "mainNoteCell";
  static constexpr const char* kDeleteQuestion = NoteActions::kDeleteQuestion;
  static constexpr const char* kDeleteFailedToast = NoteActions::kDeleteFailedToast;
  static constexpr double kHeaderHeight = 60;

  explicit MainNoteViewController(std::shared_ptr<AppContext> context);

  std::string className() const override { return "MainNoteViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  // Back from a note's question: the list is built again.
  void viewWillAppear(bool animated) override;

  // ---- set before showing (MainNoteScreen) ----
  void setJson(const core::Value& notes) override { json_ = notes; }

  // ---- state ----
  const std::shared_ptr<NoteArray>& noteArray() const { return noteArray_; }
  bool isBack() const { return isBack_; }
  std::int32_t currentUID() const { return currentUID_; }
  int currentOperating() const { return currentOperating_; }
  // The first page is being shaped on a worker (its rows come when it is back).
  bool isShapingFirstPage() const { return shapingFirstPage_; }
  const std::shared_ptr<UpdateNoteViewController>& updateNoteVC() const { return updateNoteVC_; }
  ui::TableView* myTableView() const { return myTableView_.get(); }
  ui::Label* nameLable() const { return nameLable_.get(); }
  ui::ImageView* headImageView() const { return headImageView_.get(); }

  // The parts of note row i (nullptr past the end), built when they were not yet: for finding what a
  // person taps.
  using NoteRow = MainNoteRow;
  const NoteRow* noteRow(std::size_t index);

  // ---- actions ----
  void showOption(ui::Control* sender);  // nullptr: close every panel
  void updateNote(ui::Control& sender);
  void deleteNote(ui::Control& sender);
  void getFTbyAID(int index);
  // Asks for a page of the user's notes on a worker: a further page while isNextPage is set, else a
  // reload of that page.
  void GetMyNotes(int page);

  // ---- replies ----
  void didGetMyNotes(bool ok, const core::Value& json) override;
  void didDeleteUserNote(bool ok, const core::Value& json) override;
  void didFTbyAID(bool ok, const core::Value& json) override;

  // ---- table ----
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  void initArray();
  // Builds the views of table row `tableRow`, note tableRow - 1 (wired, tagged with the note's index), when
  // it has none.
  void buildRow(std::size_t tableRow) override;
  void btnAddTarget(NoteRow& row);
  void againSetTage();
  void showPlaceholderWhenEmpty();
  void nextInitArray();
  // The further page, through GetMyNotes.
  void loadFurtherPage() override;
  // A page's notes shaped (ok false: the page failed) shown as didGetMyNotes says; a page that got no
  // reply (`replied` false) says the request failed.
  void showPage(bool ok, NoteArray notes, bool replied = true);
  // The first page handed over (json_) shaped on a worker, then listed by showFirstPage.
  void shapeFirstPage();
  void showFirstPage(NoteArray notes);
  // The answering screen over a note's question set, or the toast when it has no question.
  void openNoteQuestion(const TestBuilder::BuiltSet& built);
  void noteEditDone();
  std::shared_ptr<MyNote> newClient();

  core::Value json_;
  std::shared_ptr<NoteArray> noteArray_ = std::make_shared<NoteArray>();
  // rows_[i] shows note i in viewArr_[i + 1]; a row not yet shown has no views (contentView and its
  // place in viewArr_ are null) until buildRow builds them.
  std::vector<NoteRow> rows_;
  std::shared_ptr<ui::View> headView_;
  bool isBack_ = false;
  bool shapingFirstPage_ = false;
  std::int32_t currentUID_ = 0;
  int updateRow_ = 0;
  int currentOperating_ = 0;
  core::Value timeDic_;
  std::shared_ptr<UpdateNoteViewController> updateNoteVC_;
  std::shared_ptr<ui::TableView> myTableView_;
  std::shared_ptr<ui::View> logoView_;
  std::shared_ptr<ui::Label> nameLable_;
  std::shared_ptr<ui::ImageView> headImageView_;
};
