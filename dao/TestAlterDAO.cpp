#include "dao/TestAlterDAO.h"

#include <array>
#include <charconv>

#include "dao/DAOSupport.h"
#include "dao/UpdatePack.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "librarys/sqldb/SQLStatement.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

namespace {

// A column of the pack's current row as text: where SQLite holds it (valid until the cursor moves on),
// an integer as its digits written into `digits` (SQLite would make a text of its own), NULL as nothing.
using Digits = std::array<char, 24>;
std::optional<std::string_view> columnText(sqlite3_stmt* row, int column, Digits& digits) {
  switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
      return std::nullopt;
    case SQLITE_INTEGER: {
      const char* end = std::to_chars(digits.data(), digits.data() + digits.size(),
                                      static_cast<std::int64_t>(sqlite3_column_int64(row, column)))
                            .ptr;
      return std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
      if (!text) return std::string_view();
      return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
    }
  }
}

// An integer column read as text: its leading number, 0 for NULL.
std::int64_t integerOf(const std::optional<std::string_view>& text) {
  return text ? core::integerValue(*text) : 0;
}

// Binds the text where it lies (the statement runs and is reset before it goes), or NULL.
void bindTextOrNull(sqlite3_stmt* statement, int index, const std::optional<std::string_view>& text) {
  if (text) {
    sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

// Runs a bound statement to its end, retrying busy answers as the connection's updates do, and resets it:
// whether it ran to its end (the connection's last error tells why not).
bool runToEnd(SQLDatabase& db, sqlite3_stmt* statement) {
  SQLDatabase::BusyRetry retry = db.busyRetry();
  int rc;
  for (;;) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      if (rc == SQLITE_LOCKED) sqlite3_reset(statement);
      if (retry.again()) continue;
    }
    break;
  }
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

}  // namespace

sqlite3_stmt* TestAlterDAO::Writes::statement(SQLDatabase& db, Kind kind) {
  static constexpr const char* kSQL[] = {
      "select * from Test where AID = ?",
      "update Test set GUID=?,Type=?,ID=?, PID=?, TestContent=? WHERE AID=?",
      "insert into Test(AID, GUID, Type, ID, PID, TestContent) values(?, ?, ?, ?, ?, ?)",
  };
  std::shared_ptr<SQLStatement>& slot = statements[kind];
  if (!slot) slot = db.prepareStatement(kSQL[kind]);
  return slot ? slot->statement() : nullptr;
}

bool TestAlterDAO::upgradeDB(const std::string& packPath, const std::string& destinationPath) {
  beginStep(packPath);

  // A pack that is not there is a failed step; nothing may be created in its place. Nor may a pack whose
  // tables lack a column read below (its rows would blank what they update), or that UpdatePack refuses
  // otherwise.
  if (std::optional<std::string> refusal = packRefusal(packPath)) {
    stepFailed(std::move(*refusal));
    return false;
  }

  pid_ = UpdatePack::maxBatchID(packPath);
  const std::optional<std::string> deletions = getDeleteList(packPath);
  if (!deletions) {
    countSqlError();
    return false;
  }
  if (!deleteTest(destinationPath, *deletions)) return false;

  operateSuccess_ = false;
  const bool updated = updateTestAlter(packPath, destinationPath);
  if (updated) failure_.clear();
  return updated;
}

std::optional<std::string> TestAlterDAO::packRefusal(const std::string& packPath) {
  // The questions' rows are checked as they are read and written (updateTestAlter): the pack is read once.
  if (auto why = UpdatePack::tableRefusal(packPath, "Test", false)) return why;
  return UpdatePack::tableRefusal(packPath, "Test_Delete");
}

std::optional<std::string> TestAlterDAO::getDeleteList(const std::string& packPath) {
  std::vector<std::string> ids;
  std::string failure;
  const bool read = dao::forEachPackRow(
      packPath, "select * from Test_Delete",
      [&ids](SQLResultSet& rs) {
        const std::optional<std::string> aid = rs.stringForColumn("AID");
        if (aid && dao::isDecimalId(*aid)) ids.push_back(*aid);
      },
      &failure);
  // A pack without a Test_Delete table deletes nothing; one whose Test_Delete cannot be read is damaged.
  if (!read && dao::packHasTable(packPath, "Test_Delete")) {
    failure_ = std::move(failure);
    return std::nullopt;
  }
  return core::join(ids, ",");
}

bool TestAlterDAO::deleteTest(const std::string& destinationPath, const std::string& deleteAIDs) {
  operateSuccess_ = true;
  bool statementFailed = false;
  int failureCode = SQLITE_OK;
  const std::string ids = dao::decimalIdList(deleteAIDs);
  const auto result = dao::runExclusiveTransaction(
      destinationPath,
      [&](SQLDatabase& db, bool& rollback) {
        if (!db.executeUpdate("delete from Test where AID in (" + ids + ")")) {
          failureCode = db.lastErrorCode();
          statementFailed = true;
          rollback = true;
        }
      },
      &failureCode);
  if (result != dao::TransactionResult::Committed)
    stepFailed(dao::workingCopyFailureText(failureCode), !statementFailed);
  return operateSuccess_;
}

bool TestAlterDAO::updateTestAlter(const std::string& packPath, const std::string& destinationPath) {
  operateSuccess_ = true;
  bool uncountedFailure = false;  // a failed insert is not counted
  int failureCode = SQLITE_OK;    // of the working copy
  std::string readFailure;        // of the pack
  const auto writeRows = [&](SQLDatabase& db, bool& rollback) {
    // The pack's rows are read one at a time as they are written, on the transaction's own thread: a
    // pack of thousands of questions is never held whole in memory. A pack that cannot be read rolls
    // the transaction back, so the copy is left as if nothing had been read.
    auto pack = UpdatePack::open(packPath, &readFailure);
    auto rs = pack ? pack->executeQuery("select * from Test") : nullptr;
    if (!rs) {
      if (pack) {
        readFailure = UpdatePack::readFailureText(pack->lastErrorCode());
        pack->close();
      }
      rollback = true;
      return;
    }
    // The columns are found by name once, on the first row. Each row is checked before it is written.
    std::optional<std::array<int, 6>> columns;
    UpdatePack::RowCheck check("Test");
    sqlite3_stmt* statement = rs->statement()->statement();
    Writes writes;
    std::array<Digits, 6> digits;
    bool stopped = false;
    while (rs->next()) {
      if (std::optional<std::string> refused = check.row(statement)) {
        readFailure = std::move(*refused);
        stopped = true;
        break;
      }
      if (!columns) {
        columns = {rs->columnIndexForName("AID"),     rs->columnIndexForName("GUID"),
                   rs->columnIndexForName("Type"),    rs->columnIndexForName("ID"),
                   rs->columnIndexForName("BatchID"), rs->columnIndexForName("TestContent")};
      }
      const std::array<int, 6>& c = *columns;
      const TestAlter row{columnText(statement, c[0], digits[0]), columnText(statement, c[1], digits[1]),
                          columnText(statement, c[2], digits[2]), columnText(statement, c[3], digits[3]),
                          columnText(statement, c[4], digits[4]), columnText(statement, c[5], digits[5])};
      if (!writeTestAlter(db, writes, row, uncountedFailure)) {
        if (row.AID && dao::isDecimalId(*row.AID)) {
          failureCode = db.lastErrorCode();
        } else {
          readFailure = "更新包的Test表有不是十进制编号的AID";
        }
        stopped = true;
        break;
      }
    }
    // The walk ends at the last row or at a failure (a damaged page, a value past the pack's limits).
    const bool readFailed = !stopped && pack->hadError();
    if (readFailed) readFailure = check.stopped(pack->lastErrorCode());
    rs->close();
    pack->close();
    if (stopped || readFailed) rollback = true;
  };
  const auto result = dao::runExclusiveTransaction(destinationPath, writeRows, &failureCode);
  if (result != dao::TransactionResult::Committed)
    stepFailed(!readFailure.empty() ? readFailure : dao::workingCopyFailureText(failureCode),
               !uncountedFailure);
  return operateSuccess_;
}

bool TestAlterDAO::writeTestAlter(SQLDatabase& db, Writes& writes, const TestAlter& row,
                                  bool& uncountedFailure) {
  if (!row.AID || !dao::isDecimalId(*row.AID)) return false;
  const std::int64_t aid = core::integerValue(*row.AID);
  bool exists = false;
  if (sqlite3_stmt* find = writes.statement(db, Writes::Find)) {
    sqlite3_bind_int64(find, 1, aid);
    exists = sqlite3_step(find) == SQLITE_ROW;
    sqlite3_reset(find);
  }
  // The texts are bound where the pack's cursor holds them: each statement has run before it moves on.
  if (exists) {
    sqlite3_stmt* update = writes.statement(db, Writes::Update);
    if (!update) return false;
    bindTextOrNull(update, 1, row.GUID);
    bindTextOrNull(update, 2, row.Type);
    sqlite3_bind_int64(update, 3, integerOf(row.ID));
    sqlite3_bind_int64(update, 4, pid_);
    bindTextOrNull(update, 5, row.TestContent);
    sqlite3_bind_int64(update, 6, aid);
    return runToEnd(db, update);
  }
  sqlite3_stmt* insert = writes.statement(db, Writes::Insert);
  if (insert) {
    sqlite3_bind_int64(insert, 1, aid);
    bindTextOrNull(insert, 2, row.GUID);
    bindTextOrNull(insert, 3, row.Type);
    sqlite3_bind_int64(insert, 4, integerOf(row.ID));
    sqlite3_bind_int64(insert, 5, integerOf(row.BatchID));
    bindTextOrNull(insert, 6, row.TestContent);
    if (runToEnd(db, insert)) return true;
  }
  uncountedFailure = true;
  return false;
}

bool TestAlterDAO::deleteTest(const std::string& path) {
  operateSuccess_ = true;
  const auto result = dao::runExclusiveTransaction(path, [&](SQLDatabase& db, bool& rollback) {
    if (!db.executeUpdate("delete from Test")) rollback = true;
  });
  if (result != dao::TransactionResult::Committed) operateSuccess_ = false;
  return operateSuccess_;
}
