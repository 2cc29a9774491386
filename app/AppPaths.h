#pragma once
// AppPaths: where the application keeps its files.
//
// The paths of one subject are those of an AppPaths made for it (AppContext::paths() gives the chosen
// subject's): a new choice gives a new object, whose subject-specific paths all move at once. The
// paths that belong to no subject are class functions. Caches paths are the caches root followed
// directly by a suffix that begins with "/"; documents paths likewise. Each directory operation creates
// its directory (with missing parents) when it does not exist; a failure to create is ignored and the
// path is returned all the same. The roots are read from core::Paths at each call. Any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bank/BankPaths.h"
#include "dao/BankLocation.h"

class AppPaths {
 public:
  // The paths of `subject`, the "Value" of a subject choice ("" for none).
  explicit AppPaths(std::string subject) : subject_(std::move(subject)) {}
  const std::string& subject() const { return subject_; }

  // ---- the subject's ----
  std::string downloadCacheDirectoryUpdate() const;  // caches/downloadCache/Update_<subject>
  std::string downloadUpdateDBImagePacket() const;   // caches/downloadCache/Update_<subject>/DBImagePacket
  std::string downloadCacheDirectory() const;        // caches/downloadCache/<subject>
  std::string imageSavePath() const;                 // caches/imgcache/<subject>
  // Whether "<subject>.db" exists in dbSavePath() (which creates the "/db" directory).
  bool isHavefileName() const;
  // The subject's bank paths for the question bank (QuestionBank); nothing is made on disk.
  BankPaths bankPaths() const;
  // The data-access objects' view of this storage: the bank folder caches/db, the subject, the update
  // folder caches/downloadCache/Update_<subject> ("" without a subject) and `sqlErrorOccurred` as the
  // counter of failed statements. Nothing is made on disk.
  BankLocation bankLocation(std::function<void()> sqlErrorOccurred = {}) const;
  // The subject as a path component: with no subject it reads as the text of a missing value, as a
  // format would print it.
  std::string subjectName() const;

  // ---- no subject's ----
  static std::string getDirectory(std::string_view suffix);  // caches root + suffix; creates nothing
  static std::string createDirectory(const std::string& path);
  static std::string downloadSoftware();  // caches/downloadCache/iphone
  static std::string dbSavePath();        // caches/db
  // caches/sn/<MD5 of the user name, or of "游客" for a guest (no name)>
  static std::string studyNotesSavePath(const std::optional<std::string>& userName);
  static std::string learningRecordSavePath();      // documents/lr
  static std::string lastLearningRecordSavePath();  // documents/la
  static std::string recordSavePath();              // documents/yizuo
  static std::string feedbackSavePath();            // documents/fb
  static std::string headPortraitSavePath();        // documents/head
  static std::optional<std::string> configPath();   // bundle "vardo-config.plist"
  static std::optional<std::string> logPath();      // bundle "vardo-log.plist"
  // The update download directory of a subject, without making it.
  static std::string updateDirectoryPath(const std::string& subject);
  static bool isHavefile(const std::string& path);

 private:
  std::string subject_;
};
