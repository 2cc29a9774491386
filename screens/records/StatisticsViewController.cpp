/*
 * Turns the server's per-chapter counts for the chosen subject into a table of completion and
 * right-answer shares. viewDidLoad keeps the subject's product name and calls getStatistics, which
 * asks a new System object. Its reply comes back in didStatistics, which checks the body, keeps it
 * in originalArray_, builds statisticsArray_ through analysis, and only then shows and reloads the
 * table. The row count and the cells read statisticsArray_ alone.
 */
#include "screens/records/StatisticsViewController.h"

#include <algorithm>
#include <cstdio>

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "platform/core/Bundle.h"
#include "platform/core/Saturating.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/records/StatisticsTableCell.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"

namespace {

constexpr double kRowHeight = 44;
constexpr double kHeaderHeight = 32;

// One decimal and a percent sign, e.g. 66.666 gives "66.7%"; the float is widened to double for
// the variadic call.
std::string percentText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%%", static_cast<double>(value));
  return text;
}

// Clamps a count at zero: -3 counts as 0, and 7 stays 7.
std::int64_t countOf(const core::Value& v) { return std::max<std::int64_t>(0, v.toInt()); }

}  // namespace

StatisticsViewController::StatisticsViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

float StatisticsViewController::arithmeticPercentage(const core::Value& part, const core::Value& whole) {
  // Counts that do not add up (a zero whole, a part beyond its whole, a count below zero) never show as
  // an infinite, negative or more than whole share.
  return static_cast<float>(core::percentOf(part.toInt(), whole.toInt()));
}

// The shares are stored as finished text, which is what cellForRowAtIndexPath reads back. Sort is
// the row's position in reply order.
core::Value StatisticsViewController::creatObject(const std::string& name, float pastPercentage,
                                                  float rightPercentage, int sort) {
  return core::Dictionary{{"Name", name},
                          {"PastPercentage", percentText(pastPercentage)},
                          {"RightPercentage", percentText(rightPercentage)},
                          {"Sort", sort}};
}

// Example: chapters A {PastNum 4, RightNum 3, TestNum 10} and B {2, 1, 10} give A "40.0%"/"75.0%"
// Sort 0 and B "20.0%"/"50.0%" Sort 1. The sums of 6 done, 4 right and 20 total give the total row
// "30.0%"/"66.7%" Sort 2, inserted to make [A, total, B]. Input that is not an array gives the
// total row alone, at 0.0% twice.
core::Value StatisticsViewController::analysis(const core::Value& chapterCounts) {
  core::Value rows = core::Value::newArray();
  std::int64_t done = 0, right = 0, total = 0;
  // After the loop, k equals the chapter count, so the total row has the highest Sort even though
  // it sits second.
  int k = 0;
  if (chapterCounts.isArray()) {
    for (const core::Value& chapter : chapterCounts.array()) {
      // A count below zero counts nothing; the sums stop at the largest count.
      done = core::satAdd(done, countOf(chapter["PastNum"]));
      right = core::satAdd(right, countOf(chapter["RightNum"]));
      total = core::satAdd(total, countOf(chapter["TestNum"]));
      // A chapter's own shares use its raw counts, which arithmeticPercentage bounds. The sums
      // above use the clamped counts instead.
      rows.push_back(creatObject(chapter["Name"].toString(),
                                 arithmeticPercentage(chapter["PastNum"], chapter["TestNum"]),
                                 arithmeticPercentage(chapter["RightNum"], chapter["PastNum"]), k));
      ++k;
    }
  }
  core::Value totalRow = creatObject(kTotalRow, arithmeticPercentage(core::Value(done), core::Value(total)),
                                     arithmeticPercentage(core::Value(right), core::Value(done)), k);
  // Position 1 needs a chapter in front of it; with no chapters, the total row goes to position 0.
  rows.array().insert(rows.size() > 0 ? 1 : 0, totalRow);
  return rows;
}

void StatisticsViewController::loadView() {
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame());
  statisticsTableView_ = table;
  // The column heads over the rows.
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, root->bounds().width(), kHeaderHeight});
  header->setBackgroundColor(ui::Color::rgb255(235, 235, 235));
  auto head = [&](const char* text, ui::Rect frame, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame, text);
    label->setFont(ui::Font::boldSystem(14));
    label->setTextAlignment(alignment);
    header->addSubview(label);
  };
  // The chapter head starts at x 10 and ends 5 points before the completion column, which begins
  // at kFinishedX.
  head("章节", {10, 0, StatisticsTableCell::kFinishedX - 15, kHeaderHeight}, ui::TextAlignment::Left);
  head("完成度", {StatisticsTableCell::kFinishedX, 0, StatisticsTableCell::kFigureWidth, kHeaderHeight},
       ui::TextAlignment::Center);
  head("正确率", {StatisticsTableCell::kRightX, 0, StatisticsTableCell::kFigureWidth, kHeaderHeight},
       ui::TextAlignment::Center);
  statisticsTableView_->setTableHeaderView(header);
  setView(root);
}

void StatisticsViewController::viewDidLoad() {
  // Keeps a title set before loading. The table stays hidden until didStatistics has rows to show.
  if (title().empty()) setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  statisticsTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  statisticsTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  statisticsTableView_->setRowHeight(kRowHeight);
  statisticsTableView_->setBounces(false);
  statisticsTableView_->setHidden(true);
  softEName_ = context_->subject().product.value;
  getStatistics();
}

void StatisticsViewController::getStatistics() {
  // A new System is made for each request, and it is given this screen as delegate through weakAs.
  systemBll_ = std::make_shared<System>(context_->services());
  systemBll_->delegate = weakAs<SystemDelegate>();
  systemBll_->statistics(softEName_);
}

void StatisticsViewController::didStatistics(bool ok, const core::Value& json) {
  // A failed reply with no body shows the reply's own text, or the localized "nodataMessage" when
  // it has none. Any other failure, or a success whose body is not a chapter list within
  // System::kMaxListEntries, shows the failure message. Both cases return before the table is
  // touched.
  if (!ok && (json.isNil() || FailurePresenter::bodyIsEmpty(json))) {
    FailurePresenter::alert(kTitle, FailurePresenter::replyText(json, core::localized("nodataMessage")),
                            "OK");
    return;
  }
  // Only a list of chapter counts makes rows (no more than the client's limit).
  if (!ok || !FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries)) {
    FailurePresenter::alert(kTitle, FailurePresenter::failureMessage(json), "OK");
    return;
  }
  originalArray_ = json["Body"];
  statisticsArray_ = analysis(originalArray_);
  statisticsTableView_->setHidden(false);
  statisticsTableView_->reloadData();
}

// Zero before the first good reply; after it, the chapters plus the total row.
int StatisticsViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(statisticsArray_.size());
}

std::shared_ptr<ui::TableViewCell> StatisticsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
  auto cell = std::dynamic_pointer_cast<StatisticsTableCell>(
      tableView.dequeueReusableCellWithIdentifier(StatisticsTableCell::kIdentifier));
  if (!cell) cell = std::make_shared<StatisticsTableCell>();
  const core::Value row = statisticsArray_[indexPath.row];
  cell->fill(row["Name"].toString(), row["PastPercentage"].toString(), row["RightPercentage"].toString());
  return cell;
}
