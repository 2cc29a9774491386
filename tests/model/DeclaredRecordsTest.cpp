// The declared question and catalogue records. Nothing in the application stores or sends them, so
// what they promise is their fields: every declared field is there, a new record holds empty texts
// and lists, and a copy (made or assigned) or a move keeps every field, nested lists included, and
// shares nothing with the record it came from.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "model/A3Test.h"
#include "model/A3TestItem.h"
#include "model/ATest.h"
#include "model/AppInfo.h"
#include "model/BTest.h"
#include "model/BTestItem.h"
#include "model/Item.h"
#include "model/JDTest.h"
#include "model/Node.h"
#include "model/PDTest.h"
#include "model/TKTest.h"
#include "model/XTest.h"

namespace {

// A record as field name and the field's text; a list reads "[<element>|<element>...]".
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string text(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) out += name + "=" + value + ";";
  return out;
}

template <class T, class Describe>
std::string list(const std::vector<T>& items, Describe describe) {
  std::string out = "[";
  for (const T& item : items) out += (out.size() > 1 ? "|" : "") + text(describe(item));
  return out + "]";
}

// ---- how each record reads, and a filling that gives every field its own value ----

Fields describe(const Item& r) { return {{"Name", r.Name}, {"Text", r.Text}}; }
void fill(Item& r, const std::string& tag) {
  r.Name = "Name-" + tag;
  r.Text = "Text-" + tag;
}
std::vector<Item> items(const std::string& tag) {
  std::vector<Item> out(2);
  fill(out[0], tag + "1");
  fill(out[1], tag + "2");
  return out;
}

Fields describe(const BTestItem& r) {
  return {
      {"Answer", r.Answer}, {"Explain", r.Explain}, {"ID", r.ID}, {"SortID", r.SortID}, {"Title", r.Title}};
}
void fill(BTestItem& r, const std::string& tag) {
  r.Answer = "Answer-" + tag;
  r.Explain = "Explain-" + tag;
  r.ID = "ID-" + tag;
  r.SortID = "SortID-" + tag;
  r.Title = "Title-" + tag;
}

Fields describe(const A3TestItem& r) {
  return {{"Answer", r.Answer}, {"Explain", r.Explain},
          {"ID", r.ID},         {"Items", list(r.Items, [](const Item& i) { return describe(i); })},
          {"SortID", r.SortID}, {"Title", r.Title}};
}
void fill(A3TestItem& r, const std::string& tag) {
  r.Answer = "Answer-" + tag;
  r.Explain = "Explain-" + tag;
  r.ID = "ID-" + tag;
  r.Items = items("Items-" + tag);
  r.SortID = "SortID-" + tag;
  r.Title = "Title-" + tag;
}

// ATest, PDTest and XTest declare the same fields.
template <class R>
Fields describeChoiceQuestion(const R& r) {
  return {{"AID", r.AID},
          {"Answer", r.Answer},
          {"Explain", r.Explain},
          {"ID", r.ID},
          {"Items", list(r.Items, [](const Item& i) { return describe(i); })},
          {"SortID", r.SortID},
          {"Title", r.Title}};
}
template <class R>
void fillChoiceQuestion(R& r, const std::string& tag) {
  r.AID = "AID-" + tag;
  r.Answer = "Answer-" + tag;
  r.Explain = "Explain-" + tag;
  r.ID = "ID-" + tag;
  r.Items = items("Items-" + tag);
  r.SortID = "SortID-" + tag;
  r.Title = "Title-" + tag;
}
Fields describe(const ATest& r) { return describeChoiceQuestion(r); }
Fields describe(const PDTest& r) { return describeChoiceQuestion(r); }
Fields describe(const XTest& r) { return describeChoiceQuestion(r); }
void fill(ATest& r, const std::string& tag) { fillChoiceQuestion(r, tag); }
void fill(PDTest& r, const std::string& tag) { fillChoiceQuestion(r, tag); }
void fill(XTest& r, const std::string& tag) { fillChoiceQuestion(r, tag); }

// JDTest and TKTest declare the same fields.
template <class R>
Fields describeTextQuestion(const R& r) {
  return {{"AID", r.AID}, {"Answer", r.Answer}, {"Explain", r.Explain},
          {"ID", r.ID},   {"SortID", r.SortID}, {"Title", r.Title}};
}
template <class R>
void fillTextQuestion(R& r, const std::string& tag) {
  r.AID = "AID-" + tag;
  r.Answer = "Answer-" + tag;
  r.Explain = "Explain-" + tag;
  r.ID = "ID-" + tag;
  r.SortID = "SortID-" + tag;
  r.Title = "Title-" + tag;
}
Fields describe(const JDTest& r) { return describeTextQuestion(r); }
Fields describe(const TKTest& r) { return describeTextQuestion(r); }
void fill(JDTest& r, const std::string& tag) { fillTextQuestion(r, tag); }
void fill(TKTest& r, const std::string& tag) { fillTextQuestion(r, tag); }

Fields describe(const A3Test& r) {
  return {{"AID", r.AID},
          {"FrontTitle", r.FrontTitle},
          {"ID", r.ID},
          {"Items", list(r.Items, [](const A3TestItem& i) { return describe(i); })}};
}
void fill(A3Test& r, const std::string& tag) {
  r.AID = "AID-" + tag;
  r.FrontTitle = "FrontTitle-" + tag;
  r.ID = "ID-" + tag;
  r.Items.assign(2, A3TestItem{});
  fill(r.Items[0], "Items-" + tag + "1");
  fill(r.Items[1], "Items-" + tag + "2");
}

Fields describe(const BTest& r) {
  return {{"AID", r.AID},
          {"ChoiseItems", list(r.ChoiseItems, [](const Item& i) { return describe(i); })},
          {"FrontTitle", r.FrontTitle},
          {"ID", r.ID},
          {"Items", list(r.Items, [](const BTestItem& i) { return describe(i); })}};
}
void fill(BTest& r, const std::string& tag) {
  r.AID = "AID-" + tag;
  r.ChoiseItems = items("ChoiseItems-" + tag);
  r.FrontTitle = "FrontTitle-" + tag;
  r.ID = "ID-" + tag;
  r.Items.assign(2, BTestItem{});
  fill(r.Items[0], "Items-" + tag + "1");
  fill(r.Items[1], "Items-" + tag + "2");
}

Fields describe(const Node& r) {
  return {{"ID", r.ID}, {"Name", r.Name}, {"NodeType", r.NodeType}, {"ParentID", r.ParentID}};
}
void fill(Node& r, const std::string& tag) {
  r.ID = "ID-" + tag;
  r.Name = "Name-" + tag;
  r.NodeType = "NodeType-" + tag;
  r.ParentID = "ParentID-" + tag;
}

Fields describe(const AppInfo& r) { return {{"ID", r.ID}, {"Name", r.Name}}; }
void fill(AppInfo& r, const std::string& tag) {
  r.ID = "ID-" + tag;
  r.Name = "Name-" + tag;
}

// ---- the table ----

// What one record gives for each way of making it.
struct Readings {
  Fields fresh;             // made with no arguments
  Fields filled;            // every field set ("a")
  Fields copied;            // copy of the filled one
  Fields assigned;          // a record filled otherwise ("b"), then assigned the filled one
  Fields moved;             // moved from a copy of the filled one
  Fields afterCopyChanged;  // the filled one after every field of its copy was set anew ("c")
};

struct RecordCase {
  const char* record;
  std::vector<std::string> declared;  // the declared fields, in declaration order
  std::function<Readings()> read;
};

template <class R>
RecordCase recordCase(const char* record, std::vector<std::string> declared) {
  return {record, std::move(declared), [] {
            Readings out;
            out.fresh = describe(R{});
            R filled;
            fill(filled, "a");
            out.filled = describe(filled);
            const R copy(filled);
            out.copied = describe(copy);
            R assigned;
            fill(assigned, "b");
            assigned = filled;
            out.assigned = describe(assigned);
            R source(filled);
            const R moved(std::move(source));
            out.moved = describe(moved);
            R changed(filled);
            fill(changed, "c");
            out.afterCopyChanged = describe(filled);
            return out;
          }};
}

const std::vector<RecordCase>& recordCases() {
  static const std::vector<RecordCase> cases = {
      recordCase<ATest>("ATest", {"AID", "Answer", "Explain", "ID", "Items", "SortID", "Title"}),
      recordCase<PDTest>("PDTest", {"AID", "Answer", "Explain", "ID", "Items", "SortID", "Title"}),
      recordCase<XTest>("XTest", {"AID", "Answer", "Explain", "ID", "Items", "SortID", "Title"}),
      recordCase<JDTest>("JDTest", {"AID", "Answer", "Explain", "ID", "SortID", "Title"}),
      recordCase<TKTest>("TKTest", {"AID", "Answer", "Explain", "ID", "SortID", "Title"}),
      recordCase<A3Test>("A3Test", {"AID", "FrontTitle", "ID", "Items"}),
      recordCase<A3TestItem>("A3TestItem", {"Answer", "Explain", "ID", "Items", "SortID", "Title"}),
      recordCase<BTest>("BTest", {"AID", "ChoiseItems", "FrontTitle", "ID", "Items"}),
      recordCase<BTestItem>("BTestItem", {"Answer", "Explain", "ID", "SortID", "Title"}),
      recordCase<Item>("Item", {"Name", "Text"}),
      recordCase<Node>("Node", {"ID", "Name", "NodeType", "ParentID"}),
      recordCase<AppInfo>("AppInfo", {"ID", "Name"}),
  };
  return cases;
}

std::vector<std::string> names(const Fields& fields) {
  std::vector<std::string> out;
  for (const auto& field : fields) out.push_back(field.first);
  return out;
}

TEST(DeclaredRecords, ANewRecordHasEveryDeclaredFieldEmpty) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.record);
    const Readings r = c.read();
    EXPECT_EQ(names(r.fresh), c.declared);
    for (const auto& [name, value] : r.fresh) {
      const bool isList = value.rfind("[", 0) == 0;
      EXPECT_EQ(value, isList ? "[]" : "") << name;
    }
  }
}

TEST(DeclaredRecords, ACopyOrAMoveKeepsEveryFieldAndSharesNothing) {
  for (const RecordCase& c : recordCases()) {
    SCOPED_TRACE(c.record);
    const Readings r = c.read();
    // Every field of the filled record holds a value of its own, so that a field lost or mixed up on
    // the way shows.
    ASSERT_EQ(names(r.filled), c.declared);
    for (std::size_t i = 0; i < r.filled.size(); ++i) {
      const auto& [name, value] = r.filled[i];
      ASSERT_NE(value.find(name + "-a"), std::string::npos) << name << ": " << value;
      for (std::size_t j = i + 1; j < r.filled.size(); ++j) ASSERT_NE(value, r.filled[j].second) << name;
    }
    EXPECT_EQ(text(r.copied), text(r.filled)) << "copy";
    EXPECT_EQ(text(r.assigned), text(r.filled)) << "assignment";
    EXPECT_EQ(text(r.moved), text(r.filled)) << "move";
    EXPECT_EQ(text(r.afterCopyChanged), text(r.filled)) << "changing the copy changed the original";
  }
}

}  // namespace
