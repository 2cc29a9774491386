// UsageStats: the online configuration and the update check, two small form exchanges with the
// statistics service besides the log upload.

#include <optional>
#include <string>

#include "platform/core/Bundle.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/URL.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/URLConnection.h"
#include "platform/runloop/RunLoop.h"
#include "statistics/StatsLog.h"
#include "statistics/StatsUtil.h"
#include "statistics/UsageStats.h"
#include "statistics/UsageStatsState.h"

namespace {

constexpr const char* kAlertTitleKey = "umUpdateTitle";
constexpr const char* kAlertCancelKey = "umUpdateCancel";
constexpr const char* kAlertOtherKey = "umUpdateOK";

// Posts "content=<URL-encoded JSON>" (not compressed) to the address and waits for the answer. The
// reply's bytes; nothing when no reply data came (`error` then says why).
std::optional<std::string> postForm(const std::string& address, const std::string& json, std::string& error) {
  // An address that does not parse leaves request null and takes the same error path as a request
  // that cannot be made.
  const auto url = core::URL::parse(address);
  auto request = url ? net::HTTPMessage::createRequest("POST", *url) : nullptr;
  if (!request) {
    error = "cannot post to " + address;
    return std::nullopt;
  }
  request->setHeaderFieldValue("Content-Type", "application/x-www-form-urlencoded");
  // The JSON is URL-encoded, so '&', '=' or '+' inside its values cannot split the single form
  // field.
  request->setBody("content=" + StatsUtil::urlEncode(json));
  // Blocks the calling thread until the reply arrives. The public entry points reach this through
  // creatQueue().async, keeping the caller free.
  const net::URLResponse response = net::URLConnection::sendSynchronousRequest(request);
  if (response.error) {
    error = response.error->description;
    return std::nullopt;
  }
  // An empty body counts as a failure like a transport error, so the callers go on to try the
  // fallback host.
  if (response.data.empty()) {
    error = "no reply data from " + address;
    return std::nullopt;
  }
  return response.data;
}

// An integer a reply gives as a number or as the text of one; nothing for anything else.
std::optional<std::int64_t> integerIn(const core::Value& v) {
  // Accepts numbers and numeric text such as "3". An empty string is refused, so an empty field
  // leaves the setting unchanged.
  if (v.isNumber()) return v.toInt();
  if (v.isString() && !v.str().empty()) return v.toInt();
  return std::nullopt;
}

// Holds the fields shared by both requests. "time" is only the time of day as HH:mm:ss, with no
// date.
core::Dictionary requestBase(const std::string& type) {
  auto internal = UsageStats::sharedInstance().sharedInternal();
  return core::Dictionary{
      {"package", core::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier").toString()},
      {"sdk_version", UsageStats::kAgentVersion},
      {"appkey", internal->appKey()},
      {"sdk_type", UsageStatsInternal::kSdkType},
      {"type", type},
      {"channel", internal->channelId()},
      {"time", core::DateFormatter("HH:mm:ss").format(StatsUtil::now())},
  };
}

}  // namespace

// ---- online configuration ----

void UsageStats::updateOnlineConfig() {
  sharedInstance().sharedInternal()->creatQueue().async([] { updateOnlineConfigSync(); });
}

void UsageStats::updateOnlineConfigSync() {
  const StatsHosts hosts = sharedInstance().sharedInternal()->hosts();
  // The fallback host is tried only when the primary gives no reply data; a reply that is not a
  // dictionary still counts as success. The notification is posted on the main run loop whatever
  // the outcome.
  if (!getOnlineConfigParams("http://" + hosts.configPrimary + kOnlineConfigPath))
    getOnlineConfigParams("http://" + hosts.configFallback + kOnlineConfigPath);
  rl::RunLoop::main().post([] { postOnlineConfigDidFinishedNotification(); });
}

bool UsageStats::getOnlineConfigParams(const std::string& address) {
  auto& defaults = core::UserDefaults::standard();
  core::Dictionary request = requestBase("online_config");
  // Sends back the stored report policy and last config time when they exist; absent keys are left
  // out rather than sent as null.
  for (const char* key : {kReportPolicyKey, kLastConfigTimeKey}) {
    const core::Value stored = defaults.objectForKey(key);
    if (!stored.isNil()) request.set(key, stored);
  }
  // If serialization fails, an empty string is posted as the content.
  const std::string json = StatsUtil::JSONFragment(core::Value(request)).value_or("");
  StatsLog::log("(Request  OnlineConfig) content=" + json);
  std::string error;
  const std::optional<std::string> reply = postForm(address, json, error);
  if (!reply) {
    StatsLog::log("(Error   OnlineConfig) " + error);
    return false;
  }
  const core::Value doc = StatsUtil::JSONValue(*reply);
  StatsLog::log("(Response OnlineConfig) " + doc.describe());
  // Returning true stops the fallback attempt even though nothing was read.
  if (!doc.isDictionary()) return true;  // an unreadable reply changes nothing

  // Each setting is written to the defaults, flushed, and then applied to the live component.
  if (const auto policy = integerIn(doc["report_policy"])) {
    defaults.setObject(kReportPolicyKey, *policy);
    defaults.synchronize();
    sharedInstance().setReportPolicy(static_cast<int>(*policy));
  }
  if (auto interval = integerIn(doc["report_interval"])) {
    // An out-of-range interval is reset to kMinLogSendInterval rather than clamped: a value above
    // kMaxLogSendInterval also becomes the minimum.
    if (*interval < kMinLogSendInterval || *interval > kMaxLogSendInterval)
      interval = static_cast<std::int64_t>(kMinLogSendInterval);
    defaults.setObject(kReportIntervalKey, *interval);
    defaults.synchronize();
    sharedInstance().setLogSendInterval(static_cast<double>(*interval));
  }
  const core::Value update = doc["config_update"];
  // Only the exact, case-sensitive text "Yes" replaces the stored config time and parameters; any
  // other value keeps the previous online parameters. The update check compares against "YES".
  if (update.isString() && update.str() == "Yes") {
    const core::Value time = doc[kLastConfigTimeKey];
    if (!time.isNilOrNull()) defaults.setObject(kLastConfigTimeKey, time);
    const core::Value params = doc[kOnlineParamsKey];
    if (params.isDictionary()) defaults.setObject(kOnlineParamsKey, params);
  }
  // Flushes the config_update writes; the earlier settings were already flushed.
  defaults.synchronize();
  return true;
}

void UsageStats::postOnlineConfigDidFinishedNotification() {
  // The notification's object is the component itself (never owned through it).
  std::shared_ptr<void> self(std::shared_ptr<void>(), &sharedInstance());
  core::NotificationCenter::defaultCenter().post(kOnlineConfigDidFinishedNotification, self,
                                                 getConfigParams());
}

core::Value UsageStats::getConfigParams() {
  const core::Value params = core::UserDefaults::standard().objectForKey(kOnlineParamsKey);
  StatsLog::log("(online_params) " + params.describe());
  // Any non-dictionary stored value comes back as an empty Value, so callers test a single case.
  return params.isDictionary() ? params : core::Value();
}

std::optional<std::string> UsageStats::getConfigParams(const std::string& key) {
  const core::Value params = getConfigParams();
  // describe() renders any value as text, so numbers and nested values are returned as text too.
  if (!params.isDictionary() || !params.contains(key)) return std::nullopt;
  return params[key].describe();
}

// ---- update check ----

void UsageStats::checkUpdate() {
  // The texts are copied under the lock, and the lock is released before the bundle is asked for
  // localized strings.
  std::optional<std::string> title, cancel, other;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    title = s.alertTitle;
    cancel = s.alertCancel;
    other = s.alertOther;
  }
  const core::Bundle& bundle = core::Bundle::main();
  checkUpdate(title.value_or(bundle.localizedString(kAlertTitleKey, "有可用的新版本")),
              cancel.value_or(bundle.localizedString(kAlertCancelKey, "忽略此版本")),
              other.value_or(bundle.localizedString(kAlertOtherKey, "访问 Store")));
}

// Stores the texts before dispatching. appUpdateWithAlert reads them later, and later
// checkUpdate() calls reuse them in place of the localized defaults.
void UsageStats::checkUpdate(const std::string& title, const std::string& cancelButtonTitle,
                             const std::string& otherButtonTitle) {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.alertTitle = title;
    s.alertCancel = cancelButtonTitle;
    s.alertOther = otherButtonTitle;
  }
  sharedInstance().sharedInternal()->creatQueue().async([] { checkAppUpdateResult(); });
}

void UsageStats::checkUpdateWithDelegate(std::weak_ptr<UsageStatsDelegate> delegate,
                                         std::function<void(const core::Value& reply)> callback) {
  // The delegate and callback are set before the check starts, so its reply sees them. The
  // callback stays stored for later checks.
  sharedInstance().setDelegate(std::move(delegate));
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.updateCallback = std::move(callback);
  }
  checkUpdate();
}

void UsageStats::checkAppUpdateResult() {
  const StatsHosts hosts = sharedInstance().sharedInternal()->hosts();
  if (!checkAppUpdate("http://" + hosts.updatePrimary + kUpdateCheckPath))
    checkAppUpdate("http://" + hosts.updateFallback + kUpdateCheckPath);
}

bool UsageStats::checkAppUpdate(const std::string& address) {
  core::Dictionary request = requestBase("update");
  // current_version is sent with the request and also added to the reply, so the delegate,
  // callback and alert all see it.
  request.set("current_version", sharedInstance().appVersion());
  const std::string json = StatsUtil::JSONFragment(core::Value(request)).value_or("");
  StatsLog::log("(Request  checkAppUpdate) content=" + json);
  std::string error;
  const std::optional<std::string> reply = postForm(address, json, error);
  if (!reply) {
    StatsLog::log("(Error    checkAppUpdate) " + error);
    return false;
  }
  StatsLog::log("(Response checkAppUpdate) " + *reply);
  core::Value doc = StatsUtil::JSONValue(*reply);
  if (!doc.isDictionary()) return true;  // an unreadable reply changes nothing
  doc.set("current_version", sharedInstance().appVersion());

  // Precedence: a delegate returning true consumes the reply. Otherwise a stored callback receives
  // every reply, whatever its "update" says. Only when there is no callback is an alert shown, and
  // only for the exact text "YES".
  if (auto delegate = sharedInstance().sharedInternal()->delegate().lock()) {
    if (delegate->appUpdate(doc)) return true;
  }
  std::function<void(const core::Value&)> callback;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    callback = s.updateCallback;
  }
  if (callback) {
    // The callback and reply are captured by value and run on the main run loop.
    rl::RunLoop::main().post([callback, doc] { callback(doc); });
  } else if (doc["update"].isString() && doc["update"].str() == "YES") {
    rl::RunLoop::main().post([doc] { appUpdateWithAlert(doc); });
  }
  return true;
}

void UsageStats::appUpdateWithAlert(const core::Value& reply) {
  UpdateAlert alert;
  const UpdateAlertPresenter presenter = StatsServices::installed().updateAlertPresenter;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const core::Value path = reply["path"];
    // A reply without a string path clears any path an earlier reply stored.
    s.updatePath = path.isString() ? std::optional<std::string>(path.str()) : std::nullopt;
    const core::Value version = reply["version"];
    // The version text is appended to the stored title with no separator.
    alert.title = s.alertTitle.value_or("") + (version.isNilOrNull() ? "" : version.describe());
    alert.cancelButtonTitle = s.alertCancel.value_or("");
    alert.otherButtonTitle = s.alertOther.value_or("");
  }
  const core::Value log = reply["update_log"];
  alert.message = log.isNilOrNull() ? "" : log.describe();
  // Without an installed presenter the alert is only logged and the button handler never runs.
  if (!presenter) {
    StatsLog::log("(checkAppUpdate) no alert presenter for: " + alert.title);
    return;
  }
  presenter(alert, [](int buttonIndex) { alertViewClickedButtonAtIndex(buttonIndex); });
}

void UsageStats::alertViewClickedButtonAtIndex(int buttonIndex) {
  // Only button index 1 acts; every other index does nothing.
  if (buttonIndex != 1) return;
  std::optional<std::string> path;
  const std::function<bool(const std::string&)> opener = StatsServices::installed().urlOpener;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    path = s.updatePath;
  }
  // Only a web address is handed to the desktop's opener: the reply comes from the network.
  const auto url = path ? core::URL::parse(*path) : std::nullopt;
  const bool web = url && (url->scheme == "http" || url->scheme == "https");
  if (!web) {
    // A missing path is logged as "(null)".
    StatsLog::log("(checkAppUpdate) not a web address: " + path.value_or("(null)"));
    return;
  }
  // Without an installed opener, a valid address is dropped silently.
  if (opener) opener(*path);
}
