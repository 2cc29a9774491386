// The session bus and runtime folder of a window's run: without a session bus none is started and the
// run keeps its runtime files in a folder of its own, gone at its end (the Wayland display still
// reached; the programs it opens for the user get the user's session); with one, the desktop's runtime folder keeps them, and the run removes what WebKit's sandbox
// made for it there, nothing of anyone else's.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/system/ChildEnvironment.h"
#include "platform/system/RuntimeFolder.h"
#include "tests/support/TempDir.h"

namespace {

// The variables a case sets, as they were before it.
class SavedEnvironment {
 public:
  SavedEnvironment() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) set(kNames[i], saved_[i]);
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS",
                                           "XDG_RUNTIME_DIR",
                                           "WAYLAND_DISPLAY",
                                           "VARDO_USERS_DBUS_SESSION_BUS_ADDRESS",
                                           "VARDO_USERS_XDG_RUNTIME_DIR",
                                           "VARDO_USERS_WAYLAND_DISPLAY",
                                           "VARDO_USERS_UNSET"};
  std::vector<std::optional<std::string>> saved_;
};

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "(unset)";
}

// A listening socket at `path` (kept open by the returned descriptor).
int socketAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  ::listen(fd, 1);
  return fd;
}

void touch(const std::string& path) {
  core::Paths::createDirectories(core::Paths::parent(path));
  std::ofstream(path) << "x";
}

TEST(RuntimeFolder, WithoutASessionBusTheRunHasAFolderOfItsOwnAndStartsNoBus) {
  struct Case {
    const char* name;
    std::optional<std::string> address;
  };
  const Case cases[] = {{"unset", std::nullopt}, {"named empty", std::string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedEnvironment saved;
    testsupport::TempDir session, home;
    const int display = socketAt(session.path() + "/wayland-7");
    SavedEnvironment::set("DBUS_SESSION_BUS_ADDRESS", c.address);
    ::setenv("XDG_RUNTIME_DIR", session.path().c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", "wayland-7", 1);
    const std::string own = home.path() + "/cache/runtime";
    touch(own + "/.flatpak/webkit-1-4/bwrapinfo.json");  // a run before crashed

    sys::RuntimeFolder runtime = sys::RuntimeFolder::setUp(own);
    EXPECT_TRUE(runtime.ownFolder());
    EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), "") << "no bus is started: the bus is named empty";
    EXPECT_EQ(env("XDG_RUNTIME_DIR"), own);
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is the user's alone";

    runtime.takeOver();
    EXPECT_FALSE(core::Paths::fileExists(own + "/.flatpak")) << "what a crashed run left goes";
    // The display is reached where GTK and the web sandbox look for it.
    ASSERT_EQ(::stat((own + "/wayland-7").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(env("WAYLAND_DISPLAY"), "wayland-7");
    // A program opened for the user (a browser) runs in the user's session, not in the folder that goes.
    const std::vector<std::string> others = sys::environmentForOtherPrograms();
    const auto has = [&](const std::string& entry) { return std::find(others.begin(), others.end(), entry) != others.end(); };
    EXPECT_TRUE(has("XDG_RUNTIME_DIR=" + session.path()));
    EXPECT_FALSE(has("XDG_RUNTIME_DIR=" + own));
    EXPECT_TRUE(has("WAYLAND_DISPLAY=wayland-7"));
    EXPECT_EQ(has("DBUS_SESSION_BUS_ADDRESS="), c.address.has_value()) << "the user's bus, as the user named it";
    for (const std::string& entry : others) EXPECT_NE(entry.rfind("VARDO_USERS_", 0), 0u) << entry;

    touch(own + "/.flatpak/webkit-2-4/bwrapinfo.json");
    runtime.cleanUp();
    EXPECT_FALSE(core::Paths::fileExists(own));
    EXPECT_TRUE(core::Paths::fileExists(session.path() + "/wayland-7")) << "the display's own socket stays";
    ::close(display);
  }
}

TEST(RuntimeFolder, WithASessionBusTheRunRemovesOnlyWhatTheSandboxMadeForIt) {
  SavedEnvironment saved;
  testsupport::TempDir session, home;
  const int bus = socketAt(session.path() + "/bus");
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", session.path().c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  const std::string mine = "webkit-" + std::to_string(::getpid());
  const std::string others = session.path() + "/.flatpak/" + mine + "0-4";

  sys::RuntimeFolder runtime = sys::RuntimeFolder::setUp(home.path() + "/runtime");
  EXPECT_FALSE(runtime.ownFolder());
  EXPECT_EQ(runtime.path(), session.path());
  EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), "(unset)");
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), session.path());
  EXPECT_FALSE(core::Paths::fileExists(home.path() + "/runtime"));
  runtime.takeOver();
  touch(session.path() + "/.flatpak/" + mine + "-4/bwrapinfo.json");
  touch(session.path() + "/.flatpak/" + mine + "-11/bwrapinfo.json");
  core::Paths::createDirectories(session.path() + "/webkitgtk");
  runtime.cleanUp();
  EXPECT_FALSE(core::Paths::fileExists(session.path() + "/.flatpak")) << "made by the run, and empty";
  EXPECT_FALSE(core::Paths::fileExists(session.path() + "/webkitgtk"));

  // Another program's instance (a process id that begins like this one's) and its folders stay.
  sys::RuntimeFolder again = sys::RuntimeFolder::setUp(home.path() + "/runtime");
  touch(others + "/bwrapinfo.json");
  again.takeOver();
  touch(session.path() + "/.flatpak/" + mine + "-4/bwrapinfo.json");
  again.cleanUp();
  EXPECT_TRUE(core::Paths::fileExists(others + "/bwrapinfo.json"));
  EXPECT_FALSE(core::Paths::fileExists(session.path() + "/.flatpak/" + mine + "-4"));
  EXPECT_TRUE(core::Paths::fileExists(session.path() + "/bus"));
  ::close(bus);
}

TEST(RuntimeFolder, ABusNamedInTheEnvironmentOrAFolderPathTooLongKeepsTheSessionsFolder) {
  SavedEnvironment saved;
  testsupport::TempDir session, home;
  ::setenv("XDG_RUNTIME_DIR", session.path().c_str(), 1);

  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere/bus", 1);
  sys::RuntimeFolder named = sys::RuntimeFolder::setUp(home.path() + "/runtime");
  EXPECT_FALSE(named.ownFolder());
  EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/nowhere/bus");

  // No bus, but no room for socket names under the folder: still no bus started.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string tooLong = home.path() + "/" + std::string(sys::RuntimeFolder::kLongestPath, 'r');
  sys::RuntimeFolder cramped = sys::RuntimeFolder::setUp(tooLong);
  EXPECT_FALSE(cramped.ownFolder());
  EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), "");
  EXPECT_EQ(env("XDG_RUNTIME_DIR"), session.path());
  EXPECT_FALSE(core::Paths::fileExists(tooLong));
}

// A start that finds another application on its folders takes nothing over: the folder the other one
// uses stays as it is.
TEST(RuntimeFolder, ARunThatDidNotTakeTheFolderOverRemovesNothing) {
  SavedEnvironment saved;
  testsupport::TempDir session, home;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", session.path().c_str(), 1);
  const std::string own = home.path() + "/runtime";
  touch(own + "/webkitgtk/bus-proxy-1");  // the other run's
  sys::RuntimeFolder second = sys::RuntimeFolder::setUp(own);
  second.cleanUp();
  EXPECT_TRUE(core::Paths::fileExists(own + "/webkitgtk/bus-proxy-1"));
}

}  // namespace
