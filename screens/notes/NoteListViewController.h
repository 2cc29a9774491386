#pragma once
// NoteListViewController: what the two note lists share (a question's notes, AllNoteViewController; the
// user's notes, MainNoteViewController). Both list their notes under a first row of their own, one row
// per note, or the placeholder row (image "ic_Notenot_bg") while no note is listed, and load further
// pages when the list is pulled past its end (NoteListPaging); each says how it asks for a page
// (loadFurtherPage) and builds its own rows. Main thread.

#include <cstddef>
#include <memory>
#include <vector>

#include "model/Note.h"
#include "screens/common/PageViewScreen.h"
#include "screens/notes/NoteListPaging.h"
#include "service/MyNote.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"
#include "widgets/LoadMoreFooterView.h"

class AppContext;

class NoteListViewController : public PageViewScreen,
                               public MyNoteDelegate,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public LoadMoreFooterViewDelegate {
 public:
  static constexpr const char* kTitle = "我的笔记";  // both lists'
  static constexpr const char* kNoMoreToast = NoteListPaging::kNoMoreToast;
  static constexpr double kFooterHeight = NoteListPaging::kFooterHeight;
  static constexpr double kPullDistance = NoteListPaging::kPullDistance;

  // ---- state ----
  int nextPage() const { return paging_.nextPage; }
  int updatePage() const { return paging_.updatePage; }
  bool isLoadEnd() const { return paging_.isLoadEnd; }
  bool hasPlaceholderRow() const { return placeholder_ != nullptr; }
  // The row views, each note's built first (the table builds a note's row only when it shows it).
  const std::vector<std::shared_ptr<ui::View>>& viewArr();
  // How many note rows have their views built.
  std::size_t builtRows() const;
  LoadMoreFooterView* loadMoreFooterView() const { return paging_.footer.get(); }

  // ---- pages ----
  // Pulled past the end: the next page is asked for (loadFurtherPage).
  void loadMoreTableFooterDidTriggerRefresh(LoadMoreFooterView& view) override;

  // ---- table: one row a view of viewArr_ ----
  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

 protected:
  explicit NoteListViewController(std::shared_ptr<AppContext> context);

  // Asks for the further page the paging names (its updatePage).
  virtual void loadFurtherPage() = 0;
  // Builds the views of table row `row` (a note's row: from 1) when it has none.
  virtual void buildRow(std::size_t row) = 0;
  // The placeholder row, `width` wide, filling `tableView` below the first row.
  std::shared_ptr<ui::View> placeholderView(const ui::TableView& tableView, double width) const;

  NoteListPaging paging_;
  NoteArray currentLoadNoteArray_;
  // The table's rows: the first row, then the notes' rows or the placeholder.
  std::vector<std::shared_ptr<ui::View>> viewArr_;
  std::shared_ptr<ui::View> placeholder_;
  std::shared_ptr<MyNote> myNoteBll_;
  std::shared_ptr<AppContext> context_;
};
