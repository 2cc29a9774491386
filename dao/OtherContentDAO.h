#pragma once
// OtherContentDAO: the auxiliary-content step of an update: the working copy's OtherContent table
// (chapter tree, exam-guide index and articles) replaced by the pack's.

#include <optional>
#include <string>
#include <vector>

#include "dao/UpdateStepDAO.h"
#include "model/OtherContent.h"

class OtherContentDAO : public UpdateStepDAO {
 public:
  using UpdateStepDAO::UpdateStepDAO;

  // Empties the working copy's OtherContent table in one exclusive transaction, then inserts every
  // OtherContent row of the pack at `packPath`, in row order, in a second one (ID and TID as
  // integers, the texts bound as statement arguments). A pack without OtherContent rows leaves the
  // table empty and gives true. False when a transaction fails: the first failed statement rolls its
  // transaction back and is counted once, as is a transaction that cannot run (no working copy, the
  // begin or the commit fails). A pack that is missing or not a database, or whose OtherContent cannot
  // be read (no such table, a broken view), is counted once and gives false before anything is deleted.
  // A pack that UpdatePack refuses for this step (its OtherContent missing, not a table, lacking one of
  // ID, Type, TID, KeyWord, Content, a value of the wrong type, past a limit) is refused the same way.
  bool upgradeDB(const std::string& packPath);
  // Why the pack at `packPath` cannot be merged by this step: UpdatePack::tableRefusal of its
  // OtherContent; nothing when the step may read it.
  static std::optional<std::string> packRefusal(const std::string& packPath);

 private:
  bool deleteOtherContent();
  std::vector<OtherContent> getTestOtherContent(const std::string& packPath, bool& opened);
  bool insertOtherContent(const std::vector<OtherContent>& rows);
};
