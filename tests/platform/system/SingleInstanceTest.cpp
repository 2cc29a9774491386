// One application per data directory: the locks of its folders, and the requests later starts send to
// the first, hostile ones among them.

#include "platform/system/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/runloop/RunLoop.h"
#include "tests/support/TempDir.h"

using sys::SingleInstance;

namespace {

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Sends `bytes` to the instance of `directory`, ends its side, and returns what came back.
std::string exchange(const std::string& directory, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string name = SingleInstance::socketName(realPath(directory));
  std::memcpy(addr.sun_path, name.data(), name.size());
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rl::RunLoop::setMainThread();
    rl::RunLoop::main().clear();
  }
  void TearDown() override { rl::RunLoop::main().clear(); }
};

TEST_F(SingleInstanceTest, OneHolderPerDirectoryUntilItGoes) {
  testsupport::TempDir a, b;
  SingleInstance::Claim first = SingleInstance::claim(a.path(), true);
  ASSERT_TRUE(first.instance) << first.error;
  const SingleInstance::Claim second = SingleInstance::claim(a.path(), true);
  EXPECT_FALSE(second.instance);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_EQ(second.holder, ::getpid());
  // Another directory is another instance.
  const SingleInstance::Claim beside = SingleInstance::claim(b.path(), false);
  EXPECT_TRUE(beside.instance) << beside.error;
  // Gone: the directory is free again, and nothing answers for it meanwhile.
  first.instance.reset();
  EXPECT_EQ(SingleInstance::askToRaise(a.path(), "", 2), SingleInstance::Answer::NoAnswer);
  EXPECT_TRUE(SingleInstance::claim(a.path(), true).instance);
}

// The folders of one start are its own: a start that shares only the cache (or configuration) folder
// with a running one does not run beside it, and knows the other is on another data directory; one on
// the same data directory knows it is, whichever of the shared folders it finds held first.
TEST_F(SingleInstanceTest, NoFolderIsSharedWithAStartOnAnotherDataDirectory) {
  testsupport::TempDir root;
  const std::string r = root.path();
  for (const char* name : {"dataA", "dataB", "cache", "cacheB", "configA", "configB", "a0", "z9"})
    ASSERT_TRUE(core::Paths::createDirectories(r + "/" + name));
  SingleInstance::Claim first = SingleInstance::claim({r + "/dataA", r + "/cache", r + "/configA"}, false);
  ASSERT_TRUE(first.instance) << first.error;
  EXPECT_TRUE(first.notLocked.empty());

  struct Case {
    const char* name;
    std::vector<std::string> folders;
    std::string held;
    bool sameData;
  };
  const Case cases[] = {
      {"another data directory, the same cache",
       {r + "/dataB", r + "/cache", r + "/configB"},
       r + "/cache",
       false},
      {"another data directory, the same configuration",
       {r + "/dataB", r + "/cacheB", r + "/configA"},
       r + "/configA",
       false},
      {"the same data directory, other folders",
       {r + "/dataA", r + "/cacheB", r + "/configB"},
       r + "/dataA",
       true},
      {"the same folders given in another order",
       {r + "/dataA", r + "/configA", r + "/cache"},
       r + "/cache",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SingleInstance::Claim second = SingleInstance::claim(c.folders, false);
    EXPECT_FALSE(second.instance);
    EXPECT_TRUE(second.heldElsewhere);
    EXPECT_EQ(second.holder, ::getpid());
    EXPECT_EQ(second.heldDirectory, c.held);
    EXPECT_EQ(second.sameDataDirectory, c.sameData);
  }
  // A start that stops at a held folder lets go of the folders it had locked before it: a0 sorts
  // before the held cache, z9 after it.
  EXPECT_TRUE(SingleInstance::claim({r + "/a0", r + "/cache"}, false).heldElsewhere);
  EXPECT_TRUE(SingleInstance::claim({r + "/a0", r + "/z9"}, false).instance);
  // One folder given twice is locked once.
  EXPECT_TRUE(SingleInstance::claim({r + "/dataB", r + "/dataB", r + "/cacheB"}, false).instance);
}

TEST_F(SingleInstanceTest, ALockPathThatIsRefusedStopsTheStartWithItsReason) {
  testsupport::TempDir root;
  const std::string r = root.path();
  for (const char* name : {"data", "cache", "config"})
    ASSERT_TRUE(core::Paths::createDirectories(r + "/" + name));
  ASSERT_TRUE(core::Paths::createDirectories(r + "/config/instance.lock"));
  const std::vector<std::string> folders = {r + "/data", r + "/cache", r + "/config"};
  const SingleInstance::Claim claim = SingleInstance::claim(folders, true);
  EXPECT_FALSE(claim.instance);
  EXPECT_FALSE(claim.heldElsewhere);
  EXPECT_NE(claim.error.find(r + "/config/instance.lock"), std::string::npos) << claim.error;
  // Refused, it holds nothing: once the directory is gone, a start runs.
  ASSERT_TRUE(core::Paths::removeAll(r + "/config/instance.lock"));
  EXPECT_TRUE(SingleInstance::claim(folders, true).instance);
}

// A data directory that cannot hold a lock file (it is missing and cannot be made, or read-only) is
// told, and kept to one instance all the same, by the name of the instance's socket.
TEST_F(SingleInstanceTest, ADataDirectoryWithoutALockFileIsStillKeptToOneInstance) {
  testsupport::TempDir root;
  const std::string data = root.path() + "/missing/data";
  SingleInstance::Claim first = SingleInstance::claim({data, root.path()}, false);
  ASSERT_TRUE(first.instance) << first.error;
  ASSERT_EQ(first.notLocked.size(), 1u);
  EXPECT_NE(first.notLocked[0].find(data), std::string::npos) << first.notLocked[0];
  const SingleInstance::Claim second = SingleInstance::claim({data}, false);
  EXPECT_FALSE(second.instance);
  EXPECT_TRUE(second.heldElsewhere);
  EXPECT_TRUE(second.sameDataDirectory);
  EXPECT_EQ(SingleInstance::askToRaise(data, "", 5), SingleInstance::Answer::NoWindow);
}

TEST_F(SingleInstanceTest, ARaiseRunsOnTheMainLoopWithTheStartupIdOrSaysThereIsNoWindow) {
  testsupport::TempDir windowed, headless;
  SingleInstance::Claim window = SingleInstance::claim(windowed.path(), true);
  ASSERT_TRUE(window.instance);
  std::vector<std::string> raised;
  window.instance->onRaise([&](const std::string& id) { raised.push_back(id); });
  struct Case {
    const char* name;
    std::string startupId;
    std::string delivered;
  };
  const Case cases[] = {
      {"a desktop's startup id", "vardo-1234_TIME5678", "vardo-1234_TIME5678"},
      {"none", "", ""},
      {"one with a space is dropped", "a b", ""},
      {"one with a control character is dropped", "a\x1b[31m", ""},
      {"one past 256 characters is dropped", std::string(257, 'x'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raised.clear();
    EXPECT_EQ(SingleInstance::askToRaise(windowed.path(), c.startupId, 5), SingleInstance::Answer::Raised);
    ASSERT_TRUE(rl::RunLoop::main().runUntil([&] { return !raised.empty(); }, 5));
    EXPECT_EQ(raised, std::vector<std::string>{c.delivered});
  }
  SingleInstance::Claim none = SingleInstance::claim(headless.path(), false);
  ASSERT_TRUE(none.instance);
  EXPECT_EQ(SingleInstance::askToRaise(headless.path(), "", 5), SingleInstance::Answer::NoWindow);
}

TEST_F(SingleInstanceTest, RequestsOfAnyOtherShapeRaiseNothingAndTheInstanceGoesOnAnswering) {
  testsupport::TempDir home, other;
  SingleInstance::Claim claim = SingleInstance::claim(home.path(), true);
  ASSERT_TRUE(claim.instance);
  int raises = 0;
  claim.instance->onRaise([&](const std::string&) { ++raises; });
  const std::string dir = realPath(home.path());
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
  };
  const Case cases[] = {
      {"nothing", "", ""},
      {"another word", "quit\n" + dir + "\n\n", ""},
      {"too few lines", "raise\n" + dir + "\n", ""},
      {"bytes after the request", "raise\n" + dir + "\n\nraise\n", ""},
      {"past the size limit", "raise\n" + std::string(SingleInstance::kMaxRequestBytes + 10, '/') + "\n\n", ""},
      {"another directory under the same name", "raise\n" + realPath(other.path()) + "\n\n", "other\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exchange(home.path(), c.request), c.reply);
  }
  rl::RunLoop::main().runUntilIdle();
  EXPECT_EQ(raises, 0);
  EXPECT_EQ(SingleInstance::askToRaise(home.path(), "", 5), SingleInstance::Answer::Raised);
  EXPECT_TRUE(rl::RunLoop::main().runUntil([&] { return raises == 1; }, 5));
}

}  // namespace
