// The executable started on folders it cannot write and configuration it cannot read: each problem is
// told on stderr and in the window (the alert the headless run prints with its screens), naming the
// folder or file and the cause, and nothing that was there is lost.
//
// A read-only and a full data folder are real file systems: a read-only bind mount and a small tmpfs
// filled up, in a mount namespace of the started process's own (unshare -Urm). Where the system allows
// no such namespace those cases are skipped, and say so.

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "tests/support/TempDir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
  int status = -1;
  std::string output;  // standard output and error
};

ProcessRun run(const std::string& command) {
  ProcessRun r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string readAll(const std::string& path) {
  const auto bytes = core::Paths::readFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(missing)");
}

// A socket file at `path` (bound, then closed: the file stays).
void makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

bool namespacesAllowed() {
  static const bool allowed = run("unshare -Urm true").status == 0;
  return allowed;
}

constexpr const char* kAlert = "alert: AlertView \"启动时发现问题\"";

// The words of `alert`'s message in Latin letters that are no path (under `home`), address, file or
// entry name, or value it quotes: English the user was told in a Chinese alert.
std::string englishWords(std::string alert, const std::string& home) {
  for (std::size_t at; (at = alert.find(home)) != std::string::npos;) alert.replace(at, home.size(), "/");
  // A value the alert quotes (“...”) is the user's own.
  for (std::size_t open; (open = alert.find("“")) != std::string::npos;) {
    const std::size_t close = alert.find("”", open);
    alert.erase(open, close == std::string::npos ? std::string::npos : close + 3 - open);
  }
  std::string words, word;
  auto flush = [&] {
    const bool named = word.find_first_of("/.:_") != std::string::npos ||
                       (word.size() > 1 && std::isupper(static_cast<unsigned char>(word[0])) &&
                        std::any_of(word.begin() + 1, word.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }));
    const bool latin = std::any_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (latin && !named && word != "http" && word != "https" && word != "AlertView") words += word + " ";
    word.clear();
  };
  for (const char c : alert) {
    if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)) && std::string("/.:_-").find(c) == std::string::npos)
      flush();
    else if (static_cast<unsigned char>(c) >= 0x80)
      flush();
    else
      word += c;
  }
  flush();
  return words;
}

TEST(StartupFaults, EveryFolderOrFileThatCannotBeUsedIsNamedWithItsCauseOnStderrAndInTheWindow) {
  struct Case {
    const char* name;
    // Shell commands run in the started process's mount namespace before vardo (DIR is VARDO_HOME).
    const char* mounts;
    // Prepares VARDO_HOME before the start.
    void (*prepare)(const std::string& home);
    std::vector<std::string> stderrLines;  // DIR stands for VARDO_HOME
    std::vector<std::string> windowLines;
    const char* environment = "";  // variables set for the start
  };
  const Case cases[] = {
      {"a read-only data folder",
       "mount -o bind,ro \"$DIR/data\" \"$DIR/data\"",
       nullptr,
       {"vardo: cannot write the data folder DIR/data: read-only file system"},
       {"数据文件夹 DIR/data 无法写入：只读文件系统"}},
      {"a full data folder",
       "mount -t tmpfs -o size=64k tmpfs \"$DIR/data\" && (head -c 1M /dev/zero > \"$DIR/data/fill\" || "
       "true)",
       nullptr,
       {"vardo: cannot write the data folder DIR/data: no space left on device"},
       {"数据文件夹 DIR/data 无法写入：存储空间不足"}},
      {"a server.plist that is no property list",
       nullptr,
       [](const std::string& home) {
         std::FILE* f = std::fopen((home + "/config/server.plist").c_str(), "w");
         std::fputs("<plist><dict><key>MainAPIBase", f);
         std::fclose(f);
       },
       {"vardo: server configuration: DIR/config/server.plist: cannot be read: not a property list; using "
        "the "
        "servers http://127.0.0.1:8080/api/"},
       {"DIR/config/server.plist 无法读取：不是有效的属性列表文件", "现在使用的服务器：http://127.0.0.1:8080/api/"}},
      {"a server.plist that is a folder",
       nullptr,
       [](const std::string& home) { fs::create_directories(home + "/config/server.plist"); },
       {"vardo: server configuration: DIR/config/server.plist: cannot be read: a directory"},
       {"DIR/config/server.plist 无法读取：是文件夹，不是文件"}},
      // Whatever is not a regular file is refused at once, never waited on: a FIFO would hold the start in
      // its open() for ever.
      {"a server.plist that is a FIFO",
       nullptr,
       [](const std::string& home) { ::mkfifo((home + "/config/server.plist").c_str(), 0600); },
       {"vardo: server configuration: DIR/config/server.plist: cannot be read: a FIFO (named pipe); using the "
        "servers http://127.0.0.1:8080/api/"},
       {"DIR/config/server.plist 无法读取：是命名管道，不是普通文件"}},
      {"a server.plist that is a socket",
       nullptr,
       [](const std::string& home) { makeSocket(home + "/config/server.plist"); },
       {"vardo: server configuration: DIR/config/server.plist: cannot be read: a socket"},
       {"DIR/config/server.plist 无法读取：是套接字，不是普通文件"}},
      {"a preferences file that is a FIFO",
       nullptr,
       [](const std::string& home) { ::mkfifo((home + "/config/defaults.plist").c_str(), 0600); },
       {"vardo: the preferences file DIR/config/defaults.plist cannot be read: a FIFO (named pipe); it was moved "
        "to DIR/config/defaults.plist.unreadable-"},
       {"设置文件 DIR/config/defaults.plist 无法读取（是命名管道，不是普通文件），已移到 "
        "DIR/config/defaults.plist.unreadable-"}},
      {"a preferences file that is a socket",
       nullptr,
       [](const std::string& home) { makeSocket(home + "/config/defaults.plist"); },
       {"vardo: the preferences file DIR/config/defaults.plist cannot be read: a socket"},
       {"设置文件 DIR/config/defaults.plist 无法读取（是套接字，不是普通文件）"}},
      {"a preferences file that is a folder",
       nullptr,
       [](const std::string& home) { fs::create_directories(home + "/config/defaults.plist"); },
       {"vardo: the preferences file DIR/config/defaults.plist cannot be read: a directory"},
       {"设置文件 DIR/config/defaults.plist 无法读取（是文件夹，不是文件）"}},
      // So is whatever stands in a stored file's place: the keychain file, a record, a bank.
      {"a keychain file that is a FIFO",
       nullptr,
       [](const std::string& home) { ::mkfifo((home + "/data/keychain.plist").c_str(), 0600); },
       {"vardo: DIR/data/keychain.plist is a FIFO (named pipe), not a regular file: it is not read"},
       {"文件 DIR/data/keychain.plist 不是普通文件（命名管道），不会被读取。"}},
      {"a keychain file that is a folder",
       nullptr,
       [](const std::string& home) { fs::create_directories(home + "/data/keychain.plist"); },
       {"vardo: DIR/data/keychain.plist is a directory, not a regular file: it is not read"},
       {"文件 DIR/data/keychain.plist 不是普通文件（文件夹），不会被读取。"}},
      {"a learning record that is a socket",
       nullptr,
       [](const std::string& home) {
         fs::create_directories(home + "/data/lr");
         makeSocket(home + "/data/lr/user01.plist");
       },
       {"vardo: DIR/data/lr/user01.plist is a socket, not a regular file: it is not read"},
       {"文件 DIR/data/lr/user01.plist 不是普通文件（套接字），不会被读取。"}},
      {"a bank that is a FIFO",
       nullptr,
       [](const std::string& home) {
         fs::create_directories(home + "/cache/db");
         ::mkfifo((home + "/cache/db/GKSample.db").c_str(), 0600);
       },
       {"vardo: DIR/cache/db/GKSample.db is a FIFO (named pipe), not a regular file: it is not read"},
       {"文件 DIR/cache/db/GKSample.db 不是普通文件（命名管道），不会被读取。"}},
      {"a server.plist whose servers are no web addresses, and one in the environment",
       nullptr,
       [](const std::string& home) {
         std::FILE* f = std::fopen((home + "/config/server.plist").c_str(), "w");
         std::fputs("<plist><dict><key>MainAPIBase</key><string>ftp://exam.example.org/api/</string>"
                    "<key>ResourceRoot</key><integer>7</integer>"
                    "<key>UpdateCentreBase</key><string>http://uc.example.org/uc/api/?x=1</string></dict></plist>",
                    f);
         std::fclose(f);
       },
       {"vardo: server configuration: DIR/config/server.plist MainAPIBase = \"ftp://exam.example.org/api/\": not "
        "an absolute http or https URL; DIR/config/server.plist ResourceRoot: not a string; "
        "DIR/config/server.plist UpdateCentreBase = \"http://uc.example.org/uc/api/?x=1\": a base has no query "
        "or fragment; environment VARDO_VCODE_BASE: VerificationCodeBase = \"code server\": not an absolute "
        "http or https URL; using the servers http://127.0.0.1:8080/api/"},
       {"DIR/config/server.plist 中的 MainAPIBase = “ftp://exam.example.org/api/”：不是 http 或 https 开头的完整网址",
        "DIR/config/server.plist 中的 ResourceRoot 不是字符串",
        "DIR/config/server.plist 中的 UpdateCentreBase = “http://uc.example.org/uc/api/?x=1”：服务器地址不能带“?”或“#”之后的部分",
        "环境变量 VARDO_VCODE_BASE = “code server”：不是 http 或 https 开头的完整网址"},
       "VARDO_VCODE_BASE='code server'"},
      {"a preferences file that is no property list",
       nullptr,
       [](const std::string& home) {
         std::FILE* f = std::fopen((home + "/config/defaults.plist").c_str(), "w");
         std::fputs("my settings, half written", f);
         std::fclose(f);
       },
       {"vardo: the preferences file DIR/config/defaults.plist cannot be read: not a property list; it was "
        "moved "
        "to DIR/config/defaults.plist.unreadable-"},
       {"设置文件 DIR/config/defaults.plist 无法读取（不是有效的属性列表文件），已移到 "
        "DIR/config/defaults.plist.unreadable-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mounts && !namespacesAllowed()) {
      std::printf("skipped (%s): this system lets no process make a mount namespace of its own\n", c.name);
      continue;
    }
    testsupport::TempDir dir;
    const std::string home = dir.path();
    for (const char* sub : {"data", "cache", "config"}) fs::create_directories(home + "/" + sub);
    const std::string kept = home + "/data/kept.plist";
    ASSERT_TRUE(core::Paths::atomicWrite(kept, std::string_view("what the user had")));
    if (c.prepare) c.prepare(home);
    // Bounded: a start that waits on what it reads fails here instead of holding the test for ever.
    const std::string start =
        std::string(c.environment) + " timeout -k 5 120 " + quoted(VARDO_EXECUTABLE) + " --headless --print-screens";
    const std::string command = c.mounts ? "DIR=" + quoted(home) + " VARDO_HOME=" + quoted(home) +
                                               " unshare -Urm sh -c " +
                                               quoted(std::string(c.mounts) + " && exec " + start)
                                         : "VARDO_HOME=" + quoted(home) + " " + start;
    const ProcessRun r = run(command);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("SelectSortViewController")) << "it started all the same";
    EXPECT_THAT(r.output, HasSubstr(kAlert));
    auto withHome = [&home](std::string text) {
      for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, home);
      return text;
    };
    const std::string alert = r.output.substr(std::min(r.output.find(kAlert), r.output.size()));
    for (const std::string& line : c.stderrLines) EXPECT_THAT(r.output, HasSubstr(withHome(line)));
    for (const std::string& line : c.windowLines) EXPECT_THAT(alert, HasSubstr(withHome(line)));
    // The alert is Chinese through and through: past the paths, addresses, names and values it quotes,
    // no word of English (stderr says it in English).
    EXPECT_EQ(englishWords(alert, home), "") << alert;
    EXPECT_EQ(readAll(kept), "what the user had");
  }
}

// The preferences file put aside keeps every byte; a start without problems shows no alert.
TEST(StartupFaults, AnUnreadablePreferencesFileIsKeptAsideAndACleanStartSaysNothing) {
  testsupport::TempDir dir;
  const std::string home = dir.path();
  fs::create_directories(home + "/config");
  const std::string text = "my settings, half written";
  ASSERT_TRUE(core::Paths::atomicWrite(home + "/config/defaults.plist", std::string_view(text)));
  const std::string start =
      "VARDO_HOME=" + quoted(home) + " " + quoted(VARDO_EXECUTABLE) + " --headless --print-screens";
  ProcessRun r = run(start);
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(home + "/config"))
    if (entry.path().filename().string().starts_with("defaults.plist.unreadable-"))
      aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readAll(aside[0]), text);

  r = run(start);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_THAT(r.output, HasSubstr("SelectSortViewController"));
  EXPECT_THAT(r.output, Not(HasSubstr(kAlert)));
  EXPECT_THAT(r.output, Not(HasSubstr("vardo: cannot write")));
  EXPECT_THAT(r.output, Not(HasSubstr("cannot be read")));
}

}  // namespace
