#include "dao/TestDAO.h"

#include <algorithm>
#include <cstdint>

#include "dao/BankKeyCache.h"
#include "dao/DAOSupport.h"
#include "librarys/json/JsonParser.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "platform/core/Text.h"

namespace {

// The record of one row, or Nil when the row does not yield one. The key of its batch comes from the
// bank's kept keys, or is read through the connection that reads the rows.
core::Value recordOfRow(SQLDatabase& db, const BankKeyCache::Snapshot& keys,
                        const std::optional<std::string_view>& pid, const std::optional<std::string_view>& content) {
  const std::int64_t batch = pid ? core::integerValue(*pid) : 0;
  const std::optional<std::string> key = keys.keyFor(batch, [&] { return BaseDAO::contentKey(db, batch); });
  if (!key || !content) return core::Value();

  std::optional<std::string> plain;
  if (pid) {
    if (auto cipher = dao::dropCharacters(*content, 5)) plain = dao::decipherText(*cipher, *key);
  }
  if (!plain) plain = dao::decipherText(*content, *key);
  if (!plain) return core::Value();

  core::Value record = JSONValue(*plain);
  return record.isDictionary() ? record : core::Value();
}

}  // namespace

core::Array TestDAO::getTestListWithType(const std::string& type, const std::string& testIds) const {
  return std::move(getTestLists({testIds}).front());
}

std::vector<core::Array> TestDAO::getTestLists(const std::vector<std::string>& testIdLists) const {
  std::vector<core::Array> lists(testIdLists.size());
  eachRecord(testIdLists, [&lists](std::size_t list, core::Value record) {
    lists[list].push_back(std::move(record));
    return false;
  });
  return lists;
}

bool TestDAO::anyRecord(const std::vector<std::string>& testIdLists,
                        const std::function<bool(std::size_t list, const core::Value& record)>& accept) const {
  return eachRecord(testIdLists, [&accept](std::size_t list, core::Value record) { return accept(list, record); });
}

bool TestDAO::eachRecord(const std::vector<std::string>& testIdLists,
                         const std::function<bool(std::size_t list, core::Value record)>& each) const {
  auto db = getDataSource("");
  if (!db) return false;
  // The file's identity is taken before it is opened, so that keys read from a file replaced in
  // between are never kept for the new one (nor a connection to the old one handed out).
  const BankKeyCache::Snapshot keys = BankKeyCache::snapshot(*db->databasePath());
  if (auto kept = keys.takeConnection()) {
    db = std::move(kept);
  } else if (!db->openWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX)) {
    // The connection is one reader's at a time (this call's, or the kept one's next reader's): without
    // SQLite's own lock on it, which every column read would take. The file exists (it is never created
    // here).
    return false;
  }
  bool stopped = false, readAll = true;
  for (std::size_t i = 0; i < testIdLists.size() && !stopped; ++i) {
    // The ids in ascending order, a bounded number a query: the rows come as one query over the whole
    // list would give them (by id), and no statement grows with the list.
    const std::vector<std::int64_t> ids = dao::rowIdsOf(testIdLists[i]);
    for (std::size_t from = 0; from < ids.size() && !stopped; from += kIdsPerQuery) {
      std::string sql = "select * from Test where AID in (";
      const std::size_t to = std::min(ids.size(), from + kIdsPerQuery);
      for (std::size_t k = from; k < to; ++k) {
        if (k > from) sql += ',';
        sql += std::to_string(ids[k]);
      }
      sql += ") order by AID";
      auto rs = db->executeQuery(sql);
      if (!rs) {
        readAll = false;
        continue;
      }
      // The texts are read where SQLite holds them, until the cursor moves on.
      const int pid = rs->columnIndexForName("PID");
      const int content = rs->columnIndexForName("TestContent");
      while (rs->next()) {
        core::Value record = recordOfRow(*db, keys, rs->stringViewForColumnIndex(pid),
                                         rs->stringViewForColumnIndex(content));
        if (!record.isNil() && each(i, std::move(record))) {
          stopped = true;
          break;
        }
      }
      rs->close();
      readAll = readAll && !db->hadError();
    }
  }
  // A connection that read its rows goes back to be kept for the next set; one that failed is closed.
  if (readAll) {
    keys.keepConnection(std::move(db));
  } else {
    db->close();
  }
  return stopped;
}
