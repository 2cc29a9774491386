#pragma once
// PackMerge: one merge of an update pack into the working copy ("<Value>.db" in the update folder of the
// object's BankLocation), its three steps (DBVersionDAO, TestAlterDAO, OtherContentDAO) run as one: the
// pack opened once (UpdatePack::Reader) and the working copy opened once, with one exclusive transaction
// that every step writes in and that is committed only after the last step succeeded. Whatever fails (a
// step, the commit) rolls that whole transaction back: the working copy is left as it was before the
// merge, never part-merged. Each step refuses, reads, writes and counts its failures as its upgradeDB on
// a path does (see its header), but commits nothing itself; a failure outside the steps (a pack that
// does not open, a working copy that is missing or takes no transaction, a failed commit) is counted
// once. failure() tells why a merge failed, in words for the user.
//
// One thread at a time; each run() is a merge of its own.

#include <memory>
#include <string>

#include "dao/UpdatePack.h"
#include "dao/UpdateStepDAO.h"

class SQLDatabase;

class PackMerge : public UpdateStepDAO {
 public:
  using UpdateStepDAO::UpdateStepDAO;
  ~PackMerge() override;

  // Opens the pack at `packPath` and merges it; a pack that does not open fails the merge with its
  // refusal (UpdatePack::Reader::open), before the working copy is touched.
  bool run(const std::string& packPath);
  // Merges a pack already open (which its caller may have checked whole through the same connection).
  bool run(UpdatePack::Reader& pack);

  // What the steps work through while run() runs them: the pack, and the working copy's connection
  // inside the merge's transaction.
  UpdatePack::Reader& pack() { return *pack_; }
  SQLDatabase& workingCopy() { return *copy_; }

 private:
  UpdatePack::Reader* pack_ = nullptr;
  std::shared_ptr<SQLDatabase> copy_;
};
