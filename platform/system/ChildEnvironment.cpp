#include "platform/system/ChildEnvironment.h"

#include <string_view>

extern char** environ;

namespace sys {

std::vector<std::string> environmentForOtherPrograms() {
  const std::string own = std::string("GLIBC_TUNABLES=") + kWebProcessHeapTunables;
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    if (std::string_view(*e) == own) continue;
    out.emplace_back(*e);
  }
  return out;
}

}  // namespace sys
