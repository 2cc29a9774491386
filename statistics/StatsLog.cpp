/*
 * Sends log lines to the installed sink, else to standard error; log() adds the prefix and checks
 * the component's logging switch first, while warn() writes unconditionally.
 */
#include "statistics/StatsLog.h"

#include <cstdio>

#include "statistics/StatsServices.h"
#include "statistics/UsageStats.h"

namespace {

void write(const std::string& line) {
  const auto sink = StatsServices::installed().logSink;
  if (sink) {
    sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

void StatsLog::log(const std::string& message) {
  if (UsageStats::sharedInstance().logEnabled()) write("Stats: " + message);
}

void StatsLog::warn(const std::string& message) { write(message); }
