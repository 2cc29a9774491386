/*
 * Builds the crash reporting that an installer hands to InstallUncaughtExceptionHandler: the
 * context as its application, and a sender chosen from the installer's settings.
 */
#include "app/CrashCatcherInstallerImpl.h"

#include "app/AppContext.h"
#include "app/SystemCrashReportSender.h"

std::shared_ptr<CrashCatcherInstallerImpl> CrashCatcherInstallerImpl::reportingToServer(
    double mainThreadWait) {
  auto installer = std::make_shared<CrashCatcherInstallerImpl>(nullptr, mainThreadWait);
  installer->toServer_ = true;
  return installer;
}

void CrashCatcherInstallerImpl::installUncaughtExceptionHandler(const std::shared_ptr<AppContext>& context) {
  CrashReporting reporting;
  reporting.application = context;
  if (toServer_)
    reporting.sender = std::make_shared<SystemCrashReportSender>(context ? context->services() : nullptr);
  // Order matters: a sender given at construction replaces the server sender built just above.
  if (sender_) reporting.sender = sender_;
  InstallUncaughtExceptionHandler(mainThreadWait_, std::move(reporting));
}
