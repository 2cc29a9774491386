// What the executable runs with: the concrete classes behind AppServices.

#include "app/AppServices.h"
#include "app/BankUpdateCheck.h"
#include "app/CrashCatcherInstallerImpl.h"
#include "app/HTTPRequestSwitchesAdapter.h"
#include "app/InternetReachability.h"
#include "app/SystemCrashReportSender.h"
#include "app/URLOpener.h"
#include "app/UserAppInfoClient.h"
#include "app/UserLoginAdapter.h"
#include "app/VDAppStatistics.h"
#include "service/ServiceShell.h"
#include "widgets/AuthenticationDialog.h"

AppServices AppServices::standard() {
  AppServices s;
  s.http = HTTPRequestContext::defaultContext();  // the context the class switches set
  s.httpRequest = std::make_shared<HTTPRequestSwitchesAdapter>();
  s.statistics = std::make_shared<VDAppStatisticsTracker>();
  s.crashCatcher = CrashCatcherInstallerImpl::reportingToServer();
  s.reachabilityForInternetConnection = [] { return std::make_shared<InternetReachability>(); };
  s.newUser = [](const std::shared_ptr<const ServiceContext>& services) {
    return std::make_shared<UserLoginAdapter>(services);
  };
  s.connectShell = [] {
    installApplicationServiceShell();
    AuthenticationDialog::install();
  };
  s.libraryCheck = [](const std::shared_ptr<AppContext>& context) { BankUpdateCheck::getLibrary(context); };
  s.urlOpener = std::make_shared<DesktopURLOpener>();
  s.newAppInfoClient = [](const std::shared_ptr<const ServiceContext>& services) {
    return std::make_shared<UserAppInfoClient>(services);
  };
  return s;
}
