#pragma once
// The C library heap settings the window gives the web processes WebKit starts (through the environment
// they inherit), and the environment other programs the application starts get instead: a browser or a
// file manager opened for the user must not run with heap settings chosen for a web page's painter, nor
// in the runtime folder of the application's own run, which goes when the application ends.

#include <string>
#include <vector>

namespace sys {

// Two arenas, blocks of 128 KB and more mapped on their own, the top of the heap handed back past 256 KB.
inline constexpr const char* kWebProcessHeapTunables =
    "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072:glibc.malloc.trim_threshold=262144";

// Keeps the value variable `name` has now as the user's, before the process changes it for its own
// libraries (sys::RuntimeFolder): the programs it opens for the user get the user's value back (or none,
// where it was not set). Before any thread starts.
void keepUsersValue(const char* name);

// This process's environment ("NAME=value" entries), without GLIBC_TUNABLES where it holds exactly the
// settings above, and with the user's values of the variables kept above; a value the user set stays.
std::vector<std::string> environmentForOtherPrograms();

}  // namespace sys
