/*
 * Runs the three update steps against one pack and one working-copy connection, inside a single
 * exclusive transaction. run(path) opens the pack and hands it to run(Reader&). That overload
 * begins the transaction and exposes pack_ and copy_ to the steps. It then runs the steps in order
 * and commits or rolls back.
 */
#include "dao/PackMerge.h"

#include "dao/DAOSupport.h"
#include "dao/DBVersionDAO.h"
#include "dao/OtherContentDAO.h"
#include "dao/TestAlterDAO.h"
#include "librarys/sqldb/SQLDatabase.h"

PackMerge::~PackMerge() = default;

bool PackMerge::run(const std::string& packPath) {
  beginStep(packPath);
  std::string refusal;
  auto pack = UpdatePack::Reader::open(packPath, &refusal);
  if (!pack) {
    stepFailed(std::move(refusal));
    return false;
  }
  return run(*pack);
}

bool PackMerge::run(UpdatePack::Reader& pack) {
  // Called again so that a caller who opened the pack itself still starts the step on the pack's
  // path.
  beginStep(pack.path());
  int failureCode = SQLITE_OK;
  copy_ = dao::beginExclusiveTransaction(workingCopyPath(), &failureCode);
  if (!copy_) {
    stepFailed(dao::workingCopyFailureText(failureCode));
    return false;
  }
  pack_ = &pack;
  DBVersionDAO versions(location());
  TestAlterDAO questions(location());
  OtherContentDAO content(location());
  bool merged = false;
  if (!versions.upgradeDB(*this)) {
    failure_ = versions.failure();
  } else if (!questions.upgradeDB(*this)) {
    failure_ = questions.failure();
  } else if (!content.upgradeDB(*this)) {
    failure_ = content.failure();
  } else {
    merged = true;
  }
  // A failed step has been counted by the step; what it wrote before goes with the rest.
  const dao::TransactionResult result = dao::endExclusiveTransaction(*copy_, !merged, &failureCode);
  // Both are cleared here, so pack() and workingCopy() refer to something only while the steps
  // run.
  copy_.reset();
  pack_ = nullptr;
  if (merged && result != dao::TransactionResult::Committed) {
    stepFailed(dao::workingCopyFailureText(failureCode));
    return false;
  }
  operateSuccess_ = merged;
  return merged;
}
