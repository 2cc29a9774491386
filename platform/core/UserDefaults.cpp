/*
 * Keeps key-value preferences in memory, guarded by one mutex, and backed by a property-list file.
 * Each public method takes mutex_ and calls ensureLoadedLocked(), so the shared instance reads its
 * file on first use, from the path that the configuration directory gives at that moment. Reads
 * and writes work on values_, with registered_ answering for missing keys. synchronize() snapshots
 * values_ and hands it to PropertyListWriter, which also serves the reads in reloadLocked().
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"

namespace core {

namespace {

std::string standardPath() { return Paths::join(Paths::configuration(), "defaults.plist"); }

}  // namespace

UserDefaults& UserDefaults::standard() {
  // Other statics may use it while the process ends.
  static rl::NoDestructor<UserDefaults> shared(FollowsConfiguration{});
  return *shared;
}

// Clearing loaded_ and path_ makes the next ensureLoadedLocked() recompute the path, because
// followsConfiguration_ stays true.
void UserDefaults::resetStandard() {
  UserDefaults& d = standard();
  std::lock_guard lock(d.mutex_);
  d.loaded_ = false;
  d.path_.clear();
  d.values_ = Dictionary();
  d.registered_ = Dictionary();
}

// A defaults object made from a path has followsConfiguration_ false, so its path never changes
// and it loads at once.
UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) { reloadLocked(); }

std::string UserDefaults::path() const {
  std::lock_guard lock(mutex_);
  ensureLoadedLocked();
  return path_;
}

void UserDefaults::reload() {
  std::lock_guard lock(mutex_);
  // Ensuring the load first gives the shared instance its path_ before the file is read again.
  ensureLoadedLocked();
  reloadLocked();
}

void UserDefaults::ensureLoadedLocked() const {
  if (loaded_) return;
  if (followsConfiguration_) path_ = standardPath();
  reloadLocked();
}

void UserDefaults::reloadLocked() const {
  // A synchronize of this process that is still on its way to the file is what the file holds.
  Value stored = PropertyListWriter::shared().readFile(path_);
  // A missing file, or one whose top level is not a dictionary, gives empty stored values.
  values_ = stored.isDictionary() ? stored.dict() : Dictionary();
  loaded_ = true;
}

Value UserDefaults::objectForKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  ensureLoadedLocked();
  // A stored value hides a registered one. The deep copy lets the caller change a returned
  // container without reaching the store.
  Value v = values_.get(key);
  if (v.isNil()) v = registered_.get(key);
  return v.deepCopy();
}

void UserDefaults::setObject(std::string_view key, const Value& value) {
  // Copying before taking the lock keeps the copy work out of the critical section. A Nil value
  // removes the key through Dictionary::set.
  Value copy = value.deepCopy();
  std::lock_guard lock(mutex_);
  ensureLoadedLocked();
  values_.set(std::string(key), std::move(copy));
}

void UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  ensureLoadedLocked();
  values_.remove(key);
}

bool UserDefaults::boolForKey(std::string_view key) const { return objectForKey(key).toBool(); }
std::int64_t UserDefaults::integerForKey(std::string_view key) const { return objectForKey(key).toInt(); }
double UserDefaults::doubleForKey(std::string_view key) const { return objectForKey(key).toDouble(); }
std::string UserDefaults::stringForKey(std::string_view key) const {
  Value v = objectForKey(key);
  // Only strings and numbers give text: a Bool, a container or a missing key gives "".
  return v.isString() || v.isNumber() ? v.toString() : std::string();
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
  Value copy = Value(defaults).deepCopy();
  std::lock_guard lock(mutex_);
  // Later registrations replace earlier ones for the same key. No load is needed, because
  // registered values never come from the file.
  for (const auto& [k, v] : copy.dict()) registered_.set(k, v);
}

Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  ensureLoadedLocked();
  Dictionary out;
  // Registered entries go in first, and a stored value then replaces one in place, so a key keeps
  // its registered position but takes its stored value.
  for (const auto& [k, v] : registered_) out.set(k, v.deepCopy());
  for (const auto& [k, v] : values_) out.set(k, v.deepCopy());
  return out;
}

bool UserDefaults::synchronize() {
  std::string path;
  Value snapshot;
  {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    path = path_;
    snapshot = Value(values_).deepCopy();
  }
  // The write happens after the lock is released, so other threads are not held on the mutex while
  // the file is written.
  return PropertyListWriter::shared().writeFile(path, snapshot);
}

}  // namespace core
