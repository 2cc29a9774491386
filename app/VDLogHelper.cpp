/*
 * Keeps per-day and per-month byte totals in a dictionary held in memory and rewrites the
 * property-list file after every change. The constructor loads the live file, falls back to the
 * seed log from AppPaths::logPath, then to an empty dictionary; normalise then makes sure both
 * maps exist, so later lookups and sets find dictionaries. The counting methods check the network
 * gate before taking the lock, then add through addLocked and write through writeLocked while
 * still holding it. The readers take the same lock and return the stored value or zero.
 */
#include "app/VDLogHelper.h"

#include <limits>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"

namespace {

// A TrafficLog read from `path`: a dictionary; nothing when the file is missing or is something else.
core::Value readLog(const std::string& path) {
  const core::Value log = core::PropertyListWriter::shared().readFile(path);
  // Anything other than a dictionary becomes Nil, which is the signal the constructor uses to try
  // the next source.
  return log.isDictionary() ? log.deepCopy() : core::Value();
}

// Both maps present as dictionaries (a log without them, or with something else there, gets empty ones).
void normalise(core::Value& log) {
  for (const char* map : {VDLogHelper::kDayBytes, VDLogHelper::kMonBytes})
    if (!log[map].isDictionary()) log.set(map, core::Value::dictionary());
}

// Nil and null both count as zero, so a key never counted reads as 0 rather than failing.
std::int64_t storedBytes(const core::Value& value) { return value.isNilOrNull() ? 0 : value.toInt(); }

}  // namespace

std::shared_ptr<VDLogHelper> VDLogHelper::sharedInstance(const AppContext& context) {
  return context.trafficCounter();
}

VDLogHelper::VDLogHelper() : VDLogHelper(logFilePath()) {}

VDLogHelper::VDLogHelper(std::string path, std::function<int()> networkStatus)
    : path_(std::move(path)), networkStatus_(std::move(networkStatus)) {
  logger_ = readLog(path_);
  // The seed is read only when the live file gave nothing; a live log that exists is never merged
  // with it.
  if (logger_.isNil())
    if (const auto seed = AppPaths::logPath()) logger_ = readLog(*seed);
  if (logger_.isNil()) logger_ = core::Value::dictionary();
  // Runs whichever source won, so a seed or live file lacking one of the maps still gets both.
  normalise(logger_);
}

std::string VDLogHelper::logFilePath() {
  return core::Paths::join(core::Paths::documents(), std::string(kLogName) + ".plist");
}

std::string VDLogHelper::dayKey(core::Date date) { return core::DateFormatter("yyyyMMdd").format(date); }

std::string VDLogHelper::monthKey(core::Date date) { return core::DateFormatter("yyyyMM").format(date); }

void VDLogHelper::append(std::int64_t bytes, core::Date at) {
  // The byte check and the network gate run before the lock, so networkStatus_ is called on the
  // caller's thread without holding it.
  if (bytes <= 0 || !countsNow()) return;
  // The date keys are formatted outside the lock to keep the locked section short.
  const std::string day = dayKey(at);
  const std::string month = monthKey(at);
  std::lock_guard lock(lock_);
  addLocked(kDayBytes, day, bytes);
  addLocked(kMonBytes, month, bytes);
  writeLocked();
}

void VDLogHelper::saveDay(const std::string& day, std::int64_t bytes) {
  if (bytes <= 0 || !countsNow()) return;
  std::lock_guard lock(lock_);
  addLocked(kDayBytes, day, bytes);
  writeLocked();
}

void VDLogHelper::saveMon(const std::string& month, std::int64_t bytes) {
  if (bytes <= 0 || !countsNow()) return;
  std::lock_guard lock(lock_);
  addLocked(kMonBytes, month, bytes);
  writeLocked();
}

std::int64_t VDLogHelper::getDayBytes(const std::string& day) const {
  std::lock_guard lock(lock_);
  return storedBytes(logger_[kDayBytes][day]);
}

std::int64_t VDLogHelper::getMonBytes(const std::string& month) const {
  std::lock_guard lock(lock_);
  return storedBytes(logger_[kMonBytes][month]);
}

void VDLogHelper::reset() {
  std::lock_guard lock(lock_);
  logger_.set(kDayBytes, core::Value::dictionary());
  logger_.set(kMonBytes, core::Value::dictionary());
  writeLocked();
}

core::Value VDLogHelper::logger() const {
  std::lock_guard lock(lock_);
  return logger_.deepCopy();
}

void VDLogHelper::addLocked(const char* map, const std::string& key, std::int64_t bytes) {
  core::Value totals = logger_[map];
  const std::int64_t old = storedBytes(totals[key]);
  // Saturating add: with old = INT64_MAX - 5 and bytes = 10, room is 5 and the total becomes
  // INT64_MAX. A negative stored value is treated as 0.
  const std::int64_t room = std::numeric_limits<std::int64_t>::max() - (old > 0 ? old : 0);
  totals.set(key, (old > 0 ? old : 0) + (bytes < room ? bytes : room));  // stays at the largest count
}

void VDLogHelper::writeLocked() {
  // Off the main thread of the running application; a failed write leaves the totals in memory.
  core::PropertyListWriter::shared().writeFile(path_, logger_);
}
