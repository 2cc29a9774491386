#pragma once
// NoteListPaging: the paging the two note lists share (a question's notes, AllNoteViewController; the
// user's notes, MainNoteViewController): the page counts and loading flags, the load-more footer, how a
// page's answer is taken in (NotePageReply shapes it on the worker), where the notes
// of a page stand, the correction of the content height once a page has come, and the pull past the
// list's end that asks for the next page. Each list keeps its own rows; a list holds one of these and
// hands in what it shows. Main thread.

#include <cstddef>
#include <memory>
#include <vector>

#include "model/Note.h"

class LoadMoreFooterView;
struct LoadMoreFooterViewDelegate;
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

  // Back to the first page, with the content height to correct once rows come.
  void restart();
  // The footer under `tableView`, made (`width` wide, reporting to `delegate`) when there is none yet.
  void attachFooter(ui::TableView& tableView, double width, std::weak_ptr<LoadMoreFooterViewDelegate> delegate);
  // The footer asked for more: while the list is pulled past its end, the next page is the one to load
  // (the answer); else nothing is asked.
  bool beginFurtherPage();
  // A page's answer (ok false: the page failed, `replied` false: no reply came) taken in: true when
  // `notes` (trimmed by takePage) are to be merged; otherwise the toast says why not ("requestFaile"
  // without a reply, or, while loading more, that there is no more).
  bool takeReply(bool ok, NoteArray& notes, const NoteArray& shown, bool replied);
  // The load ended: the footer stops spinning over `tableView`.
  void finishLoading(ui::TableView& tableView);
  // The last row is shown: after a page has come (isHaveMore, then cleared) the content height loses
  // the footer's strip for the first page and gains 20 points for a later one.
  void correctContentHeight(ui::TableView& tableView);
  // The list scrolled: pulled more than kPullDistance past its end (kept as isLoading), the footer
  // follows the pull.
  void scrolled(ui::ScrollView& scrollView);
  // The drag ended: while pulled past the end, the footer asks its delegate for the next page.
  void endedDragging(ui::ScrollView& scrollView);

  int nextPage = 1;     // the highest page merged so far
  int updatePage = 1;   // the page being loaded or reloaded
  bool isNextPage = false;  // the page being loaded is a further one (else a reload)
  bool isLoading = false;   // pulled past the end, or loading a further page
  bool isLoadEnd = true;
  bool isHaveMore = true;   // a page came: the content height is still to correct
  std::shared_ptr<LoadMoreFooterView> footer;
};
