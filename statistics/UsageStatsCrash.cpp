// UsageStats: the switch of the crash catcher, its installation and the record of a caught crash.

#include <utility>

#include "platform/core/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "statistics/StatsBinaryImage.h"
#include "statistics/UncaughtExceptionHandler.h"
#include "statistics/UsageStats.h"
#include "statistics/UsageStatsState.h"

void UsageStats::setCrashReportEnabled(bool enabled) {
  auto& s = state();
  bool observe = false;
  {
    std::lock_guard lock(s.mutex);
    s.crashReportEnabled = enabled;
    // Check-and-set under the lock registers the crash observer only once. Switching off just
    // stores the flag.
    if (enabled && !s.crashObserverAdded) observe = s.crashObserverAdded = true;
  }
  if (!enabled) return;
  // Each enabling call schedules installation 0.01 seconds later and invalidates any installation
  // still pending.
  auto timer = rl::performAfterDelay(kCrashCatcherDelay, [] { installUncaughtExceptionHandler(); });
  std::shared_ptr<rl::Timer> previous;
  {
    std::lock_guard lock(s.mutex);
    previous = std::exchange(s.crashCatcherTimer, timer);
  }
  if (previous) previous->invalidate();
  if (observe)
    core::NotificationCenter::defaultCenter().addObserver(kCrashCatchNotification, &UsageStats::saveCrashInfo,
                                                          &s);
}

bool UsageStats::crashReportEnabled() const {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.crashReportEnabled;
}

void UsageStats::installUncaughtExceptionHandler() {
  UncaughtExceptionHandler::install();
  // The handlers are installed before the binary-image facts are stored.
  sharedInstance().sharedInternal()->updateErrorSupportInfo(StatsBinaryImage::errorSupportInfo());
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.handlerInstalled = true;
}

bool UsageStats::uncaughtExceptionHandlerInstalled() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.handlerInstalled;
}

void UsageStats::saveCrashInfo(const core::Notification& notification) {
  const core::Value exception = notification.object;
  auto& defaults = core::UserDefaults::standard();
  defaults.setObject(UsageStatsInternal::kCrashAppVersionKey, sharedInstance().appVersion());
  // The app version is written and synchronized before the crash text is built.
  defaults.synchronize();

  core::Value stack = exception["callStackSymbols"];
  // When callStackSymbols is missing or empty, the return addresses are symbolized through
  // backtrace instead.
  if (!stack.isArray() || stack.array().empty()) {
    std::vector<void*> addresses;
    for (const auto& a : exception["callStackReturnAddresses"].array())
      addresses.push_back(reinterpret_cast<void*>(static_cast<std::uintptr_t>(a.toInt())));
    core::Array lines;
    for (const auto& line : UncaughtExceptionHandler::backtrace(addresses)) lines.push_back(line);
    stack = core::Value(lines);
  }
  // The text is the reason, the addresses from userInfo, and the stack, separated by newlines.
  const std::string text = exception["reason"].describe() + "\n" +
                           exception["userInfo"][UncaughtExceptionHandler::kAddressesKey].describe() + "\n" +
                           stack.describe();
  UsageStatsInternal::error(text);
}
