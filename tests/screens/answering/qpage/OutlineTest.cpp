// What a screen reader hears of a question page: the outline made from the question record and what the
// page shows, per type and mode, and the markup read as text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/AnsweringMode.h"
#include "screens/answering/QuestionOutline.h"

namespace {

using Role = ui::PageOutlineItem::Role;

// Checks questionOutline, the list of items a screen reader gets for a question page. It also
// checks markupText, which turns page markup into plain text. input() fills a question record with
// tags and entities in every field, so each expected line shows them stripped or decoded. lines()
// flattens each outline item into one string, so a whole outline compares as a vector. The state
// given with each case is a reply followed by flags, and it decides which items appear and how
// they are marked.
QuestionPageInput input(const std::string& type, AnsweringMode mode, bool isLast = false) {
  QuestionPageInput in;
  in.question.type = type;
  in.question.styleID = "2";
  in.question.Style_Explain = "每题有<b>多个</b>答案";
  in.question.MainTitle = "<p>哪些是&quot;对&quot;的？</p>";
  // The answer "AC" makes options A and C the correct ones for choice types; JDTEST gets a
  // free-text answer instead.
  in.question.Answer = type == "JDTEST" ? "答案文字" : "AC";
  in.question.Explain = "因为&amp;所以";
  core::Value items = core::Value::newArray();
  for (const char* name : {"A", "B", "C"})
    items.push_back(core::Dictionary{{"Name", name}, {"Text", std::string("选项<i>") + name + "</i>"}});
  in.question.ChoiceItems = items;
  in.mode = static_cast<int>(mode);
  // Number 3 of count 5 produces the "3/5、" prefix on the title line.
  in.number = 3;
  in.count = 5;
  in.isLast = isLast;
  return in;
}

// One line an item: role letter, name, [checked], [disabled], (description), =text.
std::vector<std::string> lines(const ui::PageOutline& outline) {
  std::vector<std::string> out;
  for (const auto& item : outline) {
    // Role names are looked up by the Role enum's integer value, so this array must follow the
    // enum's order.
    const char* role[] = {"text", "radio", "check", "box", "button", "toggle", "picture"};
    std::string line = std::string(role[static_cast<int>(item.role)]) + " " + item.name;
    // Toggles read as pressed, other roles as checked.
    if (item.checked) line += item.role == Role::ToggleButton ? " [pressed]" : " [checked]";
    if (!item.enabled) line += " [disabled]";
    if (!item.description.empty()) line += " (" + item.description + ")";
    if (!item.text.empty()) line += " =" + item.text;
    out.push_back(line);
  }
  return out;
}

TEST(QuestionOutline, TellsTheQuestionItsOptionsAndToolsAsThePageShowsThem) {
  struct Case {
    const char* name;
    QuestionPageInput in;
    QuestionOutlineState state;
    std::vector<std::string> expected;
  };
  // Every case starts with these three lines: the instructions numbered by styleID with the bold
  // tags turned into spaces, the title with &quot; decoded, and the star toggle beside the title.
  const std::vector<std::string> head = {"text 2、每题有 多个 答案", "text 3/5、哪些是\"对\"的？",
                                         "toggle 收藏"};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // Worked case: the reply B against the answer AC marks A and C as correct, marks B as checked
  // and wrong, and disables all three. It then adds lines for the reply, the correct answer and
  // the explanation. In exam mode the last page keeps only the mark button, and a page that is not
  // last has no tools at all. The last case's fourth flag presses both stars.
  const std::vector<Case> cases = {
      {"one answer, practice, not answered",
       input("ATEST", AnsweringMode::Practice),
       {},
       with({"radio A.选项 A", "radio B.选项 B", "radio C.选项 C", "toggle 收藏", "button 笔记",
             "button 批阅"})},
      {"one answer, practice, answered wrong",
       input("ATEST", AnsweringMode::Practice),
       {"B", true, true},
       with({"radio A.选项 A [disabled] (正确答案)", "radio B.选项 B [checked] [disabled] (答错了)",
             "radio C.选项 C [disabled] (正确答案)", "text 您的选择 :B (答错了)", "text 正确答案: AC",
             "text 解题思路: 因为&所以", "toggle 收藏", "button 笔记", "button 批阅"})},
      {"several answers, practice, ticked so far",
       input("XTEST", AnsweringMode::Practice),
       {"AC", false, false},
       with({"check A.选项 A [checked]", "check B.选项 B", "check C.选项 C [checked]", "button 确认",
             "toggle 收藏", "button 笔记", "button 批阅"})},
      {"several answers, exam, last page",
       input("A3TEST", AnsweringMode::Exam, true),
       {"B", false, false},
       with({"check A.选项 A", "check B.选项 B [checked]", "check C.选项 C", "button 批阅"})},
      {"free text, exam, not last",
       input("JDTEST", AnsweringMode::Exam),
       {"我的回答", false, false},
       with({"box 答案 =我的回答"})},
      {"free text, reading, explained",
       input("JDTEST", AnsweringMode::Reading),
       {"", true, true},
       with({"box 答案 [disabled]", "text 正确答案: 答案文字", "text 解题思路: 因为&所以", "toggle 收藏",
             "button 重做", "button 笔记"})},
      {"a favourite, reading: both stars pressed",
       input("JDTEST", AnsweringMode::Reading),
       {"", true, true, true},
       {"text 2、每题有 多个 答案", "text 3/5、哪些是\"对\"的？", "toggle 收藏 [pressed]", "box 答案 [disabled]",
        "text 正确答案: 答案文字", "text 解题思路: 因为&所以", "toggle 收藏 [pressed]", "button 重做",
        "button 笔记"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines(questionOutline(c.in, c.state)), c.expected);
  }
}

// A picture in the question is told as a picture: by its caption (an <img>'s alt, else its title), or by
// its place on the page, counted in reading order over the instructions, the stem, the title, the options
// and the explanation; the image markers of the bank's records ("[name.png]") are pictures, never read
// out as file names.
TEST(QuestionOutline, TellsPicturesByCaptionOrPlace) {
  QuestionPageInput in = input("ATEST", AnsweringMode::Practice);
  in.question.Style_Explain = "看图[guide.PNG]作答";
  in.question.FrontTitle = "<img src='a.png' alt='中国地图'>";
  in.question.MainTitle = "图中[map1.png]是哪里？<IMG title=\"河流\" src=x.png/>";
  in.question.Explain = "见[map1.png]";
  core::Value items = core::Value::newArray();
  items.push_back(core::Dictionary{{"Name", "A"}, {"Text", "[a.jpg]"}});
  items.push_back(core::Dictionary{{"Name", "B"}, {"Text", "长江[b.gif]"}});
  items.push_back(core::Dictionary{{"Name", "C"}, {"Text", "黄河 <img src='c.png'>"}});
  in.question.ChoiceItems = items;
  // Numbering goes in reading order: guide.PNG is picture 1, map1.png in the title is 2, and the
  // options' images are 3 to 5. The explanation's map1.png becomes 6, so a repeated file gets a
  // new number by its place. Images with an alt or title are named by that caption and take no
  // number.
  EXPECT_EQ(lines(questionOutline(in, {"A", true, true})),
            (std::vector<std::string>{"text 2、看图 作答", "picture 图片1", "picture 中国地图",
                                      "text 3/5、图中 是哪里？", "picture 图片2", "picture 河流",
                                      "toggle 收藏", "radio A.图片3 [checked] [disabled] (正确答案)",
                                      "radio B.长江 图片4 [disabled]", "radio C.黄河 图片5 [disabled] (正确答案)",
                                      "text 您的选择 :A (答错了)", "text 正确答案: AC", "text 解题思路: 见",
                                      "picture 图片6", "toggle 收藏", "button 笔记", "button 批阅"}));
}

// Activating an option clicks the page's own control of its name, whatever the name holds: a quote in
// it cannot end the script's string.
TEST(QuestionOutline, AnOptionActivatesThePagesOwnControlOfItsName) {
  QuestionPageInput in = input("ATEST", AnsweringMode::Practice);
  core::Value items = core::Value::newArray();
  items.push_back(core::Dictionary{{"Name", "A');alert('x"}, {"Text", "t"}});
  in.question.ChoiceItems = items;
  const ui::PageOutline outline = questionOutline(in, {});
  const auto option =
      std::find_if(outline.begin(), outline.end(), [](const auto& i) { return i.role == Role::RadioButton; });
  ASSERT_NE(option, outline.end());
  EXPECT_NE(option->activation.find("vdOwn"), std::string::npos) << option->activation;
  // The single quotes in the name are backslash-escaped inside the activation script, so the name
  // stays one string argument.
  EXPECT_NE(option->activation.find("radio_A\\');alert(\\'x"), std::string::npos) << option->activation;
  EXPECT_EQ(option->activation.find("radio_A');"), std::string::npos) << option->activation;
}

TEST(QuestionOutline, ReadsMarkupAsText) {
  const std::pair<const char*, const char*> cases[] = {
      {"<p>a&amp;b</p><br/>c", "a&b c"},
      {"&#x4e2d;&#25991;&nbsp;字", "中文 字"},
      {"x &unknown; &#xZZ; y", "x &unknown; &#xZZ; y"},
      {"  a \n\t b  ", "a b"},
      {"a<b", "a"},
      {"&#0;&#x110000;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"", ""},
  };
  // Cases: tags become spaces and entities are decoded; unknown or malformed entities stay as
  // written; whitespace is collapsed and trimmed; an unclosed tag drops the rest of the text. Code
  // point zero and the one just past the Unicode maximum each come out as the same three
  // replacement bytes.
  for (const auto& [markup, text] : cases) EXPECT_EQ(markupText(markup), text) << markup;
}

}  // namespace
