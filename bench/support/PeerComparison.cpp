#include "bench/support/PeerComparison.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vdbench {
namespace {

std::vector<Comparison>& comparisons() {
  static std::vector<Comparison> list;
  return list;
}

double secondsPerUnit(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1e-9;
    case benchmark::kMicrosecond:
      return 1e-6;
    case benchmark::kMillisecond:
      return 1e-3;
    case benchmark::kSecond:
      return 1;
  }
  return 1;
}

// The times of every repetition of a benchmark, in seconds per iteration, and the medians Google
// Benchmark computed itself.
struct Samples {
  std::vector<double> cpu;
  std::vector<double> real;
  double medianCpu = -1;
  double medianReal = -1;
  std::map<std::string, std::vector<double>> counters;  // by counter name, one value per run
  std::map<std::string, double> medianCounters;         // by counter name, the median run's
};

// The console output as usual, and the per-iteration times of each run kept by benchmark name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Shows only the aggregates of repeated benchmarks (what --benchmark_report_aggregates_only shows),
  // while every repetition is still collected for the rounds' ratios.
  void setShowAggregatesOnly(bool on) { aggregatesOnly_ = on; }

  // The table's head once, however many runs report to this reporter.
  bool ReportContext(const Context& context) override {
    if (contextShown_) return true;
    contextShown_ = true;
    return ConsoleReporter::ReportContext(context);
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs)
      if (!aggregatesOnly_ || run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double unit = secondsPerUnit(run.time_unit);
      Samples& s = samples_[run.run_name.function_name];
      if (run.run_type == Run::RT_Iteration) {
        s.cpu.push_back(run.GetAdjustedCPUTime() * unit);
        s.real.push_back(run.GetAdjustedRealTime() * unit);
        for (const auto& [name, counter] : run.counters) s.counters[name].push_back(counter.value);
      } else if (run.aggregate_name == "median") {
        s.medianCpu = run.GetAdjustedCPUTime() * unit;
        s.medianReal = run.GetAdjustedRealTime() * unit;
        // The median aggregate carries the median of each counter: the only figure there is when
        // only aggregates are reported.
        for (const auto& [name, counter] : run.counters) s.medianCounters[name] = counter.value;
      }
    }
  }

  const Samples* find(const std::string& name) const {
    auto it = samples_.find(name);
    return it == samples_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Samples> samples_;
  bool aggregatesOnly_ = false;
  bool contextShown_ = false;
};

double median(std::vector<double> values, double fallback) {
  if (values.empty()) return fallback;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string timeText(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else if (seconds >= 1e-6) {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
  }
  return text;
}

// The ratio of each round of a pair: the project's n-th repetition beside the peer's n-th (for a counter,
// the counter of each), as many as both have; none for a pair run once.
std::vector<double> roundRatios(const CollectingReporter& reporter, const Comparison& c) {
  auto values = [&](const std::string& name) -> std::vector<double> {
    const std::size_t open = name.find('[');
    const Samples* s = reporter.find(name.substr(0, open));
    if (!s) return {};
    if (open != std::string::npos) {
      auto it = s->counters.find(name.substr(open + 1, name.size() - open - 2));
      return it == s->counters.end() ? std::vector<double>() : it->second;
    }
    return c.measure == Measure::Cpu ? s->cpu : s->real;
  };
  const std::vector<double> p = values(c.project), q = values(c.peer);
  std::vector<double> out;
  for (std::size_t i = 0; i < std::min(p.size(), q.size()); ++i)
    if (q[i] > 0) out.push_back(p[i] / q[i]);
  return out;
}

void printTable(const CollectingReporter& reporter) {
  if (comparisons().empty()) return;
  std::printf("\n%-40s %11s  %-15s %11s %8s  %s\n", "Project beside its peer (medians)", "project", "peer",
              "", "ratio", "goal");
  for (const Comparison& c : comparisons()) {
    const bool cpu = c.measure == Measure::Cpu;
    auto figure = [&](const std::string& name) {
      // "Fn[counter]": a counter of benchmark Fn.
      const std::size_t open = name.find('[');
      const Samples* s = reporter.find(name.substr(0, open));
      if (!s) return -1.0;
      if (open != std::string::npos) {
        const std::string counter = name.substr(open + 1, name.size() - open - 2);
        auto aggregate = s->medianCounters.find(counter);
        const double fallback = aggregate == s->medianCounters.end() ? -1.0 : aggregate->second;
        auto it = s->counters.find(counter);
        return it == s->counters.end() ? fallback : median(it->second, fallback);
      }
      return cpu ? median(s->cpu, s->medianCpu) : median(s->real, s->medianReal);
    };
    const double p = figure(c.project);
    const double q = figure(c.peer);
    if (p < 0 || q < 0) {
      std::printf("%-40s %11s  %-15s %11s\n", c.what.c_str(), p < 0 ? "missing" : "", c.peerName.c_str(),
                  q < 0 ? "missing" : "");
      continue;
    }
    const double ratio = q > 0 ? p / q : 0;
    // Each round's ratio: the project's n-th run beside the peer's n-th.
    const std::vector<double> rounds = roundRatios(reporter, c);
    const std::size_t over = static_cast<std::size_t>(
        std::count_if(rounds.begin(), rounds.end(), [&](double r) { return c.goal > 0 && r > c.goal; }));
    char goal[96] = "";
    if (c.goal > 0 && rounds.size() > 1) {
      std::snprintf(goal, sizeof goal, "<= %gx %s", c.goal,
                    ratio > c.goal ? "NOT met"
                    : over == 0    ? "met in every round"
                                   : "met at the median, not in every round");
    } else if (c.goal > 0) {
      std::snprintf(goal, sizeof goal, "<= %gx %s", c.goal, ratio <= c.goal ? "met" : "NOT met");
    }
    std::printf("%-40s %11s  %-15s %11s %7.2fx  %s%s\n", c.what.c_str(), timeText(p).c_str(),
                c.peerName.c_str(), timeText(q).c_str(), ratio, goal, cpu ? "" : " (wall clock)");
    if (rounds.size() > 1) {
      std::string line = "  each round:";
      for (double r : rounds) {
        char text[16];
        std::snprintf(text, sizeof text, " %.2fx", r);
        line += text;
      }
      if (c.goal > 0) line += over == 0 ? " (all within the goal)" : " (" + std::to_string(over) + " over the goal)";
      std::printf("%s\n", line.c_str());
    }
  }
  std::fflush(stdout);
}

// The benchmark a pair's name refers to ("Fn" of "Fn[counter]").
std::string benchmarkOf(const std::string& name) { return name.substr(0, name.find('[')); }

// The benchmarks of one round in the order they run: every pair's two sides one right after the other,
// the peer first in odd rounds. A benchmark two pairs share (a common peer, two counters of one run) runs
// once a round, so that the n-th run of each side belongs to the n-th round.
std::vector<std::string> roundOrder(int round) {
  std::vector<std::string> order;
  auto add = [&](const std::string& name) {
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  };
  for (const Comparison& c : comparisons()) {
    std::string first = benchmarkOf(c.project), second = benchmarkOf(c.peer);
    if (round % 2 == 1) std::swap(first, second);
    add(first);
    add(second);
  }
  return order;
}

}  // namespace

void compare(Comparison comparison) { comparisons().push_back(std::move(comparison)); }

int runAndCompare(int argc, char** argv) {
  // The aggregates-only options would keep the repetitions from this reporter: they are taken here, and
  // the reporter shows the aggregates alone itself. --rounds=N is this program's own.
  bool aggregatesOnly = false;
  int rounds = 0;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i > 0 && (arg.starts_with("--benchmark_report_aggregates_only") ||
                  arg.starts_with("--benchmark_display_aggregates_only"))) {
      aggregatesOnly = !arg.ends_with("=false") && !arg.ends_with("=0");
      continue;
    }
    if (i > 0 && arg.starts_with("--rounds=")) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  CollectingReporter reporter;
  reporter.setShowAggregatesOnly(aggregatesOnly);
  if (rounds == 0) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    // Each round runs each pair's two sides one right after the other, taking turns at going first, so
    // that a round's ratio compares the two under the same load. Benchmarks of no pair do not run.
    for (int round = 0; round < rounds; ++round)
      for (const std::string& name : roundOrder(round))
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/|$)");
  }
  benchmark::Shutdown();
  printTable(reporter);
  return 0;
}

}  // namespace vdbench
