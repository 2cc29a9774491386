// Whether a folder can hold the application's files, and the cause when not; what a save that fails tells.

#include "platform/core/FolderCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/WriteReports.h"
#include "tests/support/TempDir.h"

namespace {

using core::FolderCheck;
using core::Paths;

// A plain file named "file" is made first, so that both a path that is that file and a path below
// it can be checked; each must be reported with ENOTDIR and the folder exactly as given.
TEST(FolderCheck, AFolderIsMadeWhenMissingAndAnythingElseInItsPlaceIsNamed) {
  testsupport::TempDir dir;
  const std::string root = dir.path();
  ASSERT_TRUE(Paths::atomicWrite(root + "/file", std::string_view("x")));
  struct Case {
    std::string folder;
    int error;  // 0: usable
  };
  // Cases: the root itself is usable, a chain of missing folders is made, and the file or anything
  // below it is named with ENOTDIR rather than ENOENT.
  const Case cases[] = {
      {root, 0},
      {root + "/new/and/deeper", 0},
      {root + "/file", ENOTDIR},
      {root + "/file/below", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto problem = FolderCheck::check(c.folder);
    if (c.error == 0) {
      // The streamed describe() is evaluated only when the expectation fails, that is, only when a
      // problem is present to dereference.
      EXPECT_FALSE(problem) << problem->describe();
      EXPECT_TRUE(Paths::isDirectory(c.folder));
    } else {
      ASSERT_TRUE(problem);
      EXPECT_EQ(problem->folder, c.folder);
      EXPECT_EQ(problem->error, c.error);
      EXPECT_EQ(problem->describe(), c.folder + ": not a directory");
    }
  }
  // The probe leaves nothing behind.
  std::vector<std::string> names;
  // Only "file" and "new" may remain: checking a folder adds no entry of its own beside what it
  // created.
  for (const auto& entry : std::filesystem::directory_iterator(root))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "new"}));
}

TEST(FolderCheck, EverySaveTellsItsOutcomeWithTheCauseOfAFailure) {
  testsupport::TempDir dir;
  std::vector<std::pair<std::string, int>> told;
  // The observer receives the path and errno of each atomicWrite, with 0 for a success.
  core::WriteReports::setObserver(
      [&told](const std::string& path, int error) { told.emplace_back(path, error); });
  const std::string saved = dir.path() + "/saved.plist";
  const std::string noFolder = dir.path() + "/missing/saved.plist";
  EXPECT_TRUE(Paths::atomicWrite(saved, std::string_view("x")));
  EXPECT_FALSE(Paths::atomicWrite(noFolder, std::string_view("x")));
  // A missing parent folder gives ENOENT, and a path that is itself a directory gives EISDIR.
  EXPECT_FALSE(Paths::atomicWrite(dir.path(), std::string_view("x")));
  // An empty function stops reporting, so the later write adds no entry.
  core::WriteReports::setObserver({});
  EXPECT_TRUE(Paths::atomicWrite(saved, std::string_view("y")));  // nobody listens: nothing told
  // Entries arrive in call order, one per write made while the observer was set.
  EXPECT_EQ(told,
            (std::vector<std::pair<std::string, int>>{{saved, 0}, {noFolder, ENOENT}, {dir.path(), EISDIR}}));
}

}  // namespace
