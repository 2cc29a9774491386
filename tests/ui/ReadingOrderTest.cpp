// The order siblings are read in: lines from the top, left to right within a line, overlapping views in
// their own z-order.

#include "ui/ReadingOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ui::Rect;

namespace {

// The name is used only to report the order the frames come back in.
struct Sibling {
  const char* name;
  Rect frame;
};

// siblings[i] pairs with frames[i], so each index readingOrder returns names one sibling.
struct OrderCase {
  const char* what;
  std::vector<Sibling> siblings;  // in z-order, back first
  std::vector<std::string> read;
};

}  // namespace

TEST(ReadingOrder, LinesFromTheTopLeftToRightAndOverlapsInTheirOwnOrder) {
  // The label at y 8 and the field at y 5 overlap vertically, so they share a line and read left
  // to right. The sheet overlaps the screen, so z-order wins although the sheet starts higher.
  // Views of no area overlap nothing, so they fall back to top-first order.
  const OrderCase cases[] = {
      {"a bar added over its content, beside it",
       {{"content", {0, 44, 320, 416}}, {"bar", {0, 0, 320, 44}}},
       {"bar", "content"}},
      {"rows added from the bottom up",
       {{"row 3", {0, 88, 320, 44}}, {"row 2", {0, 44, 320, 44}}, {"row 1", {0, 0, 320, 44}}},
       {"row 1", "row 2", "row 3"}},
      {"a field and its label, a little lower, on one line",
       {{"field", {80, 5, 220, 36}}, {"label", {10, 8, 70, 30}}},
       {"label", "field"}},
      {"a grid in no order",
       {{"d", {112, 126, 96, 76}},
        {"a", {10, 44, 96, 76}},
        {"c", {10, 126, 96, 76}},
        {"b", {112, 44, 96, 76}}},
       {"a", "b", "c", "d"}},
      {"a sheet laid over the screen, starting higher: it stays over it",
       {{"screen", {0, 20, 320, 460}}, {"sheet", {0, 0, 320, 480}}},
       {"screen", "sheet"}},
      {"a background under a header and a list",
       {{"background", {0, 0, 320, 460}}, {"list", {0, 90, 320, 370}}, {"header", {0, 0, 320, 90}}},
       {"background", "header", "list"}},
      {"views of no area overlap nothing",
       {{"later", {0, 100, 0, 0}}, {"first", {0, 0, 320, 460}}},
       {"first", "later"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Rect> frames;
    for (const Sibling& s : c.siblings) frames.push_back(s.frame);
    std::vector<std::string> read;
    // readingOrder returns indices into frames, mapped back to names here.
    for (std::size_t i : ui::readingOrder(frames)) read.push_back(c.siblings[i].name);
    EXPECT_EQ(read, c.read);
  }
}
