// The update pack's reader: what it takes and what it refuses, with the words the user reads; the limits
// it works within; and the bounds of every connection it opens on a pack, whatever is asked of it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DaoTestSupport.h"
#include "dao/UpdatePack.h"
#include "platform/core/Text.h"

using namespace daotest;

namespace {

// A well-formed pack whose columns declare no type, so that every value stays as a case stores it.
void writeUntypedPack(const std::string& path) {
  // Row numbers in the refusal texts follow insertion order, so Test row 1 is AID 1001 and row 2
  // is 5001. `synchronous=OFF` only speeds up writing the file.
  runSQL(path,
         {"PRAGMA synchronous=OFF", "CREATE TABLE DBVersion (ID INTEGER PRIMARY KEY, Version, Time, BatchID)",
          "CREATE TABLE Test (AID, GUID, Type, ID, BatchID, TestContent)", "CREATE TABLE Test_Delete (AID)",
          "CREATE TABLE OtherContent (ID, Type, TID, KeyWord, Content)",
          "INSERT INTO DBVersion (Version, Time, BatchID) VALUES (3, 'UpxyZkey', 3)",
          "INSERT INTO Test VALUES (1001, 'g1', 'ATEST', 101, 3, 'pfx01AAAA')",
          "INSERT INTO Test VALUES (5001, 'g2', 'ATEST', 901, 3, 'pfx01BBBB')",
          "INSERT INTO Test_Delete VALUES (1004)",
          "INSERT INTO OtherContent VALUES (1, 'Chapter', 0, 'ChapterList', '{}')"});
}

// Runs statements separated by ";" on the pack.
void change(const std::string& path, const std::string& statements) {
  // Each statement runs after `synchronous=OFF`. Splitting is done on every ';', so a statement
  // here cannot carry a ';' inside a literal.
  std::vector<std::string> list{"PRAGMA synchronous=OFF"};
  for (const std::string& s : core::split(statements, ";")) {
    if (!core::trim(s).empty()) list.push_back(s);
  }
  runSQL(path, list);
}

// A taken pack gives `nullopt`, read here as "", so cases can compare refusals as plain strings.
std::string refusalText(const std::optional<std::string>& refusal) { return refusal.value_or(""); }

// A recursive CTE with no stopping condition; users append a SELECT, usually with a LIMIT, to
// bound it.
constexpr const char* kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)";

}  // namespace

// Every column the merge reads must hold what the bank keeps there; anything else refuses the pack,
// naming the table, the row, the column and the rule. What the bank allows is taken as it comes: ids as
// decimal text, NULL where the merge reads NULL as nothing.
TEST(UpdatePackTest, EachColumnTheMergeReadsHoldsItsTypeOrThePackIsRefusedNamingIt) {
  // Test row 2 is AID 5001, the row most cases change; row 1 is 1001.
  const std::string testBatch = "更新包的Test表第2行的BatchID不是0到2147483647之间的整数";
  const std::string firstAid = "更新包的Test表第1行的AID不是十进制编号";
  const std::string deleteAid = "更新包的Test_Delete表第1行的AID不是十进制编号";
  struct Case {
    const char* what;
    std::string statements;
    std::string refusal;  // "" when the pack is taken
  };
  // The first five cases must be taken; every other case must be refused with its exact text.
  // Worked bounds: 2147483647 is taken and 2147483648 refused for BatchID, and
  // 99999999999999999999 is past the 64-bit maximum 9223372036854775807. ' 1005' is refused for
  // its leading blank.
  const Case cases[] = {
      {"the pack as made", "", ""},
      {"ids and batch ids as decimal text",
       "UPDATE Test SET AID = '1001', ID = '-7', BatchID = '3' WHERE AID = 1001; UPDATE Test_Delete SET AID "
       "= '1004'",
       ""},
      {"NULL where the merge reads nothing",
       "UPDATE Test SET GUID = NULL, Type = NULL, ID = NULL, TestContent = NULL WHERE AID = 5001;"
       "UPDATE DBVersion SET Version = NULL; UPDATE OtherContent SET ID = NULL, TID = NULL, Content = NULL",
       ""},
      {"a Version as a real's text", "UPDATE DBVersion SET Version = '3.5e0'", ""},
      {"the largest batch id", "UPDATE Test SET BatchID = 2147483647", ""},
      {"a text BatchID", "UPDATE Test SET BatchID = 'abc' WHERE AID = 5001", testBatch},
      {"a 1e20 BatchID", "UPDATE Test SET BatchID = 1e20 WHERE AID = 5001", testBatch},
      {"a 1e20 BatchID as text", "UPDATE Test SET BatchID = '1e20' WHERE AID = 5001", testBatch},
      {"a BatchID past 2^31-1", "UPDATE Test SET BatchID = 2147483648 WHERE AID = 5001", testBatch},
      {"a negative BatchID", "UPDATE Test SET BatchID = -1 WHERE AID = 5001", testBatch},
      {"a fractional BatchID", "UPDATE Test SET BatchID = 3.5 WHERE AID = 5001", testBatch},
      {"a NULL BatchID", "UPDATE Test SET BatchID = NULL WHERE AID = 5001", testBatch},
      {"a key batch's text BatchID", "UPDATE DBVersion SET BatchID = 'three'",
       "更新包的DBVersion表第1行的BatchID不是0到2147483647之间的整数"},
      {"a non-decimal AID", "UPDATE Test SET AID = '12abc' WHERE AID = 1001", firstAid},
      {"a negative AID", "UPDATE Test SET AID = -5 WHERE AID = 1001", firstAid},
      {"a signed AID text", "UPDATE Test SET AID = '-5' WHERE AID = 1001", firstAid},
      {"an AID past 64 bits", "UPDATE Test SET AID = '99999999999999999999' WHERE AID = 1001", firstAid},
      {"a real AID", "UPDATE Test SET AID = 1001.5 WHERE AID = 1001", firstAid},
      {"SQL in the delete list", "UPDATE Test_Delete SET AID = '1002) OR (1=1'", deleteAid},
      {"a blank in the delete list", "UPDATE Test_Delete SET AID = ' 1005'", deleteAid},
      {"a NULL in the delete list", "UPDATE Test_Delete SET AID = NULL", deleteAid},
      {"a text ID", "UPDATE Test SET ID = 'x' WHERE AID = 1001", "更新包的Test表第1行的ID不是整数"},
      {"a real TID", "UPDATE OtherContent SET TID = 0.5", "更新包的OtherContent表第1行的TID不是整数"},
      {"a blob GUID", "UPDATE Test SET GUID = x'00ff' WHERE AID = 1001",
       "更新包的Test表第1行的GUID不是UTF-8文本"},
      {"an integer Type", "UPDATE Test SET Type = 7 WHERE AID = 1001",
       "更新包的Test表第1行的Type不是UTF-8文本"},
      {"text that is no UTF-8", "UPDATE OtherContent SET Content = CAST(x'c328' AS TEXT)",
       "更新包的OtherContent表第1行的Content不是UTF-8文本"},
      {"a key batch without its key", "UPDATE DBVersion SET Time = NULL",
       "更新包的DBVersion表第1行的Time不是UTF-8文本"},
      {"a Version that is no number", "UPDATE DBVersion SET Version = 'v3'",
       "更新包的DBVersion表第1行的Version不是数字"},
      {"an infinite Version", "UPDATE DBVersion SET Version = 9e999",
       "更新包的DBVersion表第1行的Version不是数字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes a fresh pack in its own temporary folder.
    testsupport::TempDir dir("vd-pack");
    const std::string pack = dir / "pack.db";
    writeUntypedPack(pack);
    change(pack, c.statements);
    EXPECT_EQ(refusalText(UpdatePack::refusal(pack)), c.refusal);
  }
}

// The pack's largest batch id is read as integers over the table, whatever mix of integers and decimal
// texts it holds (SQL's own maximum would put any text above every integer).
TEST(UpdatePackTest, TheLargestBatchIdIsReadAsIntegers) {
  testsupport::TempDir dir("vd-pack");
  const std::string pack = dir / "pack.db";
  writeUntypedPack(pack);
  // The two added rows hold 9 as text and 10 as an integer. The expected result is 10, whereas
  // SQL's `max` would pick the text '9'.
  change(pack, "INSERT INTO DBVersion (Version, Time, BatchID) VALUES (1, 'k', '9'), (1, 'k', 10)");
  EXPECT_EQ(UpdatePack::maxBatchID(pack), 10);
  // A missing pack reads as 0, not as an error.
  EXPECT_EQ(UpdatePack::maxBatchID(dir / "missing.db"), 0);
}

// A pack is a sound SQLite file whose tables are tables: anything else is refused before a row is read,
// naming what is wrong.
TEST(UpdatePackTest, APackIsASoundFileOfTablesOrIsRefusedNamingWhy) {
  struct Case {
    const char* what;
    std::function<void(const std::string& pack)> make;
    std::string refusal;
  };
  // Returns a table's root page number from the schema; the name is spliced into the query, so it
  // must be a plain name.
  const auto pageOf = [](const std::string& pack, const std::string& table) {
    return std::stoll(scalar(pack, "select rootpage from sqlite_master where name = '" + table + "'"));
  };
  const Case cases[] = {
      {"no file", [](const std::string&) {}, "找不到更新包"},
      {"a folder", [](const std::string& pack) { fs::create_directories(pack); },
       "更新包不是普通文件"},
      {"a FIFO (never waited on)", [](const std::string& pack) { ::mkfifo(pack.c_str(), 0600); },
       "更新包不是普通文件"},
      {"an HTML page", [](const std::string& pack) { writeBytes(pack, "<html>维护中</html>"); },
       "更新包不是有效的数据库文件"},
      {"an empty file", [](const std::string& pack) { writeBytes(pack, ""); }, "更新包不是有效的数据库文件"},
      {"SQLite's header over junk",
       [](const std::string& pack) {
         // The 16-byte SQLite header string followed by 4080 junk bytes makes one 4096-byte page.
         // This is refused as damaged rather than as no database.
         writeBytes(pack, std::string("SQLite format 3\0", 16) + std::string(4080, 'z'));
       },
       "更新包已损坏"},
      {"a damaged page of Test",
       [&](const std::string& pack) {
         writeUntypedPack(pack);
         std::string bytes = readBytes(pack);
         const long long page = pageOf(pack, "Test");
         // Page N starts at byte (N − 1) × 4096, using a 4096-byte page size; for example root
         // page 3 covers bytes 8192–12287.
         bytes.replace(static_cast<std::size_t>((page - 1) * 4096), 4096, std::string(4096, '\xff'));
         writeBytes(pack, bytes);
       },
       "更新包已损坏"},
      {"a damaged page no step reads",
       [&](const std::string& pack) {
         writeUntypedPack(pack);
         change(pack, "CREATE TABLE Unread (x); INSERT INTO Unread VALUES (1)");
         std::string bytes = readBytes(pack);
         const long long page = pageOf(pack, "Unread");
         // Keeps the first 8 bytes of the page and fills the other 4088. No step reads Unread, yet
         // the pack must still be refused.
         bytes.replace(static_cast<std::size_t>((page - 1) * 4096) + 8, 4088, std::string(4088, '\x7f'));
         writeBytes(pack, bytes);
       },
       "更新包已损坏"},
      {"a trigger",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // An otherwise sound pack is refused as soon as it holds any trigger.
         runSQL(pack, {"CREATE TRIGGER t AFTER INSERT ON Test BEGIN DELETE FROM Test; END"});
       },
       "更新包含有触发器"},
      {"Test a view of rows without end",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // The view would yield rows without end, so it must be refused as a view before any row
         // is read.
         change(pack, std::string("DROP TABLE Test; CREATE VIEW Test AS ") + kEndless +
                          " SELECT i AS AID, 'g' AS GUID, 'ATEST' AS Type, i AS ID, 3 AS BatchID, 'c' AS "
                          "TestContent FROM n");
       },
       "更新包的Test是视图，不是数据表"},
      {"Test a virtual table",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         change(pack,
                "DROP TABLE Test; CREATE VIRTUAL TABLE Test USING fts5(AID, GUID, Type, ID, BatchID, "
                "TestContent)");
       },
       "更新包的Test是虚拟表，不是数据表"},
      {"a computed column",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // The computed column would produce a 300 MB value; it is refused from the schema alone.
         change(pack,
                "DROP TABLE Test; CREATE TABLE Test (AID, GUID, Type, ID, BatchID, TestContent AS "
                "(zeroblob(300000000)))");
       },
       "更新包的Test表的TestContent列是计算列，不是存储的数据"},
      {"no Test table",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         change(pack, "DROP TABLE Test");
       },
       "更新包缺少Test表"},
      {"a DBVersion without BatchID",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         change(pack, "ALTER TABLE DBVersion DROP COLUMN BatchID");
       },
       "更新包的DBVersion表缺少BatchID列"},
      {"no Test_Delete table (nothing to delete)",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // Missing Test_Delete is taken and read as nothing to delete.
         change(pack, "DROP TABLE Test_Delete");
       },
       ""},
      {"a damaged schema page",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         std::string bytes = readBytes(pack);
         // Page 1 starts with the 100-byte database header, so byte 100 is the first byte of the
         // schema table's page header.
         bytes[100] = '\x02';  // the schema table's first page made an index page
         writeBytes(pack, bytes);
       },
       "更新包已损坏"},
      {"a schema of more entries than allowed",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // `writable_schema` allows rows to be written straight into `sqlite_master`. The 1000
         // views plus the pack's 4 tables make 1004 entries, past the 1000 limit.
         change(pack,
                std::string("PRAGMA writable_schema=ON; INSERT INTO sqlite_master ") + kEndless +
                    " SELECT 'view', 'v' || i, 'v' || i, 0, 'CREATE VIEW v' || i || ' AS SELECT 1' FROM n "
                    "LIMIT 1000");
       },
       "更新包的表结构超过1000项的上限"},
      {"a pack in WAL mode",
       [](const std::string& pack) {
         writeUntypedPack(pack);
         // A pack left in WAL journal mode is still taken.
         auto db = SQLDatabase::databaseWithPath(pack);
         ASSERT_TRUE(db->open());
         EXPECT_EQ(db->stringForQuery("PRAGMA journal_mode=WAL").value_or(""), "wal");
         db->close();
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir("vd-pack");
    const std::string pack = dir / "pack.db";
    c.make(pack);
    EXPECT_EQ(refusalText(UpdatePack::refusal(pack)), c.refusal);
  }
}

// Rows, values, rows' lengths, the total and the work of reading all stay within the pack's limits; the
// figures in the texts are the limits in force. The first cases run at the real limits.
TEST(UpdatePackTest, APackStaysWithinItsLimits) {
  using Limits = UpdatePack::Limits;
  // Starts from the default limits and changes only what the case sets.
  const auto with = [](std::function<void(Limits&)> set) {
    Limits limits;
    set(limits);
    return limits;
  };
  struct Case {
    const char* what;
    std::string statements;
    Limits limits;
    std::string refusal;
  };
  // Passed as the width of `printf('%.*c', N, 'x')`, which repeats 'x' N times.
  const std::string fourMiB = std::to_string(UpdatePack::kMaxValueBytes);
  // Worked figures: the base Test_Delete row plus kMaxRows inserted rows is one row over the
  // limit. The pack has 2 Test rows and 4 schema entries, so limits of 2 and 4 are met exactly,
  // and one more row or an index goes over. Two 60-byte values pass a 100-byte row limit, and 150
  // bytes plus the other values pass 200 in total.
  const Case cases[] = {
      {"one row too many",
       std::string("INSERT INTO Test_Delete ") + kEndless + " SELECT i FROM n LIMIT " +
           std::to_string(UpdatePack::kMaxRows),
       Limits(), "更新包的Test_Delete表超过200000行的上限"},
      {"a value one byte too long",
       "UPDATE Test SET TestContent = printf('%.*c', " + fourMiB + " + 1, 'x') WHERE AID = 5001", Limits(),
       "更新包的Test表第2行有超过4MB上限的值"},
      {"a value at the limit",
       "UPDATE Test SET TestContent = printf('%.*c', " + fourMiB + ", 'x') WHERE AID = 5001", Limits(), ""},
      {"rows at the limit", "", with([](Limits& l) { l.maxRows = 2; }), ""},
      {"more rows", "INSERT INTO Test VALUES (5002, 'g', 'ATEST', 902, 3, 'c')",
       with([](Limits& l) { l.maxRows = 2; }), "更新包的Test表超过2行的上限"},
      {"a long value", "UPDATE Test SET TestContent = printf('%.*c', 65, 'x') WHERE AID = 5001",
       with([](Limits& l) { l.maxValueBytes = 64; }), "更新包的Test表第2行有超过64字节上限的值"},
      {"the schema at its limit", "", with([](Limits& l) { l.maxSchemaEntries = 4; }), ""},
      {"a schema entry more", "CREATE INDEX ByAID ON Test (AID)",
       with([](Limits& l) { l.maxSchemaEntries = 4; }), "更新包的表结构超过4项的上限"},
      {"a long schema", "", with([](Limits& l) { l.maxSchemaBytes = 100; }),
       "更新包的表结构超过100字节的上限"},
      {"a long row",
       "UPDATE Test SET GUID = printf('%.*c', 60, 'g'), TestContent = printf('%.*c', 60, 'x') WHERE AID = "
       "5001",
       with([](Limits& l) { l.maxRowBytes = 100; }), "更新包的Test表第2行超过100字节的上限"},
      {"too much in all", "UPDATE OtherContent SET Content = printf('%.*c', 150, 'x')",
       with([](Limits& l) { l.maxTotalBytes = 200; }), "更新包的数据超过200字节的上限"},
      {"a large file", "", with([](Limits& l) { l.maxFileBytes = 4096; }), "更新包超过4KB的上限"},
      {"much work", std::string("INSERT INTO Test_Delete ") + kEndless + " SELECT i FROM n LIMIT 1000",
       with([](Limits& l) { l.maxInstructions = 1000; }), "读取更新包的运算超过上限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir("vd-pack");
    const std::string pack = dir / "pack.db";
    writeUntypedPack(pack);
    change(pack, c.statements);
    // Refusal is checked against the case's own limits instead of the defaults.
    EXPECT_EQ(refusalText(UpdatePack::refusal(pack, c.limits)), c.refusal);
  }
}

// Whatever is asked of a connection on a pack, it stays bounded: a query without end stops at the
// instruction bound, a huge value is never made, the pack's views do not run, and nothing is written.
TEST(UpdatePackTest, EveryConnectionOnAPackIsReadOnlyAndBounded) {
  testsupport::TempDir dir("vd-pack");
  const std::string pack = dir / "pack.db";
  writeUntypedPack(pack);
  // Adds a view of rows without end to the pack, for the case that queries it.
  change(pack, std::string("CREATE VIEW Endless AS ") + kEndless + " SELECT i FROM n");
  // Taken after the pack is built, so any later write by a connection would change it.
  const std::string before = readBytes(pack);
  struct Case {
    const char* what;
    std::string sql;
    int code;
    std::string told;
  };
  const Case cases[] = {
      {"rows without end", std::string(kEndless) + " SELECT count(*) FROM n", SQLITE_INTERRUPT,
       "读取更新包的运算超过上限"},
      {"a 300 MB value", "SELECT zeroblob(300000000)", SQLITE_TOOBIG, "更新包中有超过8MB上限的数据"},
      {"the pack's view", "SELECT count(*) FROM Endless", SQLITE_ERROR, "无法读取更新包"},
      {"a write", "DELETE FROM Test", SQLITE_READONLY, "无法读取更新包"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refusal;
    // Opening must succeed; a null connection carries its reason in `refusal`.
    auto db = UpdatePack::open(pack, &refusal);
    ASSERT_TRUE(db) << refusal;
    auto rs = db->executeQuery(c.sql);
    // No case may yield a row, whether the query fails at once or when stepped.
    EXPECT_FALSE(rs && rs->next());
    EXPECT_EQ(db->lastErrorCode(), c.code) << db->lastErrorMessage();
    // Each error code maps to the text the user is shown.
    EXPECT_EQ(UpdatePack::readFailureText(db->lastErrorCode()), c.told);
    // The flag is set only when the instruction bound stopped the query, not for the other errors.
    EXPECT_EQ(db->instructionLimitReached(), c.code == SQLITE_INTERRUPT);
    db->close();
  }
  EXPECT_EQ(readBytes(pack), before);
  // No rollback journal may be left next to the pack.
  EXPECT_FALSE(fs::exists(pack + "-journal"));
}
