#pragma once
// BusyCores: a busy loop on every core the benchmark does not use, for the figures of a machine whose
// other cores are taken by other work (a compiler, a browser, a video call). The benchmark's cores are
// those its process may run on (taskset); when that is every core, the benchmark takes the first half
// for itself and its children (they inherit it) and leaves the rest to the loops. Each loop is a thread
// of this process bound to its core, spinning on arithmetic until stop(), at the benchmark's own
// priority.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace winbench {

class BusyCores {
 public:
  BusyCores() = default;
  ~BusyCores() { stop(); }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  // Splits the cores as above and starts the loops; false (and nothing started) with `why` set when the
  // process's cores cannot be read or set, or when no core is left for the loops.
  bool start(std::string* why);
  // Ends the loops and waits for them.
  void stop();

  // "the run on cores 0-3, busy loops on 4-7"
  std::string description() const;

 private:
  std::vector<int> runCores_;
  std::vector<int> busyCores_;
  std::vector<std::thread> loops_;
  std::atomic<bool> stopping_{false};
};

}  // namespace winbench
