/*
 * Keeps the statistics records and moves them toward upload. Records are appended under mutex_ to
 * the in-memory lists. beginPerformJob copies them into job_ and serialises job_ with a freshly
 * built header, then passes the JSON to a StatsWorker on the send queue. After a confirmed upload,
 * markJobDone removes from memory the very entries the job held, and finishJob empties job_ and
 * lowers the running flag. Unsent records live in a plist job file between launches: saves go
 * through the creation queue under fileMutex_, and loading reads the file and then deletes it.
 * Getters that call the delegate, the bundle or the device-facts provider copy what they need
 * under the lock and make the call after releasing it.
 */
#include "statistics/UsageStatsInternal.h"

#include <cmath>
#include <utility>

#include "platform/core/Bundle.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/core/Text.h"
#include "platform/core/UserDefaults.h"
#include "statistics/StatsError.h"
#include "statistics/StatsLog.h"
#include "statistics/StatsUtil.h"
#include "statistics/StatsWorker.h"
#include "statistics/UsageStats.h"

namespace {

// Appends the entries of `from` (shared, not copied: attribute dictionaries never change once listed).
void appendAll(core::Array& to, const core::Array& from) {
  for (const auto& v : from) to.push_back(v);
}

// A new array holding the same entries.
core::Array copyOf(const core::Array& a) {
  // The copy has its own list, so later push_back or clear on either side leaves the other alone,
  // while the entries stay the same values that removeSame can match.
  core::Array c;
  appendAll(c, a);
  return c;
}

// Removes from `memory` the entries that are the very ones in `sent`.
void removeSame(core::Array& memory, const core::Array& sent) {
  // An empty sent list returns at once. Otherwise each memory entry is compared against every sent
  // entry with sameAs, so one memory entry that matches any sent entry is dropped.
  if (sent.empty()) return;
  auto& items = memory.items();
  std::erase_if(items, [&](const core::Value& v) {
    for (const auto& s : sent) {
      if (v.sameAs(s)) return true;
    }
    return false;
  });
}

// Puts `taken` back in front of `memory`.
void restoreFront(core::Array& memory, const core::Array& taken) {
  auto& items = memory.items();
  // Taken records go before anything appended since the take, so the old records keep their place
  // ahead of newer ones.
  items.insert(items.begin(), taken.begin(), taken.end());
}

core::Array arrayIn(const core::Dictionary& d, const char* key) {
  core::Value v = d.get(key);
  core::Array out;
  // A missing key or a value that is not an array gives an empty list, and nil or null items are
  // skipped, so a damaged file adds no empty records.
  if (!v.isArray()) return out;
  for (const auto& item : v.array()) {
    if (!item.isNilOrNull()) out.push_back(item);
  }
  return out;
}

// Compared as text with lastPostDate under policy 3.
std::string today() { return core::DateFormatter("yyyy-MM-dd").format(StatsUtil::now()); }

}  // namespace

std::shared_ptr<UsageStatsInternal> UsageStatsInternal::create() {
  // The constructor is private, so make_shared cannot reach it. The object must be owned by a
  // shared_ptr because saveJobAndClean and beginPerformJob call shared_from_this.
  return std::shared_ptr<UsageStatsInternal>(new UsageStatsInternal());
}

UsageStatsInternal::UsageStatsInternal()
    : hosts_(StatsHosts::load()),
      deviceFacts_(&StatsDeviceFacts::current),
      sendQueue_(rl::DispatchQueue::serial("statistics.send")),
      creatQueue_(rl::DispatchQueue::serial("statistics.create")) {
  // The job keeps a raw back pointer to this object, valid as long as the object lives.
  job_.statsInternal = this;
}

UsageStatsInternal::~UsageStatsInternal() = default;

// ---- settings ----

void UsageStatsInternal::setAppKey(std::string key) {
  std::lock_guard lock(mutex_);
  appKey_ = std::move(key);
}

std::string UsageStatsInternal::appKey() const {
  std::shared_ptr<UsageStatsDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!appKey_.empty()) return appKey_;
    d = delegate_.lock();
  }
  if (!d) return "";
  const std::optional<core::Value> key = d->appKey();
  // A nil or absent delegate key gives "", which acceptsEvent treats as no key.
  return key && !key->isNil() ? key->describe() : "";
}

void UsageStatsInternal::setChannel(std::string channel) {
  std::lock_guard lock(mutex_);
  channel_ = std::move(channel);
}

std::string UsageStatsInternal::channelId() const {
  std::shared_ptr<UsageStatsDelegate> d;
  {
    std::lock_guard lock(mutex_);
    if (!channel_.empty()) return channel_;
    d = delegate_.lock();
  }
  if (d) {
    const std::optional<core::Value> channel = d->channelId();
    if (channel && !channel->isNil()) {
      std::string text = channel->describe();
      if (!text.empty()) return text;
    }
  }
  // Reached when the stored channel is empty and the delegate is gone or gives no text, or empty
  // text.
  return "App Store";
}

void UsageStatsInternal::setDelegate(std::weak_ptr<UsageStatsDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::weak_ptr<UsageStatsDelegate> UsageStatsInternal::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_;
}

void UsageStatsInternal::setAppVersion(std::string version) {
  // An empty version is ignored, so once set the version cannot fall back to the bundle's again.
  if (version.empty()) return;
  std::lock_guard lock(mutex_);
  appVersion_ = std::move(version);
}

std::string UsageStatsInternal::appVersion() const {
  {
    std::lock_guard lock(mutex_);
    if (!appVersion_.empty()) return appVersion_;
  }
  return core::Bundle::main().version();
}

void UsageStatsInternal::setWrapper(std::string type, std::string version) {
  std::lock_guard lock(mutex_);
  if (!type.empty()) wrapperType_ = std::move(type);
  if (!version.empty()) wrapperVersion_ = std::move(version);
}

std::string UsageStatsInternal::wrapperType() const {
  std::lock_guard lock(mutex_);
  return wrapperType_;
}

std::string UsageStatsInternal::wrapperVersion() const {
  std::lock_guard lock(mutex_);
  return wrapperVersion_;
}

void UsageStatsInternal::setPolicy(int policy) {
  std::lock_guard lock(mutex_);
  policy_ = policy;
}

int UsageStatsInternal::policy() const {
  std::lock_guard lock(mutex_);
  return policy_;
}

void UsageStatsInternal::setSendInterval(double seconds) {
  // Examples: 5 becomes 10, 100000 becomes 10, NaN becomes 10, and 3600 is kept.
  const bool outside =
      !std::isfinite(seconds) || seconds < kDefaultSendInterval || seconds > kMaxSendInterval;
  std::lock_guard lock(mutex_);
  sendInterval_ = outside ? kDefaultSendInterval : seconds;
}

double UsageStatsInternal::sendInterval() const {
  std::lock_guard lock(mutex_);
  return sendInterval_;
}

void UsageStatsInternal::setLaunched(bool launched) {
  std::lock_guard lock(mutex_);
  launched_ = launched;
}

bool UsageStatsInternal::launched() const {
  std::lock_guard lock(mutex_);
  return launched_;
}

void UsageStatsInternal::setCrashed(bool crashed) {
  std::lock_guard lock(mutex_);
  crashed_ = crashed;
}

bool UsageStatsInternal::crashed() const {
  std::lock_guard lock(mutex_);
  return crashed_;
}

bool UsageStatsInternal::jobRunning() const {
  std::lock_guard lock(mutex_);
  return jobRunning_;
}

void UsageStatsInternal::setHosts(StatsHosts hosts) {
  std::lock_guard lock(mutex_);
  hosts_ = std::move(hosts);
}

StatsHosts UsageStatsInternal::hosts() const {
  std::lock_guard lock(mutex_);
  return hosts_;
}

void UsageStatsInternal::setDeviceFactsProvider(std::function<StatsDeviceFacts()> provider) {
  std::lock_guard lock(mutex_);
  // An empty function resets the default provider, so deviceFacts never calls an empty
  // std::function.
  deviceFacts_ =
      provider ? std::move(provider) : std::function<StatsDeviceFacts()>(&StatsDeviceFacts::current);
}

StatsDeviceFacts UsageStatsInternal::deviceFacts() const {
  std::function<StatsDeviceFacts()> provider;
  {
    std::lock_guard lock(mutex_);
    provider = deviceFacts_;
  }
  // The provider runs outside the lock because it may be slow or call other code.
  return provider();
}

void UsageStatsInternal::updateErrorSupportInfo(const core::Value& info) {
  if (info.isNil()) return;
  std::lock_guard lock(mutex_);
  // Deep copies on the way in and out keep callers from changing the stored facts.
  errorSupportInfo_ = info.deepCopy();
}

core::Value UsageStatsInternal::errorSupportInfo() const {
  std::lock_guard lock(mutex_);
  return errorSupportInfo_.deepCopy();
}

// ---- the lists ----

void UsageStatsInternal::appendLaunch(const core::Value& a) {
  std::lock_guard lock(mutex_);
  lists_.launches.push_back(a);
}

void UsageStatsInternal::appendTerminate(const core::Value& a) {
  std::lock_guard lock(mutex_);
  lists_.terminates.push_back(a);
}

void UsageStatsInternal::appendEvent(const core::Value& a) {
  std::lock_guard lock(mutex_);
  lists_.events.push_back(a);
}

void UsageStatsInternal::appendError(const core::Value& a) {
  std::lock_guard lock(mutex_);
  lists_.errors.push_back(a);
}

void UsageStatsInternal::appendEkv(const core::Value& a) {
  std::lock_guard lock(mutex_);
  lists_.ekv.push_back(a);
}

UsageStatsInternal::Lists UsageStatsInternal::snapshot() const {
  std::lock_guard lock(mutex_);
  Lists s;
  s.launches = copyOf(lists_.launches);
  s.terminates = copyOf(lists_.terminates);
  s.events = copyOf(lists_.events);
  s.errors = copyOf(lists_.errors);
  s.ekv = copyOf(lists_.ekv);
  // ekvSession is deep copied, so the session arrays in the copy are separate from the live ones.
  s.ekvSession = core::Value(lists_.ekvSession).deepCopy().dict();
  s.currentEkvArray = copyOf(lists_.currentEkvArray);
  s.lastLaunchTime = lists_.lastLaunchTime;
  s.lastSessionId = lists_.lastSessionId;
  return s;
}

StatsJob UsageStatsInternal::jobSnapshot() const {
  std::lock_guard lock(mutex_);
  return jobSnapshotLocked();
}

StatsJob UsageStatsInternal::jobSnapshotLocked() const {
  StatsJob j;
  j.status = job_.status;
  j.launches = copyOf(job_.launches);
  j.terminates = copyOf(job_.terminates);
  j.events = copyOf(job_.events);
  j.errors = copyOf(job_.errors);
  j.ekv = copyOf(job_.ekv);
  j.header = core::Value(job_.header).deepCopy().dict();
  return j;
}

// Callers hold mutex_. Only the five lists go into the document; ekv attributes still held only in
// ekvSession or currentEkvArray are left out until fillJobDataFromInstanceLocked folds them into
// ekv.
core::Value UsageStatsInternal::toDictionaryLocked() const {
  core::Dictionary body;
  if (!lists_.launches.empty()) body.set("launch", core::Value(copyOf(lists_.launches)));
  if (!lists_.terminates.empty()) body.set("terminate", core::Value(copyOf(lists_.terminates)));
  if (!lists_.events.empty()) body.set("event", core::Value(copyOf(lists_.events)));
  if (!lists_.errors.empty()) body.set("error", core::Value(copyOf(lists_.errors)));
  if (!lists_.ekv.empty()) body.set("ekv", core::Value(copyOf(lists_.ekv)));
  if (body.empty()) return {};
  return core::Value(core::Dictionary{{"body", core::Value(body)}});
}

core::Value UsageStatsInternal::toDictionary(bool withHeader) {
  core::Dictionary h;
  // The header is built before the lock because header() takes mutex_ itself, and mutex_ is not
  // recursive.
  if (withHeader) h = header();
  core::Value doc;
  {
    std::lock_guard lock(mutex_);
    doc = toDictionaryLocked();
  }
  if (!doc.isNil() && withHeader) doc.set("header", core::Value(h));
  return doc;
}

// ---- the job file ----

std::string UsageStatsInternal::jobFilePath() {
  const std::string bundleId =
      core::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier").toString();
  // The leading dot makes the cache file hidden, for example
  // "<caches>/.com.example.app_stats.plist".
  return core::Paths::join(core::Paths::caches(), "." + bundleId + "_stats.plist");
}

bool UsageStatsInternal::jobToFile() {
  std::lock_guard fileLock(fileMutex_);
  core::Value doc;
  {
    std::lock_guard lock(mutex_);
    doc = toDictionaryLocked();
  }
  // An empty memory counts as success, and nothing is written.
  return doc.isNil() || core::PropertyListWriter::shared().writeFile(jobFilePath(), doc);
}

core::Dictionary UsageStatsInternal::loadJobDataFromFile() {
  std::lock_guard fileLock(fileMutex_);
  const std::string path = jobFilePath();
  core::Value doc = core::PropertyListWriter::shared().readFile(path);
  // The file is removed even when it was unreadable, so a damaged file is not read again at every
  // launch.
  core::Paths::removeAll(path);
  return doc.isDictionary() ? doc.dict() : core::Dictionary();
}

void UsageStatsInternal::fillJobDataFromDictionary(const core::Dictionary& file) {
  const core::Value bodyValue = file.get("body");
  const core::Dictionary body = bodyValue.isDictionary() ? bodyValue.dict() : core::Dictionary();
  // Crash records are kept only for the version that crashed.
  auto& defaults = core::UserDefaults::standard();
  const core::Value crashedVersion = defaults.objectForKey(kCrashAppVersionKey);
  // Example: a stored key "1.2" against app version "1.2" gives Merge. A stored "1.1" gives Skip,
  // which drops the file's errors and keeps memory's. With no key, Clear drops the file's errors
  // and also empties the in-memory error list.
  enum class Errors { Merge, Skip, Clear } errors = Errors::Clear;
  if (!crashedVersion.isNil()) {
    // appVersion() takes mutex_, so it is read before the lock below.
    errors = core::equalsIgnoringCase(crashedVersion.toString(), appVersion()) ? Errors::Merge : Errors::Skip;
  }
  {
    std::lock_guard lock(mutex_);
    appendAll(lists_.launches, arrayIn(body, "launch"));
    appendAll(lists_.terminates, arrayIn(body, "terminate"));
    appendAll(lists_.events, arrayIn(body, "event"));
    if (errors == Errors::Merge) appendAll(lists_.errors, arrayIn(body, "error"));
    if (errors == Errors::Clear) lists_.errors.clear();
    appendAll(lists_.ekv, arrayIn(body, "ekv"));
  }
  if (errors == Errors::Merge) {
    // The key is removed only after a merge; under Skip it stays set for later launches.
    defaults.removeObject(kCrashAppVersionKey);
    defaults.synchronize();
  }
}

void UsageStatsInternal::loadJobFromFileAndInstance() { fillJobDataFromDictionary(loadJobDataFromFile()); }

void UsageStatsInternal::saveJobAndClean(bool clean) {
  // The captured shared_ptr keeps this object alive until the queued save has run.
  creatQueue_->async([self = shared_from_this(), clean] { self->internalSaveJobToFileAndClean(clean); });
}

void UsageStatsInternal::internalSaveJobToFileAndClean(bool clean) {
  std::lock_guard fileLock(fileMutex_);
  core::Value doc;
  Lists taken;
  {
    std::lock_guard lock(mutex_);
    doc = toDictionaryLocked();
    // The document and the taken copy come from the same locked moment, so a record appended after
    // it is neither written nor cleared.
    if (clean) {
      taken.launches = copyOf(lists_.launches);
      taken.terminates = copyOf(lists_.terminates);
      taken.events = copyOf(lists_.events);
      taken.errors = copyOf(lists_.errors);
      taken.ekv = copyOf(lists_.ekv);
      // Besides the five lists, this also empties ekvSession, currentEkvArray, eventBeginTimes and
      // job_. The restore below returns only the five lists.
      clearInstanceDataLocked();
      clearJobDataLocked();
    }
  }
  if (doc.isNil() || core::PropertyListWriter::shared().writeFile(jobFilePath(), doc)) return;
  StatsLog::log("(Error   SaveJob) the job file could not be written: " + jobFilePath());
  // Without clean, memory was never emptied, so there is nothing to put back.
  if (!clean) return;
  // fileMutex_ is still held here, which keeps the declared lock order of file lock first, then
  // record lock.
  std::lock_guard lock(mutex_);
  restoreFront(lists_.launches, taken.launches);
  restoreFront(lists_.terminates, taken.terminates);
  restoreFront(lists_.events, taken.events);
  restoreFront(lists_.errors, taken.errors);
  restoreFront(lists_.ekv, taken.ekv);
}

void UsageStatsInternal::clearJobDataLocked() { job_.clear(); }

void UsageStatsInternal::clearInstanceDataLocked() {
  lists_.launches.clear();
  lists_.terminates.clear();
  lists_.events.clear();
  lists_.errors.clear();
  lists_.ekv.clear();
  lists_.ekvSession.clear();
  lists_.currentEkvArray.clear();
  // ekvBeginTimes, the page-view fields, lastLaunchTime and lastSessionId are left as they are.
  lists_.eventBeginTimes.clear();
}

void UsageStatsInternal::clearJobData() {
  std::lock_guard lock(mutex_);
  clearJobDataLocked();
}

void UsageStatsInternal::clearInstanceData() {
  std::lock_guard lock(mutex_);
  clearInstanceDataLocked();
}

void UsageStatsInternal::clearInstanceAndJobData() {
  std::lock_guard lock(mutex_);
  clearInstanceDataLocked();
  clearJobDataLocked();
}

void UsageStatsInternal::fillJobDataFromInstance() {
  std::lock_guard lock(mutex_);
  fillJobDataFromInstanceLocked();
}

// Callers hold mutex_. Memory keeps its entries, so a failed upload loses nothing; they leave
// memory only through removeInstanceDataInJobData.
void UsageStatsInternal::fillJobDataFromInstanceLocked() {
  appendAll(job_.launches, lists_.launches);
  appendAll(job_.terminates, lists_.terminates);
  appendAll(job_.events, lists_.events);
  appendAll(job_.errors, lists_.errors);
  // The session dictionary goes into ekv as one entry, only when there is an ekv record and the
  // dictionary is not empty. For example, {"s1": [a, b]} becomes one more ekv entry, and the
  // session state starts afresh.
  if ((!lists_.ekv.empty() || !lists_.currentEkvArray.empty()) && !lists_.ekvSession.empty()) {
    lists_.ekv.push_back(core::Value(lists_.ekvSession).deepCopy());
    lists_.ekvSession.clear();
    lists_.currentEkvArray.clear();
  }
  // The folded entry is now in both lists_.ekv and job_.ekv, so removeSame can remove it after the
  // upload.
  appendAll(job_.ekv, lists_.ekv);
}

void UsageStatsInternal::removeInstanceDataInJobData() {
  std::lock_guard lock(mutex_);
  removeSame(lists_.launches, job_.launches);
  removeSame(lists_.terminates, job_.terminates);
  removeSame(lists_.events, job_.events);
  removeSame(lists_.errors, job_.errors);
  removeSame(lists_.ekv, job_.ekv);
}

// ---- sending ----

core::Dictionary UsageStatsInternal::header() {
  // Each getter takes mutex_ or calls out, so all of them run before the lock that copies the
  // wrapper fields.
  const StatsDeviceFacts facts = deviceFacts();
  const std::string version = appVersion();
  const std::string channel = channelId();
  const std::string deviceId = StatsUtil::sharedUDIDString();
  const std::string key = appKey();
  std::string wrapperType, wrapperVersion;
  {
    std::lock_guard lock(mutex_);
    wrapperType = wrapperType_;
    wrapperVersion = wrapperVersion_;
  }
  core::Bundle& bundle = core::Bundle::main();
  core::Dictionary h{
      {"appkey", key},
      {"channel", channel},
      {"sdk_type", kSdkType},
      {"os", kSdkType},
      {"os_version", facts.systemVersion},
      {"sdk_version", kAgentVersion},
      {"app_version", version},
      {"sv", bundle.shortVersion()},
      {"device_model", facts.model},
      {"mc", facts.macAddress},
      {"device_id", deviceId},
      {"resolution", facts.resolution},
      {"access", facts.access},
      {"carrier", facts.carrier},
      {"country", facts.country},
      {"timezone", facts.timezone},
      {"language", facts.language},
      {"package_name", bundle.objectForInfoDictionaryKey("CFBundleIdentifier").toString()},
      {"display_name", bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString()},
  };
  if (!wrapperType.empty()) h.set("wrapper_type", wrapperType);
  if (!wrapperVersion.empty()) h.set("wrapper_version", wrapperVersion);
  // idfa and idfv are added only when present and not empty; the empty wrapper fields are left out
  // the same way.
  if (facts.idfa && !facts.idfa->empty()) h.set("idfa", *facts.idfa);
  if (facts.idfv && !facts.idfv->empty()) h.set("idfv", *facts.idfv);
  return h;
}

std::string UsageStatsInternal::statsSdkHeader() {
  const StatsDeviceFacts facts = deviceFacts();
  core::Bundle& bundle = core::Bundle::main();
  const std::string display = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString();
  // For example, "iOS/2.2.1.SharedUDID <display>/<version> <model>/<os version> <md5 of key>",
  // with the display name and version URL-encoded.
  return std::string(kSdkType) + "/" + kAgentVersion + " " + StatsUtil::urlEncode(display) + "/" +
         StatsUtil::urlEncode(appVersion()) + " " + facts.model + "/" + facts.systemVersion + " " +
         StatsUtil::md5Value(appKey());
}

bool UsageStatsInternal::shouldCommitJob(int kind) {
  // An empty access fact, or no launch marked yet, blocks every policy.
  if (deviceFacts().access.empty() || !launched()) return false;
  auto& defaults = core::UserDefaults::standard();
  double interval = sendInterval();
  const core::Value configured = defaults.objectForKey(kReportIntervalKey);
  // A report interval stored in the user defaults replaces the set interval and is read as an
  // integer.
  if (!configured.isNil()) interval = static_cast<double>(configured.toInt());
  const int p = policy();
  // Policy 6 ignores the kind. With an interval of 10 and the last post at 1000, a call at 1011
  // gives 11 > 10 and sends, while 1010 waits; with no last post recorded it sends at once.
  if (p == 6) {
    const core::Value last = defaults.objectForKey(kLastPostIntervalKey);
    if (last.isNil()) return true;
    return StatsUtil::now().secondsSince1970 - last.toDouble() > interval;
  }
  switch (kind) {
    case kLaunchJob:
      // Policy 1 sends at every launch trigger, and policy 3 only at the first launch trigger of a
      // day. Policy 2 sends on termination, and kEventJob is refused outside policy 6.
      if (p == 1) return true;
      if (p == 3) return defaults.stringForKey(kLastPostDateKey) != today();  // an absent date differs
      return false;
    case kTerminationJob:
      return p == 2;
    default:
      return false;
  }
}

void UsageStatsInternal::preparePerformJob(int kind) {
  // This unlocked check is only a shortcut; beginPerformJob checks the flag again under the lock.
  if (jobRunning() || !shouldCommitJob(kind)) return;
  beginPerformJob();
}

void UsageStatsInternal::beginPerformJob() {
  // The header is built before taking mutex_, since header() takes mutex_ through its getters.
  const core::Dictionary h = header();
  core::Value doc;
  {
    std::lock_guard lock(mutex_);
    if (jobRunning_) return;  // another trigger got there first
    jobRunning_ = true;
    fillJobDataFromInstanceLocked();
    if (!job_.hasTask()) {  // nothing to send: no job runs
      jobRunning_ = false;
      return;
    }
    job_.header = h;
    doc = jobSnapshotLocked().toDictionary(true);
  }
  const std::optional<std::string> json = StatsUtil::JSONFragment(doc);
  if (!json) {
    // When the JSON cannot be built, finishJob empties the job and lowers the flag; the records
    // stay in memory for a later job.
    finishJob();
    return;
  }
  StatsLog::log("(Request  Applog) content=" + *json);
  // The worker holds a shared pointer to this object, which stays alive while the upload runs on
  // the send queue.
  auto worker = std::make_shared<StatsWorker>(shared_from_this());
  worker->json = "content=" + StatsUtil::urlEncode(*json);
  sendQueue_->async([worker] { worker->main(); });
}

void UsageStatsInternal::markJobDone() {
  auto& defaults = core::UserDefaults::standard();
  defaults.setObject(kLastPostDateKey, today());
  defaults.setObject(kLastPostIntervalKey, StatsUtil::now().secondsSince1970);
  defaults.synchronize();
  // Removal comes after the defaults are written; memory keeps any record appended after the job
  // was filled.
  removeInstanceDataInJobData();
  if (policy() == 2) {
    // Taking fileMutex_ makes the deletion wait for a save that is in progress.
    std::lock_guard fileLock(fileMutex_);
    core::PropertyListWriter::shared().remove(jobFilePath());  // after any write of it still queued
  }
}

void UsageStatsInternal::finishJob() {
  std::lock_guard lock(mutex_);
  // Memory is not touched, so after a failed upload the records are still there for the next job.
  job_.clear();
  jobRunning_ = false;
}

// ---- crashes ----

void UsageStatsInternal::error(const std::optional<std::string>& text) {
  if (!text) return;
  // This is a static function, so it works on the shared instance and not on an object of its own.
  const std::shared_ptr<UsageStatsInternal> internal = UsageStats::sharedInstance().sharedInternal();
  const core::Value info = internal->errorSupportInfo();
  if (info.isNil()) {
    StatsLog::log("Read binary image info failed!");
    return;
  }
  StatsError record;
  record.context = *text + "\n\ndSYM UUID: " + info["binary_uuid"].describe() +
                   "\nCPU Type: " + info["cpu_arch"].describe() +
                   "\nSlide Address: " + info["slide_address"].describe() +
                   "\nBinary Image: " + info["image_name"].describe() +
                   "\nBase Address: " + info["image_base_address"].describe() + "\n";
  record.session_id = UsageStats::sessionID();
  StatsLog::log(record.context);
  internal->appendError(record.attributes());
  internal->setCrashed(true);
  // The crashed flag is set before stopSession, so whatever stopSession does already sees it
  // raised.
  UsageStats::stopSession();
}
