/*
 * Replaces the OtherContent table of the working copy with the pack's rows. upgradeDB checks the
 * pack and reads all its rows into memory with getTestOtherContent. It then runs
 * deleteOtherContent and insertOtherContent as two separate exclusive transactions, in that order.
 * A pack that is refused or unreadable stops the step before the deletion.
 */
#include "dao/OtherContentDAO.h"

#include "dao/DAOSupport.h"
#include "dao/UpdatePack.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

using dao::integerOf;
using dao::textOrNull;

bool OtherContentDAO::upgradeDB(const std::string& packPath) {
  beginStep(packPath);

  // The pack is read first, so that an unreadable pack never leaves the copy without its content.
  bool opened = false;
  std::vector<OtherContent> rows;
  // A refusal skips reading and leaves `opened` false, so the refusal text becomes the counted
  // failure below.
  if (std::optional<std::string> refusal = packRefusal(packPath)) {
    failure_ = std::move(*refusal);
  } else {
    rows = getTestOtherContent(packPath, opened);
  }
  if (!opened) {
    countSqlError();
    return false;
  }
  // The deletion commits on its own, so an insert that fails afterwards rolls back only the
  // inserts and leaves the table empty.
  if (!deleteOtherContent()) return false;
  return insertOtherContent(rows);
}

std::optional<std::string> OtherContentDAO::packRefusal(const std::string& packPath) {
  return UpdatePack::tableRefusal(packPath, "OtherContent");
}

bool OtherContentDAO::deleteOtherContent() {
  int failureCode = SQLITE_OK;
  const auto result = dao::runExclusiveTransaction(
      workingCopyPath(),
      [&](SQLDatabase& db, bool& rollback) {
        if (!db.executeUpdate("delete from OtherContent")) {
          failureCode = db.lastErrorCode();
          rollback = true;
        }
      },
      &failureCode);
  // Success is the commit itself: a failed delete, begin or commit each yield false and one
  // stepFailed call.
  operateSuccess_ = result == dao::TransactionResult::Committed;
  if (!operateSuccess_) stepFailed(dao::workingCopyFailureText(failureCode));
  return operateSuccess_;
}

std::vector<OtherContent> OtherContentDAO::getTestOtherContent(const std::string& packPath, bool& opened) {
  std::vector<OtherContent> rows;
  opened = dao::forEachPackRow(
      packPath, "select * from OtherContent",
      [&rows](SQLResultSet& rs) {
        rows.push_back(OtherContent{rs.stringForColumn("ID"), rs.stringForColumn("Type"),
                                    rs.stringForColumn("TID"), rs.stringForColumn("KeyWord"),
                                    rs.stringForColumn("Content")});
      },
      &failure_);
  // Rows are returned even when the read failed; upgradeDB discards them by returning before any
  // write when `opened` is false.
  return rows;
}

bool OtherContentDAO::insertOtherContent(const std::vector<OtherContent>& rows) {
  operateSuccess_ = true;
  int failureCode = SQLITE_OK;
  const auto result = dao::runExclusiveTransaction(
      workingCopyPath(),
      [&](SQLDatabase& db, bool& rollback) {
        for (const auto& row : rows) {
          // ID and TID are bound as integers through integerOf, so the pack's IDs are kept rather
          // than assigned; a text the pack lacks is bound as NULL.
          if (!db.executeUpdate("INSERT INTO OtherContent(ID,Type,TID,KeyWord,Content) VALUES(?,?,?,?,?)",
                                integerOf(row.ID), textOrNull(row.Type), integerOf(row.TID),
                                textOrNull(row.KeyWord), textOrNull(row.Content))) {
            failureCode = db.lastErrorCode();
            rollback = true;
            return;
          }
        }
      },
      &failureCode);
  if (result != dao::TransactionResult::Committed) stepFailed(dao::workingCopyFailureText(failureCode));
  return operateSuccess_;
}
