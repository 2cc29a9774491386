/*
 * Merges the DBVersion rows of an update pack into the working copy, and reads or raises the
 * largest BatchID of a live bank or a pack file. upgradeDB checks the pack through packRefusal,
 * reads its rows with getTestDBVersion, then writes them in one exclusive transaction through
 * insertDBVersion; failure_ carries the reason and is cleared only on success. getMaxBatchID on
 * the live bank may first add the BatchID column, and updateDBVersion raises the maximum by
 * copying the newest row; both invalidate BankKeyCache afterwards.
 */
#include "dao/DBVersionDAO.h"

#include "dao/BankKeyCache.h"
#include "dao/DAOSupport.h"
#include "dao/UpdatePack.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"

using dao::textOrNull;

bool DBVersionDAO::upgradeDB(const std::string& packPath) {
  beginStep(packPath);

  bool opened = false;
  std::vector<DBVersion> batches;
  // A refused pack is never read, so `opened` stays false and the step ends below with the refusal
  // as its counted failure.
  if (std::optional<std::string> refusal = packRefusal(packPath)) {
    failure_ = std::move(*refusal);
  } else {
    batches = getTestDBVersion(packPath, opened);
  }
  if (!opened) {
    countSqlError();
    return false;
  }
  if (batches.empty()) {
    failure_ = "更新包的DBVersion表没有数据";
    // The empty transaction still runs: a working copy that cannot take one is counted as before.
  }
  const bool inserted = insertDBVersion(batches);
  if (inserted) failure_.clear();
  return inserted;
}

std::optional<std::string> DBVersionDAO::packRefusal(const std::string& packPath) {
  return UpdatePack::tableRefusal(packPath, "DBVersion");
}

std::vector<DBVersion> DBVersionDAO::getTestDBVersion(const std::string& packPath, bool& opened) {
  std::vector<DBVersion> batches;
  // A pack that is no database, or whose DBVersion cannot be read (no such table, a view, a damaged
  // page), makes no pack.
  opened = dao::forEachPackRow(
      packPath, "select * from DBVersion",
      [&batches](SQLResultSet& rs) {
        batches.push_back(DBVersion{rs.stringForColumn("ID"), rs.stringForColumn("Version"),
                                    rs.stringForColumn("Time"), rs.stringForColumn("BatchID")});
      },
      &failure_);
  // Rows read before a failure are dropped, so a half-read pack is never written.
  if (!opened) batches.clear();
  return batches;
}

bool DBVersionDAO::insertDBVersion(const std::vector<DBVersion>& batches) {
  int failureCode = SQLITE_OK;
  const auto result = dao::runExclusiveTransaction(
      workingCopyPath(),
      [&](SQLDatabase& db, bool& rollback) {
        for (const auto& batch : batches) {
          // A missing Version is written as 0; a present one goes through core::doubleValue, so a
          // text such as "3.5" is stored as 3.5.
          const double version = batch.Version ? core::doubleValue(*batch.Version) : 0;
          if (!db.executeUpdate("INSERT INTO DBVersion(Version,Time,BatchID) VALUES(?,?,?)", version,
                                textOrNull(batch.Time), textOrNull(batch.BatchID))) {
            failureCode = db.lastErrorCode();
            rollback = true;
            operateSuccess_ = false;
            return;
          }
          // operateSuccess_ follows the last statement: true after each insert that ran, false
          // once one fails and the loop stops.
          operateSuccess_ = true;
        }
      },
      &failureCode);
  // A failed insert is counted once; so is a transaction that could not run or commit.
  if (result != dao::TransactionResult::Committed) stepFailed(dao::workingCopyFailureText(failureCode));
  return operateSuccess_;
}

std::int64_t DBVersionDAO::getMaxBatchID() {
  auto db = getDataSource("");
  if (!db || !db->open()) return 0;

  bool lacksBatchId = false;
  if (auto rs = db->executeQuery("select * from DBVersion")) {
    const int column = rs->columnIndexForName("BatchID");
    while (rs->next()) {
      // A negative index means the table has no BatchID column at all; otherwise the first NULL
      // BatchID is enough to add the column.
      if (column < 0 || rs->columnIndexIsNull(column)) {
        lacksBatchId = true;
        break;
      }
    }
    rs->close();  // the schema cannot change under an open cursor
  }
  if (lacksBatchId) {
    // Its result is not checked: the maximum is read below either way.
    db->executeUpdate("alter table DBVersion add BatchID int default 1");
    BankKeyCache::invalidate();  // the batches now have ids that find their keys
  }

  const std::int64_t maxBatchId = db->longForQuery("SELECT MAX(BatchID) FROM DBVersion");
  db->close();
  return maxBatchId;
}

std::int64_t DBVersionDAO::getMaxBatchID(const std::string& path) {
  auto db = dao::openExistingDatabase(path);
  if (!db) return 0;
  const std::int64_t maxBatchId = db->longForQuery("SELECT MAX(BatchID) FROM DBVersion");
  db->close();
  return maxBatchId;
}

void DBVersionDAO::updateMaxBatchid(const core::Value& reply) {
  const core::Value item = reply["updateItem"];
  if (!item.isDictionary() || !item.contains("max_batchid")) return;
  const std::int64_t serverMax = item["max_batchid"].toInt();
  // Only raises the local maximum: a server value equal to or below it changes nothing.
  if (getMaxBatchID() < serverMax) updateDBVersion(serverMax);
}

bool DBVersionDAO::updateDBVersion(std::int64_t batchId) {
  operateSuccess_ = true;
  auto db = getDataSource("");
  if (!db || !db->open()) {
    operateSuccess_ = false;
    return operateSuccess_;
  }
  // Copies Version and Time of one row of the largest batch under the new id. With batches 3 and 5
  // and batchId 7, one row with the Version and Time of batch 5 and BatchID 7 is added. An empty
  // table selects nothing, so changes() is 0 and the call gives false.
  operateSuccess_ = db->executeUpdate(
                        "INSERT INTO DBVersion(Version,Time,BatchID) SELECT Version,Time,? FROM DBVersion "
                        "WHERE BatchID = (SELECT MAX(BatchID) FROM DBVersion) LIMIT 1",
                        batchId) &&
                    db->changes() == 1;
  db->close();
  BankKeyCache::invalidate();  // a batch id that had no key has one now
  return operateSuccess_;
}
