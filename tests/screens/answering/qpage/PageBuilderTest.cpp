// The question page byte for byte: for each question type in each mode, the areas the builder fills in
// (over a template of every placeholder) are the ones kept in fixtures/pages.golden.html. A change to
// what a page is made of shows here as a difference to look at; when it is meant, run the test with
// VD_WRITE_GOLDEN=1 to write the file anew and review its diff.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Paths.h"
#include "screens/answering/ATestHtmlViewController.h"
#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionPageBuilder.h"
#include "screens/answering/StyleExplainBanner.h"
#include "tests/support/RunUntil.h"
#include "tests/support/ScopedOverride.h"
#include "ui/TextMeasurer.h"

namespace qpage {
namespace {

// Every placeholder once, with text between them and brackets that are no placeholder.
constexpr const char* kTemplate =
    "<head>[Style_Area]</head>\n<body data-vd=\"[Page_Key]\">\n[Description_Area]\n[FrontTitle_Area]\n"
    "[MainTitle_Area]\n[Reply_Area]\n[Explain_Area]\n[HiddenAnswer_Area]\n[belowView]\n[MarkBtn_Area]\n"
    "<script type=\"application/json\">[Question_Texts]</script>\n"
    "[Other_Area] [x [\n</body>";

const char* const kTypes[] = {"ATEST", "BTEST", "A3TEST", "XTEST", "PDTEST", "JDTEST", "TKTEST"};
const char* const kFontSizes[] = {"小号", "中号", "大号", "特大", "超大", "巨大"};

std::string sourceDir() {
  const char* dir = std::getenv("VD_SOURCE_DIR");
  return dir ? std::string(dir) + "/tests/screens/answering/qpage" : std::string(".");
}

// A page of `type` in `mode`: texts with markup, quotes and the fixture's wide and narrow images; the
// other inputs (group heading, favourite, font size, night mode, last place, "略") vary from case to
// case so that each shows in some page.
QuestionPageInput inputFor(const std::string& type, int mode, int n) {
  QuestionPageInput input;
  Questions& q = input.question;
  q.type = type;
  q.styleID = "3";
  q.Style_Explain = "每题 <b>一个</b> 答案 & \"说明\"";
  q.IsFirst = n % 2 == 0;
  q.IsFav = n % 3 == 0;
  const bool isCase = type == "A3TEST" || type == "BTEST";
  q.FrontTitle = isCase ? "病例 [窄图.png] 摘要" : "";
  q.MainTitle = "题干 [宽图.png] 与 \"引号\" & <i>斜体</i> [无图.png]";
  const bool freeText = type == "JDTEST" || type == "TKTEST";
  if (!freeText) {
    core::Value items = core::Value::newArray();
    items.push_back(core::Dictionary{{"Name", "A"}, {"Text", "甲"}});
    items.push_back(core::Dictionary{{"Name", "B"}, {"Text", "乙 [窄图.png]"}});
    items.push_back(core::Dictionary{{"Name", "C"}, {"Text", "丙 & <u>丁</u> '单引号'"}});
    items.push_back(core::Dictionary{{"Name", "D\"<"}, {"Text", "[宽图.png]"}});
    q.ChoiceItems = items;
  }
  q.Answer = freeText ? "参考 <答案> & \"要点\"" : (type == "A3TEST" || type == "XTEST" ? "AC" : "B");
  q.Explain = n % 4 == 3 ? "略" : "解析 [宽图.png] 完";
  q.reply = freeText && n % 2 == 1 ? "我的 <回答> & \"引号\"" : "";
  input.mode = mode;
  input.number = 3;
  input.count = 5;
  input.isLast = n % 2 == 1;
  input.favImage = q.IsFav ? "ic_t_fav_true.png" : "ic_t_fav_false.png";
  input.favImage_down = q.IsFav ? "favCancelBtn.png" : "favBtn.png";
  input.fontSize = kFontSizes[n % 6];
  input.nightMode = mode == 2;
  input.imageDirectory = sourceDir() + "/fixtures/images";
  input.pageKey = "0f";
  return input;
}

std::string page(const QuestionPageInput& input) {
  QuestionImageStep images(input.imageDirectory, std::string());
  return QuestionPageBuilder(input, images).loadWebViewHtml(kTemplate);
}

TEST(QuestionPageBuilder, WritesEveryTypeInEveryModeAsTheGoldenPages) {
  std::string all;
  int n = 0;
  for (const char* type : kTypes) {
    for (int mode = 0; mode <= 3; ++mode) {
      all += "<!-- " + std::string(type) + " mode " + std::to_string(mode) + " -->\n" +
             page(inputFor(type, mode, n++)) + "\n";
    }
  }
  const std::string golden = sourceDir() + "/fixtures/pages.golden.html";
  if (std::getenv("VD_WRITE_GOLDEN")) {
    ASSERT_TRUE(core::Paths::atomicWrite(golden, std::string_view(all)));
    GTEST_SKIP() << "wrote " << golden;
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << "no golden pages at " << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  // Case by case, so that a difference names its page.
  const std::string want = expected.str();
  std::size_t at = 0, wantAt = 0;
  while (at < all.size() || wantAt < want.size()) {
    const std::size_t next = all.find("<!-- ", at + 1), wantNext = want.find("<!-- ", wantAt + 1);
    const std::string got = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::string kept =
        want.substr(wantAt, wantNext == std::string::npos ? std::string::npos : wantNext - wantAt);
    if (got != kept) {
      std::size_t d = 0;
      while (d < got.size() && d < kept.size() && got[d] == kept[d]) ++d;
      const std::size_t from = d < 80 ? 0 : d - 80;
      FAIL() << got.substr(0, got.find('\n')) << ": first difference at byte " << d
             << "\n  built: " << got.substr(from, 200) << "\n  kept:  " << kept.substr(from, 200);
    }
    if (next == std::string::npos || wantNext == std::string::npos) {
      EXPECT_EQ(next, wantNext) << "a different number of pages";
      break;
    }
    at = next;
    wantAt = wantNext;
  }
}

// A page that shows a question of the template already takes only the new page's settings and body:
// the template's head and scripts stay out of what is sent, whatever the question's texts hold.
TEST(QuestionPageBuilder, SwapPartIsTheBodyAndStylesWithoutTheTemplatesScripts) {
  std::ifstream in(sourceDir() + "/../../../../resources/QuestionPageTemplate.html", std::ios::binary);
  ASSERT_TRUE(in) << "no question page template";
  std::stringstream pageTemplate;
  pageTemplate << in.rdbuf();
  QuestionPageInput input = inputFor("ATEST", 0, 1);
  input.question.MainTitle = "</head><script>alert(1)</script></head>";
  input.fontSize = "大号";
  QuestionImageStep images(input.imageDirectory, std::string());
  const std::string full = QuestionPageBuilder(input, images).loadWebViewHtml(pageTemplate.str());
  ASSERT_NE(full.find("function vdSwapPage"), std::string::npos);

  const std::string part = QuestionPageBuilder::swapPart(full);
  constexpr std::string_view kHead = "<!DOCTYPE html><html><head>";
  ASSERT_TRUE(part.starts_with(kHead));
  EXPECT_TRUE(full.ends_with(part.substr(kHead.size()))) << "the rest of the page, unchanged";
  EXPECT_EQ(part.find("<script type=\"text/javascript\""), std::string::npos) << part.substr(0, 300);
  EXPECT_EQ(part.find("function vd"), std::string::npos);
  for (const char* kept : {"font-size:20px", ".vdKeys", "data-vd=\"0f\"", "id=\"zoom\"",
                           "id=\"QuestionTexts\"", "\\u003c/head\\u003e"})
    EXPECT_NE(part.find(kept), std::string::npos) << kept;

  // Anything that is no page of a template with scripts in its head is sent whole.
  for (const char* other : {"", "<body>x</body>", "<head><style></style></head><body></body>"})
    EXPECT_EQ(QuestionPageBuilder::swapPart(other), other);
}

// The page the pool loads ahead of the first question shows each kind of text a first question shows:
// the group's instructions (bold) above the title, the title, the options. So the web process has laid
// out and painted each face before the first question needs one (a face first met at that question is
// opened and read then, while the user waits).
// It also has the window's text measurer make the instructions banner's font ready on the main thread
// (the measurer finds a font's faces the first time it lays text out in it).
TEST(WarmUpPage, ShowsTheInstructionsTheTitleAndTheOptions) {
  struct LineHeights : ui::FixedTextMeasurer {
    double lineHeight(const ui::Font& font) const override {
      asked.push_back(font);
      return FixedTextMeasurer::lineHeight(font);
    }
    mutable std::vector<ui::Font> asked;
  };
  const auto measurer = std::make_shared<LineHeights>();
  testsupport::ScopedOverride<std::shared_ptr<ui::TextMeasurer>> installed{ui::TextMeasurer::setCurrent,
                                                                           measurer, nullptr};
  std::string page, base;
  ATestHtmlViewController::buildWarmUpPage([&](std::string html, std::string baseURL) {
    page = std::move(html);
    base = std::move(baseURL);
  });
  ASSERT_TRUE(testsupport::runUntil([&] { return !page.empty(); })) << "no warm-up page";
  EXPECT_FALSE(base.empty());
  EXPECT_NE(std::find(measurer->asked.begin(), measurer->asked.end(), StyleExplainBanner::textFont()),
            measurer->asked.end());
  ASSERT_NE(page.find("function vdSwapPage"), std::string::npos) << "not a page of the template";
  for (const char* area : {"<TD class=\"TestStyleExplain\"> <span class=\"QuestionText\"",
                           "<TD class=\"TestMainTitle\">", "id=\"radio_A\"", "id=\"radio_D\""})
    EXPECT_NE(page.find(area), std::string::npos) << area;
  const std::size_t texts = page.find("id=\"QuestionTexts\"");
  ASSERT_NE(texts, std::string::npos);
  for (const char* text : {"1、说明", "题目", "选项"})
    EXPECT_NE(page.find(text, texts), std::string::npos) << text;
}

}  // namespace
}  // namespace qpage
