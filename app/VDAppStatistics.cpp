/*
 * Connects the usage-statistics component to the application. startStatsTrack remembers the
 * application weakly, installs the services with the alert and opener hooks filled in, configures
 * and starts the component, and observes the online-configuration notice. The logEvent overloads
 * and page-view methods forward to UsageStats. Pages are named by pageName, which reads the
 * remembered application for the subject prefix.
 */
#include "app/VDAppStatistics.h"

#include "app/AppContext.h"
#include "app/ReplyCheck.h"
#include "app/URLOpener.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/runloop/NoDestructor.h"
#include "statistics/UsageStats.h"
#include "ui/NavigationItem.h"
#include "ui/ViewController.h"
#include "widgets/UIAlertViewBlock.h"

namespace {
// Groups the facade's observer of the online-configuration notice.
const char kObserverOwner = 0;

// The application the statistics were started for (main thread).
std::weak_ptr<const AppContext>& trackedApplication() {
  static rl::NoDestructor<std::weak_ptr<const AppContext>> application;
  return *application;
}
}  // namespace

StatsServices VDAppStatistics::withUpdateAlertHooks(StatsServices services, std::weak_ptr<AppContext> context) {
  // Only hooks the caller left empty are filled, so services that come with their own presenter or
  // opener keep them.
  if (!services.updateAlertPresenter) {
    services.updateAlertPresenter = [](const StatsServices::UpdateAlert& a,
                                       std::function<void(int buttonIndex)> clicked) {
      // The title ends in the statistics server's version text, the message is its update log: cut
      // as every server text an alert shows.
      auto alert = std::make_shared<UIAlertViewBlock>(
          ReplyCheck::shortened(a.title), ReplyCheck::shortened(a.message),
          [clicked](bool, int index) { clicked(index); }, a.cancelButtonTitle,
          std::vector<std::string>{a.otherButtonTitle});
      alert->show();
    };
  }
  if (!services.urlOpener) {
    services.urlOpener = [context = std::move(context)](const std::string& url) {
      // While the application lives, its opener is used. Once it has gone, a desktop opener is
      // made for this one call.
      if (const auto app = context.lock()) return app->openURL(url);
      DesktopURLOpener desktop;
      return desktop.openURL(url);
    };
  }
  return services;
}

void VDAppStatistics::startStatsTrack(const std::shared_ptr<AppContext>& context, const StatsServices& services) {
  // Stored before anything else, so pageName can prefix pages with this application's subject from
  // the first page view on.
  trackedApplication() = context;
  StatsServices::install(withUpdateAlertHooks(services, context));
  core::Bundle& bundle = core::Bundle::main();
  UsageStats& stats = UsageStats::sharedInstance();
  stats.setCrashReportEnabled(false);
  stats.setAppVersion(bundle.shortVersion());
  stats.setLogSendInterval(kLogSendInterval);
  UsageStats::startWithAppkey(kAppKey, kReportPolicy,
                              bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString());
  UsageStats::updateOnlineConfig();
  auto& center = core::NotificationCenter::defaultCenter();
  // Removing what is grouped under kObserverOwner's address before adding leaves a single observer
  // however often this runs.
  center.removeObserver(UsageStats::kOnlineConfigDidFinishedNotification, &kObserverOwner);
  center.addObserver(UsageStats::kOnlineConfigDidFinishedNotification, &VDAppStatistics::onlineConfigCallBack,
                     &kObserverOwner);
}

void VDAppStatistics::logEvent(const std::string& eventId) { UsageStats::event(eventId); }

void VDAppStatistics::logEvent(const std::string& eventId, const std::string& eventName) {
  UsageStats::event(eventId, eventName);
}

void VDAppStatistics::logEvent(const std::string& eventId, const std::optional<std::string>& eventName,
                               const std::string& vcName) {
  // With no name and screen "排行", the label is "排行-未定义点击事件的名称".
  UsageStats::event(eventId, vcName + "-" + eventName.value_or(kUndefinedEventName));
}

std::string VDAppStatistics::pageName(ui::ViewController& vc) {
  std::string title = vc.navigationItem().title();
  if (title.empty()) title = vc.className();
  const auto application = trackedApplication().lock();
  // A title "错题" under a subject short-named "K" gives "K-错题". With no live application it gives
  // "-错题".
  return (application ? application->subject().product.value : std::string()) + "-" + title;
}

void VDAppStatistics::pageviewStartWithViewController(ui::ViewController& vc) {
  UsageStats::beginLogPageView(pageName(vc));
}

void VDAppStatistics::pageviewEndWithViewController(ui::ViewController& vc) {
  // When no view is returned, the editing step is skipped, but the page view still ends.
  if (ui::View* view = vc.viewIfLoaded()) view->endEditing(true);
  UsageStats::endLogPageView(pageName(vc));
}

void VDAppStatistics::onlineConfigCallBack(const core::Notification&) {}
