#pragma once
// sys::SingleInstance: one running application per data directory.
//
// The first start takes an exclusive lock on "instance.lock" in the data directory (flock: the kernel
// lets go of it when the process ends, however it ends, so no lock outlives its holder) and answers, on a
// local socket of its own, the starts that come after it. A later start on the same directory finds the
// lock held and asks the first to raise its window; a start on another directory takes a lock of its
// own and runs beside it.
//
// The socket is in the abstract namespace (nothing on disk to leave behind), named after the user and
// a hash of the directory's real path. What it accepts: a connection from a process of the same user
// (SO_PEERCRED), whose request is at most kMaxRequestBytes, read within two seconds:
//   "raise\n" <the data directory's real path> "\n" <startup id> "\n"
// The startup id (the desktop's activation token, DESKTOP_STARTUP_ID or XDG_ACTIVATION_TOKEN) is kept
// only when it is at most 256 printable ASCII characters, else dropped. A request naming another
// directory (a hash collision) is refused. It answers one line: "raised" (the raise is posted to the main
// run loop), "no-window" (the first runs headless) or "other" (another directory); anything else gets
// no answer and the connection closes.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sys {

class SingleInstance {
 public:
  static constexpr std::size_t kMaxRequestBytes = 8192;

  ~SingleInstance();  // stops answering, lets go of the lock
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct Claim {
    std::unique_ptr<SingleInstance> instance;  // set when this process is the directory's one instance
    bool heldElsewhere = false;                // another process holds the directory
    long holder = 0;                           // that process's id, when it wrote it (0: unknown)
    std::string error;                         // why the lock could not be tried (instance and
                                               // heldElsewhere both unset)
  };
  // Tries to become the one instance of `directory` (which must exist). `hasWindow`: whether later
  // starts are told their raise was done (a window) or that there is none (headless).
  static Claim claim(const std::string& directory, bool hasWindow);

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
  SingleInstance(int lockFd, int listenFd, std::string realDirectory, bool hasWindow);
  void serve();

  int lockFd_;
  int listenFd_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace sys
