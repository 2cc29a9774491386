#pragma once
// openTrace: with VD_OPEN_TRACE set, the steps of a question page on its way to the screen are written
// to standard error with the monotonic clock's microseconds ("open: STEP T"), for window_bench to put
// beside its own; without it, nothing.

#include <chrono>
#include <cstdio>
#include <cstdlib>

inline void openTrace(const char* step) {
  static const bool on = std::getenv("VD_OPEN_TRACE") != nullptr;
  if (!on) return;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stderr, "open: %s %lld\n", step, static_cast<long long>(us.count()));
}
