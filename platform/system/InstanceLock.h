#pragma once
// sys::InstanceLock: the lock file "instance.lock" of one folder, held by one process at a time.
//
// The lock is flock(LOCK_EX) on the file: the kernel lets go of it when the process ends, however it
// ends, so a crashed or killed holder leaves nothing that blocks the next start. The holder writes its
// process id and its data directory into the file (two lines), for the starts that find it held.
//
// What may be at the path, and what take() does with it:
//   - nothing, or a plain file (one left by an earlier run among them): the file is made if need be,
//     locked, and checked to be still the one at the path once locked (another start may have put
//     another file there meanwhile; then it looks again);
//   - a symbolic link (dangling or not), a FIFO or a socket: replaced by a new file (renamed over it),
//     as it holds nothing of value; the link alone goes, never what it points to. The new file is
//     locked before it is put in place, and the starts that replace take turns through a lock on the
//     folder itself (flock of its directory), each looking at the path again in its turn, so two that
//     find the same link never both hold a lock. A file system that cannot lock a directory refuses,
//     with its reason;
//   - a directory or a device: refused, with its reason (a directory may hold anything; it is the
//     user's to remove).
// A folder that cannot be written (read-only, not the user's, missing, full) and has no lock file yet
// cannot hold one: take() says so (Unwritable) and nothing can be written there by anyone either. One
// whose lock file exists is locked all the same, through a read-only descriptor.
//
// Blocking (it reads and writes the disk): for the start, before the run loop runs.

#include <memory>
#include <string>

namespace sys {

class InstanceLock {
 public:
  static constexpr const char* kFileName = "instance.lock";

  enum class State {
    Held,           // this process holds the lock
    HeldElsewhere,  // another process does
    Unwritable,     // no lock file can be made: the folder cannot be written
    Refused,        // the path holds something that is not replaced, or the lock failed otherwise
  };
  struct Result {
    State state = State::Refused;
    std::unique_ptr<InstanceLock> lock;  // Held
    long holder = 0;                     // HeldElsewhere: the holder's process id (0: not written yet)
    std::string holderData;              // HeldElsewhere: the holder's data directory ("": not written)
    std::string reason;                  // Unwritable, Refused: why, naming the path; never empty
  };

  // Takes the lock of `folder` (a real path), writing this process's id and `dataDirectory` into it.
  static Result take(const std::string& folder, const std::string& dataDirectory);

  ~InstanceLock();  // lets go of the lock (the file stays)
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  const std::string& path() const { return path_; }

 private:
  InstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

}  // namespace sys
