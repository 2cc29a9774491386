// The application as a desktop sees it, the real executable under the tests' Xvfb: its window's
// identity (the X11 class is the application id, an icon in _NET_WM_ICON) and one application per data
// directory (a second start on the same VARDO_HOME raises the first window and exits; a start on another
// runs beside it; a headless start on a directory in use does not run; a killed instance leaves no lock).
// Driven as the processes a person starts; every wait is on an X event or the process's end, bounded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// Last: the X11 headers define macros (Bool, None, Status) the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A wait ends on what it waits for (a window, a process's end), however long a busy machine takes: the
// deadline only ends one that would never end, with the test's own message.
constexpr double kHangSeconds = 120;

// A started vardo: its process, its standard error in a file.
struct Started {
  pid_t pid = -1;
  std::string errFile;
  int status = -1;  // the exit status once it ended (-1: not yet, or killed)

  std::string err() const {
    std::ifstream in(errFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Waits at most `seconds` for the end (on a pidfd: no polling); false when it has not ended.
  bool waitEnd(double seconds) {
    if (pid < 0) return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(seconds * 1000));
      ::close(fd);
      if (ready <= 0) return false;
    }
    int raw = 0;
    if (::waitpid(pid, &raw, 0) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    pid = -1;
    return true;
  }
  void stop(int signal) {
    if (pid < 0) return;
    ::kill(pid, signal);
    waitEnd(30);
  }
};

Started start(const std::string& home, const std::string& errFile, std::vector<std::string> args = {}) {
  Started run;
  run.errFile = errFile;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("VARDO_HOME=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("VARDO_HOME=" + home);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = VARDO_EXECUTABLE;
  argv.push_back(exe.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&run.pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The X side: the top-level windows and their properties, and waits on the root's events.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask | PropertyChangeMask);
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // The root's children, bottom first.
  std::vector<Window> stack() {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      out.assign(children, children + count);
      if (children) XFree(children);
    }
    return out;
  }
  std::vector<unsigned long> cardinals(Window w, const char* name) {
    std::vector<unsigned long> out;
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 20, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success &&
        data && format == 32) {
      auto* values = reinterpret_cast<unsigned long*>(data);
      out.assign(values, values + items);
    }
    if (data) XFree(data);
    return out;
  }
  std::pair<std::string, std::string> windowClass(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display_, w, &hint)) return {};
    std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return out;
  }
  // The viewable top-level window of process `pid` (0: none).
  Window windowOf(pid_t pid) {
    for (Window w : stack()) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, w, &attributes) || attributes.map_state != IsViewable) continue;
      if (attributes.width < 100) continue;  // GTK's hidden helper windows
      const auto owner = cardinals(w, "_NET_WM_PID");
      if (!owner.empty() && static_cast<pid_t>(owner[0]) == pid) return w;
    }
    return 0;
  }
  // Waits for `done` on the root's events (windows made, mapped, restacked, properties set), at most
  // `seconds`.
  bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
      }
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    }
    return true;
  }
  int indexOf(Window w) {
    const auto all = stack();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == w) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  Display* display_;
};

TEST(SingleInstanceWindow, ASecondStartOnTheSameDataRaisesTheFirstWindowAndAnotherRunsBeside) {
  if (!std::getenv("VD_DESKTOP_TESTS")) GTEST_SKIP() << "runs in its own process: ctest desktop.instance";
  testsupport::TempDir homeA, homeB, logs;
  Screen screen;
  ASSERT_TRUE(screen.ok());
  Started a = start(homeA.path(), logs.path() + "/a.err");
  Started b;
  struct Stop {
    Started& a;
    Started& b;
    ~Stop() {
      a.stop(SIGKILL);
      b.stop(SIGKILL);
    }
  } stop{a, b};
  ASSERT_GT(a.pid, 0);
  Window wa = 0;
  ASSERT_TRUE(screen.waitFor([&] { return (wa = screen.windowOf(a.pid)) != 0; }, kHangSeconds)) << a.err();

  // Its identity: the application id as the X11 class (what the desktop entry's StartupWMClass names),
  // and an icon.
  EXPECT_EQ(screen.windowClass(wa), std::make_pair(std::string(VD_APP_ID), std::string(VD_APP_ID)));
  const auto icons = screen.cardinals(wa, "_NET_WM_ICON");
  std::vector<unsigned long> sizes;
  for (std::size_t i = 0; i + 1 < icons.size() && icons[i] * icons[i + 1] <= icons.size() - i - 2;
       i += 2 + icons[i] * icons[i + 1]) {
    EXPECT_EQ(icons[i], icons[i + 1]) << "a square icon";
    sizes.push_back(icons[i]);
  }
  EXPECT_FALSE(sizes.empty()) << "no icon in _NET_WM_ICON";

  // Another data directory: a second application beside the first, its window over it.
  b = start(homeB.path(), logs.path() + "/b.err");
  Window wb = 0;
  ASSERT_TRUE(screen.waitFor([&] { return (wb = screen.windowOf(b.pid)) != 0; }, kHangSeconds)) << b.err();
  EXPECT_GT(screen.indexOf(wb), screen.indexOf(wa));

  // The first one's directory again: it raises the first window and ends without a window of its own.
  Started again = start(homeA.path(), logs.path() + "/again.err");
  ASSERT_TRUE(again.waitEnd(kHangSeconds)) << "the second start did not end";
  EXPECT_EQ(again.status, 0) << again.err();
  EXPECT_NE(again.err().find("its window was brought to the front"), std::string::npos) << again.err();
  EXPECT_TRUE(screen.waitFor([&] { return screen.indexOf(wa) > screen.indexOf(wb); }, kHangSeconds))
      << "the first window was not raised over the other";

  // Headless on a directory in use: it does not run.
  Started headless = start(homeA.path(), logs.path() + "/headless.err", {"--headless", "--print-screens"});
  ASSERT_TRUE(headless.waitEnd(kHangSeconds));
  EXPECT_EQ(headless.status, 1) << headless.err();
  EXPECT_NE(headless.err().find("does not start on the same files"), std::string::npos) << headless.err();

  // A killed instance leaves no lock behind: the next start on its directory runs.
  a.stop(SIGKILL);
  Started after = start(homeA.path(), logs.path() + "/after.err", {"--headless", "--print-screens"});
  ASSERT_TRUE(after.waitEnd(kHangSeconds));
  EXPECT_EQ(after.status, 0) << after.err();
}

}  // namespace
