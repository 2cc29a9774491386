#include "platform/system/RuntimeFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/system/ChildEnvironment.h"

namespace sys {

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool isSocket(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool isRealDirectory(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The runtime folder GLib gives its users: XDG_RUNTIME_DIR, else the user's cache folder.
std::string sessionRuntimeFolder() {
  const std::string runtime = env("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/') return runtime;
  const std::string cache = env("XDG_CACHE_HOME");
  if (!cache.empty() && cache[0] == '/') return cache;
  const std::string home = env("HOME");
  return home.empty() ? std::string() : core::Paths::join(home, ".cache");
}

bool sessionBusNamed() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) return *address != '\0';
  const std::string runtime = env("XDG_RUNTIME_DIR");
  return !runtime.empty() && runtime[0] == '/' && isSocket(runtime + "/bus");
}

std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

}  // namespace

RuntimeFolder RuntimeFolder::setUp(const std::string& own) {
  RuntimeFolder folder;
  folder.pid_ = ::getpid();
  const std::string session = sessionRuntimeFolder();
  if (!sessionBusNamed()) {
    // The programs opened for the user get the user's session as it was (sys::environmentForOtherPrograms).
    keepUsersValue("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    if (!own.empty() && own[0] == '/' && own.size() <= kLongestPath) {
      // A link, a file or a folder open to others at the path is not the application's folder.
      if (!isRealDirectory(own)) core::Paths::removeAll(own);
      if (core::Paths::createPrivateDirectory(own) && isRealDirectory(own)) {
        folder.own_ = true;
        folder.path_ = own;
        // The Wayland display's socket, named relative to the runtime folder, is reached through a link
        // the run makes once it has taken the folder over (before the window opens the display).
        const std::string display = env("WAYLAND_DISPLAY");
        if (!display.empty() && display.find('/') == std::string::npos && !env("XDG_RUNTIME_DIR").empty())
          folder.displaySocket_ = core::Paths::join(env("XDG_RUNTIME_DIR"), display);
        keepUsersValue("XDG_RUNTIME_DIR");
        keepUsersValue("WAYLAND_DISPLAY");
        ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
        return folder;
      }
    }
  }
  folder.path_ = session;
  if (!session.empty()) {
    folder.hadFlatpak_ = core::Paths::fileExists(core::Paths::join(session, ".flatpak"));
    folder.hadWebKit_ = core::Paths::fileExists(core::Paths::join(session, "webkitgtk"));
  }
  return folder;
}

void RuntimeFolder::takeOver() {
  tookOver_ = true;
  if (!own_) return;
  for (const std::string& name : entriesOf(path_)) core::Paths::removeAll(core::Paths::join(path_, name));
  if (!displaySocket_.empty()) {
    const std::string link = core::Paths::join(path_, core::Paths::lastComponent(displaySocket_));
    if (::symlink(displaySocket_.c_str(), link.c_str()) != 0) {
      // Without the link the display is named where it is.
      ::setenv("WAYLAND_DISPLAY", displaySocket_.c_str(), 1);
    }
  }
}

void RuntimeFolder::cleanUp() {
  if (!tookOver_ || path_.empty()) return;
  tookOver_ = false;
  if (own_) {
    core::Paths::removeAll(path_);
    return;
  }
  const std::string flatpak = core::Paths::join(path_, ".flatpak");
  const std::string mine = "webkit-" + std::to_string(pid_) + "-";
  for (const std::string& name : entriesOf(flatpak))
    if (name.rfind(mine, 0) == 0) core::Paths::removeAll(core::Paths::join(flatpak, name));
  // Only a folder the run made, and only when empty (rmdir leaves one that holds anything).
  if (!hadFlatpak_) ::rmdir(flatpak.c_str());
  if (!hadWebKit_) ::rmdir(core::Paths::join(path_, "webkitgtk").c_str());
}

}  // namespace sys
