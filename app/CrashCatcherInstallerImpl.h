#pragma once
// The crash catcher the start-up installs: InstallUncaughtExceptionHandler for the application of the
// context it is installed with, with the report sender given here (none given: reports are dropped), or
// one that reports through the system client of that application's services (reportingToServer), and the
// time a crashing thread waits for the main thread to take its report up.

#include <memory>

#include "app/AppServices.h"
#include "app/VDUncaughtExceptionHandler.h"

class CrashCatcherInstallerImpl : public CrashCatcherInstaller {
 public:
  explicit CrashCatcherInstallerImpl(
      std::shared_ptr<CrashReportSender> sender = nullptr,
      double mainThreadWait = VDUncaughtExceptionHandler::kDefaultMainThreadWait)
      : sender_(std::move(sender)), mainThreadWait_(mainThreadWait) {}
  // Reports go to the server of the application it is installed for (SystemCrashReportSender).
  static std::shared_ptr<CrashCatcherInstallerImpl> reportingToServer(
      double mainThreadWait = VDUncaughtExceptionHandler::kDefaultMainThreadWait);

  // A null context: reports tell no application (and, reporting to the server, go to the default one).
  void installUncaughtExceptionHandler(const std::shared_ptr<AppContext>& context) override;

 private:
  std::shared_ptr<CrashReportSender> sender_;
  bool toServer_ = false;
  double mainThreadWait_;
};
