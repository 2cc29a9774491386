#pragma once
// AllNoteViewController ("allNote", title "我的笔记"): every user's notes on the question the answering
// screen shows, with the user's own note in a panel (MyNoteViewController) as the first row. The
// answering screen hands over the first page of notes and the user's own notes (AllNoteScreen).
//
// Rows: row 0 is the panel; then either the placeholder row (image "ic_Notenot_bg") while no note is
// listed, or one row per note, note i in row i + 1 (its row view tagged i).
//
// Further pages: pulling the list past its end (the load-more footer) asks for the page after the
// highest one merged so far, on a worker of the global queue (a synchronous request; the reply comes back
// to this screen only while it lives). Notes already listed (same id) are dropped from a further page;
// what remains is appended, and the page count advances only then; nothing new gives the toast
// "没数据了". A reload of one page (asked by the panel after the user's note changed) replaces the
// listed notes of that page position by position and appends any more; a note that a reload brings is
// never listed twice. A note the user deleted in the panel leaves the list at once.
//
// A note's row views are built when the table first shows it (its height measured from the text until
// then), and the cells are reused: a long list costs what shows. Further pages and reloads are shaped into
// notes on a worker (the bank is read there, once for the page); the first page, handed over, is shaped
// when the screen loads (one read of the bank).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Note.h"
#include "platform/core/Value.h"
#include "screens/answering/AllNoteScreen.h"
#include "screens/notes/MyNotePanelOwner.h"
#include "screens/notes/NoteListViewController.h"
#include "ui/TableView.h"

class MyNoteViewController;

class AppContext;

class AllNoteViewController : public NoteListViewController, public AllNoteScreen, public MyNotePanelOwner {
 public:
  static constexpr const char* kIdentifier = "allNote";
  static constexpr const char* kCellIdentifier = "allNoteCell";

  explicit AllNoteViewController(std::shared_ptr<AppContext> context);

  std::string className() const override { return "AllNoteViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  // A question without a note of the user's opens with the caret in the box for one.
  void viewDidAppear(bool animated) override;

  // ---- set before showing (AllNoteScreen) ----
  void setJson(const core::Value& notes) override { json_ = notes; }
  void setMyNoteJson(const core::Value& myNotes) override { myNoteJson_ = myNotes; }

  // ---- state ----
  const NoteArray& noteArray() const { return noteArray_; }
  bool isLoading() const { return paging_.isLoading; }
  bool isDelete() const { return isDelete_; }
  void setIsDelete(bool isDelete) override { isDelete_ = isDelete; }
  MyNoteViewController* myNoteVC() const { return myNoteVC_.get(); }
  ui::TableView* myTabelView() const { return myTabelView_.get(); }

  // ---- what the panel asks (MyNotePanelOwner) ----
  void panelDidChange() override;
  void reloadNotePage(int page) override;
  void noteDeleted(std::int32_t nid) override;

  // ---- loading ----
  void getAllNoteByAID(int page);  // a reload of `page` through a new notes client
  void didGetAllNoteByAID(bool ok, const core::Value& json) override;

  // ---- table ----
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  void initArray();
  void nextInitArray();
  void rebuildNoteRows();
  std::shared_ptr<ui::View> initNoteView(const Note& note, int index) const;
  // Builds the views of table row `row` (note row - 1) when it has none.
  void buildRow(std::size_t row) override;
  // The height of the view initNoteView builds for `note`, measured without building it.
  static double noteViewHeight(const Note& note);
  // The further page, asked for on a worker of the global queue.
  void loadFurtherPage() override;
  // The notes of a page (the paging's updatePage, a further page when isNextPage; ok false: the page
  // failed), shaped on a worker: merged, or the toast NoteListPaging::takeReply shows.
  void mergeNotes(bool ok, NoteArray notes, bool replied = true);

  core::Value json_;
  core::Value myNoteJson_;
  std::string questionId_;  // the session's "ALLTESTID" when the screen loaded
  NoteArray noteArray_;
  int reloadPage_ = 1;  // the page of the reload in flight through the notes client
  bool isDelete_ = false;
  std::shared_ptr<MyNoteViewController> myNoteVC_;
  std::shared_ptr<ui::TableView> myTabelView_;
};
