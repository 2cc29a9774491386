/*
 * Works out one subject's bank paths under the caches root, leaving every path empty for an
 * unusable subject or root.
 */
#include "bank/BankPaths.h"

#include <utility>

// Rejects empty names and any with "/", "\", ".." or NUL, so a subject stays one name inside each
// folder.
bool BankPaths::isUsableSubjectName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

BankPaths BankPaths::forSubject(const std::string& subject, const std::string& cachesRoot) {
  BankPaths p;
  // An all-empty result makes usable() false.
  if (!isUsableSubjectName(subject) || cachesRoot.empty()) return p;
  p.subject = subject;
  p.dbDirectory = cachesRoot + "/db";
  p.imageDirectory = cachesRoot + "/imgcache/" + subject;
  p.cacheDirectory = cachesRoot + "/downloadCache/" + subject;
  p.updateDirectory = cachesRoot + "/downloadCache/Update_" + subject;
  return p;
}

BankLocation BankPaths::location(std::function<void()> sqlErrorOccurred) const {
  return BankLocation{dbDirectory, subject, updateDirectory, std::move(sqlErrorOccurred)};
}
