/*
 * Builds the application's file locations from the caches and documents roots. getDirectory only
 * joins a root and a suffix, and createDirectory makes that path when it is missing, so most
 * getters chain the two. The subject's getters put subjectName() into the path, so an AppPaths
 * without a subject still gets its own folders, named after the described missing value. The bank
 * getters pass the raw subject and the caches root on to BankPaths.
 */
#include "app/AppPaths.h"

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "util/MD5Digest.h"

std::string AppPaths::getDirectory(std::string_view suffix) {
  return core::Paths::caches() + std::string(suffix);
}

std::string AppPaths::createDirectory(const std::string& path) {
  // A failure to create is not reported: the path comes back anyway, so callers may get a
  // directory that does not exist.
  if (!core::Paths::fileExists(path)) core::Paths::createDirectories(path);
  return path;
}

std::string AppPaths::subjectName() const { return subject_.empty() ? core::Value().describe() : subject_; }

std::string AppPaths::downloadCacheDirectoryUpdate() const {
  return createDirectory(getDirectory("/downloadCache/Update_" + subjectName()));
}

std::string AppPaths::downloadUpdateDBImagePacket() const {
  return createDirectory(getDirectory("/downloadCache/Update_" + subjectName() + "/DBImagePacket"));
}

std::string AppPaths::downloadSoftware() { return createDirectory(getDirectory("/downloadCache/iphone")); }

std::string AppPaths::downloadCacheDirectory() const {
  return createDirectory(getDirectory("/downloadCache/" + subjectName()));
}

std::string AppPaths::dbSavePath() { return createDirectory(getDirectory("/db")); }

std::string AppPaths::imageSavePath() const {
  return createDirectory(getDirectory("/imgcache/" + subjectName()));
}

std::string AppPaths::studyNotesSavePath(const std::optional<std::string>& userName) {
  const std::string dir = createDirectory(getDirectory("/sn"));
  std::optional<std::string> digest;
  if (userName) digest = stringFromMD5(*userName);
  // A guest, or a user whose name gives no digest, keeps the guest's notes.
  if (!digest) digest = stringFromMD5("游客");
  // With no digest for the name or for the guest, the result is the "sn" directory followed by a
  // bare "/".
  return dir + "/" + digest.value_or("");
}

std::string AppPaths::learningRecordSavePath() { return createDirectory(core::Paths::documents() + "/lr"); }

std::string AppPaths::lastLearningRecordSavePath() {
  return createDirectory(core::Paths::documents() + "/la");
}

std::string AppPaths::recordSavePath() { return createDirectory(core::Paths::documents() + "/yizuo"); }

std::string AppPaths::feedbackSavePath() { return createDirectory(core::Paths::documents() + "/fb"); }

std::string AppPaths::headPortraitSavePath() { return createDirectory(core::Paths::documents() + "/head"); }

std::optional<std::string> AppPaths::configPath() {
  return core::Bundle::main().pathForResource("vardo-config", "plist");
}

std::optional<std::string> AppPaths::logPath() {
  return core::Bundle::main().pathForResource("vardo-log", "plist");
}

std::string AppPaths::updateDirectoryPath(const std::string& subject) {
  // Unlike downloadCacheDirectoryUpdate, this creates nothing and takes the subject as given: ""
  // yields ".../Update_", not the subjectName() form.
  return getDirectory("/downloadCache/Update_" + subject);
}

// Calling dbSavePath() creates caches/db even for this query; subject "math" checks
// caches/db/math.db.
bool AppPaths::isHavefileName() const { return isHavefile(dbSavePath() + "/" + subjectName() + ".db"); }

bool AppPaths::isHavefile(const std::string& path) { return core::Paths::fileExists(path); }

// Passes subject_, not subjectName(), so an empty subject reaches BankPaths as "".
BankPaths AppPaths::bankPaths() const { return BankPaths::forSubject(subject_, core::Paths::caches()); }

BankLocation AppPaths::bankLocation(std::function<void()> sqlErrorOccurred) const {
  return bankPaths().location(std::move(sqlErrorOccurred));
}
