#pragma once
// StatsServices: what the statistics component takes from its owner: its wall clock, where its log
// lines go, and what it cannot show itself (this library has no UI): the update alert and the opener of
// outside addresses.
//
// The component is used through class methods (UsageStats, StatsUtil, StatsLog), so its services are
// process-wide: the owner hands them in once, when it starts the component (the application does so in
// VDAppStatistics::startStatsTrack; a test's fixture, which owns the component for the test, in its
// set-up), and StatsUtil::now(), StatsLog and the update alert read them. An empty clock or log sink
// means the real service: the system clock, the process's standard error; without a presenter the
// update alert is only logged, without an opener nothing is opened. Thread-safe; the services are called with
// no lock held.

#include <functional>
#include <string>

#include "platform/core/Date.h"

struct StatsServices {
  // Now, on the component's wall clock. Empty: core::Date::now().
  std::function<core::Date()> clock;
  // Writes one log line. Empty: the line and a newline to standard error.
  std::function<void(const std::string& line)> logSink;

  // The update alert (UsageStats::appUpdateWithAlert): its texts, and the button the user chose
  // (cancel 0, other 1) handed to `clicked`.
  struct UpdateAlert {
    std::string title, message, cancelButtonTitle, otherButtonTitle;
  };
  using UpdateAlertPresenter =
      std::function<void(const UpdateAlert& alert, std::function<void(int buttonIndex)> clicked)>;
  UpdateAlertPresenter updateAlertPresenter;
  // Opens an outside address (the update alert's "path"); the answer tells whether it was opened.
  std::function<bool(const std::string& url)> urlOpener;

  // Hands `services` to the component, in place of the ones it had.
  static void install(StatsServices services);
  // A copy of what was handed in last.
  static StatsServices installed();
};
