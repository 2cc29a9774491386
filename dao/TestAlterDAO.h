#pragma once
// TestAlterDAO: the question step of an update: deletions, changes and additions from an update pack
// merged into the working copy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dao/UpdateStepDAO.h"
#include "model/TestAlter.h"

class SQLDatabase;
class SQLStatement;
struct sqlite3_stmt;

class TestAlterDAO : public UpdateStepDAO {
 public:
  using UpdateStepDAO::UpdateStepDAO;

  // The pack's largest BatchID (read by the last step).
  std::int64_t pid() const { return pid_; }

  // Merges the questions of the pack at `packPath` into the working copy at `destinationPath`, in
  // two exclusive transactions:
  //   1. deletes the rows whose AID is listed in the pack's Test_Delete (a missing or empty table
  //      deletes nothing);
  //   2. for each pack Test row in order: a row whose AID is in the copy is updated in place with
  //      PID = the pack's largest BatchID; any other row is inserted with PID = its own BatchID.
  //      All texts are bound as statement arguments, so a quote in a pack text stays data.
  // True when both transactions committed. False (nothing changed, counted once) for a pack that is
  // missing or not a database, or whose Test table (or a Test_Delete table it has) cannot be read: a
  // missing table, a view. An empty Test table is a pack with no changes. In transaction 2 the first
  // failed statement, or a pack row that UpdatePack refuses (RowCheck: a value of the wrong type, such as
  // an AID that is no decimal id, or past a limit), rolls back every change of that transaction and makes
  // the step false; a failed update or a refused row is counted, a failed insert is not. A failed deletion
  // rolls back, is not counted, and ends the step before transaction 2. A transaction that cannot run (no
  // working copy, the begin or the commit fails) makes the step false and is counted once. Deletions
  // committed before a failure of transaction 2 stay in the copy.
  // A pack that UpdatePack refuses for this step before a row is read (its Test not a stored table or
  // lacking a column read, a Test_Delete it has refused whole) is refused before anything is deleted
  // (counted once): a missing column would otherwise blank the questions it updates. The pack's largest
  // BatchID is read over its DBVersion table itself (UpdatePack::maxBatchID). failure() tells why.
  bool upgradeDB(const std::string& packPath, const std::string& destinationPath);
  // Why the pack at `packPath` cannot be merged by this step before a question is read: the shape of its
  // Test (UpdatePack::tableRefusal without rows), then the whole of its Test_Delete (which a pack that
  // deletes nothing may leave out); nothing when the step may read them.
  static std::optional<std::string> packRefusal(const std::string& packPath);

  // Deletes every question of the database file at `path` in one exclusive transaction. Nothing in
  // the application calls it.
  bool deleteTest(const std::string& path);

 private:
  // The decimal AIDs of the pack's Test_Delete joined by ","; "" without such a table; nothing when the
  // table is there but cannot be read.
  std::optional<std::string> getDeleteList(const std::string& packPath);
  bool deleteTest(const std::string& destinationPath, const std::string& deleteAIDs);
  // Transaction 2: reads the pack's Test rows in order and writes each as it is read.
  bool updateTestAlter(const std::string& packPath, const std::string& destinationPath);
  // The statements transaction 2 runs for every row, each prepared on the working copy at its first use
  // (a step that prepares none does what a failed statement does).
  struct Writes {
    enum Kind { Find, Update, Insert };
    sqlite3_stmt* statement(SQLDatabase& db, Kind kind);  // nullptr when it does not prepare
    std::shared_ptr<SQLStatement> statements[3];
  };
  // Updates or inserts one pack row, its texts bound where the pack's cursor holds them; false at a bad
  // AID or a failed statement (`uncountedFailure` set for a failed insert).
  bool writeTestAlter(SQLDatabase& db, Writes& writes, const TestAlter& row, bool& uncountedFailure);

  std::int64_t pid_ = 0;
};
