// Reading the question bank: questions by id under both key rules, bad rows, id lists, keys, chapter
// tree, exam guide and version, missing and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "DaoTestSupport.h"
#include "dao/BaseDAO.h"
#include "dao/ChapterDAO.h"
#include "dao/DBVersionDAO.h"
#include "dao/ExamGuideDAO.h"
#include "dao/SystemDAO.h"
#include "dao/TestDAO.h"

using namespace daotest;

namespace {

// Joins ids with bare commas and no spaces, so {"3","2","1"} gives "3,2,1" and an empty list gives
// "".
std::string joinIds(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

// Reads the AID of each record as text, in the order the reader returned the records, so tests can
// compare both which rows came back and their order.
std::vector<std::string> aids(const core::Array& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record["AID"].toString());
  return out;
}

// Compares the records read for every test row of a golden set with the golden rows: the good rows in
// database order with every JSON leaf, the bad rows left out. Returns the cipher rules seen.
std::set<std::string> expectRowsMatchGolden(const BankHome& home, const std::string& set) {
  // An empty golden set would make every later check pass without comparing anything, so its
  // absence is asserted first.
  const auto rows = golden("test", set);
  EXPECT_FALSE(rows.empty());
  std::vector<std::string> allIds;
  std::vector<GoldenRecord> good;
  for (const auto& row : rows) {
    allIds.push_back(row.get("AID"));
    // Only rows marked "ok" are expected back, but allIds keeps every row so the bad ones are
    // asked for in the same request.
    if (row.get("Status") == "ok") good.push_back(row);
  }
  // Asked for in reverse: the answer still follows the database.
  std::reverse(allIds.begin(), allIds.end());
  // All ids go in one request, bad ones included; the reader must drop the bad rows itself.
  const core::Array records = TestDAO(home.location(), "").getTestListWithType("ATEST", joinIds(allIds));

  std::set<std::string> rules;
  // The count is checked on its own, and the loop stops at the shorter of the two, so a wrong
  // count is reported without indexing past either vector.
  EXPECT_EQ(records.size(), good.size());
  for (std::size_t i = 0; i < std::min(records.size(), good.size()); ++i) {
    SCOPED_TRACE("AID " + good[i].get("AID"));
    // flatten yields "$.path" pairs in the order of the parsed value, and leaves() yields them in
    // golden file order, so a field in a different order fails as surely as a wrong value.
    EXPECT_EQ(flatten(records.at(i)), good[i].leaves());
    // Only the Cipher of good rows is collected, so a rule that appears only in bad rows does not
    // count as covered.
    rules.insert(good[i].get("Cipher"));
  }
  return rules;
}

}  // namespace

TEST(TestDAOTest, EveryGoodRowOfTheSampleBankMatchesTheGoldenFileInDatabaseOrder) {
  BankHome home;
  home.installSampleBank();
  const auto rules = expectRowsMatchGolden(home, "bank");
  // Both key rules (PID NULL: whole text; PID set: prefix dropped, whole text as fallback) and both
  // batches took part.
  for (const char* rule : {"pid-null", "pid-null-wrapped", "pid-0", "pid-1", "pid-2", "pid-2-noprefix"}) {
    // count is 0 or 1 here; streaming the rule names the one that never appeared.
    EXPECT_TRUE(rules.count(rule)) << rule;
  }
}

TEST(TestDAOTest, BadRowsAreLeftOutAndTheOthersKept) {
  BankHome home;
  home.installSampleBank();
  TestDAO dao(home.location(), "");
  for (const auto& row : golden("test", "bank")) {
    if (row.get("Status") != "bad") continue;
    SCOPED_TRACE(row.get("AID") + " " + row.get("Reason"));
    // Each bad row asked for alone must give no record at all, not an empty or partial one.
    EXPECT_EQ(dao.getTestListWithType("ATEST", row.get("AID")).size(), 0u);
  }
  // Six ids are asked for with 1904 first, but only 1001 and 1216 come back, in ascending order.
  EXPECT_EQ(aids(dao.getTestListWithType("ATEST", "1904,1001,1901,1902,1903,1216")),
            (std::vector<std::string>{"1001", "1216"}));
}

TEST(TestDAOTest, OnlyDecimalIdsReachTheQuery) {
  BankHome home;
  home.installSampleBank();
  struct Case {
    const char* ids;
    std::vector<std::string> expected;
  };
  // Ids are split on commas and trimmed, and any element that is not plain decimal digits is
  // dropped on its own; "1002,1001) union ..." keeps 1002 because only its second element is
  // rejected, and "-1001,1e3,0x3E9,1001.0,1003" keeps only 1003.
  const Case cases[] = {
      {"1001,1002", {"1001", "1002"}},
      {" 1001 , 1002 ", {"1001", "1002"}},
      {"", {}},
      {",,,", {}},
      {"9999", {}},
      {"1001) or (1=1", {}},
      {"1002,1001) union select * from Test where (1=1", {"1002"}},
      {"1001); drop table Test; --", {}},
      {"-1001,1e3,0x3E9,1001.0,1003", {"1003"}},
      {"1001,abc,1002", {"1001", "1002"}},
  };
  TestDAO dao(home.location(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ids);
    EXPECT_EQ(aids(dao.getTestListWithType("ATEST", c.ids)), c.expected);
  }
  // The Test table still holds one row per golden row after all these requests, so no statement in
  // the ids changed the table.
  EXPECT_EQ(scalar(home.liveBank(), "select count(*) from Test"),
            std::to_string(golden("test", "bank").size()));
}

TEST(BaseDAOTest, BatchKeysFollowTheGoldenBatches) {
  BankHome home;
  home.installSampleBank();
  BaseDAO dao(home.location());
  const auto batches = golden("batch", "bank");
  // The sample bank is expected to hold exactly two batches; the index 0 lookups below depend on
  // that.
  ASSERT_EQ(batches.size(), 2u);
  for (const auto& batch : batches) {
    SCOPED_TRACE("batch " + batch.get("BatchID"));
    // getDBTime maps a batch id to that batch's key text, or to nullopt when there is none.
    EXPECT_EQ(dao.getDBTime(std::stoll(batch.get("BatchID"))), batch.get("ContentKey"));
  }
  EXPECT_EQ(dao.getDBTime(0), batches[0].get("ContentKey"));  // the first row
  EXPECT_EQ(dao.getDBTime(7), std::nullopt);                  // no such batch

  // A named object reads the first batch's key of the chosen subject, whatever the name.
  EXPECT_EQ(BaseDAO(home.location(), "Other").dbTime(), batches[0].get("ContentKey"));
  // An empty name reads no key, unlike any non-empty name.
  EXPECT_EQ(BaseDAO(home.location(), "").dbTime(), std::nullopt);
}

TEST(BaseDAOTest, PathsFollowTheBankLocation) {
  BankHome home;
  BaseDAO dao(home.location());
  // An empty name stands for the subject "GKSample"; getDBPath appends ".db", while
  // getDBPathUpdate uses the name as given, so "" becomes update/GKSample with no extension.
  EXPECT_EQ(dao.getDBPath(""), home.dbDir() + "/GKSample.db");
  EXPECT_EQ(dao.getDBPath("Other"), home.dbDir() + "/Other.db");
  EXPECT_EQ(dao.getDBPathUpdate(""), home.updateDir() + "/GKSample");
  EXPECT_EQ(dao.getDBPathUpdate("pack.db"), home.updateDir() + "/pack.db");
  EXPECT_EQ(BaseDAO(home.location(), "").dbPath(), home.dbDir() + "/GKSample.db");

  // getDataSource gives nullptr until the bank file exists; the update source below does the same
  // until the pack is copied in.
  EXPECT_EQ(dao.getDataSource(""), nullptr);  // no file yet
  home.installSampleBank();
  ASSERT_NE(dao.getDataSource(""), nullptr);
  EXPECT_EQ(*dao.getDataSource("")->databasePath(), home.liveBank());
  EXPECT_EQ(dao.getDataSourceUpdate("GKSample_up_2_3.db"), nullptr);
  copyFile(sampleFile("GKSample_up_2_3.db"), home.updateFile("GKSample_up_2_3.db"));
  EXPECT_NE(dao.getDataSourceUpdate("GKSample_up_2_3.db"), nullptr);

  // Without a chosen subject there is no bank.
  home.chooseNoSubject();
  // After chooseNoSubject both a new data source and a question read come back empty.
  EXPECT_EQ(BaseDAO(home.location()).getDataSource(""), nullptr);
  EXPECT_EQ(TestDAO(home.location()).getTestListWithType("ATEST", "1001").size(), 0u);
}

// Key rules on a bank written here: the Version of the first row stored as the integer 3 or as 3.0,
// a Time too short for its prefix, PID 0 with and without a prefix.
TEST(BaseDAOTest, KeyRulesOfAHandWrittenBank) {
  BankHome home;
  const std::string key1 = "Key1Text", key2 = "Key2Text";
  const std::string json = R"({"AID":1,"Title":"x"})";
  struct Case {
    const char* version1;
    std::string time1;
    bool readable;
  };
  // With Version 3 (integer or 3.0) the key is read after a five-character prefix using
  // kVersion3Key; with Version 1 the whole Time is read using kDefaultKey; a four-character Time
  // or the wrong fixed key leaves the first row unreadable.
  const Case cases[] = {
      {"3", "ABCDE" + encipher(key1, BaseDAO::kVersion3Key), true},
      {"3.0", "ABCDE" + encipher(key1, BaseDAO::kVersion3Key), true},
      {"1", encipher(key1, BaseDAO::kDefaultKey), true},
      {"3", encipher(key1, BaseDAO::kVersion3Key).substr(0, 4), false},  // shorter than the prefix
      {"3", encipher(key1, BaseDAO::kDefaultKey), false},                // the wrong fixed key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version1) + " " + c.time1);
    std::filesystem::remove(home.liveBank());
    // Version has no declared type, so the inserted 3 stays an integer and 3.0 stays a real, which
    // lets both spellings be tested. Rows 1 to 3 cover PID NULL and PID 0 with and without the
    // prefix, row 4 uses batch 6, and row 5 uses batch 5.
    runSQL(home.liveBank(),
           {"CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version, Time TEXT, BatchID INTEGER)",
            "CREATE TABLE Test (AID INTEGER PRIMARY KEY, GUID TEXT, Type TEXT, ID INTEGER, PID INTEGER, "
            "TestContent TEXT)",
            std::string("INSERT INTO DBVersion VALUES (1, ") + c.version1 + ", '" + c.time1 + "', 5)",
            "INSERT INTO DBVersion VALUES (2, 1, '" + encipher(key2, BaseDAO::kDefaultKey) + "', 6)",
            "INSERT INTO Test VALUES (1, 'g', 'ATEST', 1, NULL, '" + encipher(json, key1) + "')",
            "INSERT INTO Test VALUES (2, 'g', 'ATEST', 2, 0, 'pfx01" + encipher(json, key1) + "')",
            "INSERT INTO Test VALUES (3, 'g', 'ATEST', 3, 0, '" + encipher(json, key1) + "')",
            "INSERT INTO Test VALUES (4, 'g', 'ATEST', 4, 6, 'pfx01" + encipher(json, key2) + "')",
            "INSERT INTO Test VALUES (5, 'g', 'ATEST', 5, 5, 'pfx01" + encipher(json, key1) + "')"});
    BaseDAO dao(home.location());
    // Batch 0 stands for the first row, whose key is readable only in the good cases.
    EXPECT_EQ(dao.getDBTime(0), c.readable ? std::optional<std::string>(key1) : std::nullopt);
    EXPECT_EQ(dao.getDBTime(6), key2);
    const auto records = TestDAO(home.location(), "").getTestListWithType("ATEST", "1,2,3,4,5");
    // When the first row is unreadable, rows 1, 2, 3 and 5 all lose their key, and only row 4
    // (batch 6, key2) is read.
    EXPECT_EQ(records.size(), c.readable ? 5u : 1u);  // batch 6 does not depend on the first row
  }
}

TEST(ChapterAndGuideTest, TreeGuideAndArticlesMatchTheGoldenFile) {
  BankHome home;
  home.installSampleBank();

  // The chapter tree in pre-order.
  const core::Value tree = ChapterDAO(home.location()).getChapterList();
  ASSERT_TRUE(tree.isDictionary());
  std::vector<std::string> seen;
  // Each node is recorded as ID|Name|Total|parent|level|leaf, where leaf is "yes" when Childs is
  // null. Children get the node's ID as parent and level + 1, so the list comes out in pre-order.
  std::function<void(const core::Value&, std::int64_t, int)> walk = [&](const core::Value& nodes,
                                                                        std::int64_t parent, int level) {
    for (const auto& node : nodes.array()) {
      seen.push_back(node["ID"].toString() + "|" + node["Name"].toString() + "|" + node["Total"].toString() +
                     "|" + std::to_string(parent) + "|" + std::to_string(level) + "|" +
                     (node["Childs"].isNull() ? "yes" : "no"));
      walk(node["Childs"], node["ID"].toInt(), level + 1);
    }
  };
  // Top-level nodes under Body get parent 0 and level 1, matching the golden rows.
  walk(tree["Body"], 0, 1);
  std::vector<std::string> expected;
  for (const auto& c : golden("chapter", "bank")) {
    expected.push_back(c.get("ID") + "|" + c.get("Name") + "|" + c.get("Total") + "|" + c.get("Parent") +
                       "|" + c.get("Level") + "|" + c.get("Leaf"));
  }
  EXPECT_EQ(seen, expected);

  // The guide index and its articles.
  ExamGuideDAO guide(home.location());
  const core::Value index = guide.getExamGuideList();
  std::vector<std::string> items;
  for (const auto& item : index["Body"].array())
    items.push_back(item["InfoID"].toString() + "|" + item["Title"].toString());
  std::vector<std::string> expectedItems;
  for (const auto& g : golden("guide", "bank"))
    expectedItems.push_back(g.get("InfoID") + "|" + g.get("Title"));
  EXPECT_EQ(items, expectedItems);
  for (const auto& article : golden("article", "bank")) {
    // Each article is looked up by its KeyWord, and its Body text must equal the golden body
    // exactly.
    EXPECT_EQ(guide.getExamGuideContent(article.get("KeyWord"))["Body"].toString(), article.get("Body"));
  }
  // A title with no article gives nil rather than an empty dictionary.
  EXPECT_TRUE(guide.getExamGuideContent("no such title").isNil());
}

TEST(VersionTest, LocalVersionAndLargestBatchMatchTheGoldenFile) {
  BankHome home;
  home.installSampleBank();
  const auto version = golden("version", "bank").at(0);
  EXPECT_FLOAT_EQ(SystemDAO(home.location()).getDBVersion(), std::stof(version.get("DBVersion")));
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(), std::stoll(version.get("MaxBatchID")));
  // An explicit path to the live bank must give the same largest batch as the default location.
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(home.liveBank()),
            std::stoll(version.get("MaxBatchID")));
}

TEST(VersionTest, LocalVersionFallsBackToTheFirstRowWhenTheLargestBatchIsZero) {
  BankHome home;
  runSQL(home.liveBank(),
         {"CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT, BatchID)",
          "INSERT INTO DBVersion VALUES (1, 1, 't', 0)", "INSERT INTO DBVersion VALUES (2, 1, 't', -4)"});
  // Version is 1 in both rows, yet the result is 0, so the value comes from BatchID and not from
  // the Version column.
  EXPECT_FLOAT_EQ(SystemDAO(home.location()).getDBVersion(), 0.0f);  // the largest is 0, the first row's is 0
  // Row 1 now holds the text '2.5' and row 2 holds 0; the version read is 2.5, taken from the
  // first row's text as a number.
  runSQL(home.liveBank(), {"UPDATE DBVersion SET BatchID = '2.5' WHERE ID = 1",
                           "UPDATE DBVersion SET BatchID = 0 WHERE ID = 2"});
  EXPECT_FLOAT_EQ(SystemDAO(home.location()).getDBVersion(), 2.5f);
}

TEST(VersionTest, LargestBatchOfOldAndOddFiles) {
  BankHome home;
  struct Case {
    const char* name;
    std::vector<std::string> setup;
    std::int64_t expected;
    std::vector<std::string> batchIdsAfter;  // "select BatchID from DBVersion" afterwards, {} = no column
  };
  // The cases are a table with no BatchID column, which gets the column with 1 in every row and
  // returns 1; an empty table, which returns 0 and gets no column; and a NULL beside 4, which
  // stays NULL while 4 is returned.
  const Case cases[] = {
      {"rows without the column get it with 1",
       {"CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT)",
        "INSERT INTO DBVersion (Version, Time) VALUES (3, 'a')",
        "INSERT INTO DBVersion (Version, Time) VALUES (1, 'b')"},
       1,
       {"1", "1"}},
      {"an empty table gets no column",
       {"CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT)"},
       0,
       {}},
      {"a NULL beside other values keeps the others",
       {"CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT, BatchID INTEGER)",
        "INSERT INTO DBVersion VALUES (1, 3, 'a', 4)", "INSERT INTO DBVersion VALUES (2, 1, 'b', NULL)"},
       4,
       {"4", "NULL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home.liveBank());
    runSQL(home.liveBank(), c.setup);
    EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(), c.expected);
    if (c.batchIdsAfter.empty()) {
      EXPECT_EQ(
          scalar(home.liveBank(), "select count(*) from pragma_table_info('DBVersion') where name='BatchID'"),
          "0");
    } else {
      // column() turns NULL into the text "NULL", so an untouched NULL row is told apart from a
      // value.
      EXPECT_EQ(column(home.liveBank(), "select BatchID from DBVersion order by ID"), c.batchIdsAfter);
    }
  }
}

TEST(MissingBankTest, EveryReaderGivesItsEmptyValueAndCreatesNothing) {
  BankHome home;
  EXPECT_EQ(TestDAO(home.location(), "").getTestListWithType("ATEST", "1001").size(), 0u);
  EXPECT_TRUE(ChapterDAO(home.location()).getChapterList().isNil());
  EXPECT_TRUE(ExamGuideDAO(home.location()).getExamGuideList().isNil());
  EXPECT_TRUE(ExamGuideDAO(home.location()).getExamGuideContent("考试对象").isNil());
  EXPECT_EQ(SystemDAO(home.location()).getDBVersion(), 0.0f);
  EXPECT_EQ(BaseDAO(home.location()).getDBTime(0), std::nullopt);
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(), 0);
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(home.updateFile("none.db")), 0);
  // Neither folder gains a file, including from getMaxBatchID given a path in the update folder.
  EXPECT_TRUE(std::filesystem::is_empty(home.dbDir()));
  EXPECT_TRUE(std::filesystem::is_empty(home.updateDir()));
}

TEST(MissingBankTest, AFileThatIsNotADatabaseReadsAsEmptyAndStaysAsItWas) {
  BankHome home;
  // Readable text followed by 4096 bytes, so a reader cannot mistake it for an empty file.
  const std::string junk = "this is not a database, just some bytes\n" + std::string(4096, 'x');
  writeBytes(home.liveBank(), junk);
  EXPECT_EQ(TestDAO(home.location(), "").getTestListWithType("ATEST", "1001,1002").size(), 0u);
  EXPECT_TRUE(ChapterDAO(home.location()).getChapterList().isNil());
  EXPECT_TRUE(ExamGuideDAO(home.location()).getExamGuideList().isNil());
  EXPECT_EQ(SystemDAO(home.location()).getDBVersion(), 0.0f);
  EXPECT_EQ(BaseDAO(home.location()).getDBTime(1), std::nullopt);
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(), 0);
  // The bytes are compared afterwards, showing that no reader rewrote or repaired the file.
  EXPECT_EQ(readBytes(home.liveBank()), junk);
}

// The chapter row is deleted and the guide index text is cut off mid-array, so each reader meets a
// different kind of damage.
TEST(MissingBankTest, MissingChapterRowAndUnparsableContentGiveNil) {
  BankHome home;
  home.installSampleBank();
  runSQL(home.liveBank(),
         {"DELETE FROM OtherContent WHERE KeyWord = 'ChapterList'",
          "UPDATE OtherContent SET Content = '{\"Body\": [' WHERE KeyWord = 'TestInfoList'"});
  EXPECT_TRUE(ChapterDAO(home.location()).getChapterList().isNil());
  EXPECT_TRUE(ExamGuideDAO(home.location()).getExamGuideList().isNil());
  // An article is still read as a dictionary although the index text is broken, so the article
  // lookup does not depend on the TestInfoList row.
  EXPECT_TRUE(ExamGuideDAO(home.location()).getExamGuideContent("考试对象").isDictionary());
}
