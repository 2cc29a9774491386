// The executable's start against the locks of its folders: a lock path of any kind in the data
// directory is taken or refused with its reason; a start that would share its cache or configuration
// folder with a running application on another data directory does not run, and says which folder and
// which process. The running application is this test process, holding the folders as vardo does.

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/core/Paths.h"
#include "platform/runloop/RunLoop.h"
#include "platform/system/SingleInstance.h"
#include "tests/support/TempDir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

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

TEST(InstanceStart, ALockPathInTheDataDirectoryIsReplacedOrRefusedWithItsReason) {
  struct Case {
    const char* name;
    int (*make)(const char* path);
    int status;
  };
  const Case cases[] = {
      {"a dangling symbolic link", [](const char* p) { return ::symlink("/nonexistent/vardo.lock", p); }, 0},
      {"a FIFO", [](const char* p) { return ::mkfifo(p, 0600); }, 0},
      {"a directory", [](const char* p) { return ::mkdir(p, 0700); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir home;
    ASSERT_TRUE(core::Paths::createDirectories(home.path() + "/data"));
    const std::string lock = home.path() + "/data/instance.lock";
    ASSERT_EQ(c.make(lock.c_str()), 0);
    const ProcessRun r = run("VARDO_HOME=" + quoted(home.path()) + " " + quoted(VARDO_EXECUTABLE) +
                             " --headless --print-screens");
    EXPECT_EQ(r.status, c.status) << r.output;
    if (c.status == 0) {
      EXPECT_THAT(r.output, HasSubstr("SelectSortViewController")) << "it started";
      struct stat st {};
      EXPECT_TRUE(::lstat(lock.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "a plain lock file replaced it";
    } else {
      EXPECT_THAT(r.output, HasSubstr("vardo: " + lock + " is a directory"));
      EXPECT_THAT(r.output, Not(HasSubstr("SelectSortViewController"))) << "it did not start";
    }
  }
}

// The XDG layout, without VARDO_HOME: two data folders, one cache folder.
TEST(InstanceStart, AStartSharingTheCacheFolderWithARunningApplicationDoesNotRun) {
  rl::RunLoop::setMainThread();
  testsupport::TempDir root;
  const std::string r = root.path();
  for (const char* name : {"home", "dataA/vardo", "dataB/vardo", "cache/vardo", "cacheB/vardo",
                           "configA/vardo", "configB/vardo"})
    ASSERT_TRUE(core::Paths::createDirectories(r + "/" + name));
  // The running application: data A, the shared cache, configuration A.
  sys::SingleInstance::Claim running =
      sys::SingleInstance::claim({r + "/dataA/vardo", r + "/cache/vardo", r + "/configA/vardo"}, true);
  ASSERT_TRUE(running.instance) << running.error;

  const auto start = [&](const std::string& cache, const std::string& args) {
    return run("env -u VARDO_HOME -u DISPLAY -u WAYLAND_DISPLAY HOME=" + quoted(r + "/home") +
               " XDG_DATA_HOME=" + quoted(r + "/dataB") + " XDG_CACHE_HOME=" + quoted(cache) +
               " XDG_CONFIG_HOME=" + quoted(r + "/configB") + " " + quoted(VARDO_EXECUTABLE) + args);
  };
  struct Case {
    const char* name;
    std::string args;
  };
  const Case cases[] = {{"headless", " --headless --print-screens"}, {"a window start", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessRun shared = start(r + "/cache", c.args);
    EXPECT_EQ(shared.status, 1) << shared.output;
    EXPECT_THAT(shared.output, HasSubstr("another vardo (process " + std::to_string(::getpid()) + ")"));
    EXPECT_THAT(shared.output, HasSubstr(r + "/cache/vardo"));
    EXPECT_THAT(shared.output, HasSubstr("does not start"));
  }
  // A cache folder of its own: it runs beside the other.
  const ProcessRun beside = start(r + "/cacheB", " --headless --print-screens");
  EXPECT_EQ(beside.status, 0) << beside.output;
  EXPECT_THAT(beside.output, HasSubstr("SelectSortViewController"));
}

}  // namespace
