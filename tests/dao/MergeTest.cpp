// Merging update packs into the working copy: the sample pack against the golden file, the edge packs,
// failing statements and their rollback and count, quotes in pack texts, missing and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "DaoTestSupport.h"
#include "dao/ChapterDAO.h"
#include "dao/DBVersionDAO.h"
#include "dao/ExamGuideDAO.h"
#include "dao/OtherContentDAO.h"
#include "dao/SystemDAO.h"
#include "dao/TestAlterDAO.h"
#include "dao/TestDAO.h"

using namespace daotest;

namespace {

// The sample pack's file name. It is both the name the pack is copied to in the update folder and
// the name `dbUpdateName()` is expected to report once the version step has read it.
const char* kPack = "GKSample_up_2_3.db";

// The three steps in the update engine's order, stopping at the first failure.
bool mergeAll(const BankHome& home, const std::string& pack) {
  // Because `&&` short-circuits, a false step means the later steps are never constructed or run.
  // Only the question step is given the working copy's path; the other two get just the pack.
  return DBVersionDAO(home.location()).upgradeDB(pack) &&
         TestAlterDAO(home.location()).upgradeDB(pack, home.workingCopy()) &&
         OtherContentDAO(home.location()).upgradeDB(pack);
}

// A pack with the given rows (SQL values lists); tables are always created.
void writePack(const std::string& path, const std::vector<std::string>& batches,
               const std::vector<std::string>& tests, const std::vector<std::string>& deletes,
               const std::vector<std::string>& others) {
  // All four tables are created even when a list is empty, so a pack can hold a table with no
  // rows. Each list entry must be a complete parenthesised values list, already SQL-quoted (for
  // example `'O''Brien'`).
  std::vector<std::string> sql = {
      "CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version REAL, Time TEXT, BatchID INTEGER)",
      "CREATE TABLE Test (AID INTEGER, GUID TEXT, Type TEXT, ID INTEGER, BatchID INTEGER, TestContent TEXT)",
      "CREATE TABLE Test_Delete (AID)",
      "CREATE TABLE OtherContent (ID INTEGER, Type TEXT, TID INTEGER, KeyWord TEXT, Content TEXT)"};
  // Batch rows name three columns, so `ID` is filled by the INTEGER PRIMARY KEY: the first batch
  // gets ID 1. Each batch entry is `(Version, Time, BatchID)`.
  for (const auto& v : batches) sql.push_back("INSERT INTO DBVersion (Version, Time, BatchID) VALUES " + v);
  // Test entries must give all six columns in declared order: `AID`, `GUID`, `Type`, `ID`,
  // `BatchID`, `TestContent`.
  for (const auto& v : tests) sql.push_back("INSERT INTO Test VALUES " + v);
  for (const auto& v : deletes) sql.push_back("INSERT INTO Test_Delete VALUES " + v);
  for (const auto& v : others) sql.push_back("INSERT INTO OtherContent VALUES " + v);
  // Every CREATE and INSERT goes to the pack file in one call, in the order built above.
  runSQL(path, sql);
}

// A snapshot of every table of a database file, for "unchanged" checks.
std::vector<std::string> snapshot(const std::string& path) {
  // Each row becomes one `|`-joined string, so two snapshots compare with a single vector
  // equality.
  std::vector<std::string> out;
  // `ifnull` is needed because SQL concatenation with NULL yields NULL, which would lose the whole
  // row's text. The explicit orders keep equal contents equal; OtherContent is kept in insertion
  // order.
  for (const char* sql :
       {"select AID || '|' || ifnull(PID, 'NULL') || '|' || TestContent from Test order by AID",
        "select ID || '|' || BatchID || '|' || Time from DBVersion order by ID",
        "select KeyWord || '|' || Content from OtherContent order by rowid"}) {
    // Rows from all three tables are appended into one flat list, Test first, then DBVersion, then
    // OtherContent.
    for (auto& v : column(path, sql)) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

// Runs the three steps one by one, checking each step's own output. It then reads the merged copy
// back and compares it against the "updated" golden tables.
TEST(MergeTest, TheSamplePackGivesTheGoldenUpdatedBank) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile(kPack);
  // The pack must sit in the update folder before any step runs.
  copyFile(sampleFile(kPack), pack);

  DBVersionDAO versions(home.location());
  // The version step runs first; `ASSERT` stops the test here, so no later step runs against a
  // half-merged copy.
  ASSERT_TRUE(versions.upgradeDB(pack));
  EXPECT_EQ(versions.dbUpdateName(), kPack);
  TestAlterDAO tests(home.location());
  ASSERT_TRUE(tests.upgradeDB(pack, home.workingCopy()));
  // The question step is expected to report the PID value 3 for the rows it wrote.
  EXPECT_EQ(tests.pid(), 3);
  ASSERT_TRUE(OtherContentDAO(home.location()).upgradeDB(pack));
  // Zero means no statement failed in any of the three steps.
  EXPECT_EQ(home.sqlErrors(), 0);

  // Raw rows: every golden row with its PID, the deleted ones gone.
  std::vector<std::string> expectedRows;
  // Each golden row gives "AID|PID", where the golden PID must read NULL where the column is NULL,
  // to match the `ifnull` below.
  for (const auto& row : golden("test", "updated"))
    expectedRows.push_back(row.get("AID") + "|" + row.get("PID"));
  EXPECT_EQ(column(home.workingCopy(), "select AID || '|' || ifnull(PID, 'NULL') from Test"), expectedRows);
  // A count of "0" shows that both rows the pack deletes are gone from the copy.
  EXPECT_EQ(column(home.workingCopy(), "select count(*) from Test where AID in (1107, 1902)"),
            std::vector<std::string>{"0"});

  // Read back as the bank: questions, keys, chapter tree, guide and version.
  home.readFromUpdateFolder();
  // Lists every golden AID in the query, but expects back only the rows whose Status is "ok",
  // matched by position in golden order. It returns the Cipher labels of the rows it compared, so
  // the checks after it prove both labels were exercised.
  const auto rules = [&home] {
    std::set<std::string> seen;
    const auto rows = golden("test", "updated");
    std::string ids;
    std::vector<GoldenRecord> good;
    for (const auto& row : rows) {
      // Builds "a,b,c": a comma goes before every id except the first.
      ids += (ids.empty() ? "" : ",") + row.get("AID");
      if (row.get("Status") == "ok") good.push_back(row);
    }
    const core::Array records = TestDAO(home.location(), "").getTestListWithType("ATEST", ids);
    EXPECT_EQ(records.size(), good.size());
    // `EXPECT_EQ` on the sizes does not stop the test, so `min` keeps both indexes in range when
    // the counts differ.
    for (std::size_t i = 0; i < std::min(records.size(), good.size()); ++i) {
      SCOPED_TRACE("AID " + good[i].get("AID"));
      EXPECT_EQ(flatten(records.at(i)), good[i].leaves());
      seen.insert(good[i].get("Cipher"));
    }
    return seen;
  }();
  // If the golden file lacked either kind of row, these fail even though every compared record
  // matched.
  EXPECT_TRUE(rules.count("pack-max"));  // changed: the pack's largest batch
  EXPECT_TRUE(rules.count("pack-own"));  // added: its own batch

  for (const auto& batch : golden("batch", "updated")) {
    // Each golden batch's time text, looked up by its BatchID, must match the golden ContentKey.
    EXPECT_EQ(BaseDAO(home.location()).getDBTime(std::stoll(batch.get("BatchID"))), batch.get("ContentKey"));
  }
  const auto version = golden("version", "updated").at(0);
  EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(), std::stoll(version.get("MaxBatchID")));
  EXPECT_FLOAT_EQ(SystemDAO(home.location()).getDBVersion(), std::stof(version.get("DBVersion")));

  std::vector<std::string> totals, expectedTotals;
  // `std::function` lets the lambda call itself. Nodes are visited parent first, then children in
  // order, so the golden chapter list must follow that same depth-first order.
  std::function<void(const core::Value&)> walk = [&](const core::Value& nodes) {
    for (const auto& node : nodes.array()) {
      totals.push_back(node["ID"].toString() + ":" + node["Total"].toString());
      walk(node["Childs"]);
    }
  };
  // The walk starts at the `Body` array of the chapter list.
  walk(ChapterDAO(home.location()).getChapterList()["Body"]);
  for (const auto& c : golden("chapter", "updated"))
    expectedTotals.push_back(c.get("ID") + ":" + c.get("Total"));
  EXPECT_EQ(totals, expectedTotals);

  std::vector<std::string> guide, expectedGuide;
  for (const auto& item : ExamGuideDAO(home.location()).getExamGuideList()["Body"].array())
    guide.push_back(item["Title"].toString());
  for (const auto& g : golden("guide", "updated")) expectedGuide.push_back(g.get("Title"));
  // Titles are compared in order, not as a set.
  EXPECT_EQ(guide, expectedGuide);
  // Each golden article's body is fetched by its KeyWord.
  for (const auto& article : golden("article", "updated")) {
    EXPECT_EQ(ExamGuideDAO(home.location()).getExamGuideContent(article.get("KeyWord"))["Body"].toString(),
              article.get("Body"));
  }
}

TEST(MergeTest, APackWithoutBatchesFailsAndLeavesTheCopyUnchanged) {
  BankHome home;
  home.prepareWorkingCopy();
  // Taken before the pack is copied in, so it holds the copy's state before any step.
  const auto before = snapshot(home.workingCopy());
  const std::string pack = home.updateFile("GKSample_up_nodbversion.db");
  copyFile(sampleFile("edge/GKSample_up_nodbversion.db"), pack);
  // The version step fails on a pack with no batches, so the short-circuit keeps the other two
  // steps from running.
  EXPECT_FALSE(mergeAll(home, pack));
  EXPECT_EQ(snapshot(home.workingCopy()), before);
}

// The auxiliary step still succeeds with no OtherContent rows; it empties the copy's table and
// counts no error.
TEST(MergeTest, APackWithoutOtherContentEmptiesTheTable) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("GKSample_up_noothercontent.db");
  copyFile(sampleFile("edge/GKSample_up_noothercontent.db"), pack);
  EXPECT_TRUE(mergeAll(home, pack));
  EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from OtherContent"), "0");
  EXPECT_EQ(home.sqlErrors(), 0);
}

TEST(MergeTest, MissingOrEmptyDeleteTableDeletesNothing) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("nodelete.db");
  // One batch row, no questions and an empty delete table, so the step neither adds nor removes a
  // question.
  writePack(pack, {"(1, 'x', 3)"}, {}, {}, {});
  const auto count = scalar(home.workingCopy(), "select count(*) from Test");
  // This first run covers the empty Test_Delete table.
  EXPECT_TRUE(TestAlterDAO(home.location()).upgradeDB(pack, home.workingCopy()));
  // The second run covers a pack with no Test_Delete table at all; the count must match the one
  // taken before both runs.
  runSQL(pack, {"DROP TABLE Test_Delete"});
  EXPECT_TRUE(TestAlterDAO(home.location()).upgradeDB(pack, home.workingCopy()));
  EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test"), count);
}

// A statement that fails inside a step (made to fail by a trigger on the working copy) rolls that
// step's transaction back, makes the step fail with its reason, and is counted as the update rules say.
TEST(MergeTest, AFailingStatementRollsItsTransactionBackAndIsCountedByTheRules) {
  // `step` picks which DAO runs the case. `counted` is the expected `sqlErrors()` total. `check`
  // adds the case's own checks after the common ones.
  struct Case {
    const char* name;
    const char* trigger;
    int step;  // 1 batches, 2 questions, 3 auxiliary content
    int counted;
    std::function<void(const BankHome&, const std::vector<std::string>& before)> check;
  };
  // Used where the whole step is rolled back and nothing else committed.
  const auto unchanged = [](const BankHome& home, const std::vector<std::string>& before) {
    EXPECT_EQ(snapshot(home.workingCopy()), before);
  };
  // Each trigger aborts the one statement it matches. AID 1003 is the third of the pack's five
  // Test rows in insertion order, and NEW.ID = 2 is the second OtherContent row. `counted` differs
  // by case: 1 or 0, as the update rules require.
  const Case cases[] = {
      {"batch insert", "CREATE TRIGGER t BEFORE INSERT ON DBVersion BEGIN SELECT RAISE(ABORT, 'no'); END", 1,
       1, unchanged},
      {"question update (third of five)",
       "CREATE TRIGGER t BEFORE UPDATE ON Test WHEN OLD.AID = 1003 BEGIN SELECT RAISE(ABORT, 'no'); END", 2,
       1,
       [](const BankHome& home, const std::vector<std::string>& before) {
         // The deletion committed before stays; the two updates before the failure are rolled back.
         EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test where AID = 1004"), "0");
         // 1001 and 1002 keep the values they had before the step: NULL and "0".
         EXPECT_EQ(column(home.workingCopy(),
                          "select ifnull(PID, 'NULL') from Test where AID in (1001, 1002) order by AID"),
                   (std::vector<std::string>{"NULL", "0"}));
         // None of the pack's new questions (5001, 5002) stayed.
         EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test where AID >= 5000"), "0");
       }},
      {"question insert", "CREATE TRIGGER t BEFORE INSERT ON Test BEGIN SELECT RAISE(ABORT, 'no'); END", 2, 0,
       [](const BankHome& home, const std::vector<std::string>&) {
         // The deletion of 1004 committed, while 1001's update shares the rolled-back transaction
         // with the failed insert, so its PID is still NULL.
         EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test where AID = 1004"), "0");
         EXPECT_EQ(scalar(home.workingCopy(), "select ifnull(PID, 'NULL') from Test where AID = 1001"),
                   "NULL");
       }},
      {"question deletion", "CREATE TRIGGER t BEFORE DELETE ON Test BEGIN SELECT RAISE(ABORT, 'no'); END", 2,
       0, unchanged},
      {"auxiliary delete",
       "CREATE TRIGGER t BEFORE DELETE ON OtherContent BEGIN SELECT RAISE(ABORT, 'no'); END", 3, 1,
       unchanged},
      {"auxiliary insert",
       "CREATE TRIGGER t BEFORE INSERT ON OtherContent WHEN NEW.ID = 2 BEGIN SELECT RAISE(ABORT, 'no'); END",
       3, 1,
       [](const BankHome& home, const std::vector<std::string>&) {
         // The emptying committed by itself; none of the new rows stayed.
         EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from OtherContent"), "0");
       }},
  };
  // Each case gets a fresh home, so one case's trigger or partial commit cannot leak into the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BankHome home;
    home.prepareWorkingCopy();
    const std::string pack = home.updateFile("five.db");
    // Every Test row shares this one enciphered content literal. Its key string is the same one
    // the batch row's Time carries enciphered below.
    const std::string content = "'pfx01" + encipher(R"({"AID":1,"Title":"t"})", "GkBatch3") + "'";
    // Holds one batch (ID 3) and five questions: 1001–1003 already exist in the copy, and 5001 and
    // 5002 are new. It also deletes 1004 and adds two OtherContent rows, IDs 1 and 2.
    writePack(
        pack, {"(3, 'UpxyZ" + encipher("GkBatch3", "19970325") + "', 3)"},
        {"(1001, 'g1', 'ATEST', 101, 3, " + content + ")", "(1002, 'g2', 'ATEST', 102, 3, " + content + ")",
         "(1003, 'g3', 'ATEST', 103, 3, " + content + ")", "(5001, 'g4', 'ATEST', 901, 3, " + content + ")",
         "(5002, 'g5', 'ATEST', 902, 3, " + content + ")"},
        {"(1004)"}, {"(1, 'Chapter', 0, 'ChapterList', '{}')", "(2, 'TestInfo', 0, 'TestInfoList', '{}')"});
    // The trigger is installed before the snapshot, so `before` reflects the copy as the step
    // finds it.
    runSQL(home.workingCopy(), {c.trigger});
    const auto before = snapshot(home.workingCopy());

    bool result = true;
    std::string failure;
    if (c.step == 1) {
      DBVersionDAO step(home.location());
      result = step.upgradeDB(pack);
      // `failure()` is read from the same object that ran the step.
      failure = step.failure();
    } else if (c.step == 2) {
      TestAlterDAO step(home.location());
      result = step.upgradeDB(pack, home.workingCopy());
      failure = step.failure();
    } else {
      OtherContentDAO step(home.location());
      result = step.upgradeDB(pack);
      failure = step.failure();
    }
    EXPECT_FALSE(result);
    // Every step and every trigger must give this same failure text.
    EXPECT_EQ(failure, "无法写入本地题库的副本");
    EXPECT_EQ(home.sqlErrors(), c.counted);
    c.check(home, before);
  }
}

TEST(MergeTest, QuotesAndJunkInPackTextsStayData) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("quotes.db");
  // The JSON title holds an apostrophe, which must survive enciphering, merging and reading back.
  const std::string content = "'pfx01" + encipher(R"({"AID":5001,"Title":"it's"})", "GkBatch3") + "'";
  // The doubled quotes are SQL escapes, so the pack stores single apostrophes along with
  // statement-like tails. The delete list gives 1003 as text and 1006 as an integer. The guide
  // body's `''''` is stored as two apostrophes.
  writePack(pack, {"(3, 'UpxyZ" + encipher("GkBatch3", "19970325") + "', 3)"},
            {"(1001, 'O''Brien', 'ATEST''); DELETE FROM Test; --', 101, 3, " + content + ")",
             "(5001, 'x'' OR ''1''=''1', 'ATEST', 901, 3, " + content + ")"},
            {"('1003')", "(1006)"},
            {"(1, 'Chapter', 0, 'ChapterList', '{\"Body\":[],\"Message\":\"it''s\"}')",
             "(2, 'TestInfoContent', 0, 'O''Brien''s; DROP TABLE OtherContent; --', "
             "'{\"Body\":\"<p>''''</p>\"}')"});
  const auto countBefore = std::stoi(scalar(home.workingCopy(), "select count(*) from Test"));
  ASSERT_TRUE(mergeAll(home, pack));
  EXPECT_EQ(home.sqlErrors(), 0);

  // The delete list took effect, an id as decimal text as well as an integer; nothing else was deleted
  // (a list entry that is no decimal id refuses the pack: UpdatePackTest).
  EXPECT_EQ(
      column(home.workingCopy(), "select AID from Test where AID in (1002, 1003, 1005, 1006) order by AID"),
      (std::vector<std::string>{"1002", "1005"}));
  // Example: two rows deleted (1003 and 1006) and one added (5001); 1001 exists already and is
  // only updated.
  EXPECT_EQ(std::stoi(scalar(home.workingCopy(), "select count(*) from Test")), countBefore - 2 + 1);
  // The stored text equals the pack's value exactly, so the embedded statement was kept as data,
  // not run.
  EXPECT_EQ(scalar(home.workingCopy(), "select GUID || '|' || Type from Test where AID = 1001"),
            "O'Brien|ATEST'); DELETE FROM Test; --");
  EXPECT_EQ(scalar(home.workingCopy(), "select GUID from Test where AID = 5001"), "x' OR '1'='1");
  EXPECT_EQ(column(home.workingCopy(), "select KeyWord from OtherContent order by rowid"),
            (std::vector<std::string>{"ChapterList", "O'Brien's; DROP TABLE OtherContent; --"}));

  home.readFromUpdateFolder();
  const auto records = TestDAO(home.location(), "").getTestListWithType("ATEST", "5001");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.at(0)["Title"].toString(), "it's");
  // The literal's `''''` becomes `''` in the pack, and that is what the reader returns.
  EXPECT_EQ(ExamGuideDAO(home.location())
                .getExamGuideContent("O'Brien's; DROP TABLE OtherContent; --")["Body"]
                .toString(),
            "<p>''</p>");
}

TEST(MergeTest, APackRowWithoutADecimalIdFailsTheQuestionStep) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("badaid.db");
  writePack(pack, {"(3, 'x', 3)"},
            {"(1001, 'g', 'ATEST', 101, 3, 'c')", "('12abc', 'g', 'ATEST', 1, 3, 'c')"}, {}, {});
  const auto before = snapshot(home.workingCopy());
  TestAlterDAO step(home.location());
  EXPECT_FALSE(step.upgradeDB(pack, home.workingCopy()));
  EXPECT_EQ(step.failure(), "更新包的Test表第2行的AID不是十进制编号");
  // The refusal counts as one error, and the snapshot shows that not even row 1's update was
  // written.
  EXPECT_EQ(home.sqlErrors(), 1);
  EXPECT_EQ(snapshot(home.workingCopy()), before);
}

// The questions are written as they are read: a pack whose Test rows are refused part-way (here the
// fourth holds a value past the limit) undoes the rows written before it, with its reason. The deletion
// committed before stays, and the failure is counted once.
TEST(MergeTest, APackRefusedPartWayThroughItsQuestionsRollsThemAllBack) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("partway.db");
  // Existing and new questions alternate (1001, 5001, 1002, 5002), and 1004 is deleted.
  writePack(pack, {"(3, 'x', 3)"},
            {"(1001, 'g1', 'ATEST', 101, 3, 'c')", "(5001, 'g2', 'ATEST', 901, 3, 'c')",
             "(1002, 'g3', 'ATEST', 102, 3, 'c')", "(5002, 'g4', 'ATEST', 902, 3, 'c')"},
            {"(1004)"}, {});
  // 4194305 is 4 × 1048576 + 1: one byte past the 4 MB value limit, in the fourth Test row.
  runSQL(pack, {"UPDATE Test SET TestContent = printf('%.*c', 4194305, 'x') WHERE AID = 5002"});
  const std::string before1001 = scalar(home.workingCopy(), "select TestContent from Test where AID = 1001");

  TestAlterDAO step(home.location());
  EXPECT_FALSE(step.upgradeDB(pack, home.workingCopy()));
  EXPECT_EQ(step.failure(), "更新包的Test表第4行有超过4MB上限的值");
  EXPECT_EQ(home.sqlErrors(), 1);
  // The deletion of 1004 committed before the question rows and stays done.
  EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test where AID = 1004"), "0");
  // 1001 was written first and must be back to its earlier content.
  EXPECT_EQ(scalar(home.workingCopy(), "select TestContent from Test where AID = 1001"), before1001);
  EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test where AID >= 5000"), "0");
}

// A pack that is not there, or is not a database, fails every step before anything changes; no file is
// made in its place.
TEST(MergeTest, AMissingOrDamagedPackFailsEveryStep) {
  // `false` leaves the pack file absent; `true` writes bytes that are not a SQLite database.
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "missing");
    BankHome home;
    home.prepareWorkingCopy();
    const auto before = snapshot(home.workingCopy());
    const std::string pack = home.updateFile("GKSample_up_9_10.db");
    const std::string junk = "PK\x03\x04 not a database";
    if (damaged) writeBytes(pack, junk);

    EXPECT_FALSE(DBVersionDAO(home.location()).upgradeDB(pack));
    EXPECT_FALSE(TestAlterDAO(home.location()).upgradeDB(pack, home.workingCopy()));
    EXPECT_FALSE(OtherContentDAO(home.location()).upgradeDB(pack));
    // Each of the three failed steps is counted once.
    EXPECT_EQ(home.sqlErrors(), 3);
    // A pack that cannot be read gives a largest batch id of 0.
    EXPECT_EQ(DBVersionDAO(home.location()).getMaxBatchID(pack), 0);
    EXPECT_EQ(snapshot(home.workingCopy()), before);
    if (damaged) {
      // The damaged file is left byte for byte; opening it did not rewrite it.
      EXPECT_EQ(readBytes(pack), junk);
    } else {
      // Opening a missing pack must not create an empty database in its place.
      EXPECT_FALSE(std::filesystem::exists(pack));
    }
  }
}

// A working copy that is missing, or on which no transaction can begin, fails each step without
// running it; the failure is counted and nothing is created.
TEST(MergeTest, AWorkingCopyWithoutATransactionFailsEveryStep) {
  // `false` never prepares a working copy; `true` fills its path with 2048 'z' bytes.
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "not a database" : "missing");
    BankHome home;
    const std::string pack = home.updateFile(kPack);
    copyFile(sampleFile(kPack), pack);
    const std::string junk(2048, 'z');
    if (present) writeBytes(home.workingCopy(), junk);

    EXPECT_FALSE(DBVersionDAO(home.location()).upgradeDB(pack));
    EXPECT_FALSE(TestAlterDAO(home.location()).upgradeDB(pack, home.workingCopy()));
    EXPECT_FALSE(OtherContentDAO(home.location()).upgradeDB(pack));
    // Each step fails before running, and each failure is counted once.
    EXPECT_EQ(home.sqlErrors(), 3);
    if (present) {
      EXPECT_EQ(readBytes(home.workingCopy()), junk);
    } else {
      EXPECT_FALSE(std::filesystem::exists(home.workingCopy()));
    }
  }
}

TEST(MergeTest, RecordingANewerBatchKeepsEveryQuestionReadable) {
  BankHome home;
  home.installSampleBank();
  // The six AIDs are all readable before the batch is recorded; the same list is read again at the
  // end.
  const auto before =
      TestDAO(home.location(), "").getTestListWithType("ATEST", "1001,1002,1003,1004,1109,1216").size();
  ASSERT_EQ(before, 6u);

  DBVersionDAO dao(home.location());
  // The value is given as text "1", below the bank's current largest batch of 2, so nothing is
  // recorded.
  dao.updateMaxBatchid(core::Value(core::Dictionary{{"updateItem", core::Dictionary{{"max_batchid", "1"}}}}));
  EXPECT_EQ(dao.getMaxBatchID(), 2);  // not newer: nothing recorded
  // Given as an integer 9, this is newer: it becomes the largest batch and the bank's version
  // reads 9.0.
  dao.updateMaxBatchid(core::Value(core::Dictionary{{"updateItem", core::Dictionary{{"max_batchid", 9}}}}));
  EXPECT_EQ(dao.getMaxBatchID(), 9);
  EXPECT_FLOAT_EQ(SystemDAO(home.location()).getDBVersion(), 9.0f);
  // The new batch is appended as a third DBVersion row after 1 and 2.
  EXPECT_EQ(column(home.liveBank(), "select BatchID from DBVersion order by ID"),
            (std::vector<std::string>{"1", "2", "9"}));
  EXPECT_EQ(TestDAO(home.location(), "").getTestListWithType("ATEST", "1001,1002,1003,1004,1109,1216").size(),
            before);
}

TEST(MergeTest, DeleteTestEmptiesTheQuestionTable) {
  BankHome home;
  home.prepareWorkingCopy();
  EXPECT_TRUE(TestAlterDAO(home.location()).deleteTest(home.workingCopy()));
  EXPECT_EQ(scalar(home.workingCopy(), "select count(*) from Test"), "0");
  // On a file that does not exist the call fails, and the check after it shows no file was made.
  EXPECT_FALSE(TestAlterDAO(home.location()).deleteTest(home.updateFile("none.db")));
  EXPECT_FALSE(std::filesystem::exists(home.updateFile("none.db")));
}

// The pack's numbers are read whether it stores them as integers or as text (a table without column types
// keeps either): the same ids, question numbers and batches reach the copy, the largest integer included.
TEST(MergeTest, NumbersMergeTheSameStoredAsIntegersOrAsText) {
  BankHome home;
  home.prepareWorkingCopy();
  const std::string pack = home.updateFile("numbers.db");
  // Only the batch (3) is wanted from `writePack`; Test is rebuilt next without column types.
  writePack(pack, {"(3, 'x', 3)"}, {}, {}, {});
  // 5003 and 1001 hold integers, while 5004 and 1002 hold the same values as text, including the
  // largest 64-bit integer 9223372036854775807.
  runSQL(pack, {"DROP TABLE Test", "CREATE TABLE Test (AID, GUID, Type, ID, BatchID, TestContent)",
                "INSERT INTO Test VALUES (5003, 'g', 'ATEST', -7, 2, 'c1')",
                "INSERT INTO Test VALUES ('5004', 'g', 'ATEST', '-7', '2', 'c2')",
                "INSERT INTO Test VALUES (1001, 'g', 'ATEST', 9223372036854775807, 2, 'c3')",
                "INSERT INTO Test VALUES ('1002', 'g', 'ATEST', '9223372036854775807', '2', 'c4')"});
  TestAlterDAO step(home.location());
  ASSERT_TRUE(step.upgradeDB(pack, home.workingCopy())) << step.failure();
  // Both forms reach the copy as integers. Existing questions 1001 and 1002 get PID 3, the pack's
  // batch; new questions 5003 and 5004 get their own BatchID, 2.
  EXPECT_EQ(column(home.workingCopy(),
                   "select AID || '|' || typeof(ID) || '|' || ID || '|' || PID || '|' || TestContent from Test "
                   "where AID in (1001, 1002, 5003, 5004) order by AID"),
            (std::vector<std::string>{"1001|integer|9223372036854775807|3|c3",
                                      "1002|integer|9223372036854775807|3|c4", "5003|integer|-7|2|c1",
                                      "5004|integer|-7|2|c2"}));
}
