// The real executable started as a user whose desktop has no session bus (a user of its own, as root
// runs the tests: nobody; no DBUS_SESSION_BUS_ADDRESS; XDG_RUNTIME_DIR and HOME folders of the test's),
// on the tests' Xvfb, ended as a person closes its window, or as a session that ends stops it (SIGTERM):
// afterwards no process it started runs (none of a bus started for it, nor WebKit's), and no file of it
// is left outside its VARDO_HOME (in its home, its runtime folder, or the folders everyone may write to),
// nor its runtime folder inside it. (GLib starts a session bus through dbus-launch, of Debian's dbus-x11,
// which scripts/bootstrap.sh installs: without it no bus could be started in the first place.)
//
// This process is the subreaper of what the application starts, so every process started under it,
// however it left its parent (a bus daemon forks into the background), stays in sight until it ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// Last: the X11 headers define macros (Bool, None, Status) the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Waits end on what they wait for; this only ends one that would never end.
constexpr double kHangSeconds = 120;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// This process's children now (the processes the application left, once it has ended, come to it).
std::set<pid_t> children() {
  std::set<pid_t> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string status = readFile(entry.path().string() + "/status");
    const auto at = status.find("\nPPid:\t");
    if (at != std::string::npos && std::atoi(status.c_str() + at + 7) == ::getpid())
      out.insert(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}

// Whether process `pid` was started by `ancestor` (through any number of processes between).
bool descendsFrom(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 64; ++depth) {
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("\nPPid:\t");
    if (at == std::string::npos) return false;
    pid = std::atoi(status.c_str() + at + 7);
    if (pid == ancestor) return true;
  }
  return false;
}

std::string named(const std::set<pid_t>& pids) {
  std::string out;
  for (pid_t pid : pids) {
    std::string comm = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : comm)
      if (c == '\0') c = ' ';
    out += "\n  " + std::to_string(pid) + " " + comm;
  }
  return out;
}

// The X side: the application's window, its close asked for as a window manager asks, waits on events.
class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask | PropertyChangeMask);
  }
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  // The viewable top-level window of process `pid` (0: none).
  Window windowOf(pid_t pid) {
    Window root, parent, *kids = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, kids[i], &attributes) || attributes.map_state != IsViewable ||
          attributes.width < 100)
        continue;
      Atom type;
      int format;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, kids[i], XInternAtom(display_, "_NET_WM_PID", False), 0, 1, False,
                             XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
          data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
        found = kids[i];
      if (data) XFree(data);
    }
    if (kids) XFree(kids);
    return found;
  }
  // WM_DELETE_WINDOW, as the window manager sends it when its close button is pressed.
  void askToClose(Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &event);
    XFlush(display_);
  }
  // Waits for `done`, looking again at each event of the display and at least every 100 ms (processes
  // end and files appear without telling the display), at most `seconds`.
  bool waitFor(const std::function<bool()>& done, double seconds = kHangSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
      }
      if (Clock::now() >= deadline) return false;
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&p, 1, 100);
    }
    return true;
  }

 private:
  Display* display_;
};

// Files of `uid` changed since `since` under `root`, outside `except`: the folders it may write to are
// the ones it owns and those everyone may write to.
void filesOf(uid_t uid, const fs::path& root, const fs::path& except, time_t since, std::vector<std::string>& out) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    if (path == except) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (st.st_uid == uid && st.st_ctime >= since) out.push_back(path.string());
    if (S_ISDIR(st.st_mode) && (st.st_uid == uid || (st.st_mode & S_IWOTH))) filesOf(uid, path, except, since, out);
  }
}

TEST(NoSessionBus, ARunLeavesNoProcessAndNoFileOutsideItsHome) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "runs on the tests' X display (not under Wayland)";
  // As root (CI, the tests' machines) the application runs as nobody; as another user, as that user.
  const bool root = ::geteuid() == 0;
  const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
  if (root && (!nobody || ::access("/usr/bin/setpriv", X_OK) != 0))
    GTEST_SKIP() << "no user \"nobody\" or no setpriv (util-linux) to run the application as another user";
  const uid_t uid = root ? nobody->pw_uid : ::getuid();
  const gid_t gid = root ? nobody->pw_gid : ::getgid();
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::set<pid_t> before = children();  // the display server

  struct Case {
    const char* name;
    int signal;  // 0: its window closed
  };
  const Case cases[] = {{"its window closed", 0}, {"its session ended (SIGTERM)", SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir base("vd-nobus");
    ASSERT_FALSE(base.path().empty());
    ::chmod(base.path().c_str(), 0755);
    const fs::path home = fs::path(base.path()) / "home", runtime = fs::path(base.path()) / "run";
    const fs::path vardoHome = home / "vardo";
    for (const fs::path& folder : {home, runtime}) {
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
      ::chmod(folder.c_str(), 0700);
    }
    const time_t since = ::time(nullptr) - 1;

    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "VARDO_HOME=" + vardoHome.string(), std::string("DISPLAY=") + display};
    for (const char* name : {"PATH", "VARDO_BUNDLE", "LANG", "LC_ALL"})
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    const std::string uidArg = "--reuid=" + std::to_string(uid), gidArg = "--regid=" + std::to_string(gid);
    std::vector<std::string> args;
    if (root) args = {"/usr/bin/setpriv", uidArg, gidArg, "--clear-groups", "--"};
    args.push_back(VARDO_EXECUTABLE);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errFile = base.path() + "/vardo.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t app = -1;
    ASSERT_EQ(posix_spawn(&app, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    struct Ended {
      pid_t& app;
      ~Ended() {
        if (app > 0) ::kill(app, SIGKILL), ::waitpid(app, nullptr, 0);
      }
    } ended{app};

    Screen screen;
    ASSERT_TRUE(screen.ok());
    Window window = 0;
    ASSERT_TRUE(screen.waitFor([&] { return (window = screen.windowOf(app)) != 0; })) << readFile(errFile);
    // The window has started its pages' web process, the one WebKit sandboxes (the files of its sandbox are
    // written as it starts).
    const auto webProcess = [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (readFile(entry.path().string() + "/comm").rfind("WebKitWebProces", 0) == 0 &&
            descendsFrom(static_cast<pid_t>(std::stoi(name)), app))
          return true;
      }
      return false;
    };
    ASSERT_TRUE(screen.waitFor(webProcess)) << "no web process started:\n" << readFile(errFile);

    if (c.signal)
      ::kill(app, c.signal);
    else
      screen.askToClose(window);
    int status = -1;
    ASSERT_TRUE(screen.waitFor([&] {
      if (::waitpid(app, &status, WNOHANG) != app) return false;
      app = -1;
      return true;
    })) << "the application did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(errFile);

    // What it started ends with it (WebKit's processes end once they see it gone).
    std::set<pid_t> left;
    const bool allEnded = screen.waitFor([&] {
      left.clear();
      for (pid_t pid : children()) {
        if (before.count(pid)) continue;
        if (::waitpid(pid, nullptr, WNOHANG) == pid) continue;
        left.insert(pid);
      }
      return left.empty();
    });
    EXPECT_TRUE(allEnded) << "still running after the application ended:" << named(left);
    // Ended here, with what they started in turn (which comes to this process as each ends).
    for (int round = 0; round < 10 && !left.empty(); ++round) {
      for (pid_t pid : left) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
      left.clear();
      for (pid_t pid : children())
        if (!before.count(pid)) left.insert(pid);
    }

    std::vector<std::string> outside;
    for (const fs::path& root : {home, runtime, fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/dev/shm")})
      filesOf(uid, root, vardoHome, since, outside);
    EXPECT_TRUE(outside.empty()) << "left outside VARDO_HOME:" << ::testing::PrintToString(outside);
    EXPECT_FALSE(fs::exists(vardoHome / "cache" / "runtime")) << "its runtime folder was left";
    EXPECT_TRUE(fs::exists(vardoHome / "data")) << "it ran on another folder";
  }
}

}  // namespace
