#pragma once
// sys::SingleInstance: one running application per data directory, and no folder written by two.
//
// The first start locks "instance.lock" in each folder it writes: its data, cache and configuration
// folders (sys::InstanceLock: flock, so no lock outlives its holder, and a lock path that is not a plain
// file is replaced safely or refused with its reason). The folders are locked in the order of their
// real paths, each once, so two starts that share some of them never both give up. A later start that
// finds a lock held stops there: when the holder runs on the same data directory, it may ask the first to
// raise its window; when the holder runs on another data directory and shares only a cache or
// configuration folder, it may not run beside it (the two would share a bank or records). A start on
// folders of its own takes locks of its own and runs beside the others.
//
// The first start also answers, on a local socket of its own, the starts that come after it.
// The socket is in the abstract namespace (nothing on disk to leave behind), named after the user and
// a hash of the directory's real path. What it accepts: a connection from a process of the same user
// (SO_PEERCRED), whose request is at most kMaxRequestBytes, read within two seconds:
//   "raise\n" <the data directory's real path> "\n" <startup id> "\n"
// The startup id (the desktop's activation token, DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN) is kept
// only when it is at most 256 printable ASCII characters, else dropped. A request naming another
// directory (a hash collision) is refused. It answers one line: "raised" (the raise is posted to the main
// run loop), "no-window" (the first runs headless) or "other" (another directory); anything else gets
// no answer and the connection closes. The socket's name is itself held by one process at a time: a
// data directory that cannot hold a lock file (it cannot be written) is kept to one instance by it.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/InstanceLock.h"

namespace sys {

class SingleInstance {
 public:
  static constexpr std::size_t kMaxRequestBytes = 8192;

  ~SingleInstance();  // stops answering, lets go of the locks
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct Claim {
    std::unique_ptr<SingleInstance> instance;  // set when this process is the folders' one instance
    bool heldElsewhere = false;                // another process holds one of the folders
    long holder = 0;                           // that process's id, when it wrote it (0: unknown)
    std::string heldDirectory;                 // the folder found held, as it was given
    bool sameDataDirectory = false;            // whether that process runs on this data directory
    // Why this start may not run (instance and heldElsewhere both unset): a lock path that is not a
    // plain file and is not replaced, or a lock that failed. A sentence naming the path; never empty
    // then.
    std::string error;
    // The folders that hold no lock because they cannot be written, one sentence each (naming the
    // folder and the cause): nothing can be written there by this start or another.
    std::vector<std::string> notLocked;
  };
  // Tries to become the one instance of `directories`: the data directory first (named by the socket),
  // then the others the application writes (cache, configuration). Missing ones are not made here.
  // `hasWindow`: whether later starts are told their raise was done (a window) or that there is none
  // (headless).
  static Claim claim(const std::vector<std::string>& directories, bool hasWindow);
  static Claim claim(const std::string& directory, bool hasWindow) {
    return claim(std::vector<std::string>{directory}, hasWindow);
  }

  // What runs on the main run loop when a later start asks for the window (with its startup id).
  void onRaise(std::function<void(const std::string& startupId)> raise);

  enum class Answer { Raised, NoWindow, NoAnswer };
  // A later start's request to the instance of `directory`; waits at most `seconds` for the answer.
  // A blocking call, for before the run loop runs.
  static Answer askToRaise(const std::string& directory, const std::string& startupId, double seconds);

  // The abstract socket name of a directory (its leading NUL included), for the tests.
  static std::string socketName(const std::string& realDirectory);

 private:
  struct Shared;
  SingleInstance(std::vector<std::unique_ptr<InstanceLock>> locks, int listenFd, std::string realDirectory,
                 bool hasWindow);
  void serve();

  std::vector<std::unique_ptr<InstanceLock>> locks_;
  int listenFd_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace sys
