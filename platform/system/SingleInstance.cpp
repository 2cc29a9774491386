#include "platform/system/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/Paths.h"
#include "platform/runloop/RunLoop.h"

namespace sys {

namespace {

constexpr std::size_t kMaxStartupId = 256;

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool sockaddrFor(const std::string& name, sockaddr_un& addr, socklen_t& length) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (name.size() > sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  return true;
}

// The startup id when it is one a desktop makes (printable ASCII, bounded), else empty.
std::string cleanStartupId(const std::string& id) {
  if (id.size() > kMaxStartupId) return {};
  for (char c : id) {
    if (c < 0x21 || c > 0x7e) return {};
  }
  return id;
}

// Reads until `lines` newlines, the peer's end, kMaxRequestBytes or the descriptor's time-out.
std::string readLines(int fd, int lines) {
  std::string in;
  char buffer[1024];
  while (in.size() < SingleInstance::kMaxRequestBytes) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buffer, static_cast<std::size_t>(n));
    int seen = 0;
    for (char c : in) seen += c == '\n';
    if (seen >= lines) break;
  }
  return in;
}

void setTimeout(int fd, double seconds) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

struct SingleInstance::Shared {
  std::string directory;
  bool hasWindow = false;
  std::mutex mutex;
  std::function<void(const std::string&)> raise;  // main thread's; guarded by mutex
};

std::string SingleInstance::socketName(const std::string& realDirectory) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : realDirectory) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "vardo-instance-%u-%016llx", static_cast<unsigned>(::geteuid()),
                static_cast<unsigned long long>(hash));
  return std::string(1, '\0') + name;
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& directories, bool hasWindow) {
  Claim claim;
  if (directories.empty()) {
    claim.error = "no data directory was given";
    return claim;
  }
  const std::string real = realPath(directories.front());
  // Each folder once, in the order of the real paths.
  std::vector<std::pair<std::string, std::string>> folders;  // real path, as given
  for (const std::string& given : directories) folders.emplace_back(realPath(given), given);
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                folders.end());

  std::vector<std::unique_ptr<InstanceLock>> locks;  // let go of when this start stops here
  bool dataLocked = false;
  for (const auto& [folder, given] : folders) {
    InstanceLock::Result taken = InstanceLock::take(folder, real);
    switch (taken.state) {
      case InstanceLock::State::Held:
        dataLocked = dataLocked || folder == real;
        locks.push_back(std::move(taken.lock));
        break;
      case InstanceLock::State::Unwritable:
        claim.notLocked.push_back(std::move(taken.reason));
        break;
      case InstanceLock::State::HeldElsewhere:
        claim.heldElsewhere = true;
        claim.holder = taken.holder;
        claim.heldDirectory = given;
        claim.sameDataDirectory = folder == real || taken.holderData == real;
        return claim;
      case InstanceLock::State::Refused:
        claim.error = std::move(taken.reason);
        return claim;
    }
  }
  // The socket is bound now, while the locks are held: a later start that finds them can connect at
  // once (its request waits in the backlog until the answering thread takes it).
  const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr;
  socklen_t length = 0;
  if (listenFd >= 0 && sockaddrFor(socketName(real), addr, length)) {
    const bool bound = ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), length) == 0;
    if (bound && ::listen(listenFd, 8) == 0) {
      claim.instance.reset(new SingleInstance(std::move(locks), listenFd, real, hasWindow));
      return claim;
    }
    if (!bound && errno == EADDRINUSE && !dataLocked) {
      // No lock file in the data directory: the name of the socket is the one thing held, and it is.
      ::close(listenFd);
      claim.heldElsewhere = true;
      claim.heldDirectory = directories.front();
      claim.sameDataDirectory = true;
      return claim;
    }
  }
  // No socket (its name is taken, or sockets are refused): still the one instance; later starts find
  // nothing that answers and say so. The descriptors are close-on-exec: no child process (WebKit's)
  // holds a lock or the socket past the application.
  if (listenFd >= 0) ::close(listenFd);
  claim.instance.reset(new SingleInstance(std::move(locks), -1, real, hasWindow));
  return claim;
}

SingleInstance::SingleInstance(std::vector<std::unique_ptr<InstanceLock>> locks, int listenFd,
                               std::string realDirectory, bool hasWindow)
    : locks_(std::move(locks)), listenFd_(listenFd), shared_(std::make_shared<Shared>()) {
  shared_->directory = std::move(realDirectory);
  shared_->hasWindow = hasWindow;
  if (listenFd_ >= 0) thread_ = std::thread([this] { serve(); });
}

SingleInstance::~SingleInstance() {
  if (listenFd_ >= 0) {
    ::shutdown(listenFd_, SHUT_RDWR);  // wakes the thread's accept()
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
  }
  locks_.clear();  // lets go of the locks
}

void SingleInstance::onRaise(std::function<void(const std::string&)> raise) {
  std::lock_guard lock(shared_->mutex);
  shared_->raise = std::move(raise);
}

void SingleInstance::serve() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // shut down
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    setTimeout(fd, 2);
    const std::string request = readLines(fd, 3);
    std::string fields[3];
    std::size_t at = 0;
    bool whole = true;
    for (std::string& field : fields) {
      const std::size_t end = request.find('\n', at);
      if (end == std::string::npos) {
        whole = false;
        break;
      }
      field = request.substr(at, end - at);
      at = end + 1;
    }
    if (!whole || fields[0] != "raise" || at != request.size()) {
      ::close(fd);
      continue;
    }
    std::string answer;
    if (fields[1] != shared_->directory) {
      answer = "other\n";
    } else if (!shared_->hasWindow) {
      answer = "no-window\n";
    } else {
      answer = "raised\n";
      // Looked up on the main thread when it runs: the window may be made after the claim.
      rl::RunLoop::main().post([shared = shared_, startupId = cleanStartupId(fields[2])] {
        std::function<void(const std::string&)> raise;
        {
          std::lock_guard lock(shared->mutex);
          raise = shared->raise;
        }
        if (raise) raise(startupId);
      });
    }
    [[maybe_unused]] const ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
  }
}

SingleInstance::Answer SingleInstance::askToRaise(const std::string& directory, const std::string& startupId,
                                                  double seconds) {
  const std::string real = realPath(directory);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Answer::NoAnswer;
  sockaddr_un addr;
  socklen_t length = 0;
  Answer answer = Answer::NoAnswer;
  setTimeout(fd, seconds);
  if (sockaddrFor(socketName(real), addr, length) &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0) {
    const std::string request = "raise\n" + real + "\n" + cleanStartupId(startupId) + "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const std::string reply = readLines(fd, 1);
      if (reply == "raised\n") answer = Answer::Raised;
      if (reply == "no-window\n") answer = Answer::NoWindow;
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace sys
