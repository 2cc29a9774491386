/*
 * Records the user's own values of chosen variables inside the process environment before the
 * process overrides them, and later builds the environment handed to launched programs from those
 * records. A set value is kept as "VARDO_USERS_<NAME>=value" and an unset one as a name in the
 * ':'-separated VARDO_USERS_UNSET list, so keepUsersValue must run before the variable is changed.
 * environmentForOtherPrograms drops every prefixed record, the web heap setting and the process's
 * current value of each kept name, then appends the user's values.
 */
#include "platform/system/ChildEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace sys {

namespace {

// The user's values, kept in the environment itself: "VARDO_USERS_<NAME>=value", or the name in the
// ':'-separated list of VARDO_USERS_UNSET for one the user had not set.
constexpr std::string_view kKeptPrefix = "VARDO_USERS_";
constexpr const char* kUnsetList = "VARDO_USERS_UNSET";

}  // namespace

void keepUsersValue(const char* name) {
  const std::string kept = std::string(kKeptPrefix) + name;
  const std::string unset = std::getenv(kUnsetList) ? std::getenv(kUnsetList) : "";
  // Wrapping both the list and the name in colons matches whole names only: with list "A:BB",
  // ":B:" is not found in ":A:BB:"; a second call never overwrites the first record.
  if (std::getenv(kept.c_str()) || (":" + unset + ":").find(std::string(":") + name + ":") != std::string::npos)
    return;  // kept already
  if (const char* value = std::getenv(name))
    ::setenv(kept.c_str(), value, 1);
  else
    ::setenv(kUnsetList, (unset.empty() ? std::string(name) : unset + ":" + name).c_str(), 1);
}

std::vector<std::string> environmentForOtherPrograms() {
  const std::string own = std::string("GLIBC_TUNABLES=") + kWebProcessHeapTunables;
  const std::string unset = std::getenv(kUnsetList) ? std::getenv(kUnsetList) : "";
  std::vector<std::string> out, users;
  std::vector<std::string> kept;  // the names whose user's value stands instead
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry = *e;
    if (entry.starts_with(kKeptPrefix)) {
      const std::string_view rest = entry.substr(kKeptPrefix.size());
      const std::size_t equals = rest.find('=');
      // VARDO_USERS_UNSET itself carries the prefix; it is skipped here, parsed below, and no
      // prefixed entry reaches out.
      if (equals != std::string_view::npos && rest.substr(0, equals) != "UNSET") {
        kept.emplace_back(rest.substr(0, equals));
        users.emplace_back(rest);
      }
      continue;
    }
    if (entry == own) continue;
    out.emplace_back(entry);
  }
  // Splits the list: "A:B" pushes "A" (from 0, colon 1), then "B" (from 2, colon clamped to 3) and
  // stops at from 4.
  for (std::size_t from = 0; from <= unset.size() && !unset.empty();) {
    const std::size_t colon = std::min(unset.find(':', from), unset.size());
    kept.push_back(unset.substr(from, colon - from));
    from = colon + 1;
  }
  // The process's current value of each kept or unset name goes, so the user's value appended
  // below stands alone, or the name is absent.
  std::erase_if(out, [&](const std::string& entry) {
    const std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    return std::find(kept.begin(), kept.end(), name) != kept.end();
  });
  out.insert(out.end(), users.begin(), users.end());
  return out;
}

}  // namespace sys
