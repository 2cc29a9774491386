/*
 * Opens a path for reading only when a regular file stands there, and otherwise says why in words:
 * the kind of file found or the errno. openForReading looks with stat or lstat, opens without
 * blocking, looks again at the opened descriptor with fstat, then makes it blocking. refusal only
 * looks. Both name kinds through kindText.
 */
#include "platform/core/RegularFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FolderCheck.h"

namespace core {

std::string RegularFile::kindText(unsigned mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "not a regular file";
}

RegularFile::Opened RegularFile::openForReading(const std::string& path, bool noFollow) {
  Opened out;
  // Each errno failure fills error and its text and returns with fd still -1. A refusal for the
  // file's kind leaves error at 0, so missing() stays false.
  auto failed = [&out](int error) {
    out.error = error;
    out.why = FolderCheck::causeText(error);
    return out;
  };
  if (path.empty()) return failed(ENOENT);
  struct stat st {};
  if ((noFollow ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) {
    out.why = kindText(st.st_mode);
    return out;
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // O_NOFOLLOW on a link that was put there in between.
    if (noFollow && errno == ELOOP) {
      out.why = kindText(S_IFLNK);
      return out;
    }
    return failed(errno);
  }
  // What was opened may not be what was looked at (replaced in between).
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  if (!S_ISREG(opened.st_mode)) {
    ::close(fd);
    out.why = kindText(opened.st_mode);
    return out;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Reads on the returned descriptor block as usual. On failure the descriptor is closed so the
  // caller never holds one when fd is -1.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  out.fd = fd;
  return out;
}

std::string RegularFile::refusal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : FolderCheck::causeText(errno);
  return kindText(st.st_mode);
}

}  // namespace core
