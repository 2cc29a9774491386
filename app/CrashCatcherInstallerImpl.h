#pragma once
// The crash catcher the start-up installs: InstallUncaughtExceptionHandler, with the report sender
// given here (none given: the sender already in place is kept), or one that reports through the system
// client of the application's services (reportingToServer), and the time a crashing thread waits for the
// main thread to take its report up.

#include <memory>

#include "app/AppServices.h"
#include "app/VDUncaughtExceptionHandler.h"

class CrashCatcherInstallerImpl : public CrashCatcherInstaller {
 public:
  explicit CrashCatcherInstallerImpl(
      std::shared_ptr<CrashReportSender> sender = nullptr,
      double mainThreadWait = VDUncaughtExceptionHandler::kDefaultMainThreadWait)
      : sender_(std::move(sender)), mainThreadWait_(mainThreadWait) {}
  // Reports go to the server of the services it is installed with (SystemCrashReportSender).
  static std::shared_ptr<CrashCatcherInstallerImpl> reportingToServer(
      double mainThreadWait = VDUncaughtExceptionHandler::kDefaultMainThreadWait);

  void installUncaughtExceptionHandler(const std::shared_ptr<const ServiceContext>& services) override;

 private:
  std::shared_ptr<CrashReportSender> sender_;
  bool toServer_ = false;
  double mainThreadWait_;
};
