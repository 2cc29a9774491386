#include "app/URLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "platform/runloop/DispatchQueue.h"
#include "platform/system/ChildEnvironment.h"

bool DesktopURLOpener::openURL(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  // The desktop's opener and what it starts run without the heap settings the window gave its web
  // processes.
  const std::vector<std::string> env = sys::environmentForOtherPrograms();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), envp.data()) != 0) {
    return false;
  }
  // Reaped off the calling thread: waitpid blocks until the opener ends.
  rl::DispatchQueue::global().async([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  });
  return true;
}
