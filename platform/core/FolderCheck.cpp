/*
 * Decides whether a folder can hold the application's files: it is stat-ed, made with its parents
 * when missing, then a one-byte probe file is created, written, closed and unlinked in it. The
 * first step that fails becomes a FolderProblem with that step's errno, plus the folder's owner
 * uid when the folder exists and belongs to a user other than the effective one. describe and
 * readers elsewhere turn the errno into words through causeText. check touches the disk, so it
 * must run where rl::assertBlockingAllowed permits.
 */
#include "platform/core/FolderCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/core/Paths.h"
#include "platform/runloop/BlockingCall.h"

namespace core {

std::string FolderCheck::causeText(int error) {
  std::string text = std::strerror(error);
  // Only the first byte is lowered, so the cause reads mid-sentence after "folder: ".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string FolderProblem::describe() const {
  std::string text = folder + ": " + FolderCheck::causeText(error);
  if (owner) text += " (owned by uid " + std::to_string(*owner) + ")";
  return text;
}

std::optional<FolderProblem> FolderCheck::check(const std::string& folder) {
  rl::assertBlockingAllowed("a check of a folder (core::FolderCheck)");
  // The folder is stat-ed again at failure time: no owner is set when it still cannot be stat-ed
  // or is owned by the effective user.
  auto problem = [&folder](int error) {
    FolderProblem p{folder, error, std::nullopt};
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && st.st_uid != ::geteuid()) p.owner = st.st_uid;
    return p;
  };
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return problem(errno);
    // createDirectories gives no errno, so it is recovered by retrying mkdir on the topmost
    // missing folder. For "/a/b/c" with only "/a" present, the loop stops with first = "/a/b".
    // Paths::parent returns "/" or "." unchanged, which ends the loop.
    if (!Paths::createDirectories(folder)) {
      // The cause is the refusal of the first missing folder on the way down.
      std::string first = folder;
      for (std::string up = Paths::parent(first); up != first && !Paths::fileExists(up);
           up = Paths::parent(up))
        first = up;
      // A mkdir that now succeeds still left the whole path unmade, so EACCES stands in. EEXIST
      // means the name is taken by something that is not a usable directory and is reported as
      // ENOTDIR.
      const int error = ::mkdir(first.c_str(), 0700) == 0 ? EACCES : errno;
      return problem(error == EEXIST ? ENOTDIR : error);
    }
  } else if (!S_ISDIR(st.st_mode)) {
    return problem(ENOTDIR);
  }
  // mkstemp replaces the XXXXXX in the buffer in place, giving a unique name so checks running at
  // once do not collide.
  std::string probe = Paths::join(folder, ".vardo-write-check-XXXXXX");
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return problem(errno);
  const char byte = 0;
  int error = 0;
  if (!Paths::writeAll(fd, std::string_view(&byte, 1))) error = errno;
  // close is checked too, but its errno is kept only when the write succeeded.
  if (::close(fd) != 0 && error == 0) error = errno;
  ::unlink(probe.c_str());
  // The probe is unlinked before any problem is returned, so none is left behind.
  if (error != 0) return problem(error);
  return std::nullopt;
}

}  // namespace core
