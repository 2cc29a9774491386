/*
 * Resolves subject and update file paths from the BankLocation, hands out new unopened connection
 * objects only for existing regular files, and reads a batch's content key from DBVersion.
 * getDBTime opens the subject file itself and delegates to contentKey, which works on any open
 * connection, then closes it.
 */
#include "dao/BaseDAO.h"

#include <utility>

#include "dao/DAOSupport.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"
#include "platform/core/Paths.h"

BaseDAO::BaseDAO(BankLocation location) : location_(std::move(location)) {}

BaseDAO::BaseDAO(BankLocation location, const std::string& name) : location_(std::move(location)) {
  dbPath_ = getDBPath(name);
  // Always reads batch 0 of the location's subject file, not of `name`.
  if (!name.empty()) dbTime_ = getDBTime(0);
}

BaseDAO::~BaseDAO() = default;

void BaseDAO::countSqlError() const {
  if (location_.sqlErrorOccurred) location_.sqlErrorOccurred();
}

std::string BaseDAO::getDBPath(const std::string& name) const {
  const std::string n = name.empty() ? subjectValue() : name;
  return core::Paths::join(location_.dbDirectory, n + ".db");
}

std::string BaseDAO::getDBPathUpdate(const std::string& name) const {
  const std::string n = name.empty() ? subjectValue() : name;
  return core::Paths::join(location_.updateDirectory, n);
}

std::string BaseDAO::getDBPathabsolute(const std::string& name) const {
  return core::Paths::join(core::Paths::documents(), name + ".db");
}

std::shared_ptr<SQLDatabase> BaseDAO::getDataSource(const std::string& name) const {
  // Without this check, getDBPath("") would resolve "<dbDirectory>/.db".
  if (name.empty() && subjectValue().empty()) return nullptr;  // no subject chosen
  const std::string path = getDBPath(name);
  if (!core::Paths::isRegularFile(path)) return nullptr;
  return SQLDatabase::databaseWithPath(path);
}

std::shared_ptr<SQLDatabase> BaseDAO::getDataSourceUpdate(const std::string& name) const {
  const std::string path = core::Paths::join(location_.updateDirectory, name);
  // An empty name would resolve to the update folder itself.
  if (name.empty() || !core::Paths::isRegularFile(path)) return nullptr;
  return SQLDatabase::databaseWithPath(path);
}

std::optional<std::string> BaseDAO::getDBTime(std::int64_t batchId) const {
  auto db = getDataSource("");
  if (!db || !db->open()) return std::nullopt;
  std::optional<std::string> key = contentKey(*db, batchId);
  db->close();
  return key;
}

std::optional<std::string> BaseDAO::contentKey(SQLDatabase& db, std::int64_t batchId) {
  // Batch 0 takes the first row in whatever order SQLite returns it.
  auto rs = batchId != 0 ? db.executeQuery("select * from DBVersion where BatchID = ?", batchId)
                         : db.executeQuery("select * from DBVersion limit 1");
  std::optional<std::string> key;
  if (rs && rs->next()) {
    const std::optional<std::string> time = rs->stringForColumn("Time");
    const bool version3 = rs->intForColumn("version") == 3;
    if (time) {
      // A version-3 row with Time "abcdeXYZ…" has "XYZ…" deciphered; text shorter than 5
      // characters gives no key.
      const std::optional<std::string> cipher = version3 ? dao::dropCharacters(*time, 5) : time;
      if (cipher) key = dao::decipherText(*cipher, version3 ? kVersion3Key : kDefaultKey);
    }
    if (key && key->empty()) key.reset();  // an empty key deciphers nothing
  }
  // The cursor is closed even when no row was found.
  if (rs) rs->close();
  return key;
}
