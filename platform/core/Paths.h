#pragma once
// core::Paths: where the application keeps its files, and the small file helpers every layer uses.
//
//   documents      $XDG_DATA_HOME/vardo   (default ~/.local/share/vardo)
//   caches         $XDG_CACHE_HOME/vardo  (default ~/.cache/vardo)
//   configuration  $XDG_CONFIG_HOME/vardo (default ~/.config/vardo)
//   temporary      $TMPDIR                (default /tmp)
//
// VARDO_HOME=DIR overrides all four: DIR/data, DIR/cache, DIR/config and DIR/tmp (tests use it).
// The environment is read on every call. The four directory getters create their directory when it
// is missing (as the phone platform guarantees they exist); failures there are silent, the write that
// follows reports them. The documents directory holds the user's own data (the keychain file among
// it) and is private: made 0700, and one found open to others is tightened to 0700 at each call.

#include <sys/types.h>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Date.h"
#include "platform/core/Value.h"

namespace core {

class Paths {
 public:
  static std::string documents();
  static std::string caches();
  static std::string configuration();
  static std::string temporary();

  // a + "/" + b without doubled slashes; b absolute gives b.
  static std::string join(std::string_view a, std::string_view b);
  static std::string parent(std::string_view path);         // "/a/b/c.txt" -> "/a/b"; "c" -> "."
  static std::string lastComponent(std::string_view path);  // "/a/b/c.txt" -> "c.txt"

  // mkdir -p. Returns whether the directory exists afterwards.
  static bool createDirectories(const std::string& path);
  // mkdir -p, the last directory private to the user: made 0700, or, when it exists, its group and
  // other permission bits removed. Missing parents get the usual mode. Returns whether a directory
  // that only its owner can enter exists afterwards.
  static bool createPrivateDirectory(const std::string& path);
  static bool fileExists(const std::string& path);  // anything at the path (file or directory)
  static bool isDirectory(const std::string& path);
  static bool isRegularFile(const std::string& path);
  // Removes a file or a directory tree. True when nothing is left at the path (also when nothing was).
  static bool removeAll(const std::string& path);

  // Replaces the file at path with bytes: written to a temporary file in the same directory, flushed
  // to disk, then renamed over the target, so readers see the old or the new file, never half of one.
  // The directory must exist. A new file gets `mode`; a replaced file keeps its mode.
  // It waits for the disk: a blocking call (rl::assertBlockingAllowed), not for a running main thread.
  // Each outcome is told to core::WriteReports (a failure with the errno of the step that failed; the
  // file at the path is then as it was, and the temporary file is gone).
  static bool atomicWrite(const std::string& path, const Bytes& bytes, mode_t mode = 0644);
  static bool atomicWrite(const std::string& path, std::string_view text, mode_t mode = 0644);
  // Whether `name` (a last component) is one of atomicWrite's temporary files: "." + the target's name
  // + ".tmp-" + six letters or digits.
  static bool isAtomicWriteTemporary(std::string_view name);
  // Removes the temporary files that writes cut short left behind (a process killed between making
  // the temporary file and the rename): regular files in `directory` and its subdirectories (at most 8
  // levels down, 100000 entries looked at; links are not followed) whose name isAtomicWriteTemporary
  // and that were last changed before `olderThan`, so a save another process is making now keeps its
  // file. Nothing else is touched. Returns how many were removed. Reads the disk: a blocking call.
  static std::size_t removeAtomicWriteLeftovers(const std::string& directory, Date olderThan);
  // The bytes of the regular file at `path` (core::RegularFile: a FIFO, socket, device or directory there
  // is refused at once, never waited on); nullopt when missing or unreadable, with the reason in *why
  // ("" when nothing is there at all).
  static std::optional<Bytes> readFile(const std::string& path);
  static std::optional<Bytes> readFile(const std::string& path, std::string* why);
  // Writes all of bytes to the descriptor, again after an interruption or a short write; false when a
  // write fails or writes nothing.
  static bool writeAll(int fd, std::string_view bytes);
  static std::optional<std::string> readTextFile(const std::string& path);
};

}  // namespace core
