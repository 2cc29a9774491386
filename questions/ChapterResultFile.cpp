/*
 * Keeps one result per chapter, user and bank in a property-list array. entry() builds the
 * dictionary, read() loads the array through RecordArrayFile, and store() reads the array, edits
 * it and hands the whole array to the shared property-list writer.
 */
#include "questions/ChapterResultFile.h"

#include <cstdio>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "questions/RecordArrayFile.h"

std::string ChapterResultFile::pathFor(const std::string& directory, bool isChapterTest) {
  return core::Paths::join(directory, isChapterTest ? kChapterTestName : kChapterCheckName);
}

std::string ChapterResultFile::percentText(double percent) {
  char text[64];
  // No decimals, rounded by printf: 66.7 gives "67%".
  std::snprintf(text, sizeof text, "%.0f%%", percent);
  return text;
}

core::Value ChapterResultFile::entry(const std::string& chapterID, const std::string& userNameMD5,
                                     const std::string& eName, int answered, int right, double percent) {
  core::Value e = core::Value::newDictionary();
  if (!chapterID.empty()) e.set("ID", chapterID);
  e.set("UserName", userNameMD5);
  e.set("EName", eName);
  e.set("yidaResult", std::to_string(answered));
  e.set("daduiResult", std::to_string(right));
  e.set("percent", percentText(percent));
  return e;
}

bool ChapterResultFile::isRemoveOld(const core::Value& older, const core::Value& entry) {
  // The ID is compared by its describe() text, the two names by toString().
  return older["UserName"].toString() == entry["UserName"].toString() &&
         older["EName"].toString() == entry["EName"].toString() &&
         older["ID"].describe() == entry["ID"].describe();
}

core::Value ChapterResultFile::read() const { return RecordArrayFile::readArray(path_); }

bool ChapterResultFile::store(const core::Value& entry) const {
  if (!entry.contains("ID")) return false;
  core::Value results = read();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (isRemoveOld(results[i], entry)) {
      results.array().erase(i);
      // Only the first match is removed; a file that already holds duplicates keeps the later
      // ones.
      break;
    }
  }
  // Inserting at index 0 keeps the newest result first.
  results.array().insert(0, entry);
  // Off the main thread of the running application (core::PropertyListWriter).
  return core::PropertyListWriter::shared().writeFile(path_, results);
}
