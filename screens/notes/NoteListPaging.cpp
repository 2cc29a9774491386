/*
 * Static helpers decide which notes of a page are new, where a page sits and which rows are
 * duplicates, while the member state tracks pages and the load-more footer. The flow runs like
 * this: scrolled sets isLoading from the pull, endedDragging lets the footer ask for more,
 * beginFurtherPage picks updatePage, takeReply trims the reply and advances nextPage, and
 * finishLoading stops the footer once. attachFooter must run before any step that touches the
 * footer.
 */
#include "screens/notes/NoteListPaging.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "model/Note.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "ui/TableView.h"
#include "widgets/LoadMoreFooterView.h"

namespace {

std::set<std::int32_t> idsOf(const NoteArray& notes) {
  std::set<std::int32_t> ids;
  for (const auto& note : notes) ids.insert(note->NID);
  return ids;
}

}  // namespace

bool NoteListPaging::takePage(NoteArray& notes, const NoteArray& shown, bool isNextPage, int& nextPage) {
  if (isNextPage) {
    // For example, shown ids {1, 2} and a page {2, 3} leave {3}, and nextPage goes from 1 to 2. A
    // reload keeps the page whole and leaves nextPage unchanged.
    const std::set<std::int32_t> ids = idsOf(shown);
    std::erase_if(notes, [&](const std::shared_ptr<Note>& n) { return ids.count(n->NID) > 0; });
  }
  if (notes.empty()) {
    FailurePresenter::toast(kNoMoreToast);
    return false;
  }
  if (isNextPage) ++nextPage;
  return true;
}

std::vector<std::size_t> NoteListPaging::positionsOfPage(const NoteArray& notes, int page) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (notes[i]->indexPage == page) positions.push_back(i);
  }
  return positions;
}

std::vector<bool> NoteListPaging::listedTwice(const NoteArray& notes, const std::vector<bool>& fromReply,
                                              const NoteArray& loaded) {
  const std::set<std::int32_t> ids = idsOf(loaded);
  std::vector<bool> twice(notes.size(), false);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // A missing fromReply entry counts as false, so such a note goes whenever its id is in
    // `loaded`.
    twice[i] = !(i < fromReply.size() && fromReply[i]) && ids.count(notes[i]->NID) > 0;
  }
  return twice;
}

void NoteListPaging::restart() {
  isHaveMore = true;
  nextPage = 1;
  updatePage = 1;
}

void NoteListPaging::attachFooter(ui::TableView& tableView, double width,
                                  std::weak_ptr<LoadMoreFooterViewDelegate> delegate) {
  // There is one footer per paging object; later calls keep the first footer and its delegate.
  if (footer) return;
  footer = std::make_shared<LoadMoreFooterView>(ui::Rect(0, 0, width, kFooterHeight));
  footer->setDelegate(std::move(delegate));
  tableView.setTableFooterView(footer);
  footer->setHidden(false);
}

bool NoteListPaging::beginFurtherPage() {
  if (!isLoading) return false;
  isLoadEnd = false;
  // For example, with pages up to 2 merged, page 3 is requested. Clearing isLoadEnd lets
  // finishLoading act again.
  updatePage = nextPage + 1;
  isNextPage = true;
  return true;
}

bool NoteListPaging::takeReply(bool ok, NoteArray& notes, const NoteArray& shown, bool replied) {
  if (ok) return takePage(notes, shown, isNextPage, nextPage);
  if (!replied) {
    FailurePresenter::toast(core::localized("requestFaile"));
  } else if (isLoading) {
    FailurePresenter::toast(kNoMoreToast);
  }
  return false;
}

void NoteListPaging::finishLoading(ui::TableView& tableView) {
  // Only the first call after a load ends finishes the footer.
  if (isLoadEnd) return;
  isLoadEnd = true;
  isLoading = false;
  footer->loadMoreshScrollViewDataSourceDidFinishedLoading(tableView);
}

void NoteListPaging::correctContentHeight(ui::TableView& tableView) {
  if (!isHaveMore) return;
  ui::Size size = tableView.contentSize();
  // The first page loses 40 points; later pages gain 20.
  size.height += updatePage == 1 ? -kFooterHeight : 20;
  tableView.setContentSize(size);
  isHaveMore = false;
}

void NoteListPaging::scrolled(ui::ScrollView& scrollView) {
  // The offset is truncated to whole points. An offset of 600.7 and a 400-point frame give 1000,
  // which is more than 40 past a 950-point content, so isLoading becomes true.
  const double bottom = static_cast<int>(scrollView.contentOffset().y) + scrollView.frame().height();
  isLoading = bottom > scrollView.contentSize().height + kPullDistance;
  if (isLoading) footer->loadMoreScrollViewDidScroll(scrollView);
}

void NoteListPaging::endedDragging(ui::ScrollView& scrollView) {
  if (isLoading) footer->loadMoreshScrollViewDidEndDragging(scrollView);
}
