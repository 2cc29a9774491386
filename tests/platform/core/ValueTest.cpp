/*
 * Checks core::Value and its containers: copying a Value shares the same array or dictionary,
 * while deepCopy builds new ones at every level and keeps cycles. Dictionaries keep insertion
 * order whether they are searched along their entries or through an index. Arrays ignore
 * out-of-range positions. Booleans, integers, doubles, Decimals and strings compare, convert and
 * describe themselves by fixed rules. Each test builds its own values and shares no state with the
 * others.
 */
#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <cmath>

using core::Array;
using core::Decimal;
using core::Dictionary;
using core::Value;

// Copying a Value copies a handle, not the container. outer, alias and inner reach the same
// dictionary and list, so the push through inner and the set through alias both show through
// outer: the list grows from 2 to 3 and the name becomes "b".
TEST(Value, ContainersAreSharedByCopyAndSeparatedByDeepCopy) {
  Value outer = Dictionary{{"list", Array{1, 2}}, {"name", "a"}};
  Value alias = outer;
  Value inner = outer["list"];
  inner.push_back(3);
  alias.set("name", "b");
  EXPECT_EQ(outer["list"].size(), 3u);
  EXPECT_EQ(outer["name"].str(), "b");
  EXPECT_TRUE(alias.sameAs(outer));

  // deepCopy gives equal content in new containers, both at the root and for the nested list. The
  // changes made to copy afterwards leave outer at 3 list entries and name "b".
  Value copy = outer.deepCopy();
  EXPECT_EQ(copy, outer);
  EXPECT_FALSE(copy.sameAs(outer));
  EXPECT_FALSE(copy["list"].sameAs(outer["list"]));
  copy["list"].push_back(4);
  copy.set("name", "c");
  EXPECT_EQ(outer["list"].size(), 3u);
  EXPECT_EQ(outer["name"].str(), "b");
}

TEST(Value, DeepCopyOfASelfReferencingArrayKeepsTheCycle) {
  Value a = Array{1};
  // a now holds a handle to itself, so a copy has to send that inner reference to the copy itself
  // (c[1] sameAs c), not back to a.
  a.push_back(a);
  Value c = a.deepCopy();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_TRUE(c[1].sameAs(c));
  EXPECT_FALSE(c.sameAs(a));
  a.array().clear();  // break the cycles so both are freed
  c.array().clear();
}

// set on an existing key keeps its place and a new key goes last. remove closes the gap: z,a,m,
// then b added and z removed, gives a,m,b.
TEST(Value, DictionaryKeepsInsertionOrderAndPlaceOnReplace) {
  Dictionary d{{"z", 1}, {"a", 2}, {"m", 3}};
  d.set("a", 20);
  d.set("b", 4);
  d.remove("z");
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "m", "b"}));
  EXPECT_EQ(d.get("m").integer(), 3);
  EXPECT_EQ(d.get("b").integer(), 4);
  d.set("m", Value());  // Nil removes
  EXPECT_FALSE(d.contains("m"));
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
  // A key never set reads as Nil rather than failing.
  EXPECT_TRUE(d.get("missing").isNil());
}

// Small dictionaries look keys up along their entries, large ones through an index: every look-up,
// replacement and removal must find the same entries on both sides of that line and while crossing
// it (short keys live inside their string object and move with every growth of the entries).
TEST(Value, DictionaryFindsEveryKeyAtAnySize) {
  // The sizes run from empty and single through 15, 16 and 17 to 40 and 300, so each check runs
  // below, near and well past the size at which the index takes over.
  for (int n : {0, 1, 15, 16, 17, 40, 300}) {
    SCOPED_TRACE(n);
    Dictionary d;
    auto key = [](int i) {
      // Odd i gives a short key such as "k3" and even i a long one, so both kinds of string key
      // are looked up at every size.
      return i % 2 ? "k" + std::to_string(i) : "a longer key, past the short form " + std::to_string(i);
    };
    for (int i = 0; i < n; ++i) d.set(key(i), i);
    // The second pass must replace in place, so the size stays n rather than doubling.
    for (int i = 0; i < n; ++i) d.set(key(i), i * 10);  // replaced in place
    ASSERT_EQ(d.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(d.get(key(i)).integer(), i * 10);
    EXPECT_FALSE(d.contains("k-1"));

    // Removes keys 0, 3, 6, …: for n = 17 that is 6 keys, leaving 11 that must still be found and
    // keep their relative order.
    for (int i = 0; i < n; i += 3) d.remove(key(i));
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 0) {
        EXPECT_FALSE(d.contains(key(i)));
      } else {
        expected.push_back(key(i));
        EXPECT_EQ(d.get(key(i)).integer(), i * 10);
      }
    }
    EXPECT_EQ(d.keys(), expected);

    d.set(key(0), -1);  // a removed key comes back at the end
    EXPECT_EQ(d.keys().back(), key(0));
    EXPECT_EQ(d.get(key(0)).integer(), -1);
    // After clear, the index must not still find an old key.
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_FALSE(d.contains(key(0)));
  }
}
// A dictionary made from a list of entries takes the list over, and reads as if each entry had been
// set in turn, on both sides of the size from which an index is kept.
TEST(Value, DictionaryFromEntriesReadsAsEntriesSetInTurn) {
  // expected is built by set() in the same order as the entries, so made has to match set()'s
  // handling of repeats and Nil, with and without an index.
  for (int n : {0, 1, 12, 15, 16, 40}) {
    for (int repeatEvery : {0, 3, 5}) {  // 0: no repeated key
      SCOPED_TRACE(testing::Message() << n << " entries, a key repeated every " << repeatEvery);
      std::vector<Dictionary::Entry> entries;
      Dictionary expected;
      for (int i = 0; i < n; ++i) {
        // With repeatEvery 3, entries 2, 5, 8, … take the key of i/2 (1, 2, 4, …). Entry 2 thus
        // repeats key 1, and the later value has to replace the earlier one in the earlier place.
        const int k = repeatEvery && i % repeatEvery == repeatEvery - 1 ? i / 2 : i;
        std::string key = k % 2 ? "k" + std::to_string(k) : "a key past the short form " + std::to_string(k);
        // With repeatEvery 5 and n = 16, entry 14 carries key 7 with Nil, so key 7, set by entry
        // 7, has to vanish just as set() removes it.
        const Value v = i == n - 2 && repeatEvery == 5 ? Value() : Value(i);  // a Nil value is left out
        entries.emplace_back(key, v);
        expected.set(key, v);
      }
      // Only what the result reads as is checked; entries is not used after the move.
      const Dictionary made(std::move(entries));
      EXPECT_EQ(made.keys(), expected.keys());
      for (const auto& [key, value] : expected) EXPECT_EQ(made.get(key), value) << key;
      EXPECT_EQ(Value(made), Value(expected));
      EXPECT_FALSE(made.contains("k-1"));
    }
  }
}

// Reads past the end give Nil, and set, insert and erase past the end change nothing, so the size
// stays 2. An insert at 2 (the size) appends and at 0 prepends, giving 0,1,2,3.
TEST(Value, ArrayBoundsAreSafe) {
  Array a{1, 2};
  EXPECT_TRUE(a.at(5).isNil());
  a.set(5, 9);
  a.insert(7, 9);
  a.erase(9);
  EXPECT_EQ(a.size(), 2u);
  a.insert(2, 3);
  a.insert(0, 0);
  EXPECT_EQ(Value(a), Value(Array{0, 1, 2, 3}));
  EXPECT_EQ(a.indexOf(2), 2u);
  // Indexing a non-container, or using a negative position, gives Nil too.
  EXPECT_TRUE(Value(5)[0].isNil());
  EXPECT_TRUE(Value(a)[-1].isNil());
}

// true and 1 differ for equality and for contains, so an array holding 1 does not contain true.
TEST(Value, BooleansAreNotNumbers) {
  EXPECT_NE(Value(true), Value(1));
  EXPECT_NE(Value(false), Value(0));
  EXPECT_EQ(Value(true), Value(true));
  EXPECT_TRUE(Value(true).isBool());
  EXPECT_FALSE(Value(true).isNumber());
  EXPECT_TRUE(Value(1).isInteger());
  EXPECT_FALSE(Value(Array{1}).array().contains(true));
  // But they convert among themselves.
  EXPECT_EQ(Value(true).toInt(), 1);
  EXPECT_TRUE(Value(2).toBool());
}

// Integers, doubles and Decimals compare by numeric value: 2 equals 2.0, and Decimal 12 equals 12.
// A string never equals a number, the null value differs from an empty Value, and dictionary
// equality ignores key order.
TEST(Value, NumbersCompareByValueAcrossKinds) {
  EXPECT_EQ(Value(2), Value(2.0));
  EXPECT_EQ(Value(*Decimal::parse("2.50")), Value(2.5));
  EXPECT_EQ(Value(*Decimal::parse("12")), Value(12));
  EXPECT_NE(Value(*Decimal::parse("12.1")), Value(12));
  EXPECT_NE(Value(2.5), Value(2));
  EXPECT_NE(Value("2"), Value(2));
  EXPECT_EQ(Value::null(), Value::null());
  EXPECT_NE(Value::null(), Value());
  EXPECT_EQ(Value(Dictionary{{"a", 1}, {"b", 2}}), Value(Dictionary{{"b", 2}, {"a", 1}}));
}

TEST(Value, Conversions) {
  struct Case {
    Value v;
    bool b;
    std::int64_t i;
    double d;
    std::string s;
  };
  const Case cases[] = {
      {Value("12abc"), true, 12, 12, "12abc"},
      {Value("  -7.5x"), true, -7, -7.5, "  -7.5x"},
      {Value("YES"), true, 0, 0, "YES"},
      {Value("true"), true, 0, 0, "true"},
      {Value("no"), false, 0, 0, "no"},
      {Value("0"), false, 0, 0, "0"},
      {Value("007"), true, 7, 7, "007"},
      {Value("99999999999999999999"), true, INT64_MAX, 1e20, "99999999999999999999"},
      {Value(""), false, 0, 0, ""},
      {Value(true), true, 1, 1, "1"},
      {Value(false), false, 0, 0, "0"},
      {Value(42), true, 42, 42, "42"},
      {Value(2.5), true, 2, 2.5, "2.5"},
      {Value(-0.1), true, 0, -0.1, "-0.1"},
      {Value(3.0), true, 3, 3, "3"},
      {Value(*Decimal::parse("-12.50")), true, -12, -12.5, "-12.5"},
      {Value::null(), false, 0, 0, ""},
      {Value(), false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v.describe());
    EXPECT_EQ(c.v.toBool(), c.b);
    EXPECT_EQ(c.v.toInt(), c.i);
    EXPECT_DOUBLE_EQ(c.v.toDouble(), c.d);
    EXPECT_EQ(c.v.toString(), c.s);
  }
  // The argument is returned for Nil and null. Numbers beyond int64 clamp to its limits in both
  // directions.
  EXPECT_EQ(Value().toInt(-1), -1);
  EXPECT_TRUE(Value::null().toBool(true));
  EXPECT_EQ(Value(1e300).toInt(), INT64_MAX);
  EXPECT_EQ(Value(*Decimal::parse("-1e30")).toInt(), INT64_MIN);
}

// Nil prints as (null) and null as <null>. Booleans print as 1 and 0, bytes as hex in groups of
// four, and dates in UTC. A nested container's opening gets extra indentation. Strings inside
// containers are quoted when they hold a space or non-ASCII text, the latter written as a \U
// escape, while a top-level string prints as is.
TEST(Value, DescribeTexts) {
  const std::pair<Value, std::string> cases[] = {
      {Value(), "(null)"},
      {Value::null(), "<null>"},
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(-5), "-5"},
      {Value(2.5), "2.5"},
      {Value(0.1), "0.1"},
      {Value("文字 text"), "文字 text"},
      {Value(core::Bytes{0x0a, 0x1b}), "<0a1b>"},
      {Value(core::Bytes{1, 2, 3, 4, 5}), "<01020304 05>"},
      {Value(core::Date{0}), "1970-01-01 00:00:00 +0000"},
      {Value(Array{}), "(\n)"},
      {Value(Array{1, "a b"}), "(\n    1,\n    \"a b\"\n)"},
      {Value(Dictionary{{"k", "v"}, {"n", Value::null()}}), "{\n    k = v;\n    n = <null>;\n}"},
      {Value(Dictionary{{"d", Dictionary{{"x", 1}}}}), "{\n    d =     {\n        x = 1;\n    };\n}"},
      {Value(Array{Value(Array{1})}), "(\n        (\n        1\n    )\n)"},
      {Value(Array{"中"}), "(\n    \"\\U4e2d\"\n)"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(v.describe(), text);
}

// Output drops trailing zeros and the sign of zero. Up to 38 significant digits print in full and
// 39 are refused, while zeros past 38 digits fold into an exponent: the 42-digit case becomes
// 1.2345…e+41. Leading spaces, a lone sign or point, a bare exponent and trailing letters are
// refused.
TEST(Decimal, ParseAndPrint) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: rejected
  };
  const Case cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"12.50", "12.5"},
      {"-12.50", "-12.5"},
      {"1e-3", "0.001"},
      {"1E3", "1000"},
      {"0.000", "0"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
      {"123456789012345678901234567890123456780000", "1.2345678901234567890123456789012345678e+41"},
      {"1e40", "1e+40"},
      {"2.5e-45", "2.5e-45"},
      {".5", "0.5"},
      {"5.", "5"},
      {"123456789012345678901234567890123456789", nullptr},
      {"", nullptr},
      {"-", nullptr},
      {"1e", nullptr},
      {"1.2.3", nullptr},
      {"12a", nullptr},
      {" 1", nullptr},
      {"e5", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto d = Decimal::parse(c.in);
    if (c.out == nullptr) {
      EXPECT_FALSE(d.has_value());
    } else {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->toString(), c.out);
    }
  }
  EXPECT_EQ(*Decimal::parse("1.50"), *Decimal::parse("1.5"));
  EXPECT_EQ(*Decimal::parse("0"), *Decimal::parse("-0.0"));
  EXPECT_DOUBLE_EQ(Decimal::parse("-12.25")->toDouble(), -12.25);
  EXPECT_DOUBLE_EQ(Decimal::parse("1e-3")->toDouble(), 0.001);
  EXPECT_TRUE(std::isinf(Decimal::parse("1e400")->toDouble()));
  EXPECT_EQ(Decimal::parse("1e-400")->toDouble(), 0.0);
}
