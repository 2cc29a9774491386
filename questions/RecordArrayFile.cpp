/*
 * Reads the record-array files: readArray answers from what core::PropertyListWriter still has
 * waiting for the path, else from disk, and readStoredArray reads the disk alone, moving a damaged
 * file to the name asidePath finds.
 */
#include "questions/RecordArrayFile.h"

#include <cstdio>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"

core::Value RecordArrayFile::readArray(const std::string& path) {
  // A write of this process still on its way to the file is what the file holds.
  if (auto waiting = core::PropertyListWriter::shared().pending(path))
    return waiting->isArray() ? *waiting : core::Value::newArray();
  return readStoredArray(path);
}

core::Value RecordArrayFile::readStoredArray(const std::string& path) {
  if (!core::Paths::fileExists(path)) return core::Value::newArray();
  core::Value value = core::PropertyList::readFile(path);
  if (value.isArray()) return value;
  // Only a regular file is renamed; either way the caller gets an empty array.
  if (core::Paths::isRegularFile(path)) std::rename(path.c_str(), asidePath(path).c_str());
  return core::Value::newArray();
}

std::string RecordArrayFile::asidePath(const std::string& path) {
  std::string aside = path + ".unreadable";
  // E.g. with x.unreadable and x.unreadable.2 taken, the file goes to x.unreadable.3.
  for (int n = 2; core::Paths::fileExists(aside); ++n) aside = path + ".unreadable." + std::to_string(n);
  return aside;
}
