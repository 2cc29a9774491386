#pragma once
// core::FolderCheck: whether the application can keep files in a folder. The folder is made (with its
// parents) when missing; then a small probe file is made in it, written and removed. Any step that fails
// gives the folder and the cause: the errno of that step, and the folder's owner when it is not the
// user this process runs as. Reads and writes the disk: a blocking call, for start-up.

#include <sys/types.h>

#include <optional>
#include <string>

namespace core {

struct FolderProblem {
  std::string folder;
  int error = 0;               // errno: EROFS, EACCES, ENOSPC, ENOTDIR, ENOENT, ...
  std::optional<uid_t> owner;  // set when the folder is owned by another user

  // "<folder>: <cause>" in words, as stderr tells it ("read-only file system", "permission denied
  // (owned by uid 0)", ...).
  std::string describe() const;
};

class FolderCheck {
 public:
  static std::optional<FolderProblem> check(const std::string& folder);
  // The errno in words, lower case ("no space left on device").
  static std::string causeText(int error);
};

}  // namespace core
