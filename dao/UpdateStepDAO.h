#pragma once
// UpdateStepDAO: what the three merge steps of an update share (DBVersionDAO, TestAlterDAO,
// OtherContentDAO): the pack's file name, the result of the last step and, when it failed, why, in words
// for the user; and the working copy the steps write, "<Value>.db" in the update folder of the object's
// BankLocation (BaseDAO).

#include <string>

#include "dao/BaseDAO.h"

class UpdateStepDAO : public BaseDAO {
 public:
  using BaseDAO::BaseDAO;

  // The pack's file name (the last component of its path) and the result of the last step.
  const std::string& dbUpdateName() const { return dbUpdateName_; }
  bool operateSuccess() const { return operateSuccess_; }
  // Why the last step failed (a refusal of the pack, a failed read of it, a failed write of the working
  // copy); "" after one that succeeded.
  const std::string& failure() const { return failure_; }

 protected:
  // A step on the pack at `packPath` begins: its name kept, the result and the failure cleared.
  void beginStep(const std::string& packPath);
  // The step failed for `why`; counted through the location's counter unless `counted` is false.
  void stepFailed(std::string why, bool counted = true);
  std::string workingCopyPath() const;

  std::string dbUpdateName_;
  bool operateSuccess_ = false;
  std::string failure_;
};
