#pragma once
// Helpers shared by the data-access objects of this folder (not used elsewhere).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "librarys/sqldb/SQLDatabaseQueue.h"
#include "platform/core/Value.h"

class SQLDatabase;
class SQLResultSet;

namespace dao {

// A question id as it may reach SQL text: 1 to 19 ASCII digits, nothing else.
bool isDecimalId(std::string_view text);
// The pieces of a comma-separated id list that are decimal ids (blanks around a piece are ignored),
// joined by ","; every other piece is left out. "" when none is left.
std::string decimalIdList(std::string_view text);
// The ids of a comma-separated list that a row can have: its decimal pieces (blanks around a piece
// ignored) as numbers, each once, in ascending order; pieces that are not decimal ids and ids past the
// largest row id (2^63 - 1) are left out.
std::vector<std::int64_t> rowIdsOf(std::string_view text);

// The text without its first n characters (UTF-16 units, as the bank's texts are counted); nothing
// when the text is shorter than n.
std::optional<std::string> dropCharacters(std::string_view text, std::size_t n);

// Deciphers Base64 DES text with `key` and cuts the plain text at its first NUL; nothing when it
// does not decipher to UTF-8 text.
std::optional<std::string> decipherText(std::string_view cipherText, std::string_view key);

// The parsed JSON of the "Content" column of the first row of `rs` (closing the cursor); Nil without
// a row, for NULL, or when the text is not JSON.
core::Value contentOfFirstRow(const std::shared_ptr<SQLResultSet>& rs);

// An open connection on the SQLite file at `path`, only when a regular file is there and it reads as
// a database (its table list can be queried); otherwise nullptr. The file is never created.
std::shared_ptr<SQLDatabase> openExistingDatabase(const std::string& path);

// Runs `each` on every row `sql` reads from the update pack at `packPath` (opened as UpdatePack::open
// does: read-only and bounded), then closes the pack. False when the pack does not open (nothing is run
// then), and when the query fails: a missing table, a view (views of a pack do not run), a damaged page
// part-way, a value or a run past the pack's limits (the rows handed out before such a failure do not make
// a pack); `failure` (when given) then gets why, in words for the user. An empty table reads as no rows
// and true.
bool forEachPackRow(const std::string& packPath, const std::string& sql,
                    const std::function<void(SQLResultSet& row)>& each, std::string* failure = nullptr);
// Whether the update pack at `packPath` has a table or view of that name (compared ignoring case).
bool packHasTable(const std::string& packPath, const std::string& name);

// A text column of a pack row as a statement argument: the text, or NULL.
core::Value textOrNull(const std::optional<std::string>& text);
core::Value textOrNull(std::optional<std::string>&& text);  // the text moved in
// An integer column of a pack row: its text's leading number, 0 for NULL.
std::int64_t integerOf(const std::optional<std::string>& text);

// How a transaction ended.
enum class TransactionResult {
  NotRun,      // no file at the path, the file did not open, or the transaction could not begin
  RolledBack,  // the block ran and asked for a rollback, or the commit failed and was rolled back
  Committed,
};

// Runs `block` in one exclusive transaction on the database file at `path`, on a connection opened for
// this call on the caller's thread and closed right after: the transaction begins, the block runs, and it is
// rolled back when the block set its flag, committed otherwise (a failed commit is rolled back). The file
// must exist: a missing working copy is never created. The connection caches its prepared statements, so
// a statement the block runs for every row is prepared once. The file is taken for the update's working
// copy, which the update syncs itself before using it: the commits do not wait for the disk (PRAGMA
// synchronous=OFF). When the file is missing or does not open, or the transaction cannot begin or
// commit, `failureCode` (when given) gets the SQLite result code of that failure (SQLITE_CANTOPEN for a
// missing file); a failed statement of the block is the block's to record.
TransactionResult runExclusiveTransaction(const std::string& path,
                                          const SQLDatabaseQueue::TransactionBlock& block,
                                          int* failureCode = nullptr);

// What the user is told when writing the update's working copy (a copy of the bank) failed with SQLite
// result code `code`: "存储空间不足" for a full disk, "本地题库已损坏" for a damaged copy, else
// "无法写入本地题库的副本".
std::string workingCopyFailureText(int code);

}  // namespace dao
