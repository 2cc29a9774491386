#include "app/VDAppStatistics.h"

#include "app/ReplyCheck.h"
#include "app/URLOpener.h"
#include "app/VDHelper.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "statistics/UsageStats.h"
#include "ui/NavigationItem.h"
#include "ui/ViewController.h"
#include "widgets/UIAlertViewBlock.h"

namespace {
// Groups the facade's observer of the online-configuration notice.
const char kObserverOwner = 0;
}  // namespace

StatsServices VDAppStatistics::withUpdateAlertHooks(StatsServices services) {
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
  if (!services.urlOpener)
    services.urlOpener = [](const std::string& url) { return URLOpener::openInApplication(url); };
  return services;
}

void VDAppStatistics::startStatsTrack() { startStatsTrack(StatsServices{}); }

void VDAppStatistics::startStatsTrack(const StatsServices& services) {
  StatsServices::install(withUpdateAlertHooks(services));
  core::Bundle& bundle = core::Bundle::main();
  UsageStats::setCrashReportEnabled(false);
  UsageStats::setAppVersion(bundle.shortVersion());
  UsageStats::setLogSendInterval(kLogSendInterval);
  UsageStats::startWithAppkey(kAppKey, kReportPolicy,
                              bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString());
  UsageStats::updateOnlineConfig();
  auto& center = core::NotificationCenter::defaultCenter();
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
  UsageStats::event(eventId, vcName + "-" + eventName.value_or(kUndefinedEventName));
}

std::string VDAppStatistics::pageName(ui::ViewController& vc) {
  std::string title = vc.navigationItem().title();
  if (title.empty()) title = vc.className();
  return VDHelper::getSubjectEName() + "-" + title;
}

void VDAppStatistics::pageviewStartWithViewController(ui::ViewController& vc) {
  UsageStats::beginLogPageView(pageName(vc));
}

void VDAppStatistics::pageviewEndWithViewController(ui::ViewController& vc) {
  if (ui::View* view = vc.viewIfLoaded()) view->endEditing(true);
  UsageStats::endLogPageView(pageName(vc));
}

void VDAppStatistics::onlineConfigCallBack(const core::Notification&) {}
