// The one-walk writer beside the stream writer: the same text for the same tree, the same refusals,
// and UTF-8 checked wherever a broken sequence stands in a string (the check goes sixteen bytes at a
// time, so a sequence across the edge of a block or in a string's last bytes is where it could slip).

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "librarys/json/JsonCompactWriter.h"
#include "librarys/json/JsonStreamWriter.h"
#include "librarys/json/JsonStreamWriterAccumulator.h"
#include "librarys/json/JsonWriter.h"

namespace {

using core::Array;
using core::Dictionary;
using core::Value;

// The text the stream writer makes of `value`, or its error.
std::string streamText(const Value& value, std::uint32_t maxDepth = 32) {
  JsonStreamWriterAccumulator out;
  JsonStreamWriter writer;
  writer.setMaxDepth(maxDepth);
  writer.setDelegate(&out);
  const bool ok = value.isDictionary() ? writer.writeObject(value.dict()) : writer.writeArray(value.array());
  return ok ? std::string(out.data().begin(), out.data().end()) : "error: " + writer.error();
}

std::string compactText(const Value& value, std::uint32_t maxDepth = 32) {
  JsonCompactWriter writer(maxDepth);
  std::string text = "left over";
  return writer.write(value, text) ? text : "error: " + writer.error();
}

Value nestedValue(int depth) {
  Value v(Array{1});
  for (int i = 1; i < depth; ++i) v = Value(Dictionary{{"k", v}});
  return v;
}

}  // namespace

TEST(JsonCompactWriter, WritesWhatTheStreamWriterWrites) {
  const std::string longText = std::string(40, 'x') + "\"中文\\\n" + std::string(3, '\x01') + "题目，“引号”";
  const Value cases[] = {
      Value(Dictionary{{"Body", Dictionary{{"ID", 20140325}, {"Name", "第三章 章节测试"}, {"Sessions", Array{1, 2}}}},
                       {"Questions", Array{Dictionary{{"Title", longText},
                                                      {"Score", *core::Decimal::parse("1.50")},
                                                      {"Big", *core::Decimal::parse("-2.5e-60")},
                                                      {"Ratio", 0.1},
                                                      {"IsFav", true},
                                                      {"Note", Value::null()}}}},
                       {"Message", ""},
                       {"LoginState", 0}}),
      Value(Array{Array{}, Dictionary{}, std::numeric_limits<std::int64_t>::min(), false, "", "\x7F/"}),
      Value(Array{std::string(1000, 'a') + "\t", std::string(17, '\0')}),
      nestedValue(32),
      nestedValue(33),
      Value(Array{1, "x", Array{std::numeric_limits<double>::infinity()}}),
      Value(Dictionary{{"ok", 1}, {"then", Array{core::Date{0}}}}),
      Value(Array{"ok", Value()}),
      Value(Array{"\xC3\xA9", "\xED\xA0\x80"}),
  };
  for (const Value& value : cases) {
    const std::string expected = streamText(value);
    SCOPED_TRACE(expected);
    EXPECT_EQ(compactText(value), expected);
  }
  // Other depth limits, and a container inside itself stopped by the limit.
  for (std::uint32_t limit : {1u, 3u, 512u}) {
    SCOPED_TRACE(limit);
    for (int depth : {1, 3, 4, 600}) EXPECT_EQ(compactText(nestedValue(depth), limit), streamText(nestedValue(depth), limit));
  }
  Value loop = Value::newArray();
  loop.push_back(loop);
  EXPECT_EQ(compactText(loop), "error: Nested too deep");
  loop.array().clear();
}

TEST(JsonCompactWriter, ChecksUTF8WhereverItStands) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"three-byte", "中", true},
      {"two-byte", "\xC3\xA9", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"highest three-byte", "\xEF\xBF\xBF", true},
      {"E0 lead", "\xE0\xA0\x80", true},
      {"lone continuation", "\x80", false},
      {"overlong two-byte", "\xC0\x80", false},
      {"overlong three-byte", "\xE0\x80\x80", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead without its continuations", "\xE4\xB8", false},
      {"lead then ASCII", "\xE4\xB8x", false},
      {"continuation too many", "\xE4\xB8\xAD\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Before it: ASCII or Chinese of every length up to two blocks and more; after it, nothing, a quote
    // to escape, or more Chinese.
    for (const char* fill : {"a", "中"}) {
      for (int before = 0; before <= 36; ++before) {
        std::string head;
        for (int i = 0; i < before; ++i) head += fill;
        for (const char* tail : {"", "\"", "中文中文中文"}) {
          const std::string text = head + c.bytes + tail;
          JsonWriter writer;
          const auto written = writer.stringWithObject(Value(Array{text}));
          if (c.valid) {
            ASSERT_TRUE(written) << before << " " << writer.error();
            const std::string escapedTail = std::string(tail) == "\"" ? "\\\"" : tail;
            EXPECT_EQ(*written, "[\"" + head + c.bytes + escapedTail + "\"]") << before;
          } else {
            EXPECT_FALSE(written) << before;
            EXPECT_EQ(writer.error(), "Broken Unicode encoding") << before;
          }
        }
      }
    }
  }
}
