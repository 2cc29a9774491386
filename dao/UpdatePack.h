#pragma once
// UpdatePack: the reader of an update pack, the SQLite file an update brings, for the merge. A pack comes
// from outside and is hostile until checked: this class opens it so that no pack can make a read run
// without end, grow without bound or write anything, and tells, before anything is written into the bank,
// whether the merge may take the pack and, if not, why, in words for the user (the update run shows them
// after "更新失败：").
//
// What it accepts: a regular file of at most kMaxFileBytes that starts like a SQLite database and reads
// as a sound one, without triggers, whose tables DBVersion, Test and OtherContent (and Test_Delete, which
// a pack that deletes nothing may leave out) are ordinary tables stored in the file (no views, no
// virtual tables, no computed columns), with the columns the merge reads, within the limits below, and
// whose values have the types the bank keeps:
//   DBVersion     Version a number or NULL; Time text; BatchID a batch id
//   Test          AID a decimal id; GUID, Type and TestContent text or NULL; ID an integer or NULL;
//                 BatchID a batch id
//   Test_Delete   AID a decimal id
//   OtherContent  ID and TID integers or NULL; Type, KeyWord and Content text or NULL
// An integer is a 64-bit integer, stored as one or as its decimal digits (a leading "-" allowed); a
// decimal id is such an integer of 0 or more; a batch id one from 0 to kMaxBatchID; a number an integer
// or a finite real (or its text); text is valid UTF-8 stored as text. Other columns of these tables are
// read with their rows and count against the limits, whatever they hold.
//
// What it refuses, with the text it gives (the first that applies, in this order):
//   - nothing at the path:                            "找不到更新包"
//   - something else than a regular file there:       "更新包不是普通文件（<kind>）" (a FIFO, a socket, a
//                                                     device or a folder: core::RegularFile, never waited on)
//   - a file larger than kMaxFileBytes:               "更新包超过512MB的上限"
//   - a file that does not start like SQLite:         "更新包不是有效的数据库文件"
//   - a schema of more entries or bytes than allowed: "更新包的表结构超过1000项的上限" ("…超过1MB的上限")
//   - damaged pages, or a header SQLite refuses:      "更新包已损坏"
//   - a file SQLite cannot open or read otherwise:    "无法读取更新包"
//   - a trigger anywhere in the pack:                 "更新包含有触发器"
//   then, table by table in the order above:
//   - a missing table (Test_Delete may be missing):   "更新包缺少Test表"
//   - a view or a virtual table in its place:         "更新包的Test是视图，不是数据表" ("…是虚拟表，…")
//   - a missing column:                               "更新包的Test表缺少TestContent列"
//   - a computed (virtual generated) column:          "更新包的Test表的TestContent列是计算列，不是存储的数据"
//   - more than kMaxRows rows:                        "更新包的Test表超过200000行的上限"
//   - a row longer than kMaxRowBytes:                 "更新包的Test表第3行超过8MB的上限"
//   - a value longer than kMaxValueBytes:             "更新包的Test表第3行有超过4MB上限的值"
//   - a value of the wrong type, naming row, column and rule: "更新包的Test表第3行的BatchID不是0到2147483647
//     之间的整数", "…的AID不是十进制编号", "…的ID不是整数", "…的Version不是数字", "…的Time不是UTF-8文本"
//   - more than kMaxTotalBytes in all the tables read: "更新包的数据超过256MB的上限"
//   - a read stopped by kMaxInstructions:             "读取更新包的运算超过上限"
// (the figures in the texts are the limits in force). Rows are counted from 1 in the table's order.
//
// Limits, and why they are where they are: the largest real question banks hold some tens of thousands
// of questions, each a few KiB of enciphered text (a long reading passage some tens of KiB); the
// auxiliary content is a chapter tree and exam-guide articles of some hundreds of KiB at most; the
// pictures come in zips, never in a pack; a pack's schema is its four tables and perhaps their indexes.
// A pack that changes every question of such a bank twice over stays well inside every limit; a pack
// beyond them is no update.
//   kMaxFileBytes      512 MiB  the pack file (a whole bank of 50000 questions is well under 200 MiB)
//   kMaxSchemaEntries  1000     entries of the schema (tables, indexes, views, triggers), counted from the
//                               file's pages before SQLite reads them: SQLite parses a whole schema before
//                               it runs a first statement, and a million views would take it minutes
//   kMaxSchemaBytes    1 MiB    the schema's records together (a real pack's are some hundred bytes)
//   kMaxTotalBytes     256 MiB  the values of every table read (an integer or real counts 8 bytes)
//   kMaxRows           200000   rows of one table
//   kMaxRowBytes       8 MiB    one row, every column of it; SQLite itself refuses to read a longer one
//                               (SQLITE_TOOBIG), or to make a longer value, so no read holds more
//   kMaxValueBytes     4 MiB    one value
//   kMaxBatchID        2^31-1   a batch id (a small counter of the update centre, kept as an int)
//   kMaxInstructions   10^8     SQLite instructions of one connection; a pack with 200000 rows in each
//                               table needs about ten million, a statement that would run without end
//                               stops within a second or two
// Memory: a read holds one row at a time, at most kMaxRowBytes (the merge keeps a pack's DBVersion and
// OtherContent rows, at most kMaxTotalBytes); SQLite's page cache of a connection stays at its default of
// about 2 MiB, and the schema it parses is at most kMaxSchemaBytes of statements.
//
// Every connection opened here is read-only (the file and the folder are never written), with views and
// triggers off, the schema untrusted (SQLite's defensive mode) and the limits above on. Any thread, one
// connection per thread: a connection has no lock of SQLite's own (SQLITE_OPEN_NOMUTEX), so it is used
// on one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SQLDatabase;
struct sqlite3_stmt;

class UpdatePack {
 public:
  static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{512} << 20;
  static constexpr std::uint64_t kMaxSchemaEntries = 1000;
  static constexpr std::uint64_t kMaxSchemaBytes = std::uint64_t{1} << 20;
  static constexpr std::uint64_t kMaxTotalBytes = std::uint64_t{256} << 20;
  static constexpr std::int64_t kMaxRows = 200000;
  static constexpr std::uint64_t kMaxRowBytes = std::uint64_t{8} << 20;
  static constexpr std::uint64_t kMaxValueBytes = std::uint64_t{4} << 20;
  static constexpr std::int64_t kMaxBatchID = 2147483647;
  static constexpr std::int64_t kMaxInstructions = 100000000;

  // The limits one check works with: those above, unless a test asks for smaller ones.
  struct Limits {
    std::uint64_t maxFileBytes = kMaxFileBytes;
    std::uint64_t maxSchemaEntries = kMaxSchemaEntries;
    std::uint64_t maxSchemaBytes = kMaxSchemaBytes;
    std::uint64_t maxTotalBytes = kMaxTotalBytes;
    std::int64_t maxRows = kMaxRows;
    std::uint64_t maxRowBytes = kMaxRowBytes;
    std::uint64_t maxValueBytes = kMaxValueBytes;
    std::int64_t maxInstructions = kMaxInstructions;
  };

  // A read-only connection on the pack at `path`, bounded as above: a row longer than maxRowBytes fails
  // its read (SQLITE_TOOBIG), a connection that has run maxInstructions stops (SQLITE_INTERRUPT), views
  // and triggers do not run, and nothing is ever written or created beside the pack but what SQLite reads
  // a pack in WAL mode with. nullptr when the file is missing, too large, not a SQLite file, has a schema
  // past its limits, or does not open or read its schema; `refusal` (when given) then gets why.
  static std::shared_ptr<SQLDatabase> open(const std::string& path, std::string* refusal = nullptr);
  static std::shared_ptr<SQLDatabase> open(const std::string& path, std::string* refusal,
                                           const Limits& limits);

  // Why the merge may not take the pack at `path`: the first refusal of the list above; nothing when it
  // may. Reads the whole pack once (its soundness and every table the merge reads).
  static std::optional<std::string> refusal(const std::string& path);
  static std::optional<std::string> refusal(const std::string& path, const Limits& limits);
  // The same for one table the merge reads ("DBVersion", "Test", "Test_Delete", "OtherContent"), for a
  // step that reads only that one: the file's own refusals but its soundness check (a damaged page the
  // step reads is refused by the read itself), then the table's shape (there, a stored table, its columns)
  // and, with `rows`, every row of it, the total counted over it alone. Without `rows` the step checks its
  // rows itself as it reads them (RowCheck).
  static std::optional<std::string> tableRefusal(const std::string& path, std::string_view table,
                                                 bool rows = true);
  static std::optional<std::string> tableRefusal(const std::string& path, std::string_view table,
                                                 const Limits& limits, bool rows = true);

  // The checks of one table's rows, one row at a time as a reader steps through "select * from <table>",
  // for a step that writes each row as it reads it and so reads the pack once: the rules and limits above,
  // the total counted from `bytesBefore`.
  class RowCheck {
   public:
    explicit RowCheck(std::string_view table);
    RowCheck(std::string_view table, const Limits& limits, std::uint64_t bytesBefore);
    // Finds the columns the rules read among the statement's; the text naming one that is missing.
    std::optional<std::string> columns(sqlite3_stmt* statement);
    // Why the statement's current row may not be merged (the rows so far, its length, a value's length or
    // type, the total so far); nothing when it may.
    std::optional<std::string> row(sqlite3_stmt* statement);
    // Why the read stopped before its end with SQLite result `code`: a row past the limit, by its number;
    // anything else as readFailureText() tells it.
    std::string stopped(int code) const;
    // The bytes of the rows so far, from `bytesBefore`.
    std::uint64_t bytes() const { return bytes_; }

   private:
    const void* rule_;  // the table's rules, nullptr for a table the merge does not read
    Limits limits_;
    std::vector<int> index_;  // of the columns the rules read, in the statement
    std::vector<int> types_;  // of the current row's columns, as SQLite reads them
    std::int64_t rows_ = 0;
    std::uint64_t bytes_ = 0;
  };

  // The largest BatchID of the pack's DBVersion, read as integers over the table itself (not an index
  // of the pack); 0 without rows, when the pack cannot be read, or for a NULL maximum.
  static std::int64_t maxBatchID(const std::string& path);

  // What the user is told when a read of an open pack failed with SQLite result code `code`: "更新包已损坏"
  // (a damaged page), "更新包中有超过8MB上限的数据" (a row past the limit), "读取更新包的运算超过上限"
  // (the instruction bound), "无法读取更新包" (anything else).
  static std::string readFailureText(int code);
  // The texts naming a missing table and a missing column: "更新包缺少Test表",
  // "更新包的Test表缺少TestContent列".
  static std::string missingTableText(std::string_view table);
  static std::string missingColumnText(std::string_view table, std::string_view column);
};
