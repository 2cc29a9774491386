#include "bench/window/BusyCores.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>

namespace winbench {
namespace {

// "0-3,6": the cores as ranges.
std::string coreList(const std::vector<int>& cores) {
  std::string out;
  for (std::size_t i = 0; i < cores.size();) {
    std::size_t j = i;
    while (j + 1 < cores.size() && cores[j + 1] == cores[j] + 1) ++j;
    if (!out.empty()) out += ",";
    out += std::to_string(cores[i]);
    if (j > i) out += "-" + std::to_string(cores[j]);
    i = j + 1;
  }
  return out;
}

}  // namespace

bool BusyCores::start(std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return fail("the process's cores cannot be read");
  // The cores this process may use, and the other online ones (numbered from 0 on this machine).
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  for (int core = 0; core < online && core < CPU_SETSIZE; ++core)
    (CPU_ISSET(core, &mine) ? runCores_ : busyCores_).push_back(core);
  if (busyCores_.empty()) {
    // Every core is the benchmark's: it keeps the first half.
    if (runCores_.size() < 2) return fail("one core: none is left for a busy loop");
    const std::size_t keep = runCores_.size() / 2;
    busyCores_.assign(runCores_.begin() + static_cast<std::ptrdiff_t>(keep), runCores_.end());
    runCores_.resize(keep);
    cpu_set_t run;
    CPU_ZERO(&run);
    for (int core : runCores_) CPU_SET(core, &run);
    if (sched_setaffinity(0, sizeof run, &run) != 0) return fail("the process's cores cannot be set");
  }
  stopping_ = false;
  for (int core : busyCores_) {
    loops_.emplace_back([this, core] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(core, &one);
      pthread_setaffinity_np(pthread_self(), sizeof one, &one);
      // Integer and memory work in a small buffer, as a compiler's or a browser's thread keeps a core and
      // its caches busy; checked against the stop flag now and then.
      std::vector<std::uint64_t> buffer(16 * 1024);
      std::uint64_t x = static_cast<std::uint64_t>(core) + 1;
      while (!stopping_.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 100000; ++i) {
          x = x * 6364136223846793005ull + 1442695040888963407ull;
          buffer[(x >> 33) % buffer.size()] += x;
        }
      }
      volatile std::uint64_t sink = buffer[x % buffer.size()];
      (void)sink;
    });
  }
  return true;
}

void BusyCores::stop() {
  stopping_ = true;
  for (auto& loop : loops_) loop.join();
  loops_.clear();
}

std::string BusyCores::description() const {
  return "the run on cores " + coreList(runCores_) + ", busy loops on " + coreList(busyCores_);
}

}  // namespace winbench
