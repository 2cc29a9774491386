// The programs the application opens for the user (through the desktop's opener) get its environment
// without the heap settings the window chose for its web processes; settings the user chose stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/system/ChildEnvironment.h"

namespace {

bool has(const std::vector<std::string>& env, const std::string& entry) {
  return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST(ChildEnvironment, TheWindowsHeapSettingsStayWithItsWebProcessesAndTheUsersGoOn) {
  const char* before = std::getenv("GLIBC_TUNABLES");
  const std::string saved = before ? before : "";
  setenv("VD_CHILD_ENV_PROBE", "一=二", 1);

  struct Case {
    const char* tunables;
    bool kept;
  };
  const Case cases[] = {
      {sys::kWebProcessHeapTunables, false},
      {"glibc.malloc.arena_max=2", true},  // the user's own
      {"glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=262144:x", true},
  };
  for (const auto& c : cases) {
    setenv("GLIBC_TUNABLES", c.tunables, 1);
    const auto env = sys::environmentForOtherPrograms();
    EXPECT_EQ(has(env, std::string("GLIBC_TUNABLES=") + c.tunables), c.kept) << c.tunables;
    EXPECT_EQ(std::count_if(env.begin(), env.end(),
                            [](const std::string& e) { return e.rfind("GLIBC_TUNABLES=", 0) == 0; }),
              c.kept ? 1 : 0);
    EXPECT_TRUE(has(env, "VD_CHILD_ENV_PROBE=一=二"));
  }

  unsetenv("VD_CHILD_ENV_PROBE");
  if (before)
    setenv("GLIBC_TUNABLES", saved.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace
