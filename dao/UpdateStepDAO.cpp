/*
 * Holds what a merge step reports: beginStep resets name, result and failure for a pack;
 * stepFailed records why; the working copy is named after subjectValue().
 */
#include "dao/UpdateStepDAO.h"

#include <utility>

#include "platform/core/Paths.h"

void UpdateStepDAO::beginStep(const std::string& packPath) {
  dbUpdateName_ = core::Paths::lastComponent(packPath);
  operateSuccess_ = false;
  failure_.clear();
}

void UpdateStepDAO::stepFailed(std::string why, bool counted) {
  operateSuccess_ = false;
  failure_ = std::move(why);
  if (counted) countSqlError();
}

std::string UpdateStepDAO::workingCopyPath() const { return getDBPathUpdate(subjectValue() + ".db"); }
