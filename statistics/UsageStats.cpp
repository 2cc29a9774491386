/*
 * Runs the usage-statistics component's sessions, settings, location, page views and launch and
 * termination markings, over a process-wide State guarded by `mutex` and a UsageStatsInternal made
 * on first use under `internalMutex`. startWithAppkey stores the key, channel and policy, then
 * addObserverForSession ties the life-cycle notifications to startSession and stopSession, and a
 * delayed timer calls ensureFirstLaunch. startSession queues markAppLaunchedTime on the creation
 * queue; stopSession runs markTerminatedTime on the posting thread, moving page views and location
 * out of State into the termination record before the job file is saved. waitForQueues and reset
 * let tests drain both queues and start over.
 */
#include "statistics/UsageStats.h"

#include <cmath>
#include <utility>

#include "platform/core/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Semaphore.h"
#include "statistics/StatsLaunch.h"
#include "statistics/StatsLog.h"
#include "statistics/StatsTerminate.h"
#include "statistics/StatsUtil.h"
#include "statistics/UsageStatsState.h"

namespace usage_stats_detail {

// Fractional seconds; callers truncate to whole seconds for session ids and durations, or multiply
// by 1000 for the location fix time.
double now() { return StatsUtil::now().secondsSince1970; }

// Reads the id under the lock without making one, unlike sessionID; "" when no session id exists.
std::string currentSessionId() {
  auto& s = UsageStats::state();
  std::lock_guard lock(s.mutex);
  return s.sessionId.value_or("");
}

}  // namespace usage_stats_detail

using usage_stats_detail::now;

UsageStats::State& UsageStats::state() {
  // Never destroyed: the component's queues may still use it while the process ends.
  static rl::NoDestructor<State> s;
  return *s;
}

// Also never destroyed, so calls arriving while the process ends still find the instance.
UsageStats& UsageStats::sharedInstance() {
  static rl::NoDestructor<UsageStats> instance;
  return *instance;
}

StatsDeviceID& UsageStats::deviceID() {
  // call_once builds the device ID once even when threads race; every later call returns that same
  // object.
  std::call_once(deviceIDMade_,
                 [this] { deviceID_.emplace(StatsPasteboardStore(), core::UserDefaults::standard()); });
  return *deviceID_;
}

// The shared_ptr keeps the caller's UsageStatsInternal alive even if reset swaps in a fresh one
// meanwhile.
std::shared_ptr<UsageStatsInternal> UsageStats::sharedInternal() const {
  auto& s = state();
  std::lock_guard lock(s.internalMutex);
  if (!s.internal) s.internal = UsageStatsInternal::create();
  return s.internal;
}

// ---- start and settings ----

void UsageStats::startWithAppkey(const std::string& appKey, int reportPolicy, const std::string& channelId) {
  auto internal = sharedInstance().sharedInternal();
  StatsLog::log(std::string("analytics agent version ") + kAgentVersion + " and app version " +
                internal->appVersion());
  // A non-empty key also replaces any existing session id at once; an empty key keeps both the
  // stored key and the current id.
  if (!appKey.empty()) {
    internal->setAppKey(appKey);
    const std::string id = StatsUtil::md5Value(std::to_string(static_cast<std::int64_t>(now())) + appKey);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sessionId = id;
  }
  if (!channelId.empty()) internal->setChannel(channelId);
  const core::Value stored = core::UserDefaults::standard().objectForKey(kReportPolicyKey);
  // The stored default wins: start with 4 while "report_policy" holds 7, and setReportPolicy(7)
  // gives internal policy 2.
  if (!stored.isNil()) reportPolicy = static_cast<int>(stored.toInt());
  sharedInstance().setReportPolicy(reportPolicy);
  addObserverForSession();
  auto timer = rl::performAfterDelay(kFirstLaunchDelay, [] { ensureFirstLaunch(); });
  std::shared_ptr<rl::Timer> previous;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Swapped under the lock and invalidated outside it, so calling start twice leaves only the
    // newest first-launch timer pending.
    previous = std::exchange(s.firstLaunchTimer, timer);
  }
  if (previous) previous->invalidate();
}

void UsageStats::startWithAppkey(const std::string& appKey) { startWithAppkey(appKey, 1, ""); }

void UsageStats::setDelegate(std::weak_ptr<UsageStatsDelegate> delegate, int reportPolicy) {
  sharedInstance().sharedInternal()->setDelegate(std::move(delegate));
  setReportPolicy(reportPolicy);
  addObserverForSession();
}

void UsageStats::addObserverForSession() {
  auto& s = state();
  bool enabled = false;
  {
    std::lock_guard lock(s.mutex);
    // Check-and-set under one lock makes registration happen once even though both start and
    // setDelegate call this; the crash flag is read in the same lock.
    if (s.observersRegistered) return;
    s.observersRegistered = true;
    enabled = s.crashReportEnabled;
  }
  auto& center = core::NotificationCenter::defaultCenter();
  center.addObserver(
      kDidBecomeActiveNotification, [](const core::Notification&) { startSession(); }, &s);
  center.addObserver(
      kWillResignActiveNotification, [](const core::Notification&) { stopSession(); }, &s);
  center.addObserver(
      kWillTerminateNotification,
      [](const core::Notification&) {
        stopSession();
        // The process may end right after this notification: what the queues still hold (a launch
        // marking, an upload) gets a short grace to finish.
        waitForQueues(kTerminationGrace);
      },
      &s);
  // Called after the lock is released because setCrashReportEnabled takes `mutex` itself.
  sharedInstance().setCrashReportEnabled(enabled);
}

void UsageStats::ensureFirstLaunch() {
  bool started = false;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // sessionStarted, not inSession, is checked, so a session that already started and stopped
    // before the timer fires is not started again.
    started = s.sessionStarted;
  }
  if (!started) startSession();
}

void UsageStats::startSession() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.inSession) return;
  }
  // sessionID may take `internalMutex`, so it runs without `mutex`; the second check below catches
  // a start that slipped in meanwhile.
  const std::string id = sessionID();
  {
    std::lock_guard lock(s.mutex);
    if (s.inSession) return;
    s.inSession = true;
    s.sessionStarted = true;
  }
  // The id is captured by value, so the launch record keeps this session's id even if the session
  // ends and the id is cleared before the queue runs it.
  sharedInstance().sharedInternal()->creatQueue().async([id] { markAppLaunchedTime(id); });
}

void UsageStats::stopSession() {
  bool running = false;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    running = s.inSession;
  }
  if (running) {
    markTerminatedTime();
    return;
  }
  // Between sessions there is nothing to end; a crash recorded meanwhile still goes to the job file.
  auto internal = sharedInstance().sharedInternal();
  // Uses the same `true` argument as the non-policy-2 termination path.
  if (internal->crashed()) internal->internalSaveJobToFileAndClean(true);
}

int UsageStats::internalPolicy(int publicPolicy) {
  // Example: public 4 gives 3, public 5 falls to the default and gives 1.
  switch (publicPolicy) {
    case 4:
      return 3;
    case 6:
      return 6;
    case 7:
      return 2;  // every supported system is version 4 or later
    default:
      return 1;  // 0, 5 and every other value
  }
}

void UsageStats::setReportPolicy(int publicPolicy) {
  sharedInstance().sharedInternal()->setPolicy(internalPolicy(publicPolicy));
}

int UsageStats::reportPolicy() const { return sharedInstance().sharedInternal()->policy(); }

void UsageStats::setLogSendInterval(double seconds) { sharedInstance().sharedInternal()->setSendInterval(seconds); }

void UsageStats::setAppVersion(const std::string& version) { sharedInstance().sharedInternal()->setAppVersion(version); }

std::string UsageStats::appVersion() const { return sharedInstance().sharedInternal()->appVersion(); }

std::string UsageStats::sessionID() {
  auto& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.sessionId) return *s.sessionId;
  }
  // The MD5 is made outside `mutex` because sharedInternal takes `internalMutex`; if two threads
  // race, the first stored id wins and both return it.
  const std::string made =
      StatsUtil::md5Value(std::to_string(static_cast<std::int64_t>(now())) + sharedInstance().sharedInternal()->appKey());
  std::lock_guard lock(s.mutex);
  if (!s.sessionId) s.sessionId = made;
  return *s.sessionId;
}

// ---- instance facts ----

std::string UsageStats::appKey() const { return sharedInstance().sharedInternal()->appKey(); }

std::string UsageStats::channelId() const { return sharedInstance().sharedInternal()->channelId(); }

int UsageStats::gender() const {
  auto d = sharedInstance().sharedInternal()->delegate().lock();
  const std::optional<std::int64_t> v = d ? d->gender() : std::nullopt;
  // A missing delegate, no value, or an out-of-range value such as 3 or -1 all give 0.
  return v && *v >= 0 && *v <= 2 ? static_cast<int>(*v) : 0;
}

int UsageStats::age() const {
  auto d = sharedInstance().sharedInternal()->delegate().lock();
  const std::optional<std::int64_t> v = d ? d->age() : std::nullopt;
  // Example: 0 and 201 both give 0; 35 gives 35.
  return v && *v >= 1 && *v <= 200 ? static_cast<int>(*v) : 0;
}

std::string UsageStats::user_id() const {
  auto d = sharedInstance().sharedInternal()->delegate().lock();
  const std::optional<core::Value> v = d ? d->user_id() : std::nullopt;
  // A Nil value, like a missing one, gives "".
  return v && !v->isNil() ? v->describe() : "";
}

// Passes "" for the part not given.
void UsageStats::setWrapperType(const std::string& type) { sharedInstance().sharedInternal()->setWrapper(type, ""); }

void UsageStats::setWrapperVersion(const std::string& version) { sharedInstance().sharedInternal()->setWrapper("", version); }

void UsageStats::setWrapperType(const std::string& type, const std::string& version) {
  sharedInstance().sharedInternal()->setWrapper(type, version);
}

std::string UsageStats::wrapperType() const { return sharedInstance().sharedInternal()->wrapperType(); }

std::string UsageStats::wrapperVersion() const { return sharedInstance().sharedInternal()->wrapperVersion(); }

// ---- location ----

void UsageStats::setLatitude(double latitude, double longitude) {
  // The exact-zero test also rejects a real position on the equator or the prime meridian.
  if (latitude == 0 || longitude == 0) {
    StatsLog::log("Latitude or longitude may be wrong.");
    return;
  }
  // Milliseconds: now() of 12.3456 gives a fix time of 12345.
  const auto fix = static_cast<std::int64_t>(now() * 1000);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.latitude = latitude;
  s.longitude = longitude;
  s.gpsTime = fix;
}

void UsageStats::setLocation(std::optional<std::pair<double, double>> coordinate) {
  // No coordinate becomes (0, 0), which setLatitude rejects with its log line.
  const auto c = coordinate.value_or(std::pair<double, double>{0, 0});
  setLatitude(c.first, c.second);
}

// ---- page views ----

void UsageStats::beginLogPageView(const std::string& pageName) {
  if (pageName.empty()) return;
  const double t = now();
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // A second begin for the same page overwrites the first start.
  s.pageStarts[pageName] = t;
}

void UsageStats::endLogPageView(const std::string& pageName) {
  const double t = now();
  std::optional<double> start;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.pageStarts.find(pageName);
    if (it == s.pageStarts.end()) return;
    start = it->second;
    s.pageStarts.erase(it);
  }
  // Each time is truncated separately: start 10.9 and end 12.1 give 12 - 10 = 2 seconds. A view
  // that gives 0 is dropped by logPageView, but its start is erased either way.
  logPageView(pageName, static_cast<int>(static_cast<std::int64_t>(t) - static_cast<std::int64_t>(*start)));
}

void UsageStats::logPageView(const std::string& pageName, int seconds) {
  // Logged before the check, so rejected views still appear in the log.
  StatsLog::log("(logPageView) " + pageName + " " + std::to_string(seconds) + " seconds");
  if (pageName.empty() || seconds <= 0) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Kept as [name, seconds] until markTerminatedTime moves the list into a termination record.
  s.finishedPageViews.push_back(core::Array{pageName, seconds});
}

void UsageStats::logPageView(const std::string& pageName) {
  if (pageName.empty()) return;
  const double t = now();
  // Example: a call at t=100 stores 100; a call at 130.7 appends [name, 30, 100] and removes the
  // entry, so a third call starts the page again.
  sharedInstance().sharedInternal()->withLists([&](UsageStatsInternal::Lists& l) {
    const core::Value start = l.pageViewHash.get(pageName);
    if (start.isNil()) {
      l.pageViewHash.set(pageName, t);
      return;
    }
    l.pageViewArray.push_back(
        core::Array{pageName, static_cast<std::int64_t>(t - start.toDouble()), start.toDouble()});
    l.pageViewHash.remove(pageName);
  });
}

// ---- markings ----

void UsageStats::markAppLaunchedTime(const std::string& sessionId) {
  // Runs on the creation queue, queued by startSession.
  auto internal = sharedInstance().sharedInternal();
  // Under policy 2, memory is emptied before the job file is loaded into it.
  if (internal->policy() == 2) internal->clearInstanceData();
  internal->loadJobFromFileAndInstance();
  const double t = now();
  internal->withLists([&](UsageStatsInternal::Lists& l) {
    // lastLaunchTime is what markTerminatedTime subtracts to get the session length.
    l.lastLaunchTime = t;
    l.lastSessionId = sessionId;
  });
  StatsLaunch launch;
  launch.session_id = sessionId;
  internal->appendLaunch(launch.attributes());
  internal->setLaunched(true);
  // The send decision comes last, after the record is appended and the launched flag is set.
  internal->preparePerformJob(UsageStatsInternal::kLaunchJob);
}

void UsageStats::markTerminatedTime() {
  auto internal = sharedInstance().sharedInternal();
  StatsTerminate record;
  std::string sessionId;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Page views and location are moved out and zeroed under one lock, so each is reported in
    // exactly one termination record.
    s.updatePath.reset();
    record.pageViews = s.finishedPageViews;
    s.finishedPageViews = core::Array();
    sessionId = s.sessionId.value_or("");
    if (s.latitude != 0 && s.longitude != 0) {
      record.latitude = s.latitude;
      record.longitude = s.longitude;
      record.gps_time = s.gpsTime;
      s.latitude = s.longitude = 0;
      s.gpsTime = 0;
    }
  }
  const double lastLaunch =
      internal->withLists([](UsageStatsInternal::Lists& l) { return l.lastLaunchTime; });
  const auto duration = static_cast<std::int64_t>(now() - lastLaunch);
  // Whole seconds: 7200 stays 7200, while 7300 is reported as 60.
  record.duration = static_cast<double>(duration) > kMaxSessionDuration ? kLongSessionDuration
                                                                        : static_cast<double>(duration);
  record.session_id = sessionId;
  internal->appendTerminate(record.attributes());
  // The session's attribute events leave as a copy under its id; the next session starts afresh.
  internal->withLists([&](UsageStatsInternal::Lists& l) {
    if (l.currentEkvArray.empty()) return;
    l.ekvSession.set(sessionId, core::Value(l.currentEkvArray));
    // deepCopy detaches the pushed entry from ekvSession, which is then replaced by an empty
    // dictionary.
    l.ekv.push_back(core::Value(l.ekvSession).deepCopy());
    l.ekvSession = core::Dictionary();
    l.currentEkvArray = core::Array();
  });

  const bool crashed = internal->crashed();
  // A crash being recorded suppresses the termination send decision. Under policy 2 the file is
  // saved with `false` before the decision; otherwise the decision comes first and the save with
  // `true` follows.
  if (internal->policy() == 2) {
    internal->internalSaveJobToFileAndClean(false);
    if (!crashed) internal->preparePerformJob(UsageStatsInternal::kTerminationJob);
  } else {
    if (!crashed) internal->preparePerformJob(UsageStatsInternal::kTerminationJob);
    internal->internalSaveJobToFileAndClean(true);
  }

  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Clearing the id makes the next startSession get a fresh one from sessionID. inSession drops
  // last, so startSession stays blocked until the marking is done.
  s.sessionId.reset();
  s.inSession = false;
}

// ---- tests and the end of the process ----

bool UsageStats::waitForQueues(double seconds) {
  auto internal = sharedInstance().sharedInternal();
  auto done = std::make_shared<rl::Semaphore>();
  // The creation queue's work may queue an upload: the send queue is asked once the creation queue is
  // through.
  internal->creatQueue().async([internal, done] { internal->sendQueue().async([done] { done->signal(); }); });
  // Returns the semaphore's own answer, which is false when `seconds` run out first.
  return done->waitFor(seconds);
}

void UsageStats::reset() {
  auto& s = state();
  std::shared_ptr<UsageStatsInternal> old;
  {
    std::lock_guard lock(s.internalMutex);
    old = s.internal;
  }
  if (old) {
    // The creation queue is waited on again after the send queue, so work queued between the two
    // waits also finishes before state is cleared.
    old->creatQueue().waitIdle();
    old->sendQueue().waitIdle();
    old->creatQueue().waitIdle();
  }
  // Removes every observer registered with `&s`, including the life-cycle ones and the crash one.
  core::NotificationCenter::defaultCenter().removeObserver(&s);
  std::shared_ptr<rl::Timer> firstLaunch, crashCatcher;
  {
    std::lock_guard lock(s.mutex);
    firstLaunch = std::move(s.firstLaunchTimer);
    crashCatcher = std::move(s.crashCatcherTimer);
    s.crashReportEnabled = true;
    s.crashObserverAdded = false;
    s.handlerInstalled = false;  // (handlers a test installed are its own to restore)
    s.observersRegistered = false;
    s.sessionStarted = false;
    s.inSession = false;
    s.sessionId.reset();
    s.latitude = s.longitude = 0;
    s.gpsTime = 0;
    s.pageStarts.clear();
    s.finishedPageViews = core::Array();
    s.alertTitle.reset();
    s.alertCancel.reset();
    s.alertOther.reset();
    s.updateCallback = nullptr;
    s.updatePath.reset();
  }
  // Timers are invalidated outside the lock, as in startWithAppkey.
  if (firstLaunch) firstLaunch->invalidate();
  if (crashCatcher) crashCatcher->invalidate();
  {
    std::lock_guard lock(s.internalMutex);
    s.internal = UsageStatsInternal::create();
  }
  // The old UsageStatsInternal is released last, after the fresh one is in place.
  old.reset();
}
