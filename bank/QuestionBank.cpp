#include "bank/QuestionBank.h"

#include <cerrno>
#include <string>
#include <utility>

#include "bank/BankFiles.h"
#include "dao/BankKeyCache.h"
#include "dao/BaseDAO.h"
#include "dao/DBVersionDAO.h"
#include "dao/PackMerge.h"
#include "dao/UpdatePack.h"
#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "service/System.h"

namespace {

// Why a merge failed outside the pack, as the user is told.
constexpr const char* kNoSubject = "没有选定科目的题库";
constexpr const char* kNoBank = "本地题库不存在";
constexpr const char* kNoSpace = "存储空间不足";
constexpr const char* kCannotCopy = "无法复制本地题库";
constexpr const char* kCannotReplace = "无法替换本地题库";
constexpr const char* kMergeFailed = "无法合并更新包";

// A failed file step: a full disk (or quota) by name, anything else as `otherwise`.
std::string fileFailureText(int error, const char* otherwise) {
  return error == ENOSPC || error == EDQUOT ? kNoSpace : otherwise;
}

bool removeTree(const QuestionBank::Remover& remove, const std::string& path) {
  return remove ? remove(path) : core::Paths::removeAll(path);
}

}  // namespace

std::shared_ptr<QuestionBank> QuestionBank::make(BankPaths paths,
                                                 std::shared_ptr<const ServiceContext> services) {
  return std::make_shared<QuestionBank>(std::move(paths), std::move(services));
}

rl::DispatchQueue& QuestionBank::queue() {
  static const std::shared_ptr<rl::DispatchQueue> queue = rl::DispatchQueue::serial("question-bank");
  return *queue;
}

template <class Task, class Reply>
void QuestionBank::post(Task task, Reply reply) {
  rl::postTaskAndReply(queue(), weak_from_this(), std::move(task), std::move(reply));
}

template <class Task, class Reply>
void QuestionBank::postQuery(Task task, Reply reply) {
  rl::postTaskAndReply(rl::DispatchQueue::global(), weak_from_this(), std::move(task), std::move(reply));
}

// ---- asynchronous ----

void QuestionBank::install(const std::string& archivePath, Done done) {
  post(
      [paths = paths_, archivePath] {
        if (!moveArchiveIn(paths, archivePath)) return false;
        if (!installArchive(paths, paths.cacheDirectory + "/" + paths.subject + ".zip", paths.cacheDirectory,
                            true))
          return false;
        return core::Paths::removeAll(paths.cacheDirectory);
      },
      [done = std::move(done)](QuestionBank&, bool ok) {
        if (done) done(ok);
      });
}

void QuestionBank::checkUpdate(ReplyDone done) {
  // A question to the network changes no file: it need not wait for the bank's changes, nor they for it.
  postQuery(
      [paths = paths_, services = services_] {
        return UpdateCentreReply::parse(queryUpdateCentre(services, paths.subject, localMaxBatchId(paths)));
      },
      [done = std::move(done)](QuestionBank&, std::optional<UpdateCentreReply> reply) {
        if (done) done(std::move(reply));
      });
}

void QuestionBank::maxBatchId(std::function<void(std::int64_t)> done) {
  post([paths = paths_] { return localMaxBatchId(paths); },
       [done = std::move(done)](QuestionBank&, std::int64_t maxBatchId) {
         if (done) done(maxBatchId);
       });
}

void QuestionBank::merge(const std::string& packPath, Done done) {
  post([paths = paths_, packPath] { return mergePack(paths, packPath); },
       [done = std::move(done)](QuestionBank&, bool ok) {
         if (done) done(ok);
       });
}

void QuestionBank::replace(const std::string& newBankFile, Done done) {
  post([paths = paths_, newBankFile] { return replaceBank(paths, newBankFile); },
       [done = std::move(done)](QuestionBank&, bool ok) {
         if (done) done(ok);
       });
}

void QuestionBank::clear(Done done, Remover remove) {
  post([paths = paths_, remove = std::move(remove)] { return clearBank(paths, remove); },
       [done = std::move(done)](QuestionBank&, bool ok) {
         if (done) done(ok);
       });
}

// ---- steps ----

bool QuestionBank::moveArchiveIn(const BankPaths& paths, const std::string& archivePath) {
  if (!paths.usable() || !core::Paths::isRegularFile(archivePath)) return false;
  core::Paths::createDirectories(paths.cacheDirectory);
  return BankFiles::moveFileAtPath(archivePath, paths.cacheDirectory + "/" + paths.subject + ".zip");
}

bool QuestionBank::installArchive(const BankPaths& paths, const std::string& archivePath,
                                  const std::string& workDirectory, bool imagesRequired,
                                  std::string* refusal) {
  if (!paths.usable() || workDirectory.empty()) return false;
  // 1. The archive is unpacked beside the bank, never over it.
  core::Paths::createDirectories(workDirectory);
  if (!BankFiles::unZip(archivePath, workDirectory, refusal)) return false;
  // 2. Its database replaces the bank in one step (the old bank stays until then); a file that is no
  //    database never replaces it.
  const std::string database = workDirectory + "/" + paths.subject + ".db";
  if (!replaceBank(paths, database)) return false;
  // 3. Its image pack.
  const std::string images = workDirectory + "/ImgDir_" + paths.subject + ".zip";
  if (!imagesRequired && !core::Paths::isRegularFile(images)) return true;
  core::Paths::createDirectories(paths.imageDirectory);
  return BankFiles::unZip(images, paths.imageDirectory, refusal);
}

bool QuestionBank::replaceBank(const BankPaths& paths, const std::string& newBankFile) {
  if (!paths.usable() || !BankFiles::isSQLiteFile(newBankFile)) return false;
  core::Paths::createDirectories(paths.dbDirectory);
  const bool replaced = BankFiles::replaceFile(newBankFile, paths.bankFile());
  BankKeyCache::invalidate();
  return replaced;
}

bool QuestionBank::mergePack(const BankPaths& paths, const std::string& packPath, std::string* refusal) {
  if (!paths.usable()) {
    if (refusal) *refusal = kNoSubject;
    return false;
  }
  return mergePack(paths.location(), packPath, refusal);
}

bool QuestionBank::mergePack(const BankLocation& location, const std::string& packPath, std::string* refusal) {
  auto refuse = [refusal](std::string why) {
    if (refusal) *refusal = std::move(why);
    return false;
  };
  const std::string& subject = location.subject;
  if (!BankPaths::isUsableSubjectName(subject) || location.dbDirectory.empty() ||
      location.updateDirectory.empty())
    return refuse(kNoSubject);
  // The data-access objects below work in this location.
  const BaseDAO bank(location);
  const std::string localDBPath = bank.getDBPath("");
  const std::string workingCopyPath = bank.getDBPathUpdate(subject + ".db");
  // The pack is opened once for the whole merge, and checked whole, within its limits, before the bank is
  // even copied: a pack the merge would refuse half-way (or, worse, take: a missing column would blank the
  // questions and content it updates) never gets that far.
  std::string unreadable;
  std::unique_ptr<UpdatePack::Reader> pack = UpdatePack::Reader::open(packPath, &unreadable);
  if (!pack) return refuse(unreadable);
  if (std::optional<std::string> why = pack->refusal()) return refuse(*why);
  if (!core::Paths::isRegularFile(localDBPath)) return refuse(kNoBank);

  // Every merge starts from a fresh copy of the bank: a copy left by an earlier step or run is not
  // reused, nor its rollback journal (a merge killed while committing leaves one, which SQLite would
  // otherwise play back onto the new copy: the old bank's pages over the present one's).
  BankFiles::removeDatabaseFiles(workingCopyPath);
  int copyError = 0;
  if (!BankFiles::copyFile(localDBPath, workingCopyPath, false, &copyError)) {
    BankFiles::removeDatabaseFiles(workingCopyPath);
    return refuse(fileFailureText(copyError, kCannotCopy));
  }

  // The three steps in one transaction on the copy: a step that fails leaves the copy as it was copied.
  PackMerge merge(location);
  const bool merged = merge.run(*pack);
  pack.reset();
  std::string failure;
  if (!merged) {
    failure = merge.failure();
  } else {
    // The merged copy takes the bank's place in one step: the bank is never deleted first.
    int replaceError = 0;
    const bool replaced = BankFiles::replaceFile(workingCopyPath, localDBPath, &replaceError);
    BankKeyCache::invalidate();
    if (replaced) return true;
    failure = fileFailureText(replaceError, kCannotReplace);
  }
  BankFiles::removeDatabaseFiles(workingCopyPath);
  return refuse(failure.empty() ? std::string(kMergeFailed) : failure);
}

bool QuestionBank::removeBankFile(const BankPaths& paths, const Remover& remove) {
  const std::string bank = paths.bankFile();
  if (bank.empty() || !core::Paths::fileExists(bank)) return false;
  const bool removed = removeTree(remove, bank);
  BankKeyCache::invalidate();
  return removed;
}

bool QuestionBank::clearBank(const BankPaths& paths, const Remover& remove) {
  const std::string bank = paths.bankFile();
  if (bank.empty() || !core::Paths::fileExists(bank)) return true;
  if (!removeBankFile(paths, remove)) return false;
  // The images go with the bank; their own result does not change the answer.
  if (!paths.imageDirectory.empty()) removeTree(remove, paths.imageDirectory);
  return true;
}

std::int64_t QuestionBank::localMaxBatchId(const BankPaths& paths) {
  if (!paths.usable() || !core::Paths::fileExists(paths.bankFile())) return -1;
  return DBVersionDAO(paths.location()).getMaxBatchID();
}

core::Value QuestionBank::queryUpdateCentre(const std::shared_ptr<const ServiceContext>& services,
                                            const std::string& subject, std::int64_t maxBatchId) {
  auto system = std::make_shared<System>(services);
  core::Value reply = system->querySyn(subject, maxBatchId);
  if (reply.isDictionary() && reply["update_list"].isNilOrNull())
    reply.set("update_list", core::Value::newArray());
  return reply;
}
