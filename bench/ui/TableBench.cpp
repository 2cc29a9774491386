// A table view's scroll step and its row under a point, on tables of 100, 1,000 and 10,000 rows of
// mixed heights (a phone-sized table, 320 x 460 points). A step moves the content 7 points, up and down
// over the same first 3,000 points of every table, so that each size shows the same rows; the cells
// that leave go to the reuse pool and come back for the rows that enter, as in a real scroll. The row
// under a point is asked at 64 points spread evenly over the whole table, top to bottom. The peer of
// each large table is the table of 100 rows: what a step or a look-up costs should not grow with the
// rows the table holds but does not show.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/PeerComparison.h"
#include "platform/runloop/RunLoop.h"
#include "ui/TableView.h"

namespace {

struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
  int count = 0;
  int numberOfRowsInSection(ui::TableView&, int) override { return count; }
  double heightForRowAtIndexPath(ui::TableView&, ui::IndexPath ip) override { return 44 + (ip.row % 3) * 11; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, ui::IndexPath ip) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
    cell->textLabel()->setText("第" + std::to_string(ip.row + 1) + "题");
    return cell;
  }
};

struct Table {
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<ui::TableView> view = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 460});
  explicit Table(int count) {
    rows->count = count;
    view->setDataSource(rows);
    view->setDelegate(rows);
    view->reloadData();
  }
};

constexpr double kStep = 7;
constexpr double kRange = 3000;

// The offset of step `i`: down the range and back up.
double offsetAt(long i) {
  const long steps = static_cast<long>(kRange / kStep);
  const long phase = i % (2 * steps);
  return (phase < steps ? phase : 2 * steps - phase) * kStep;
}

void ScrollStep(benchmark::State& state, int count) {
  rl::RunLoop::setMainThread();
  Table table(count);
  long i = 0;
  for (auto _ : state) {
    table.view->setContentOffset({0, offsetAt(i++)});
    benchmark::DoNotOptimize(table.view->visibleCells().size());
  }
}

void RowAtPoint(benchmark::State& state, int count) {
  rl::RunLoop::setMainThread();
  Table table(count);
  constexpr int kPoints = 64;
  const double height = table.view->contentSize().height;
  long i = 0;
  for (auto _ : state) {
    const double y = height * (static_cast<double>(i++ % kPoints) + 0.5) / kPoints;
    auto row = table.view->indexPathForRowAtPoint({100, y});
    benchmark::DoNotOptimize(row);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int count : {100, 1000, 10000}) {
    const std::string n = std::to_string(count);
    benchmark::RegisterBenchmark(("ScrollStep_" + n).c_str(), ScrollStep, count)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RowAtPoint_" + n).c_str(), RowAtPoint, count)
        ->Unit(benchmark::kMicrosecond);
  }
  using vdbench::compare;
  compare({"Table scroll step, 1,000 rows", "ScrollStep_1000", "ScrollStep_100", "100 rows"});
  compare({"Table scroll step, 10,000 rows", "ScrollStep_10000", "ScrollStep_100", "100 rows", 1.2});
  compare({"Row at a point, 1,000 rows", "RowAtPoint_1000", "RowAtPoint_100", "100 rows"});
  compare({"Row at a point, 10,000 rows", "RowAtPoint_10000", "RowAtPoint_100", "100 rows"});
  return vdbench::runAndCompare(argc, argv);
}
