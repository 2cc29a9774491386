#include "dao/UpdatePack.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "librarys/sqldb/SQLDatabase.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Text.h"

namespace {

// What a column the merge reads must hold.
enum class Kind {
  DecimalId,     // an integer of 0 or more, or its decimal digits
  BatchId,       // the same, at most kMaxBatchID
  Integer,       // a 64-bit integer or its decimal text, or NULL
  Number,        // an integer, a finite real or the text of one, or NULL
  Text,          // UTF-8 text, or NULL
  RequiredText,  // UTF-8 text
};

struct ColumnRule {
  const char* name;
  Kind kind;
};

struct TableRule {
  const char* name;
  bool required;
  std::vector<ColumnRule> columns;
};

// The tables the merge reads, in the order they are checked, and the columns it reads from each.
const std::vector<TableRule>& tableRules() {
  static const std::vector<TableRule> rules = {
      {"DBVersion",
       true,
       {{"Version", Kind::Number}, {"Time", Kind::RequiredText}, {"BatchID", Kind::BatchId}}},
      {"Test",
       true,
       {{"AID", Kind::DecimalId},
        {"GUID", Kind::Text},
        {"Type", Kind::Text},
        {"ID", Kind::Integer},
        {"BatchID", Kind::BatchId},
        {"TestContent", Kind::Text}}},
      {"Test_Delete", false, {{"AID", Kind::DecimalId}}},
      {"OtherContent",
       true,
       {{"ID", Kind::Integer},
        {"Type", Kind::Text},
        {"TID", Kind::Integer},
        {"KeyWord", Kind::Text},
        {"Content", Kind::Text}}},
  };
  return rules;
}

constexpr const char* kMissing = "找不到更新包";
constexpr const char* kNotSQLite = "更新包不是有效的数据库文件";
constexpr const char* kDamaged = "更新包已损坏";
constexpr const char* kUnreadable = "无法读取更新包";
constexpr const char* kTrigger = "更新包含有触发器";
constexpr const char* kInstructions = "读取更新包的运算超过上限";

// A size as the user reads it: "4MB", "512KB", "100字节".
std::string sizeText(std::uint64_t bytes) {
  if (bytes != 0 && bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + "MB";
  if (bytes != 0 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + "KB";
  return std::to_string(bytes) + "字节";
}

std::string tablePart(std::string_view table) { return "更新包的" + std::string(table) + "表"; }
std::string rowPart(std::string_view table, std::int64_t row) {
  return tablePart(table) + "第" + std::to_string(row) + "行";
}

// One prepared statement on a raw connection, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::uint32_t bigEndian(const unsigned char* p, int n) {
  std::uint32_t value = 0;
  for (int i = 0; i < n; ++i) value = value << 8 | p[i];
  return value;
}

// What the file's schema table (sqlite_master) holds: its entries and the bytes of their records.
struct SchemaSize {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// Counts the schema table of the SQLite file open at `fd` from its pages, without SQLite: SQLite parses
// every entry of a schema before it runs a first statement, and a schema of a million views in a file of
// some tens of MB would take it minutes and much memory, beyond the reach of any bound on its statements.
// The walk stops as soon as the count passes `maxEntries` or `maxBytes`. Nothing when the pages are not
// those of a schema table (a page out of the file, a loop, a cell out of its page, another kind of page).
std::optional<SchemaSize> countSchema(int fd, std::uint64_t fileSize, std::uint64_t maxEntries,
                                      std::uint64_t maxBytes) {
  unsigned char header[100];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
  std::uint32_t pageSize = bigEndian(header + 16, 2);
  if (pageSize == 1) pageSize = 65536;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return std::nullopt;
  const std::uint32_t usable = pageSize - header[20];
  if (usable < 480) return std::nullopt;
  const std::uint64_t pageCount = fileSize / pageSize;
  if (pageCount == 0) return std::nullopt;

  SchemaSize size;
  std::vector<unsigned char> page(pageSize);
  std::vector<bool> seen(pageCount + 1, false);
  std::vector<std::uint32_t> pending{1};
  while (!pending.empty()) {
    const std::uint32_t number = pending.back();
    pending.pop_back();
    if (number == 0 || number > pageCount || seen[number]) return std::nullopt;
    seen[number] = true;
    const off_t offset = static_cast<off_t>(number - 1) * pageSize;
    if (::pread(fd, page.data(), pageSize, offset) != static_cast<ssize_t>(pageSize)) return std::nullopt;
    const std::uint32_t head = number == 1 ? 100 : 0;
    const unsigned char type = page[head];
    const std::uint32_t cells = bigEndian(&page[head + 3], 2);
    const bool leaf = type == 0x0d;
    if (!leaf && type != 0x05) return std::nullopt;
    const std::uint32_t pointers = head + (leaf ? 8 : 12);
    const std::uint32_t content = pointers + 2 * cells;  // where cells may start
    if (content > usable) return std::nullopt;
    if (!leaf) pending.push_back(bigEndian(&page[head + 8], 4));
    for (std::uint32_t i = 0; i < cells; ++i) {
      const std::uint32_t cell = bigEndian(&page[pointers + 2 * i], 2);
      if (cell < content || cell + 4 > usable) return std::nullopt;
      if (!leaf) {
        pending.push_back(bigEndian(&page[cell], 4));
        continue;
      }
      // A leaf cell starts with its record's length, a varint of up to 9 bytes.
      std::uint64_t length = 0;
      std::uint32_t at = cell;
      for (int n = 0;; ++n, ++at) {
        if (at >= usable) return std::nullopt;
        if (n == 8) {
          length = length << 8 | page[at];
          break;
        }
        length = length << 7 | (page[at] & 0x7f);
        if ((page[at] & 0x80) == 0) break;
      }
      ++size.entries;
      size.bytes += std::min<std::uint64_t>(length, maxBytes + 1);
      if (size.entries > maxEntries || size.bytes > maxBytes) return size;
    }
    if (pending.size() > pageCount) return std::nullopt;
  }
  return size;
}

// Why the file at `path` cannot be opened as a pack before SQLite reads it: missing, too large, not a
// SQLite file, a schema table that is damaged or past its limits; nothing when SQLite may read it.
std::optional<std::string> fileRefusal(const std::string& path, const UpdatePack::Limits& limits) {
  // Only a regular file is read: a FIFO, socket or device there is refused, never waited on.
  const core::RegularFile::Opened opened = core::RegularFile::openForReading(path);
  if (opened.fd < 0) {
    if (opened.missing() || opened.why.empty()) return kMissing;
    // The user is told in the application's language; what stands there is in opened.why for a log.
    return opened.error == 0 ? "更新包不是普通文件" : "更新包无法读取";
  }
  const int fd = opened.fd;
  std::optional<std::string> refused;
  struct stat st {};
  static const char kMagic[] = "SQLite format 3";  // 16 bytes with its NUL
  char magic[sizeof kMagic] = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refused = kMissing;
  } else if (static_cast<std::uint64_t>(st.st_size) > limits.maxFileBytes) {
    refused = "更新包超过" + sizeText(limits.maxFileBytes) + "的上限";
  } else if (::pread(fd, magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) ||
             std::memcmp(magic, kMagic, sizeof magic) != 0) {
    refused = kNotSQLite;
  } else if (const auto schema = countSchema(fd, static_cast<std::uint64_t>(st.st_size),
                                             limits.maxSchemaEntries, limits.maxSchemaBytes);
             !schema) {
    refused = kDamaged;
  } else if (schema->entries > limits.maxSchemaEntries) {
    refused = "更新包的表结构超过" + std::to_string(limits.maxSchemaEntries) + "项的上限";
  } else if (schema->bytes > limits.maxSchemaBytes) {
    refused = "更新包的表结构超过" + sizeText(limits.maxSchemaBytes) + "的上限";
  }
  ::close(fd);
  return refused;
}

// While it lives, the connection reads records of up to `bytes` (the schema's own, say), then its limit
// comes back.
class LengthLimit {
 public:
  LengthLimit(sqlite3* db, int bytes) : db_(db), previous_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, bytes)) {}
  ~LengthLimit() { sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, previous_); }
  LengthLimit(const LengthLimit&) = delete;
  LengthLimit& operator=(const LengthLimit&) = delete;

 private:
  sqlite3* db_;
  int previous_;
};

// An integer stored as one, or written as decimal digits (with a leading "-" only when `signedText`).
std::optional<std::int64_t> integerValue(sqlite3_stmt* st, int column, int type, bool signedText) {
  if (type == SQLITE_INTEGER) return sqlite3_column_int64(st, column);
  if (type != SQLITE_TEXT) return std::nullopt;
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  const int size = sqlite3_column_bytes(st, column);
  if (!text || size == 0 || size > 20) return std::nullopt;
  const std::string_view s(text, static_cast<std::size_t>(size));
  const std::size_t first = signedText && s[0] == '-' ? 1 : 0;
  if (first == s.size()) return std::nullopt;
  for (std::size_t i = first; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A decimal number as text: digits with an optional sign, point and exponent, and finite.
bool isNumberText(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) return false;
  }
  const std::string copy(s);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(value);
}

bool isUtf8Text(sqlite3_stmt* st, int column) {
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st, column));
  if (!text) return false;
  // Most of a pack's text is ASCII (a question's Base64, say): it is passed over eight bytes at a time,
  // and only the rest from the first other byte decoded.
  std::size_t ascii = 0;
#if defined(__SSE2__)
  while (ascii + 16 <= size &&
         _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + ascii))) == 0)
    ascii += 16;
#endif
  for (std::uint64_t word; ascii + 8 <= size; ascii += 8) {
    std::memcpy(&word, text + ascii, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (ascii < size && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  return core::isValidUtf8(std::string_view(text + ascii, size - ascii));
}

// Why the value in `column` of the current row, of SQLite type `type`, breaks its rule ("不是整数");
// nullptr when it keeps it.
const char* ruleBroken(sqlite3_stmt* st, int column, int type, Kind kind) {
  switch (kind) {
    case Kind::DecimalId: {
      const auto value = integerValue(st, column, type, false);
      return value && *value >= 0 ? nullptr : "不是十进制编号";
    }
    case Kind::BatchId: {
      const auto value = integerValue(st, column, type, false);
      return value && *value >= 0 && *value <= UpdatePack::kMaxBatchID ? nullptr
                                                                       : "不是0到2147483647之间的整数";
    }
    case Kind::Integer:
      return type == SQLITE_NULL || integerValue(st, column, type, true) ? nullptr : "不是整数";
    case Kind::Number:
      if (type == SQLITE_NULL || type == SQLITE_INTEGER) return nullptr;
      if (type == SQLITE_FLOAT)
        return std::isfinite(sqlite3_column_double(st, column)) ? nullptr : "不是数字";
      if (type == SQLITE_TEXT) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
        const int size = sqlite3_column_bytes(st, column);
        return text && isNumberText(std::string_view(text, static_cast<std::size_t>(size))) ? nullptr
                                                                                            : "不是数字";
      }
      return "不是数字";
    case Kind::Text:
      return type == SQLITE_NULL || (type == SQLITE_TEXT && isUtf8Text(st, column)) ? nullptr
                                                                                    : "不是UTF-8文本";
    case Kind::RequiredText:
      return type == SQLITE_TEXT && isUtf8Text(st, column) ? nullptr : "不是UTF-8文本";
  }
  return nullptr;
}

// An entry of the pack's schema.
struct SchemaEntry {
  std::string type;  // "table", "view", "index", "trigger"
  std::string name;
  std::int64_t rootpage = 0;
};

struct Schema {
  std::vector<SchemaEntry> entries;
  bool hasTrigger = false;
  const SchemaEntry* find(std::string_view name) const {
    for (const SchemaEntry& e : entries) {
      if ((e.type == "table" || e.type == "view") && core::equalsIgnoringCase(e.name, name)) return &e;
    }
    return nullptr;
  }
};

std::optional<std::string> readSchema(sqlite3* db, Schema& schema, const UpdatePack::Limits& limits) {
  const LengthLimit schemaRecords(db, static_cast<int>(limits.maxSchemaBytes));
  Statement st(db, "select type, name, rootpage from sqlite_master");
  if (!st) return UpdatePack::readFailureText(sqlite3_errcode(db));
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    SchemaEntry e;
    if (const unsigned char* type = sqlite3_column_text(st.get(), 0))
      e.type = reinterpret_cast<const char*>(type);
    if (const unsigned char* name = sqlite3_column_text(st.get(), 1))
      e.name = reinterpret_cast<const char*>(name);
    e.rootpage = sqlite3_column_int64(st.get(), 2);
    if (e.type == "trigger") schema.hasTrigger = true;
    schema.entries.push_back(std::move(e));
  }
  if (rc != SQLITE_DONE) return UpdatePack::readFailureText(rc);
  return std::nullopt;
}

std::string quotedName(std::string_view name) { return "\"" + core::replaceAll(name, "\"", "\"\"") + "\""; }

const TableRule* ruleOf(std::string_view table) {
  for (const TableRule& rule : tableRules()) {
    if (core::equalsIgnoringCase(rule.name, table)) return &rule;
  }
  return nullptr;
}

// Checks the shape of one table the merge reads: there (unless it may be left out), a table stored in the
// file, without computed columns, with the columns the merge reads. `name` gets its name as the schema
// spells it, or "" when it is missing.
std::optional<std::string> checkShape(sqlite3* db, const Schema& schema, const TableRule& rule,
                                      std::string& name) {
  name.clear();
  const SchemaEntry* entry = schema.find(rule.name);
  if (!entry) return rule.required ? std::optional(UpdatePack::missingTableText(rule.name)) : std::nullopt;
  const std::string prefix = "更新包的" + std::string(rule.name);
  if (entry->type == "view") return prefix + "是视图，不是数据表";
  if (entry->rootpage <= 0) return prefix + "是虚拟表，不是数据表";
  // Computed columns are worked out at each read: they are no data of the pack.
  Statement info(db, "PRAGMA table_xinfo(" + quotedName(entry->name) + ")");
  if (!info) return UpdatePack::readFailureText(sqlite3_errcode(db));
  int rc;
  while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
    if (sqlite3_column_int(info.get(), 6) == 2) {
      const unsigned char* column = sqlite3_column_text(info.get(), 1);
      return tablePart(rule.name) + "的" + (column ? reinterpret_cast<const char*>(column) : "") +
             "列是计算列，不是存储的数据";
    }
  }
  if (rc != SQLITE_DONE) return UpdatePack::readFailureText(rc);
  // A statement that is only prepared knows its columns without reading a row.
  Statement rows(db, "select * from " + quotedName(entry->name));
  if (!rows) return UpdatePack::readFailureText(sqlite3_errcode(db));
  if (std::optional<std::string> missing = UpdatePack::RowCheck(rule.name).columns(rows.get()))
    return missing;
  name = entry->name;
  return std::nullopt;
}

// Checks one table the merge reads: its kind, its columns and every row, counting its bytes after
// `before`; `total` gets the sum.
std::optional<std::string> checkTable(sqlite3* db, const Schema& schema, const TableRule& rule,
                                      const UpdatePack::Limits& limits, std::uint64_t& total) {
  std::string name;
  if (std::optional<std::string> refused = checkShape(db, schema, rule, name)) return refused;
  if (name.empty()) return std::nullopt;  // a table the pack may leave out
  // The rows as the merge reads them: every column.
  Statement rows(db, "select * from " + quotedName(name));
  if (!rows) return UpdatePack::readFailureText(sqlite3_errcode(db));
  UpdatePack::RowCheck check(rule.name, limits, total);
  if (std::optional<std::string> missing = check.columns(rows.get())) return missing;
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    if (std::optional<std::string> refused = check.row(rows.get())) return refused;
  }
  total = check.bytes();
  if (rc == SQLITE_DONE) return std::nullopt;
  return check.stopped(rc);
}

// Opens the pack and reads its schema; nullptr with `why` set when either fails.
std::shared_ptr<SQLDatabase> openWithSchema(const std::string& path, const UpdatePack::Limits& limits,
                                            Schema& schema, std::string& why) {
  auto db = UpdatePack::open(path, &why, limits);
  if (!db) return nullptr;
  std::optional<std::string> refused = readSchema(db->sqliteHandle(), schema, limits);
  if (!refused && schema.hasTrigger) refused = kTrigger;
  if (refused) {
    db->close();
    why = *refused;
    return nullptr;
  }
  return db;
}

}  // namespace

std::shared_ptr<SQLDatabase> UpdatePack::open(const std::string& path, std::string* refusal) {
  return open(path, refusal, Limits());
}

std::optional<std::string> UpdatePack::refusal(const std::string& path) { return refusal(path, Limits()); }

std::optional<std::string> UpdatePack::tableRefusal(const std::string& path, std::string_view table,
                                                    bool rows) {
  return tableRefusal(path, table, Limits(), rows);
}

std::shared_ptr<SQLDatabase> UpdatePack::open(const std::string& path, std::string* refusal,
                                              const Limits& limits) {
  auto refuse = [refusal](std::string why) -> std::shared_ptr<SQLDatabase> {
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  if (std::optional<std::string> why = fileRefusal(path, limits)) return refuse(std::move(*why));

  auto db = SQLDatabase::databaseWithPath(path);
  // The connection is its caller's alone, on one thread: it goes without SQLite's own lock, which each
  // column read of every row would otherwise take.
  if (!db->openWithFlags(SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX))
    return refuse(readFailureText(db->lastErrorCode()));
  sqlite3* handle = db->sqliteHandle();
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
  // The schema's statements and records are as long as the whole schema may be, at most.
  sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, static_cast<int>(limits.maxSchemaBytes));
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, static_cast<int>(limits.maxSchemaBytes));
  // The schema is the pack's, not ours: no view or trigger of it runs, no function with side effects is
  // called from it, and SQLite's defensive mode keeps its own structures out of reach.
  sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  db->executeUpdate("PRAGMA cell_size_check=ON");
  db->setInstructionLimit(limits.maxInstructions);

  // The schema is read now: a header or a schema SQLite refuses is told here.
  int rc = SQLITE_OK;
  {
    Statement schema(handle, "select count(*) from sqlite_master");
    rc = schema ? sqlite3_step(schema.get()) : sqlite3_errcode(handle);
  }
  if (rc != SQLITE_ROW) {
    db->close();
    return refuse(readFailureText(rc));
  }
  // From now on a row longer than the limit is never read into memory: SQLite refuses to read it (and
  // to make any longer text or blob).
  sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, static_cast<int>(limits.maxRowBytes));
  return db;
}

std::optional<std::string> UpdatePack::refusal(const std::string& path, const Limits& limits) {
  Schema schema;
  std::string why;
  auto db = openWithSchema(path, limits, schema, why);
  if (!db) return why;
  sqlite3* handle = db->sqliteHandle();
  std::optional<std::string> refused;
  {
    // Every page of the file is sound, whether or not the merge reads it.
    Statement check(handle, "PRAGMA quick_check(1)");
    const int rc = check ? sqlite3_step(check.get()) : sqlite3_errcode(handle);
    if (rc != SQLITE_ROW) {
      refused = readFailureText(rc);
    } else {
      const unsigned char* answer = sqlite3_column_text(check.get(), 0);
      if (!answer || std::strcmp(reinterpret_cast<const char*>(answer), "ok") != 0) refused = kDamaged;
    }
  }
  std::uint64_t total = 0;
  for (const TableRule& rule : tableRules()) {
    if (refused) break;
    refused = checkTable(handle, schema, rule, limits, total);
  }
  db->close();
  return refused;
}

std::optional<std::string> UpdatePack::tableRefusal(const std::string& path, std::string_view table,
                                                    const Limits& limits, bool rows) {
  Schema schema;
  std::string why;
  auto db = openWithSchema(path, limits, schema, why);
  if (!db) return why;
  std::optional<std::string> refused;
  std::uint64_t total = 0;
  if (const TableRule* rule = ruleOf(table)) {
    std::string name;
    refused = rows ? checkTable(db->sqliteHandle(), schema, *rule, limits, total)
                   : checkShape(db->sqliteHandle(), schema, *rule, name);
  }
  db->close();
  return refused;
}

std::int64_t UpdatePack::maxBatchID(const std::string& path) {
  auto db = open(path);
  if (!db) return 0;
  std::int64_t max = 0;
  {
    Statement st(db->sqliteHandle(), "select max(cast(BatchID as integer)) from DBVersion not indexed");
    if (st && sqlite3_step(st.get()) == SQLITE_ROW) max = sqlite3_column_int64(st.get(), 0);
  }
  db->close();
  return max;
}

UpdatePack::RowCheck::RowCheck(std::string_view table) : RowCheck(table, Limits(), 0) {}

UpdatePack::RowCheck::RowCheck(std::string_view table, const Limits& limits, std::uint64_t bytesBefore)
    : rule_(ruleOf(table)), limits_(limits), bytes_(bytesBefore) {}

std::optional<std::string> UpdatePack::RowCheck::columns(sqlite3_stmt* statement) {
  const auto* rule = static_cast<const TableRule*>(rule_);
  index_.clear();
  if (!rule) return std::nullopt;
  const int count = sqlite3_column_count(statement);
  for (const ColumnRule& column : rule->columns) {
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
      const char* name = sqlite3_column_name(statement, i);
      if (name && core::equalsIgnoringCase(name, column.name)) found = i;
    }
    if (found < 0) return missingColumnText(rule->name, column.name);
    index_.push_back(found);
  }
  return std::nullopt;
}

std::optional<std::string> UpdatePack::RowCheck::row(sqlite3_stmt* statement) {
  const auto* rule = static_cast<const TableRule*>(rule_);
  if (!rule) return std::nullopt;
  if (index_.size() != rule->columns.size()) {
    if (std::optional<std::string> missing = columns(statement)) return missing;
  }
  if (++rows_ > limits_.maxRows)
    return tablePart(rule->name) + "超过" + std::to_string(limits_.maxRows) + "行的上限";
  std::uint64_t rowBytes = 0;
  const int count = sqlite3_column_count(statement);
  types_.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int type = sqlite3_column_type(statement, i);
    types_[static_cast<std::size_t>(i)] = type;
    std::uint64_t bytes = 0;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      bytes = 8;
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
      bytes = static_cast<std::uint64_t>(sqlite3_column_bytes(statement, i));
    }
    if (bytes > limits_.maxValueBytes)
      return rowPart(rule->name, rows_) + "有超过" + sizeText(limits_.maxValueBytes) + "上限的值";
    rowBytes += bytes;
  }
  if (rowBytes > limits_.maxRowBytes)
    return rowPart(rule->name, rows_) + "超过" + sizeText(limits_.maxRowBytes) + "的上限";
  for (std::size_t c = 0; c < rule->columns.size(); ++c) {
    const int column = index_[c];
    if (const char* broken = ruleBroken(statement, column, types_[static_cast<std::size_t>(column)],
                                        rule->columns[c].kind))
      return rowPart(rule->name, rows_) + "的" + rule->columns[c].name + broken;
  }
  bytes_ += rowBytes;
  if (bytes_ > limits_.maxTotalBytes) return "更新包的数据超过" + sizeText(limits_.maxTotalBytes) + "的上限";
  return std::nullopt;
}

std::string UpdatePack::RowCheck::stopped(int code) const {
  const auto* rule = static_cast<const TableRule*>(rule_);
  // SQLite refuses to read a row whose record is longer than the row limit.
  if (rule && (code & 0xff) == SQLITE_TOOBIG)
    return rowPart(rule->name, rows_ + 1) + "超过" + sizeText(limits_.maxRowBytes) + "的上限";
  return readFailureText(code);
}

std::string UpdatePack::readFailureText(int code) {
  switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return kDamaged;
    case SQLITE_TOOBIG:
      return "更新包中有超过" + sizeText(kMaxRowBytes) + "上限的数据";
    case SQLITE_INTERRUPT:
      return kInstructions;
    default:
      return kUnreadable;
  }
}

std::string UpdatePack::missingTableText(std::string_view table) {
  return "更新包缺少" + std::string(table) + "表";
}

std::string UpdatePack::missingColumnText(std::string_view table, std::string_view column) {
  return tablePart(table) + "缺少" + std::string(column) + "列";
}
