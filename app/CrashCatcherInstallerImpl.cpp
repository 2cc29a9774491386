#include "app/CrashCatcherInstallerImpl.h"

#include "app/SystemCrashReportSender.h"

std::shared_ptr<CrashCatcherInstallerImpl> CrashCatcherInstallerImpl::reportingToServer(
    double mainThreadWait) {
  auto installer = std::make_shared<CrashCatcherInstallerImpl>(nullptr, mainThreadWait);
  installer->toServer_ = true;
  return installer;
}

void CrashCatcherInstallerImpl::installUncaughtExceptionHandler(
    const std::shared_ptr<const ServiceContext>& services) {
  if (toServer_) VDUncaughtExceptionHandler::setSender(std::make_shared<SystemCrashReportSender>(services));
  if (sender_) VDUncaughtExceptionHandler::setSender(sender_);
  InstallUncaughtExceptionHandler(mainThreadWait_);
}
