#pragma once
// NoteListPaging: the paging steps the two note lists share (a question's notes, AllNoteViewController;
// the user's notes, MainNoteViewController): how a page's answer is taken in, where the notes of a page
// stand, the correction of the content height once a page has come, and the pull past the list's end
// that asks for the next page. Each list keeps its own rows and state; these work on what it hands in.
// Main thread.

#include <cstddef>
#include <vector>

#include "model/Note.h"

class LoadMoreFooterView;
namespace ui {
class ScrollView;
class TableView;
}  // namespace ui

class NoteListPaging {
 public:
  static constexpr double kFooterHeight = 40;
  static constexpr double kPullDistance = 40;
  static constexpr const char* kNoMoreToast = "没数据了";

  // A page's notes as they came: on a further page (isNextPage) the notes `shown` lists already are
  // dropped. When notes remain, a further page counts in nextPage and the answer is true; when none
  // remain the toast kNoMoreToast is shown and the answer is false.
  static bool takePage(NoteArray& notes, const NoteArray& shown, bool isNextPage, int& nextPage);
  // Where the notes of `page` stand in `notes`, in order.
  static std::vector<std::size_t> positionsOfPage(const NoteArray& notes, int page);
  // On a reload (not a further page), whether the note at each position is to go: one the reload
  // brings again (`loaded`) that the reply did not place there (fromReply false).
  static std::vector<bool> listedTwice(const NoteArray& notes, const std::vector<bool>& fromReply,
                                       const NoteArray& loaded);
  // The last row is shown: after a page has come (isHaveMore, then cleared) the content height loses
  // the footer's strip for the first page and gains 20 points for a later one.
  static void correctContentHeight(ui::TableView& tableView, int updatePage, bool& isHaveMore);
  // The list scrolled: pulled more than kPullDistance past its end (the answer, which the list keeps
  // as its loading flag), the footer follows the pull.
  static bool scrolled(ui::ScrollView& scrollView, LoadMoreFooterView& footer);
  // The drag ended: while pulled past the end, the footer asks its delegate for the next page.
  static void endedDragging(bool pulled, ui::ScrollView& scrollView, LoadMoreFooterView& footer);
};
