/*
 * Implements the forward-only cursor over one prepared statement. next() steps the statement under
 * the parent connection's busy rule and closes the cursor on anything but a row. The readers take
 * the current row's columns through SQLite's column functions and give 0, nothing or Nil when the
 * statement is gone, the index is out of range or no row is current. Lookups by name go through a
 * lower-cased name-to-index map built on first use. close() lets go of the statement and then
 * tells the parent, and the destructor calls it, so dropping the last reference also closes the
 * cursor.
 */
#include "librarys/sqldb/SQLResultSet.h"

#include <algorithm>
#include <cctype>

#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLStatement.h"

namespace {
// Lower-cases byte by byte with the C library's tolower. The cast to unsigned char keeps bytes
// above 127 from reaching tolower as negative values; in the default "C" locale only A-Z change.
std::string lowercasedName(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

std::shared_ptr<SQLResultSet> SQLResultSet::resultSetWithStatement(std::shared_ptr<SQLStatement> statement,
                                                                   std::shared_ptr<SQLDatabase> parent) {
  return std::make_shared<SQLResultSet>(Token{}, std::move(statement), std::move(parent));
}

SQLResultSet::SQLResultSet(Token, std::shared_ptr<SQLStatement> statement,
                           std::shared_ptr<SQLDatabase> parent)
    : statement_(std::move(statement)), parentDB_(std::move(parent)) {}

SQLResultSet::~SQLResultSet() { close(); }

sqlite3_stmt* SQLResultSet::stmt() const { return statement_ ? statement_->statement() : nullptr; }

bool SQLResultSet::next() {
  sqlite3_stmt* st = stmt();
  if (!st) {
    close();
    return false;
  }
  // Without a parent, this uses limit 0 with the default time limit, which is the connection's
  // default time-bounded retry rule.
  SQLDatabase::BusyRetry retry =
      parentDB_ ? parentDB_->busyRetry() : SQLDatabase::BusyRetry(0, SQLDatabase::kDefaultBusyRetryTimeLimit);
  int rc;
  for (;;) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      // After a locked answer the statement is reset, which puts it back at its start before it is
      // stepped again.
      if (rc == SQLITE_LOCKED) sqlite3_reset(st);
      // When again() refuses, rc keeps the busy or locked code and the loop ends, so the close
      // below runs.
      if (retry.again()) continue;
    }
    break;
  }
  // SQLITE_DONE and every error close the cursor; stmt() is then null, so a later next() returns
  // false at once without stepping.
  if (rc != SQLITE_ROW) close();
  return rc == SQLITE_ROW;
}

// False once the cursor has closed, because parentDB_ is then cleared. Otherwise the answer rests
// on the connection's code, which any other statement on it also changes.
bool SQLResultSet::hasAnotherRow() const { return parentDB_ && parentDB_->lastErrorCode() == SQLITE_ROW; }

void SQLResultSet::close() {
  if (statement_) {
    statement_->reset();
    statement_.reset();  // an uncached statement is finalized here
  }
  if (parentDB_) {
    // parentDB_ is emptied before the call, so a second close() from the parent's cleanup or from
    // the destructor skips the call. The local also keeps the connection alive during the call if
    // this cursor held the last reference.
    auto parent = std::move(parentDB_);
    parentDB_.reset();
    parent->resultSetDidClose(this);
  }
}

int SQLResultSet::columnCount() const {
  sqlite3_stmt* st = stmt();
  return st ? sqlite3_column_count(st) : 0;
}

// Without a statement the map stays empty and unbuilt, so a later call tries again. With duplicate
// names the later index wins: "id" at 0 and 3 maps to 3.
const std::map<std::string, int>& SQLResultSet::columnNameToIndexMap() {
  if (!columnNamesSetup_) {
    if (sqlite3_stmt* st = stmt()) {
      const int count = sqlite3_column_count(st);
      for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(st, i);
        columnNameToIndexMap_[lowercasedName(name ? name : "")] = i;
      }
      columnNamesSetup_ = true;
    }
  }
  return columnNameToIndexMap_;
}

// Its keys must be lower-case, since columnIndexForName lower-cases the name before the look-up.
void SQLResultSet::setColumnNameToIndexMap(std::map<std::string, int> map) {
  columnNameToIndexMap_ = std::move(map);
  columnNamesSetup_ = true;
}

int SQLResultSet::columnIndexForName(std::string_view columnName) {
  const auto& map = columnNameToIndexMap();
  auto found = map.find(lowercasedName(columnName));
  // -1 fails validColumn, so by-name readers give 0 or nothing for an unknown name.
  return found == map.end() ? -1 : found->second;
}

std::string SQLResultSet::columnNameForIndex(int columnIndex) const {
  sqlite3_stmt* st = stmt();
  if (!st || columnIndex < 0 || columnIndex >= sqlite3_column_count(st)) return "";
  const char* name = sqlite3_column_name(st, columnIndex);
  return name ? name : "";
}

// A column can be read only on a current row (after next() answered true) and inside its range.
bool SQLResultSet::validColumn(int columnIndex) const {
  sqlite3_stmt* st = stmt();
  // sqlite3_data_count is 0 before the first step and after the last row, so this range check also
  // requires a current row.
  return st && columnIndex >= 0 && columnIndex < sqlite3_data_count(st);
}

int SQLResultSet::intForColumnIndex(int columnIndex) const {
  return validColumn(columnIndex) ? sqlite3_column_int(stmt(), columnIndex) : 0;
}

long SQLResultSet::longForColumnIndex(int columnIndex) const {
  return validColumn(columnIndex) ? static_cast<long>(sqlite3_column_int64(stmt(), columnIndex)) : 0;
}

long long SQLResultSet::longLongIntForColumnIndex(int columnIndex) const {
  return validColumn(columnIndex) ? sqlite3_column_int64(stmt(), columnIndex) : 0;
}

unsigned long long SQLResultSet::unsignedLongLongIntForColumnIndex(int columnIndex) const {
  // Keeps the bits of the signed value: -1 becomes 18446744073709551615.
  return static_cast<unsigned long long>(longLongIntForColumnIndex(columnIndex));
}

bool SQLResultSet::boolForColumnIndex(int columnIndex) const { return intForColumnIndex(columnIndex) != 0; }

double SQLResultSet::doubleForColumnIndex(int columnIndex) const {
  return validColumn(columnIndex) ? sqlite3_column_double(stmt(), columnIndex) : 0.0;
}

bool SQLResultSet::columnIndexIsNull(int columnIndex) const {
  // Also true for a bad index or no current row, so readers that start with this check give
  // nothing there.
  return !validColumn(columnIndex) || sqlite3_column_type(stmt(), columnIndex) == SQLITE_NULL;
}

std::optional<std::string> SQLResultSet::stringForColumnIndex(int columnIndex) const {
  const std::optional<std::string_view> text = stringViewForColumnIndex(columnIndex);
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string_view> SQLResultSet::stringViewForColumnIndex(int columnIndex) const {
  if (columnIndexIsNull(columnIndex)) return std::nullopt;
  // The text is fetched before the byte count, the order SQLite asks for, because the text call
  // may convert the value and change its size.
  const unsigned char* text = sqlite3_column_text(stmt(), columnIndex);
  const int bytes = sqlite3_column_bytes(stmt(), columnIndex);
  if (!text) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

std::optional<core::Date> SQLResultSet::dateForColumnIndex(int columnIndex) const {
  if (columnIndexIsNull(columnIndex)) return std::nullopt;
  return core::Date{sqlite3_column_double(stmt(), columnIndex)};
}

std::optional<std::span<const std::uint8_t>> SQLResultSet::dataNoCopyForColumnIndex(int columnIndex) const {
  if (columnIndexIsNull(columnIndex)) return std::nullopt;
  const void* blob = sqlite3_column_blob(stmt(), columnIndex);
  const int bytes = sqlite3_column_bytes(stmt(), columnIndex);
  // SQLite gives a null pointer for a zero-length blob; that case is an empty span, kept apart
  // from nothing, which means NULL.
  if (!blob || bytes <= 0) return std::span<const std::uint8_t>();
  return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(blob),
                                       static_cast<std::size_t>(bytes));
}

std::optional<core::Bytes> SQLResultSet::dataForColumnIndex(int columnIndex) const {
  auto bytes = dataNoCopyForColumnIndex(columnIndex);
  if (!bytes) return std::nullopt;
  return core::Bytes(bytes->begin(), bytes->end());
}

const char* SQLResultSet::UTF8StringForColumnIndex(int columnIndex) const {
  if (columnIndexIsNull(columnIndex)) return nullptr;
  return reinterpret_cast<const char*>(sqlite3_column_text(stmt(), columnIndex));
}

core::Value SQLResultSet::objectForColumnIndex(int columnIndex) const {
  if (!validColumn(columnIndex)) return core::Value();
  switch (sqlite3_column_type(stmt(), columnIndex)) {
    case SQLITE_INTEGER:
      return core::Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt(), columnIndex)));
    case SQLITE_FLOAT:
      return core::Value(sqlite3_column_double(stmt(), columnIndex));
    case SQLITE_BLOB:
      // The type check has ruled out NULL here, so the value is present; value_or only guards.
      return core::Value(dataForColumnIndex(columnIndex).value_or(core::Bytes()));
    case SQLITE_NULL:
      return core::Value::null();
    default:
      // Reached for SQLITE_TEXT.
      return core::Value(stringForColumnIndex(columnIndex).value_or(std::string()));
  }
}

std::optional<core::Dictionary> SQLResultSet::resultDictionary() const {
  sqlite3_stmt* st = stmt();
  if (!st || sqlite3_data_count(st) <= 0) return std::nullopt;
  core::Dictionary row;
  const int count = sqlite3_column_count(st);
  for (int i = 0; i < count; ++i) row.set(columnNameForIndex(i), objectForColumnIndex(i));
  return row;
}

std::optional<core::Dictionary> SQLResultSet::resultDict() {
  sqlite3_stmt* st = stmt();
  if (!st || sqlite3_data_count(st) <= 0) return std::nullopt;
  const auto& map = columnNameToIndexMap();
  core::Dictionary row;
  // In column order, under the lower-cased names of the map.
  const int count = sqlite3_column_count(st);
  for (int i = 0; i < count; ++i) {
    const std::string key = lowercasedName(columnNameForIndex(i));
    auto found = map.find(key);
    // Only the column the map points to is kept: for duplicate names that is the last one, and
    // columns missing from a map given through setColumnNameToIndexMap are left out.
    if (found != map.end() && found->second == i) row.set(key, objectForColumnIndex(i));
  }
  return row;
}

void SQLResultSet::kvcMagic(core::Dictionary object) const {
  sqlite3_stmt* st = stmt();
  if (!st) return;
  const int count = sqlite3_column_count(st);
  for (int i = 0; i < count; ++i) {
    // NULL and unreadable columns are skipped, leaving those keys of the object as they were;
    // other columns are set as their text form.
    if (const char* text = UTF8StringForColumnIndex(i)) object.set(columnNameForIndex(i), core::Value(text));
  }
}
