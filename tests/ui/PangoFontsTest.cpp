// The fonts made ready on a worker at the start: the thread that started them takes them over at its
// first text (its default font map changes to theirs), and measures there as a thread measures in fonts
// of its own, Latin and Chinese, regular and bold, on one line or wrapped, with a glyph for every
// character. A program of its own: the takeover happens once a process, at the first text.

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <thread>
#include <vector>

#include "ui/PangoTextMeasurer.h"
#include "ui/detail/PangoText.h"

namespace {

struct Case {
  const char* text;
  ui::Font font;
  double width;  // 0: one line
};

const Case kCases[] = {
    {"Ag国", ui::Font::system(17), 0},
    {"【练习模式】 四则运算", ui::Font::system(16), 0},
    {"2013年07月08日 12:30:00", ui::Font::system(13), 0},
    {"下一题", ui::Font::boldSystem(15), 0},
    {"患者，男，45岁。反复上腹痛3年，进食后加重，近1周出现黑便。", ui::Font::system(16), 200},
    {"Helvetica-Bold text that wraps over more than one line", ui::Font{"Helvetica-Bold", 14, false}, 120},
};

std::vector<ui::Size> measureAll() {
  const ui::PangoTextMeasurer measurer;
  std::vector<ui::Size> sizes;
  for (const Case& c : kCases)
    sizes.push_back(measurer.measure(c.text, c.font, {c.width, 0}, ui::LineBreakMode::WordWrap));
  return sizes;
}

}  // namespace

TEST(PangoFonts, TheStartingThreadTakesOverFontsMadeReadyOnAWorker) {
  PangoFontMap* before = PANGO_FONT_MAP(g_object_ref(pango_cairo_font_map_get_default()));
  ui::PangoTextMeasurer::startLoadingFonts();
  const std::vector<ui::Size> here = measureAll();
  PangoFontMap* after = pango_cairo_font_map_get_default();
  EXPECT_NE(after, before) << "the first text takes the prepared fonts over as this thread's own";
  EXPECT_EQ(pango_context_get_font_map(ui::detail::pangoContext()), after);
  g_object_unref(before);

  std::vector<ui::Size> elsewhere;
  PangoFontMap* others = nullptr;
  std::thread([&] {
    elsewhere = measureAll();
    others = pango_cairo_font_map_get_default();
  }).join();
  EXPECT_NE(others, after) << "another thread keeps fonts of its own";
  EXPECT_EQ(here, elsewhere);

  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_GT(here[&c - kCases].width, 0);
    PangoLayout* layout = ui::detail::makeLayout(c.text, c.font, c.width, ui::LineBreakMode::WordWrap);
    EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0);
    g_object_unref(layout);
  }
}
