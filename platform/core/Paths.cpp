/*
 * Resolves the application's directories from VARDO_HOME, the XDG variables, HOME or the password
 * database, and supplies path-string and file helpers. atomicWrite goes through a mkstemp file
 * beside the target, fsyncs it, renames it over the target and tells WriteReports the outcome;
 * isAtomicWriteTemporary recognises those names so removeAtomicWriteLeftovers can delete stale
 * ones. readFile opens through RegularFile and leaves the failing errno in errno for callers. The
 * disk-waiting calls assert that blocking is allowed first.
 */
#include "platform/core/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/FolderCheck.h"
#include "platform/core/RegularFile.h"
#include "platform/core/WriteReports.h"
#include "platform/runloop/BlockingCall.h"

namespace core {

namespace {

// Unset and empty variables both give "".
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An empty HOME falls back to the password entry of the real uid, then to "/tmp".
std::string homeDirectory() {
  std::string home = env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// $XDG_x/vardo when the variable holds an absolute path (relative ones are ignored, as the XDG rules
// say), else ~/fallback/vardo; under VARDO_HOME, VARDO_HOME/sub.
std::string appDirectoryPath(const char* xdgName, const char* fallback, const char* sub) {
  std::string root = env("VARDO_HOME");
  std::string dir;
  // VARDO_HOME adds no "vardo": VARDO_HOME=/x gives "/x/cache". With XDG_CACHE_HOME="rel", the
  // result is "$HOME/.cache/vardo".
  if (!root.empty()) {
    dir = Paths::join(root, sub);
  } else {
    std::string xdg = env(xdgName);
    dir = Paths::join(!xdg.empty() && xdg[0] == '/' ? xdg : Paths::join(homeDirectory(), fallback), "vardo");
  }
  return dir;
}

std::string appDirectory(const char* xdgName, const char* fallback, const char* sub) {
  std::string dir = appDirectoryPath(xdgName, fallback, sub);
  // The result is ignored; the path is returned even when it could not be made.
  Paths::createDirectories(dir);
  return dir;
}


}  // namespace

std::string Paths::documents() {
  std::string dir = appDirectoryPath("XDG_DATA_HOME", ".local/share", "data");
  // Unlike the other getters, this goes through createPrivateDirectory, so permissions are
  // tightened on every call.
  createPrivateDirectory(dir);
  return dir;
}
std::string Paths::caches() { return appDirectory("XDG_CACHE_HOME", ".cache", "cache"); }
std::string Paths::configuration() { return appDirectory("XDG_CONFIG_HOME", ".config", "config"); }

std::string Paths::temporary() {
  std::string root = env("VARDO_HOME");
  // TMPDIR is used as is, with no "vardo" below it.
  std::string dir = !root.empty() ? join(root, "tmp") : env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  createDirectories(dir);
  return dir;
}

std::string Paths::join(std::string_view a, std::string_view b) {
  // join("/a/", "b") gives "/a/b", join("/", "b") gives "/b", join("", "b") gives "b", join("/a",
  // "/c") gives "/c", and join("/a/", "") gives "/a".
  if (a.empty() || (!b.empty() && b[0] == '/')) return std::string(b);
  std::string out(a);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (b.empty()) return out;
  if (out != "/") out += '/';
  out += b;
  return out;
}

std::string Paths::parent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string Paths::lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  // lastComponent("/a/b/") gives "b"; lastComponent("/") gives "".
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool Paths::createDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Errors are dropped; the answer comes from isDirectory, so a directory that already existed
  // gives true.
  return isDirectory(path);
}

bool Paths::createPrivateDirectory(const std::string& path) {
  if (path.empty()) return false;
  // Only ENOENT makes parents and retries. Any other mkdir failure, or the retry's result, is
  // judged by the stat below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
    createDirectories(parent(path));
    ::mkdir(path.c_str(), 0700);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Group and other bits are removed, keeping the owner's: 0755 becomes 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0) return false;
  return true;
}

bool Paths::fileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool Paths::isDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Paths::isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Paths::removeAll(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  struct stat st {};
  // lstat is used, so a dangling symlink still at the path counts as not removed.
  return ::lstat(path.c_str(), &st) != 0;
}

bool Paths::atomicWrite(const std::string& path, const Bytes& bytes, mode_t mode) {
  if (path.empty()) return false;
  if (isDirectory(path)) {
    // A directory is refused before any temporary file is made.
    WriteReports::report(path, EISDIR);
    return false;
  }
  rl::assertBlockingAllowed("an fsync (core::Paths::atomicWrite)");
  const std::string dir = parent(path);
  // The temporary sits in the target's own directory, so the rename stays on one filesystem. Its
  // name has the form isAtomicWriteTemporary accepts.
  std::string tmpl = join(dir, "." + lastComponent(path) + ".tmp-XXXXXX");
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    WriteReports::report(path, errno);
    return false;
  }
  struct stat st {};
  // mkstemp makes the file 0600, so fchmod sets either the replaced file's bits (including setuid,
  // setgid and sticky) or `mode`.
  const mode_t finalMode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The errno of the first step that fails.
  int error = 0;
  auto step = [&error](bool done) {
    // writeAll can fail on a zero-byte write without setting errno; clearing errno first and
    // falling back to EIO keeps the reported code meaningful.
    if (!done && error == 0) error = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  bool ok = step(::fchmod(fd, finalMode) == 0) && step(writeAll(fd, text)) && step(::fsync(fd) == 0);
  // close is evaluated before `&& ok`, so the descriptor is closed even after an earlier failure.
  ok = step(::close(fd) == 0) && ok;
  if (ok) ok = step(::rename(tmpl.c_str(), path.c_str()) == 0);
  if (!ok) {
    ::unlink(tmpl.c_str());
    WriteReports::report(path, error);
    return false;
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures of the directory fsync are ignored; the rename has already happened.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  WriteReports::report(path, 0);
  return true;
}

bool Paths::atomicWrite(const std::string& path, std::string_view text, mode_t mode) {
  return atomicWrite(path, Bytes(text.begin(), text.end()), mode);
}

bool Paths::isAtomicWriteTemporary(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kRandom = 6;  // mkstemp's XXXXXX
  // The smallest match is 13 characters, e.g. ".x.tmp-a1B2c3"; "..tmp-abcdef" (12) is refused.
  if (name.size() < 1 + 1 + kMark.size() + kRandom || name[0] != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  for (char c : random)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return name.substr(name.size() - kRandom - kMark.size(), kMark.size()) == kMark;
}

std::size_t Paths::removeAtomicWriteLeftovers(const std::string& directory, Date olderThan) {
  constexpr int kMaxDepth = 8;
  constexpr std::size_t kMaxEntries = 100000;
  rl::assertBlockingAllowed("a walk of a directory (core::Paths::removeAtomicWriteLeftovers)");
  if (!isDirectory(directory)) return 0;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(
      directory, std::filesystem::directory_options::skip_permission_denied, ec);
  std::size_t removed = 0;
  std::size_t seen = 0;
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (++seen > kMaxEntries) break;
    // At depth 8, the directory is listed but not entered. The iterator is not told to follow
    // directory symlinks.
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    const std::string path = it->path().string();
    if (!isAtomicWriteTemporary(lastComponent(path))) continue;
    struct stat st {};
    // lstat skips symlinks whose names match, as well as anything that is not a regular file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const double changed = static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
    // Only files strictly older than olderThan are unlinked, and only successful unlinks are
    // counted.
    if (changed < olderThan.secondsSince1970 && ::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

std::optional<Bytes> Paths::readFile(const std::string& path) { return readFile(path, nullptr); }

std::optional<Bytes> Paths::readFile(const std::string& path, std::string* why) {
  if (why) why->clear();
  const RegularFile::Opened opened = RegularFile::openForReading(path);
  if (opened.fd < 0) {
    // A missing file leaves *why empty; errno is set in every failure case for callers such as
    // PropertyList::readFile.
    if (why && !opened.missing()) *why = opened.why;
    errno = opened.error;
    return std::nullopt;
  }
  const int fd = opened.fd;
  struct stat st {};
  // If fstat fails, the reserve is 0 and reading goes on regardless.
  if (::fstat(fd, &st) != 0) st.st_size = 0;
  Bytes out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // An interrupted read is retried; any other error closes the descriptor and restores errno
      // after close.
      if (errno == EINTR) continue;
      const int error = errno;
      if (why) *why = FolderCheck::causeText(error);
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

std::optional<std::string> Paths::readTextFile(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  // The bytes are copied unchecked; no UTF-8 validation is done.
  return std::string(bytes->begin(), bytes->end());
}

bool Paths::writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace core
