#pragma once
// QuestionRowTable: the data source and delegate of a list of question rows: one section, a
// QuestionRowCell per row (from the table's pool under the list's cell identifier), each row as tall as
// the list measures it (by default as the cell lays itself out); a touched row is deselected and its
// index handed to the list's owner. The owner keeps it (a table holds its data source and delegate
// weakly), sets its rows and reloads the table. Main thread.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "questions/QuestionListRow.h"
#include "ui/TableView.h"

class QuestionRowTable : public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public std::enable_shared_from_this<QuestionRowTable> {
 public:
  using RowHeight = std::function<double(const ui::TableView& table, const QuestionListRow& row)>;
  using Selection = std::function<void(int row)>;

  // Rows under `cellIdentifier`, measured by `rowHeight` (none: QuestionRowCell::rowHeight).
  explicit QuestionRowTable(std::string cellIdentifier, RowHeight rowHeight = {});

  // Becomes `table`'s data source and delegate; a touched row's index goes to `onSelect`.
  void attach(ui::TableView& table, Selection onSelect);

  const std::vector<QuestionListRow>& rows() const { return rows_; }
  void setRows(std::vector<QuestionListRow> rows) { rows_ = std::move(rows); }

  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  // A row out of range: the table's row height.
  double heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 private:
  const QuestionListRow* rowAt(ui::IndexPath indexPath) const;

  std::string cellIdentifier_;
  RowHeight rowHeight_;
  Selection onSelect_;
  std::vector<QuestionListRow> rows_;
};
