#include "dao/TestAlterDAO.h"

#include <array>

#include "dao/DAOSupport.h"
#include "dao/UpdatePack.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "librarys/sqldb/SQLStatement.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

using dao::integerOf;
using dao::textOrNull;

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
      TestAlter row{rs->stringForColumnIndex(c[0]), rs->stringForColumnIndex(c[1]),
                    rs->stringForColumnIndex(c[2]), rs->stringForColumnIndex(c[3]),
                    rs->stringForColumnIndex(c[4]), rs->stringForColumnIndex(c[5])};
      const bool decimalAid = row.AID && dao::isDecimalId(*row.AID);
      if (!writeTestAlter(db, std::move(row), uncountedFailure)) {
        if (decimalAid) {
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

bool TestAlterDAO::writeTestAlter(SQLDatabase& db, TestAlter&& row, bool& uncountedFailure) {
  if (!row.AID || !dao::isDecimalId(*row.AID)) return false;
  const std::int64_t aid = core::integerValue(*row.AID);
  bool exists = false;
  if (auto rs = db.executeQuery("select * from Test where AID = ?", aid)) {
    exists = rs->next();
    rs->close();
  }
  // The texts are moved into the statements' arguments: each is bound where it is, not copied.
  if (exists) {
    return db.executeUpdate("update Test set GUID=?,Type=?,ID=?, PID=?, TestContent=? WHERE AID=?",
                            textOrNull(std::move(row.GUID)), textOrNull(std::move(row.Type)),
                            integerOf(row.ID), pid_, textOrNull(std::move(row.TestContent)), aid);
  }
  if (db.executeUpdate("insert into Test(AID, GUID, Type, ID, PID, TestContent) values(?, ?, ?, ?, ?, ?)",
                       aid, textOrNull(std::move(row.GUID)), textOrNull(std::move(row.Type)),
                       integerOf(row.ID), integerOf(row.BatchID), textOrNull(std::move(row.TestContent)))) {
    return true;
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
