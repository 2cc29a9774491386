// What the executable runs with: the concrete classes behind AppServices.

#include "app/AppContext.h"
#include "app/AppServices.h"
#include "app/BankUpdateCheck.h"
#include "app/CrashCatcherInstallerImpl.h"
#include "app/HTTPRequestSwitchesAdapter.h"
#include "app/InternetReachability.h"
#include "app/ServiceShellInstall.h"
#include "app/SystemCrashReportSender.h"
#include "app/URLOpener.h"
#include "app/UserAppInfoClient.h"
#include "app/UserLoginAdapter.h"
#include "app/VDAppStatistics.h"
#include "widgets/AuthenticationDialog.h"

AppServices AppServices::standard() {
  AppServices s;
  // The application's requests work in the default context, as a request made without one does (the
  // update run's downloads, a question page's images).
  s.http = HTTPRequestContext::defaultContext();
  s.httpRequest = std::make_shared<HTTPRequestSwitchesAdapter>(s.http);
  s.statistics = std::make_shared<VDAppStatisticsTracker>();
  s.crashCatcher = CrashCatcherInstallerImpl::reportingToServer();
  s.reachabilityForInternetConnection = [] { return std::make_shared<InternetReachability>(); };
  s.newUser = [](const std::shared_ptr<const ServiceContext>& services) {
    return std::make_shared<UserLoginAdapter>(services);
  };
  s.connectShell = [](const std::shared_ptr<AppContext>& context) {
    installApplicationServiceShell(context);
    AuthenticationDialog::install(context->services()->httpContext());
  };
  s.libraryCheck = [](const std::shared_ptr<AppContext>& context) { BankUpdateCheck::getLibrary(context); };
  s.urlOpener = std::make_shared<DesktopURLOpener>();
  s.newAppInfoClient = [](const std::shared_ptr<const ServiceContext>& services) {
    return std::make_shared<UserAppInfoClient>(services);
  };
  return s;
}
