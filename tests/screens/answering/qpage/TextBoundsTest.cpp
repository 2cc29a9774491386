// What a question page takes of a text: comments left out wherever the page's parser would make them,
// the text cut where it passes a limit (never inside a tag, a character or a character reference), and
// the estimate of the elements the page's parser makes of it, the ones it makes again by itself included.

#include <gtest/gtest.h>

#include <string>

#include "screens/answering/QuestionTextBounds.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(QuestionTextBounds, CommentsGoAndNothingLeftCanBeginOne) {
  struct Case {
    const char* text;
    const char* page;
  };
  const Case cases[] = {
      {"甲<b>乙</b> & 丙", "甲<b>乙</b> & 丙"},
      {"甲<!-- 注释 -->乙", "甲乙"},
      {"甲<!---->乙<!-->丙<!--->丁", "甲乙丙丁"},
      {"甲<!-- a -- b --!>乙", "甲乙"},
      {"甲<!-- 没有结尾 <b>乙</b>", "甲"},
      {"甲<?xml version='1.0'?>乙<!DOCTYPE html>丙</ 3>丁</>戊", "甲乙丙丁戊"},
      {"甲<![CDATA[x<y]]>乙", "甲乙"},
      {"<svg><text><![CDATA[x<y&z]]></text></svg>", "<svg><text>x&lt;y&amp;z</text></svg>"},
      // Quotes of attribute values and raw text read as the tokenizer reads them.
      {"<b title=\"a>b\">甲</b>", "<b title=\"a>b\">甲</b>"},
      {"<b =\"x>甲\">", "<b =\"x>甲\">"},
      {"<textarea>1<2</textarea>", "<textarea>1<2</textarea>"},
      // Where another reading could find a comment, its "<" reads as a sign: in a value, in raw text,
      // where two pieces meet.
      {"<b title=\"<!--\">甲</b>", "<b title=\"&lt;!--\">甲</b>"},
      {"<style><!-- x --></style>甲", "<style>&lt;!-- x --></style>甲"},
      {"<<!---->!x>", "&lt;!x>"},
      {"a</", "a</"},
      // A tag the text does not finish shows nothing.
      {"甲<b class='x", "甲"},
      {"甲<b", "甲"},
  };
  for (const Case& c : cases) {
    const BoundedText b = QuestionTextBounds::bound(c.text);
    EXPECT_EQ(b.text, c.page) << c.text;
    EXPECT_FALSE(b.cut) << c.text;
    EXPECT_EQ(QuestionTextBounds::bound(b.text).text, b.text) << "read again: " << c.text;
  }
}

TEST(QuestionTextBounds, ATextIsCutWhereItPassesItsBytesBetweenCharactersAndTags) {
  struct Case {
    const char* text;
    std::size_t bytes;
    const char* page;
  };
  const Case cases[] = {
      {"一二三四", 12, "一二三四"},
      {"一二三四", 7, "一二"},
      {"ab&amp;cd", 5, "ab"},
      {"ab&amp;cd", 7, "ab&amp;"},
      {"<b>xy</b>z", 5, "<b>xy"},
      {"<b class='long'>xy</b>", 10, ""},
  };
  for (const Case& c : cases) {
    const BoundedText b = QuestionTextBounds::bound(c.text, c.bytes);
    EXPECT_EQ(b.text, c.page) << c.text << " in " << c.bytes;
    EXPECT_EQ(b.cut, std::string(c.text) != c.page) << c.text << " in " << c.bytes;
  }
  // Signs written for declarations count too.
  const BoundedText b = QuestionTextBounds::bound(repeat("<b title='<!'>x</b>", 100), 100);
  EXPECT_LE(b.text.size(), 100u);
  EXPECT_TRUE(b.cut);
}

TEST(QuestionTextBounds, ElementsCountAsTheParserMakesThem) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxElements;
    bool cut;
    std::size_t atMost;  // elements
  };
  // Formatting elements that a block closes around them are made again at each text after it: a few
  // hundred different ones and a few hundred blocks make tens of thousands of elements.
  std::string bomb = "<div>";
  for (int i = 0; i < 300; ++i) bomb += "<b class=c" + std::to_string(i) + ">";
  bomb += "</div>" + repeat("<div>x</div>", 300);
  const Case cases[] = {
      {"ten of twenty", repeat("<i>x</i>", 20), 10, true, 10},
      {"twenty thousand", repeat("<i>题</i>", 20000), QuestionTextBounds::kMaxTextElements, false, 20000},
      {"paragraphs with bold", repeat("<p><b>粗</b>文字</p>", 5000), QuestionTextBounds::kMaxTextElements, false,
       10000},
      {"bold left open in cells", "<table><tr>" + repeat("<td><b>x", 1000) + "</table>" + repeat("<p>y</p>", 1000),
       QuestionTextBounds::kMaxTextElements, false, QuestionTextBounds::kMaxTextElements},
      {"formatting elements made again", bomb, QuestionTextBounds::kMaxTextElements, true,
       QuestionTextBounds::kMaxTextElements},
      {"raw text whose signs pass the limit after its tag", "<p><b>x</p><style>" + repeat("<", 10) + "</style>", 6,
       true, 6},
      {"the same hidden in a value",
       "<div>" + repeat("<b class=c>", 3) + "<p title=\"" + bomb + "\">", QuestionTextBounds::kMaxTextElements, true,
       QuestionTextBounds::kMaxTextElements},
  };
  for (const Case& c : cases) {
    const BoundedText b = QuestionTextBounds::bound(c.text, QuestionTextBounds::kMaxTextBytes, c.maxElements);
    EXPECT_EQ(b.cut, c.cut) << c.name;
    EXPECT_LE(b.elements, c.atMost) << c.name;
    if (!c.cut) {
      EXPECT_EQ(b.text, c.text) << c.name;
    }
    // What is shown of a text cut is a text the page takes whole.
    const BoundedText again = QuestionTextBounds::bound(b.text, QuestionTextBounds::kMaxTextBytes, c.maxElements);
    EXPECT_FALSE(again.cut) << c.name;
    EXPECT_EQ(again.text, b.text) << c.name;
  }
  // Tags that form where a comment is left out count as the ones written.
  const BoundedText joined = QuestionTextBounds::bound(repeat("<<!---->i>x</i>", 20), 1000, 10);
  EXPECT_EQ(joined.text, repeat("<i>x</i>", 10));
  EXPECT_TRUE(joined.cut);
  // What is cut for its elements ends before the element that passed the limit.
  EXPECT_EQ(QuestionTextBounds::bound(repeat("<i>x</i>", 20), 1000, 10).text, repeat("<i>x</i>", 10));
}

}  // namespace
