/*
 * Serves a table of question rows from the rows its owner sets. It fills pooled cells, measures
 * each row with the chosen height function and passes a touched row's index to the owner's
 * callback. attach must run on an object already owned by a shared_ptr, since it hands the table
 * weak pointers from weak_from_this.
 */
#include "screens/common/QuestionRowTable.h"

#include <cstddef>

#include "screens/common/QuestionRowCell.h"

QuestionRowTable::QuestionRowTable(std::string cellIdentifier, RowHeight rowHeight)
    : cellIdentifier_(std::move(cellIdentifier)),
      rowHeight_(rowHeight ? std::move(rowHeight) : RowHeight(&QuestionRowCell::rowHeight)) {}

void QuestionRowTable::attach(ui::TableView& table, Selection onSelect) {
  onSelect_ = std::move(onSelect);
  table.setDataSource(weak_from_this());
  table.setDelegate(weak_from_this());
}

const QuestionListRow* QuestionRowTable::rowAt(ui::IndexPath indexPath) const {
  // Negative and past-the-end rows give nullptr, so the callers below never index outside rows_.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(indexPath.row)];
}

int QuestionRowTable::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(rows_.size()); }

std::shared_ptr<ui::TableViewCell> QuestionRowTable::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           ui::IndexPath indexPath) {
  auto cell = QuestionRowCell::dequeue(tableView, cellIdentifier_);
  // For an out-of-range index the cell is returned unfilled.
  if (const QuestionListRow* row = rowAt(indexPath)) cell->fill(*row);
  return cell;
}

double QuestionRowTable::heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  const QuestionListRow* row = rowAt(indexPath);
  return row ? rowHeight_(tableView, *row) : tableView.rowHeight();
}

void QuestionRowTable::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  // Deselected first; the callback, when set, then gets only the row number, not the row.
  if (onSelect_) onSelect_(indexPath.row);
}
