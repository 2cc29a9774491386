#include "platform/system/InstanceLock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/Paths.h"

namespace sys {

namespace {

// How many times the path is looked at again when it changed under this start.
constexpr int kMaxLooks = 16;
constexpr std::size_t kMaxHolderText = 4096;
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

using State = InstanceLock::State;
using Result = InstanceLock::Result;

Result failed(State state, std::string reason) {
  Result r;
  r.state = state;
  r.reason = std::move(reason);
  return r;
}

// The errors of a folder that cannot be written to.
bool cannotWrite(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOENT || err == ENOTDIR || err == ENOSPC ||
         err == EDQUOT;
}

Result unwritable(const std::string& folder, int err) {
  return failed(State::Unwritable, "the folder " + folder + " cannot be written (" + std::strerror(err) +
                                       "), so it holds no lock of this start");
}

const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

// What holds nothing of value and may be replaced by a new lock file.
bool replaceable(mode_t mode) { return S_ISLNK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the descriptor's file is the one at `path` now.
bool stillAt(int fd, const std::string& path) {
  struct stat opened {};
  struct stat now {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &now) == 0 && sameFile(opened, now);
}

// The holder's process id and data directory, as it wrote them (bounded; anything else is ignored).
void readHolder(int fd, Result& r) {
  char text[kMaxHolderText];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  if (n <= 0) return;
  const std::string content(text, static_cast<std::size_t>(n));
  const std::size_t end = content.find('\n');
  if (end == std::string::npos || end == 0 || end > 10) return;
  const std::string pid = content.substr(0, end);
  if (pid.find_first_not_of("0123456789") != std::string::npos) return;
  r.holder = std::strtol(pid.c_str(), nullptr, 10);
  const std::size_t dataEnd = content.find('\n', end + 1);
  if (dataEnd == std::string::npos) return;
  const std::string data = content.substr(end + 1, dataEnd - end - 1);
  if (!data.empty() && data[0] == '/') r.holderData = data;
}

// A new file of this process's own beside the lock file, for replacing what is at the lock path.
int makeTemporary(const std::string& folder, std::string& name, int& err) {
  static std::atomic<unsigned> counter{0};
  for (int i = 0; i < 100; ++i) {
    name = core::Paths::join(folder, std::string(".") + InstanceLock::kFileName + "-" +
                                         std::to_string(::getpid()) + "-" +
                                         std::to_string(counter.fetch_add(1)));
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// One attempt at putting a new, locked file in place of the replaceable thing at `path`: the descriptor
// of that file (not checked yet), or `again` when the path changed meanwhile, or a failure.
//
// Starts that replace take turns through a lock on the folder itself, and each looks at the path again
// once it has its turn: what it replaces is what it looked at, never a lock file another start has just
// put there. (A start that does not replace never changes the path: it only makes a file where there
// is none, and opening a link or a FIFO changes nothing.)
struct Replacement {
  int fd = -1;
  bool again = false;
  Result failure;
};

Replacement replace(const std::string& folder, const std::string& path, mode_t mode) {
  Replacement out;
  const std::string what = path + " is " + kindOf(mode) + ", not a lock file";
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int err = errno;
    out.failure = cannotWrite(err)
                      ? unwritable(folder, err)
                      : failed(State::Refused, "cannot open " + folder + ": " + std::strerror(err));
    return out;
  }
  if (::flock(folderFd, LOCK_EX) != 0) {
    const int err = errno;
    ::close(folderFd);
    out.failure = failed(State::Refused, what + ", and it cannot be replaced safely here (" +
                                             std::strerror(err) + "); remove it and start again");
    return out;
  }
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0 || !replaceable(seen.st_mode)) {
    ::close(folderFd);  // another start replaced it, or it went: look again
    out.again = true;
    return out;
  }
  std::string temporary;
  int err = 0;
  const int fd = makeTemporary(folder, temporary, err);
  if (fd < 0) {
    ::close(folderFd);
    out.failure = cannotWrite(err)
                      ? unwritable(folder, err)
                      : failed(State::Refused, what + ", and no file could be made to replace it (" +
                                                   std::strerror(err) + "); remove it and start again");
    return out;
  }
  // Locked before it is in place: no other start can hold it once it is there.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    err = errno;
    ::unlink(temporary.c_str());
    ::close(fd);
    ::close(folderFd);
    out.failure = failed(State::Refused, what + ", and it could not be replaced (" + std::strerror(err) +
                                             "); remove it and start again");
    return out;
  }
  ::close(folderFd);
  out.fd = fd;
  return out;
}

}  // namespace

InstanceLock::~InstanceLock() { ::close(fd_); }

InstanceLock::Result InstanceLock::take(const std::string& folder, const std::string& dataDirectory) {
  const std::string path = core::Paths::join(folder, kFileName);
  for (int look = 0; look < kMaxLooks; ++look) {
    int fd = -1;
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
      if (!replaceable(seen.st_mode))
        return failed(State::Refused, path + " is " + kindOf(seen.st_mode) +
                                          ", not a lock file; remove it (or move it away) and start again");
      Replacement step = replace(folder, path, seen.st_mode);
      if (step.again) continue;
      if (step.fd < 0) return std::move(step.failure);
      fd = step.fd;
    } else {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
      const int err = fd < 0 ? errno : 0;
      // A folder that cannot be written may still hold a lock file from before: locked read-only.
      if (fd < 0 && (err == EACCES || err == EPERM || err == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
      if (fd < 0) {
        if (err == ELOOP || err == EISDIR || err == ENXIO) continue;  // it changed since it was looked at
        if (cannotWrite(err)) return unwritable(folder, err);
        return failed(State::Refused, "cannot open " + path + ": " + std::strerror(err));
      }
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        continue;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int lockErr = errno;
        Result r;
        if (lockErr == EWOULDBLOCK) {
          r.state = State::HeldElsewhere;
          readHolder(fd, r);
        } else {
          r = failed(State::Refused, "cannot lock " + path + ": " + std::strerror(lockErr));
        }
        ::close(fd);
        return r;
      }
    }
    // Locked; but another start may have put another file at the path since it was opened.
    if (!stillAt(fd, path)) {
      ::close(fd);
      continue;
    }
    const std::string holder = std::to_string(::getpid()) + "\n" + dataDirectory + "\n";
    if (::ftruncate(fd, 0) == 0) {  // fails on a read-only descriptor: the lock holds all the same
      [[maybe_unused]] const ssize_t written = ::pwrite(fd, holder.data(), holder.size(), 0);
    }
    Result r;
    r.state = State::Held;
    r.lock.reset(new InstanceLock(fd, path));
    return r;
  }
  return failed(State::Refused, path + " kept changing while this start tried to lock it");
}

}  // namespace sys
