// The lock file of one folder, whatever is found at its path: a plain or stale file is taken, a link, a
// FIFO or a socket is replaced by a file (never touching what a link points to), a directory is refused
// with its reason; in every case there is never more than one holder, also when starts race, and a
// holder that dies leaves nothing that blocks.

#include "platform/system/InstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Paths.h"
#include "tests/support/TempDir.h"

using sys::InstanceLock;
using State = InstanceLock::State;

namespace {

const std::string kData = "/home/someone/.local/share/vardo";

std::string lockPath(const std::string& folder) { return folder + "/" + InstanceLock::kFileName; }

bool isPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The names in `folder` other than the lock file and what the case put there itself.
std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != InstanceLock::kFileName && name != "elsewhere") out.push_back(name);
  }
  return out;
}

bool makeSocketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// What a case puts at the lock path of `folder` (with "elsewhere" beside it for a link's target).
struct LockPathCase {
  const char* name;
  std::function<bool(const std::string& folder)> make;
  bool taken;  // replaced or taken; otherwise refused
};

const std::vector<LockPathCase>& lockPathCases() {
  static const std::vector<LockPathCase> cases = {
      {"nothing yet", [](const std::string&) { return true; }, true},
      {"a plain empty file", [](const std::string& f) { return core::Paths::atomicWrite(lockPath(f), ""); },
       true},
      {"the stale file of a process gone",
       [](const std::string& f) { return core::Paths::atomicWrite(lockPath(f), "999999\n/gone/data\n"); },
       true},
      {"a dangling symbolic link",
       [](const std::string& f) {
         return ::symlink((f + "/missing/target").c_str(), lockPath(f).c_str()) == 0;
       },
       true},
      {"a symbolic link to a file elsewhere",
       [](const std::string& f) {
         return core::Paths::atomicWrite(f + "/elsewhere", "the user's notes") &&
                ::symlink((f + "/elsewhere").c_str(), lockPath(f).c_str()) == 0;
       },
       true},
      {"a FIFO", [](const std::string& f) { return ::mkfifo(lockPath(f).c_str(), 0600) == 0; }, true},
      {"a socket", [](const std::string& f) { return makeSocketAt(lockPath(f)); }, true},
      {"an empty directory", [](const std::string& f) { return ::mkdir(lockPath(f).c_str(), 0700) == 0; },
       false},
      {"a directory with files in it",
       [](const std::string& f) {
         return ::mkdir(lockPath(f).c_str(), 0700) == 0 &&
                core::Paths::atomicWrite(lockPath(f) + "/keep", "kept");
       },
       false},
  };
  return cases;
}

TEST(InstanceLock, EachKindOfLockPathIsTakenOrRefusedWithItsReasonAndNeverHeldTwice) {
  for (const LockPathCase& c : lockPathCases()) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string folder = dir.path();
    ASSERT_TRUE(c.make(folder));

    InstanceLock::Result first = InstanceLock::take(folder, kData);
    InstanceLock::Result second = InstanceLock::take(folder, "/another/data");
    if (c.taken) {
      ASSERT_EQ(first.state, State::Held) << first.reason;
      ASSERT_TRUE(first.lock);
      EXPECT_EQ(first.lock->path(), lockPath(folder));
      EXPECT_TRUE(isPlainFile(lockPath(folder))) << "a plain file holds the lock now";
      EXPECT_EQ(core::Paths::readTextFile(lockPath(folder)),
                std::to_string(::getpid()) + "\n" + kData + "\n");
      EXPECT_EQ(second.state, State::HeldElsewhere);
      EXPECT_FALSE(second.lock);
      EXPECT_EQ(second.holder, ::getpid());
      EXPECT_EQ(second.holderData, kData);
      // Let go of, it is free for the next start.
      first.lock.reset();
      InstanceLock::Result next = InstanceLock::take(folder, kData);
      EXPECT_EQ(next.state, State::Held) << next.reason;
    } else {
      EXPECT_EQ(first.state, State::Refused);
      EXPECT_FALSE(first.lock);
      EXPECT_NE(first.reason.find(lockPath(folder)), std::string::npos) << first.reason;
      EXPECT_NE(first.reason.find("directory"), std::string::npos) << first.reason;
      EXPECT_EQ(second.state, State::Refused) << "nobody holds it, nobody runs";
      EXPECT_TRUE(std::filesystem::is_directory(lockPath(folder))) << "the directory is left as it was";
    }
    // What a link pointed to is never written nor made.
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));
    if (std::filesystem::exists(folder + "/elsewhere")) {
      EXPECT_EQ(core::Paths::readTextFile(folder + "/elsewhere"), "the user's notes");
    }
    if (std::filesystem::exists(lockPath(folder) + "/keep")) {
      EXPECT_EQ(core::Paths::readTextFile(lockPath(folder) + "/keep"), "kept");
    }
    EXPECT_EQ(leftovers(folder), std::vector<std::string>{}) << "no temporary file stays behind";
  }
}

// Starts that find the same lock path at the same moment: one holds it, every other one is told so.
TEST(InstanceLock, StartsRacingForOneLockPathGiveOneHolder) {
  constexpr int kStarts = 8;
  constexpr int kRounds = 25;
  for (const LockPathCase& c : lockPathCases()) {
    if (!c.taken) continue;
    SCOPED_TRACE(c.name);
    for (int round = 0; round < kRounds; ++round) {
      testsupport::TempDir dir;
      ASSERT_TRUE(c.make(dir.path()));
      std::vector<InstanceLock::Result> results(kStarts);
      std::barrier together(kStarts);
      std::vector<std::thread> starts;
      for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
          together.arrive_and_wait();
          results[i] = InstanceLock::take(dir.path(), kData);
        });
      }
      for (auto& t : starts) t.join();
      int held = 0;
      for (const auto& r : results) {
        EXPECT_TRUE(r.state == State::Held || r.state == State::HeldElsewhere) << r.reason;
        held += r.state == State::Held;
      }
      ASSERT_EQ(held, 1) << "round " << round;
      EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
    }
  }
}

// A folder that cannot be written holds no lock file and says so; one whose lock file is there already
// is locked all the same.
TEST(InstanceLock, AFolderThatCannotBeWrittenSaysSoOrIsLockedThroughItsFile) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string folder;
    std::string cause;
  };
  std::vector<Case> cases = {
      {"a missing folder", dir.path() + "/missing", std::strerror(ENOENT)},
      {"a file where the folder should be", dir.path() + "/file", std::strerror(ENOTDIR)},
  };
  ASSERT_TRUE(core::Paths::atomicWrite(dir.path() + "/file", "x"));
  if (::geteuid() != 0) {  // the superuser writes anywhere
    ASSERT_EQ(::mkdir((dir.path() + "/readonly").c_str(), 0500), 0);
    cases.push_back({"a read-only folder", dir.path() + "/readonly", std::strerror(EACCES)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InstanceLock::Result r = InstanceLock::take(c.folder, kData);
    EXPECT_EQ(r.state, State::Unwritable);
    EXPECT_NE(r.reason.find(c.folder), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find(c.cause), std::string::npos) << r.reason;
  }
  if (::geteuid() != 0) {
    const std::string folder = dir.path() + "/locked-before";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(core::Paths::atomicWrite(lockPath(folder), "", 0400));
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    InstanceLock::Result first = InstanceLock::take(folder, kData);
    EXPECT_EQ(first.state, State::Held) << first.reason;
    EXPECT_EQ(InstanceLock::take(folder, kData).state, State::HeldElsewhere);
  }
}

// However the holder ends, its lock goes with it.
TEST(InstanceLock, AKilledHolderLeavesNothingThatBlocks) {
  testsupport::TempDir dir;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const InstanceLock::Result r = InstanceLock::take(dir.path(), kData);
        if (r.state != State::Held) std::_Exit(3);
        ::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  const InstanceLock::Result r = InstanceLock::take(dir.path(), kData);
  EXPECT_EQ(r.state, State::Held) << r.reason;
}

}  // namespace
