/*
 * Shared base of the note lists. It holds the row views in viewArr_, with row 0 as the list's own
 * first row, and passes scrolling and the footer's trigger on to NoteListPaging. It also builds
 * the placeholder row shown while no note is listed; subclasses supply loadFurtherPage and
 * buildRow.
 */
#include "screens/notes/NoteListViewController.h"

#include <algorithm>

#include "screens/notes/NoteLayout.h"
#include "ui/ImageView.h"

NoteListViewController::NoteListViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void NoteListViewController::loadMoreTableFooterDidTriggerRefresh(LoadMoreFooterView&) {
  // beginFurtherPage decides whether a page may be asked for, and loadFurtherPage is called only
  // when it agrees, so a refused begin sends no request.
  if (paging_.beginFurtherPage()) loadFurtherPage();
}

int NoteListViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(viewArr_.size());
}

void NoteListViewController::scrollViewDidScroll(ui::ScrollView& scrollView) { paging_.scrolled(scrollView); }

void NoteListViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool) {
  paging_.endedDragging(scrollView);
}

const std::vector<std::shared_ptr<ui::View>>& NoteListViewController::viewArr() {
  // Row 0 is skipped because it is the first row, not a note's; every later row is built on demand
  // so the returned vector holds built views.
  for (std::size_t row = 1; row < viewArr_.size(); ++row) buildRow(row);
  return viewArr_;
}

std::size_t NoteListViewController::builtRows() const {
  std::size_t built = 0;
  for (std::size_t row = 1; row < viewArr_.size(); ++row)
    if (viewArr_[row] && viewArr_[row] != placeholder_) ++built;
  return built;
}

std::shared_ptr<ui::View> NoteListViewController::placeholderView(const ui::TableView& tableView,
                                                                  double width) const {
  const double firstRow = viewArr_.empty() ? 0 : viewArr_.front()->frame().height();
  // Example: a 480-high table under a 100-high first row gives 380. The max keeps at least the
  // image's y plus its 48 height, so the image still fits on a short table.
  const double height = std::max(tableView.frame().height() - firstRow, NoteLayout::kPlaceholderImageY + 48);
  auto placeholder = std::make_shared<ui::View>(ui::Rect(0, 0, width, height));
  auto image = std::make_shared<ui::ImageView>(ui::Rect(10, NoteLayout::kPlaceholderImageY, 300, 48));
  image->setImage(ui::Image::create(NoteLayout::kPlaceholderImage, {300, 48}));
  placeholder->addSubview(image);
  return placeholder;
}
