// The window tests' main: one display server for the whole binary (so the tests need no display of the
// machine's), stopped by its process id at the end: an Xvfb on a free display number, or, with
// VD_WINDOW_DISPLAY=wayland, weston's headless backend on a socket of its own (the window then talks
// Wayland, and the tests reach it through the model: tests/ui/gtk/WindowSession.h).

#include <filesystem>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

extern char** environ;

namespace {

// Starts Xvfb and returns its pid (with DISPLAY set for this process), or -1.
pid_t startXvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb",       "-displayfd", "3",   "-screen",  "0",
                        "640x960x24", "-nolisten",  "tcp", "-noreset", nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  ::setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}

// Gives spare key codes the characters the tests type that no key of the server's keyboard has (the
// Chinese ones), before any client reads the keyboard map: a client that cached the map when it started
// would otherwise not know the keys xdotool binds for a moment while it types them.
bool mapExtraKeys(const std::vector<KeySym>& symbols) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int minCode = 0, maxCode = 0, perCode = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  std::size_t next = 0;
  for (int code = maxCode; code >= minCode && next < symbols.size(); --code) {
    bool free = true;
    for (int i = 0; i < perCode; ++i) free = free && map[(code - minCode) * perCode + i] == NoSymbol;
    if (!free) continue;
    KeySym both[2] = {symbols[next], symbols[next]};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    ++next;
  }
  XFree(map);
  XSync(display, False);
  XCloseDisplay(display);
  return next == symbols.size();
}

// Starts weston's headless backend on a socket in a runtime folder of its own and returns its pid (with
// WAYLAND_DISPLAY and XDG_RUNTIME_DIR set for this process, DISPLAY unset), or -1. weston says when it
// takes clients through the service manager's notification protocol (its systemd-notify module, on a
// socket of ours). Its log goes to `log`.
pid_t startWeston(const std::string& runtime, const std::string& log) {
  const std::string notifyPath = runtime + "/ready";
  const int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (notify < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (notifyPath.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, notifyPath.c_str(), notifyPath.size() + 1);
  if (::bind(notify, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(notify);
    return -1;
  }
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("NOTIFY_SOCKET", notifyPath.c_str(), 1);  // for weston alone: unset again below
  const std::string socket = "vd-window-tests";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string socketArg = "--socket=" + socket;
  const char* argv[] = {"weston",        "--backend=headless-backend.so", socketArg.c_str(), "--width=640",
                        "--height=960",  "--idle-time=0", "--modules=systemd-notify.so", nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "weston", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::unsetenv("NOTIFY_SOCKET");
  if (rc != 0) {
    ::close(notify);
    return -1;
  }
  // READY=1 once it takes clients; a weston that stops first failed.
  bool ready = false;
  for (int waited = 0; !ready && waited < 60; ++waited) {
    pollfd p{notify, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      char message[512];
      const ssize_t n = ::recv(notify, message, sizeof message - 1, 0);
      if (n > 0) {
        message[n] = 0;
        ready = std::strstr(message, "READY=1") != nullptr;
      }
    }
    if (!ready && ::waitpid(pid, nullptr, WNOHANG) == pid) {
      ::close(notify);
      return -1;
    }
  }
  ::close(notify);
  if (!ready) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
  ::unsetenv("DISPLAY");
  return pid;
}

#ifdef VD_WINDOW_TEST_ACCESSIBILITY
// A session bus of the program's own (it knows of the desktop's accessibility bus only, which its
// launcher starts when GTK first asks for it), its address in DBUS_SESSION_BUS_ADDRESS; the bus's
// process id, or -1.
pid_t startSessionBus() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string config = std::string("--config-file=") + VD_WINDOW_TEST_ACCESSIBILITY;
  const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--print-address=3", nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  std::string address;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  ::close(fds[0]);
  if (address.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  return pid;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A desktop user's folders of the run's own (home, and the data, cache, configuration and state folders
  // in it), empty at the start and named in VD_DESKTOP_HOME: nothing of the user's is read or written
  // (the file chooser's recent files among them), nothing of an earlier run, and a test can tell what a
  // run left outside the application's own folders.
  static std::string desktopHome = (std::filesystem::temp_directory_path() / "vd-desktop-XXXXXX").string();
  if (!::mkdtemp(desktopHome.data())) {
    std::fprintf(stderr, "gtk tests: no temporary folder for the desktop user's folders\n");
    return 1;
  }
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(desktopHome, ignored);
  });
  ::setenv("VD_DESKTOP_HOME", desktopHome.c_str(), 1);
  for (const auto& [variable, folder] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"},
                                         {"XDG_CACHE_HOME", "home/.cache"}, {"XDG_CONFIG_HOME", "home/.config"},
                                         {"XDG_STATE_HOME", "home/.local/state"}}) {
    const std::string path = desktopHome + "/" + folder;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    ::setenv(variable, path.c_str(), 1);
  }
  const char* wanted = std::getenv("VD_WINDOW_DISPLAY");
  const bool wayland = wanted && std::string(wanted) == "wayland";
  static pid_t server = -1;
  if (wayland) {
    static std::string runtime = (std::filesystem::temp_directory_path() / "vd-weston-XXXXXX").string();
    if (!::mkdtemp(runtime.data())) {
      std::fprintf(stderr, "gtk tests: no runtime folder for weston\n");
      return 1;
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(runtime, ignored);
    });
    const std::string log = runtime + ".log";
    server = startWeston(runtime, log);
    if (server < 0) {
      std::fprintf(stderr, "gtk tests: weston could not be started (is the weston package installed?); its log:\n");
      if (FILE* f = std::fopen(log.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
        std::fclose(f);
      }
      return 1;
    }
    std::printf("gtk tests: on weston's headless backend (WAYLAND_DISPLAY=%s)\n", std::getenv("WAYLAND_DISPLAY"));
    ::setenv("GDK_BACKEND", "wayland", 1);
  } else {
    server = startXvfb();
    if (server < 0) {
      std::fprintf(stderr, "gtk tests: Xvfb could not be started (is the xvfb package installed?)\n");
      return 1;
    }
    // 中, 文, 样 and 例, as Unicode key symbols.
    if (!mapExtraKeys({0x1004E2D, 0x1006587, 0x1006837, 0x1004F8B}))
      std::fprintf(stderr, "gtk tests: no spare key codes for Chinese\n");
    // X11 under Xvfb; keys through GTK's own input method, so the tests see what a keyboard types.
    ::setenv("GDK_BACKEND", "x11", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  // No accessibility bus (but for the accessibility tests) or settings daemon to look for.
#ifdef VD_WINDOW_TEST_ACCESSIBILITY
  static pid_t bus = -1;
  bus = startSessionBus();
  if (bus < 0) {
    std::fprintf(stderr, "gtk tests: no session bus could be started (is the dbus package installed?)\n");
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return 1;
  }
  std::atexit([] {
    ::kill(bus, SIGTERM);
    ::waitpid(bus, nullptr, 0);
  });
#else
  ::setenv("GTK_A11Y", "none", 1);
#endif
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  // The display server goes last, after the libraries' own exit handlers (WebKit lets go of its web
  // context then, and that still talks to the display).
  std::atexit([] {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  });
  return RUN_ALL_TESTS();
}
