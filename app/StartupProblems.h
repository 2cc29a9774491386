#pragma once
// StartupProblems: what keeps the application from working as configured, found at start-up and told
// where the user is, on stderr at once and in the window once it is up (one alert, "启动时发现问题"):
//   - a data, cache or configuration folder that cannot be written (core::FolderCheck: read-only, full,
//     missing and not creatable, not a folder, not the user's), named with the cause;
//   - a server configuration file that cannot be read or holds unusable values (ServerConfig's
//     problems), named with its path and why, with the servers used instead;
//   - a preferences file (the user defaults) that cannot be read: named with its path and why, and moved
//     aside to "<name>.unreadable-<time>" (when the folder allows it), so the defaults written later do
//     not replace what was in it;
//   - something that is no regular file where the application keeps the files it reads (the data
//     folder with the keychain file and the records, the banks in caches/db, the update packs in
//     caches/downloadCache): a FIFO, a socket, a device, a link to one of them, or a folder in the
//     keychain file's place, named with its path and kind. Each reader refuses such a file at once
//     (core::RegularFile); this tells the user why. The folders are looked through to kMaxDepth levels and
//     kMaxFilesLookedAt entries, and at most kMaxFilesTold such files are named.
// Each problem has a line for stderr ("vardo: ..." in English) and one for the window (Chinese).
// collect reads and writes the disk: for start-up, before the run loop runs. show is main-thread.

#include <cstddef>
#include <string>
#include <vector>

struct StartupProblem {
  std::string console;  // without the "vardo: " prefix
  std::string window;
};

class StartupProblems {
 public:
  static constexpr const char* kAlertTitle = "启动时发现问题";
  static constexpr int kMaxDepth = 4;
  static constexpr std::size_t kMaxFilesLookedAt = 20000;
  static constexpr std::size_t kMaxFilesTold = 10;

  // The problems of the current folders (core::Paths), ServerConfig::load() and the defaults file.
  static std::vector<StartupProblem> collect();
  // "vardo: <console>" for each, on stderr.
  static void print(const std::vector<StartupProblem>& problems);
  // One alert with every window line (nothing when there is none).
  static void show(const std::vector<StartupProblem>& problems);
};
