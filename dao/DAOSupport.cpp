#include "dao/DAOSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dao/UpdatePack.h"
#include "librarys/json/JsonParser.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "util/DESEncrypt.h"

namespace dao {

bool isDecimalId(std::string_view text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string decimalIdList(std::string_view text) {
  std::vector<std::string> kept;
  for (const auto& piece : core::split(text, ",")) {
    std::string id = core::trim(piece);
    if (isDecimalId(id)) kept.push_back(std::move(id));
  }
  return core::join(kept, ",");
}

std::vector<std::int64_t> rowIdsOf(std::string_view text) {
  std::vector<std::int64_t> ids;
  for (const auto& piece : core::split(text, ",")) {
    const std::string id = core::trim(piece);
    if (!isDecimalId(id)) continue;
    std::uint64_t value = 0;
    for (char c : id) value = value * 10 + static_cast<std::uint64_t>(c - '0');  // 19 digits fit
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) ids.push_back(static_cast<std::int64_t>(value));
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::optional<std::string> dropCharacters(std::string_view text, std::size_t n) {
  // Characters of one byte each (a cipher text's prefix): no need to count the rest of the text.
  if (text.size() >= n &&
      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(text.substr(n));
  if (core::utf16Length(text) < n) return std::nullopt;
  return std::string(text.substr(core::utf8OffsetOfUtf16(text, n)));
}

std::optional<std::string> decipherText(std::string_view cipherText, std::string_view key) {
  auto plain = DESEncrypt::decypte(cipherText, key);
  if (!plain) return std::nullopt;
  if (auto nul = plain->find('\0'); nul != std::string::npos) plain->resize(nul);
  return plain;
}

core::Value contentOfFirstRow(const std::shared_ptr<SQLResultSet>& rs) {
  if (!rs || !rs->next()) return core::Value();
  const std::optional<std::string> content = rs->stringForColumn("Content");
  rs->close();
  return content ? JSONValue(*content) : core::Value();
}

std::shared_ptr<SQLDatabase> openExistingDatabase(const std::string& path) {
  if (path.empty() || !core::Paths::isRegularFile(path)) return nullptr;
  auto db = SQLDatabase::databaseWithPath(path);
  if (!db->open()) return nullptr;
  if (!db->goodConnection()) {
    db->close();
    return nullptr;
  }
  return db;
}

bool forEachPackRow(const std::string& packPath, const std::string& sql,
                    const std::function<void(SQLResultSet& row)>& each, std::string* failure) {
  std::string refusal;
  auto db = UpdatePack::open(packPath, &refusal);
  if (!db) {
    if (failure) *failure = refusal;
    return false;
  }
  auto rs = db->executeQuery(sql);
  bool read = rs != nullptr;
  while (rs && rs->next()) each(*rs);
  // The walk ends at the last row or at a failure (a damaged page, a view, a value past the limit).
  if (!read || db->hadError()) {
    read = false;
    if (failure) *failure = UpdatePack::readFailureText(db->lastErrorCode());
  }
  db->close();
  return read;
}

bool packHasTable(const std::string& packPath, const std::string& name) {
  auto db = UpdatePack::open(packPath);
  if (!db) return false;
  const bool has = db->intForQuery(
                       "select count(*) from sqlite_master where type in ('table', 'view') and "
                       "name = ? collate nocase",
                       name) > 0;
  db->close();
  return has;
}

core::Value textOrNull(const std::optional<std::string>& text) {
  return text ? core::Value(*text) : core::Value::null();
}

core::Value textOrNull(std::optional<std::string>&& text) {
  return text ? core::Value(std::move(*text)) : core::Value::null();
}

std::int64_t integerOf(const std::optional<std::string>& text) {
  return text ? core::integerValue(*text) : 0;
}

TransactionResult runExclusiveTransaction(const std::string& path,
                                          const SQLDatabaseQueue::TransactionBlock& block, int* failureCode) {
  auto fail = [failureCode](int code) {
    if (failureCode) *failureCode = code;
  };
  if (path.empty() || !core::Paths::isRegularFile(path)) {
    fail(SQLITE_CANTOPEN);
    return TransactionResult::NotRun;
  }
  // The connection is this call's alone, used on the caller's thread (which waits for the transaction
  // anyway) and closed before the call returns: it goes without SQLite's own lock on the connection, which
  // every bind, step and column read would otherwise take, and without a thread of its own.
  auto db = SQLDatabase::databaseWithPath(path);
  if (!db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
    fail(SQLITE_CANTOPEN);
    return TransactionResult::NotRun;
  }
  TransactionResult result = TransactionResult::NotRun;
  // The file is the update's working copy: a scratch copy made afresh for every merge and flushed to
  // disk by the update itself before it takes the bank's place. Its commits skip the disk syncs; the
  // rollback journal is still written, so a failed step is still undone.
  db->executeUpdate("PRAGMA synchronous=OFF");
  // The transaction's steps are taken here, so that the code of a begin or a commit that fails (a full
  // disk, say) is known before the rollback clears it.
  if (!db->beginTransaction()) {
    fail(db->lastErrorCode());
  } else {
    // A merge step runs the same few statements for every row of a pack: each is prepared once.
    db->setShouldCacheStatements(true);
    bool rollback = false;
    if (block) block(*db, rollback);
    result = TransactionResult::RolledBack;
    if (rollback) {
      db->rollback();
    } else if (db->commit()) {
      result = TransactionResult::Committed;
    } else {
      fail(db->lastErrorCode());
      db->rollback();  // leave no transaction half open on the connection
    }
  }
  db->close();
  return result;
}

std::string workingCopyFailureText(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return "存储空间不足";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "本地题库已损坏";
    default:
      return "无法写入本地题库的副本";
  }
}

}  // namespace dao
