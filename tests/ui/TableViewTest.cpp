// Table views: heights before cells, cells only for visible rows (found as a walk over every row would find
// them), reuse, and selection by tap.

#include <gtest/gtest.h>

#include <cmath>

#include "Screens.h"
#include "ui/TableView.h"
#include "ui/test/Harness.h"

using namespace ui;
using uitest::screen;

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
  std::vector<int> counts{100};
  std::vector<std::string> titles;
  std::vector<std::string> calls;
  std::vector<IndexPath> asked;
  int made = 0;
  int reused = 0;
  std::vector<std::string> selections;
  bool buttonInRow5 = false;
  std::shared_ptr<Image> picture;  // set on each row's image view after the cell is made
  int rowButtonTaps = 0;

  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(counts.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return counts[static_cast<std::size_t>(s)]; }
  std::string titleForHeaderInSection(TableView&, int s) override {
    return s < static_cast<int>(titles.size()) ? titles[static_cast<std::size_t>(s)] : "";
  }
  double heightForRowAtIndexPath(TableView&, IndexPath ip) override {
    calls.push_back("height");
    return 44;
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv, IndexPath ip) override {
    calls.push_back("cell");
    asked.push_back(ip);
    auto cell = tv.dequeueReusableCellWithIdentifier("row");
    if (cell) {
      ++reused;
    } else {
      ++made;
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
    }
    cell->textLabel()->setText("第" + std::to_string(ip.row) + "题");
    if (picture) cell->imageView()->setImage(picture);
    if (buttonInRow5 && ip.row == 5 && !cell->contentView().viewWithTag(77)) {
      auto b = uitest::addButton(cell->contentView(), "收藏", {200, 5, 80, 34}, [this] { ++rowButtonTaps; });
      b->setTag(77);
    }
    return cell;
  }
  void didSelectRowAtIndexPath(TableView&, IndexPath ip) override {
    selections.push_back("select " + ip.toString());
  }
  void didDeselectRowAtIndexPath(TableView&, IndexPath ip) override {
    selections.push_back("deselect " + ip.toString());
  }
};

struct TableStage {
  test::Harness h;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  std::shared_ptr<TableView> table;
  explicit TableStage(std::function<void(Rows&)> setUp = {}) {
    if (setUp) setUp(*rows);
    h.setRoot(screen("List", [this](View& v) {
      table = std::make_shared<TableView>(v.bounds());  // 320 x 460
      table->setDataSource(rows);
      table->setDelegate(rows);
      v.addSubview(table);
      table->reloadData();
    }));
  }
};

}  // namespace

TEST(TableView, ReloadAsksEveryHeightFirstThenOnlyTheVisibleCells) {
  TableStage s;
  ASSERT_EQ(s.rows->calls.size(), 100u + 11u);
  EXPECT_TRUE(
      std::all_of(s.rows->calls.begin(), s.rows->calls.begin() + 100, [](auto& c) { return c == "height"; }));
  EXPECT_EQ(s.table->contentSize(), Size(320, 4400));
  std::vector<IndexPath> expected;
  for (int r = 0; r <= 10; ++r) expected.push_back({0, r});  // 460 / 44: rows 0 to 10 show
  EXPECT_EQ(s.rows->asked, expected);
  EXPECT_EQ(s.table->indexPathsForVisibleRows(), expected);
}

TEST(TableView, ScrollingAsksForNewRowsAndReusesThoseThatLeft) {
  TableStage s;
  s.rows->asked.clear();
  s.table->setContentOffset({0, 440});  // rows 10 to 20 show
  std::vector<IndexPath> expected;
  for (int r = 11; r <= 20; ++r) expected.push_back({0, r});
  EXPECT_EQ(s.rows->asked, expected);
  EXPECT_EQ(s.rows->made, 11) << "no new cells: the ten that left came back";
  EXPECT_EQ(s.rows->reused, 10);
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 3}), nullptr);
  ASSERT_NE(s.table->cellForRowAtIndexPath({0, 20}), nullptr);
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 20})->textLabel()->text(), "第20题");
  EXPECT_NE(s.h.label("第15题"), nullptr);
  EXPECT_EQ(s.h.label("第3题"), nullptr);
}

TEST(TableView, SectionHeadersTakeRoomAndRowsLieBelowThem) {
  TableStage s([](Rows& r) {
    r.counts = {2, 3};
    r.titles = {"单选题", "多选题"};
  });
  EXPECT_EQ(s.table->rectForRowAtIndexPath({0, 0}), Rect(0, 22, 320, 44));
  EXPECT_EQ(s.table->rectForRowAtIndexPath({1, 0}), Rect(0, 22 + 88 + 22, 320, 44));
  EXPECT_EQ(s.table->indexPathForRowAtPoint({10, 140}), IndexPath::forRow(0, 1));
  EXPECT_EQ(s.table->indexPathForRowAtPoint({10, 120}), std::nullopt) << "on the second header";
  EXPECT_NE(s.h.label("多选题"), nullptr);
}

TEST(TableView, TappingARowSelectsItAndTellsTheDelegate) {
  TableStage s;
  ASSERT_TRUE(s.h.tapRow(*s.table, {0, 3}));
  ASSERT_TRUE(s.h.tapRow(*s.table, {0, 50}));  // scrolled into view first
  EXPECT_EQ(s.rows->selections,
            (std::vector<std::string>{"select [0,3]", "deselect [0,3]", "select [0,50]"}));
  EXPECT_EQ(s.table->indexPathForSelectedRow(), IndexPath::forRow(50, 0));
  EXPECT_TRUE(s.table->cellForRowAtIndexPath({0, 50})->isSelected());

  s.table->selectRowAtIndexPath(IndexPath::forRow(51, 0), false);  // by program: the delegate hears nothing
  EXPECT_EQ(s.rows->selections.size(), 3u);
  EXPECT_EQ(s.table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 51}}));
}

TEST(TableView, ADragIsNotATapAndAButtonInARowTakesItsOwnTouches) {
  TableStage s([](Rows& r) { r.buttonInRow5 = true; });
  TableViewCell* cell = s.table->cellForRowAtIndexPath({0, 2});
  const Point start = cell->convertPointToView({100, 20}, nullptr);
  s.h.touchDown(start);
  EXPECT_TRUE(cell->isHighlighted());
  s.h.touchMove({start.x, start.y + 15});
  s.h.touchUp({start.x, start.y + 15});
  EXPECT_FALSE(cell->isHighlighted());
  EXPECT_TRUE(s.rows->selections.empty());

  ASSERT_TRUE(s.h.tap(*s.h.button("收藏")));
  EXPECT_EQ(s.rows->rowButtonTaps, 1);
  EXPECT_TRUE(s.rows->selections.empty());
}

namespace {
// A data source with faults: a negative row count and a row without a cell.
struct FaultyRows : TableViewDataSource {
  int numberOfSectionsInTableView(TableView&) override { return 2; }
  int numberOfRowsInSection(TableView&, int section) override { return section == 0 ? 3 : -4; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath ip) override {
    if (ip.row == 1) return nullptr;
    auto cell = std::make_shared<TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip.row));
    return cell;
  }
};
}  // namespace

TEST(TableView, AFaultyDataSourceGivesBlankRowsAndEmptySectionsNotACrash) {
  test::Harness h;
  auto rows = std::make_shared<FaultyRows>();
  std::shared_ptr<TableView> table;
  h.setRoot(screen("List", [&](View& v) {
    table = std::make_shared<TableView>(v.bounds());
    table->setDataSource(rows);
    v.addSubview(table);
    table->reloadData();
  }));
  EXPECT_EQ(table->numberOfRowsInSection(1), 0);
  ASSERT_EQ(table->visibleCells().size(), 3u);
  ASSERT_NE(table->cellForRowAtIndexPath({0, 1}), nullptr);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "");
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 88, 320, 44)) << "the blank row keeps its place";
}

// A picture the data source gives a row after making it (and the row is the cell's own size) still takes
// its place before the row shows, with the text beside it, whether the row is new or reused; a picture
// the row's image view scales shows from the row's margin, and the text follows what shows of it.
TEST(TableView, ARowsPictureSetAfterTheCellIsMadeTakesItsPlace) {
  struct Case {
    double scale;
    Size shows;
  };
  for (const Case& c : {Case{1, {24, 24}}, Case{0.5, {24, 24}}}) {
    TableStage s([&](Rows& r) { r.picture = Image::create("icon", {24 / c.scale, 24 / c.scale}); });
    for (int row : {0, 3}) {
      TableViewCell* cell = s.table->cellForRowAtIndexPath({0, row});
      ASSERT_NE(cell, nullptr);
      cell->imageView()->setTransform(Transform::scale(c.scale, c.scale));
      cell->setNeedsLayout();
      const Rect shown = cell->imageView()->frame();
      EXPECT_EQ(shown.size, c.shows) << "scale " << c.scale << ", row " << row;
      EXPECT_DOUBLE_EQ(shown.minX(), 15) << "scale " << c.scale << ", row " << row;
      EXPECT_DOUBLE_EQ(cell->textLabel()->frame().minX(), shown.maxX() + 10) << "scale " << c.scale << ", row " << row;
    }
  }
}

namespace {

// Rows of given heights in sections with or without a header title and a footer.
struct ShapedRows : TableViewDataSource, TableViewDelegate {
  struct Section {
    std::string title;
    double footer = -1;  // automatic
    std::vector<double> heights;
  };
  std::vector<Section> sections;

  int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
  int numberOfRowsInSection(TableView&, int s) override { return static_cast<int>(at(s).heights.size()); }
  std::string titleForHeaderInSection(TableView&, int s) override { return at(s).title; }
  double heightForFooterInSection(TableView&, int s) override { return at(s).footer; }
  double heightForRowAtIndexPath(TableView&, IndexPath ip) override {
    return at(ip.section).heights[static_cast<std::size_t>(ip.row)];
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv, IndexPath) override {
    auto cell = tv.dequeueReusableCellWithIdentifier("row");
    return cell ? cell : std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
  }
  Section& at(int s) { return sections[static_cast<std::size_t>(s)]; }
};

std::vector<double> pattern(std::initializer_list<double> cycle, int count) {
  std::vector<double> out;
  while (static_cast<int>(out.size()) < count)
    for (double h : cycle)
      if (static_cast<int>(out.size()) < count) out.push_back(h);
  return out;
}

// The straightforward answers, from every row's rectangle in turn.
struct RowRects {
  std::vector<std::pair<IndexPath, Rect>> rows;
  explicit RowRects(const TableView& t) {
    for (int s = 0; s < t.numberOfSections(); ++s)
      for (int r = 0; r < t.numberOfRowsInSection(s); ++r)
        rows.push_back({{s, r}, t.rectForRowAtIndexPath({s, r})});
  }
  std::vector<IndexPath> meeting(const Rect& bounds) const {
    std::vector<IndexPath> out;
    for (const auto& [ip, rect] : rows)
      if (rect.intersects(bounds)) out.push_back(ip);
    return out;
  }
  std::optional<IndexPath> holding(double y) const {
    for (const auto& [ip, rect] : rows)
      if (y >= rect.minY() && y < rect.maxY()) return ip;
    return std::nullopt;
  }
};

// Compares what the table finds with the walk over every row's rectangle: the rows it shows (and their
// cells' places) scrolled along its content and past both ends, and the row under points all down the
// content (every row's edges among them) and beside it. Rows tile their section below its header.
void expectRowsFoundAsByWalking(TableView& t) {
  for (int s = 0; s < t.numberOfSections(); ++s) {
    double y = t.rectForHeaderInSection(s).maxY();
    for (int r = 0; r < t.numberOfRowsInSection(s); ++r) {
      const Rect rect = t.rectForRowAtIndexPath({s, r});
      ASSERT_EQ(rect.minY(), y) << "row [" << s << "," << r << "]";
      y = rect.maxY();
    }
  }
  const RowRects walk(t);
  const double height = t.bounds().height();
  const double last = std::max(0.0, t.contentSize().height - height);
  std::vector<double> offsets{-40, last + 40, last};
  for (double y = 0; y < last; y += height * 0.8 + 0.25) offsets.push_back(y);
  for (double offset : offsets) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    t.setContentOffset({0, offset});
    const std::vector<IndexPath> expected = walk.meeting(t.bounds());
    EXPECT_EQ(t.indexPathsForVisibleRows(), expected);
    for (const IndexPath& ip : expected) {
      TableViewCell* cell = t.cellForRowAtIndexPath(ip);
      ASSERT_NE(cell, nullptr) << ip.toString();
      EXPECT_EQ(cell->frame(), t.rectForRowAtIndexPath(ip)) << ip.toString();
    }
  }
  std::vector<double> ys;
  for (double y = -5; y < t.contentSize().height + 5; y += 6.75) ys.push_back(y);
  for (const auto& [ip, rect] : walk.rows)
    for (double y : {rect.minY(), rect.maxY(), std::nextafter(rect.maxY(), -1e9)}) ys.push_back(y);
  const double width = t.bounds().width();
  for (double y : ys) {
    const std::optional<IndexPath> expected = walk.holding(y);
    ASSERT_EQ(t.indexPathForRowAtPoint({160, y}), expected) << "at y " << y;
    ASSERT_EQ(t.indexPathForRowAtPoint({0, y}), expected) << "at y " << y;
    ASSERT_EQ(t.indexPathForRowAtPoint({std::nextafter(width, 0), y}), expected) << "at y " << y;
    ASSERT_EQ(t.indexPathForRowAtPoint({-1, y}), std::nullopt) << "at y " << y;
    ASSERT_EQ(t.indexPathForRowAtPoint({width, y}), std::nullopt) << "at y " << y;
  }
}

}  // namespace

// The rows in view and the row under a point come from a binary search over the rows' places; they are
// what a walk over every row would give, whatever the heights (rows of no height, rows taller than the
// table), sections (headers, footers, empty sections), rows added or deleted, and place of the scroll.
TEST(TableView, VisibleRowsAndTheRowAtAPointAreThoseOfEveryRowsRectangle) {
  struct Case {
    const char* name;
    std::vector<ShapedRows::Section> sections;
  };
  const Case cases[] = {
      {"one section of even rows", {{"", -1, pattern({44}, 300)}}},
      {"mixed heights, rows of no height among them",
       {{"", -1, pattern({44, 0, 17.5, 120, 0, 0, 33.25, 61}, 400)}}},
      {"rows taller than the table", {{"", -1, pattern({700, 44, 1000.5}, 12)}}},
      {"headers, footers and empty sections",
       {{"单选题", 12, pattern({44, 55}, 30)},
        {"", -1, {}},
        {"多选题", -1, {}},
        {"", 30, pattern({80, 0}, 9)},
        {"判断题", 0, pattern({44, 66, 22}, 50)}}},
      {"many small sections",
       [] {
         std::vector<ShapedRows::Section> many;
         for (int s = 0; s < 150; ++s)
           many.push_back({s % 3 ? "第" + std::to_string(s) + "章" : "", s % 4 ? -1.0 : 8.0,
                           pattern({44, 10.5}, s % 5)});
         return many;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h;
    auto rows = std::make_shared<ShapedRows>();
    rows->sections = c.sections;
    std::shared_ptr<TableView> table;
    h.setRoot(screen("List", [&](View& v) {
      table = std::make_shared<TableView>(v.bounds());
      table->setDataSource(rows);
      table->setDelegate(rows);
      v.addSubview(table);
      table->reloadData();
    }));
    expectRowsFoundAsByWalking(*table);

    // Rows added in the first and the last section (and heights changed), then a reload.
    {
      SCOPED_TRACE("rows added");
      auto& first = rows->sections.front().heights;
      first.insert(first.begin() + static_cast<long>(first.size() / 2), {90, 0, 12.75});
      auto& lastRows = rows->sections.back().heights;
      lastRows.insert(lastRows.end(), {300, 44});
      if (!lastRows.empty()) lastRows[0] += 20;
      table->reloadData();
      expectRowsFoundAsByWalking(*table);
    }
    // Rows deleted from the middle of the first section and the start of the last one.
    {
      SCOPED_TRACE("rows deleted");
      std::vector<IndexPath> gone;
      auto& first = rows->sections.front().heights;
      const int middle = static_cast<int>(first.size() / 2);
      for (int r = middle + 1; r >= middle - 1 && r >= 0; --r) {
        first.erase(first.begin() + r);
        gone.push_back({0, r});
      }
      const int lastSection = static_cast<int>(rows->sections.size()) - 1;
      if (lastSection > 0 && !rows->sections.back().heights.empty()) {
        rows->sections.back().heights.erase(rows->sections.back().heights.begin());
        gone.push_back({lastSection, 0});
      }
      table->setContentOffset({0, table->contentSize().height / 2});
      table->deleteRowsAtIndexPaths(gone, TableViewRowAnimation::None);
      expectRowsFoundAsByWalking(*table);
    }
  }
}
