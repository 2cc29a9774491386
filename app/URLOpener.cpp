#include "app/URLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include "app/AppDelegate.h"
#include "platform/runloop/DispatchQueue.h"

extern char** environ;

bool DesktopURLOpener::openURL(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    return false;
  }
  // Reaped off the calling thread: waitpid blocks until the opener ends.
  rl::DispatchQueue::global().async([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  });
  return true;
}

bool URLOpener::openInApplication(const std::string& url) {
  AppDelegate* app = AppDelegate::current();
  if (app && app->services().urlOpener) return app->services().urlOpener->openURL(url);
  DesktopURLOpener desktop;
  return desktop.openURL(url);
}
