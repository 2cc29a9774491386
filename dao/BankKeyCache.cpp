/*
 * Keeps, per bank path, the content keys already derived and one idle connection, each tagged with
 * the cache generation and the file identity that a reader's snapshot saw. snapshot() records
 * both. keyFor, takeConnection and keepConnection touch the shared Cache only while both still
 * match; otherwise they work uncached. invalidate() bumps the generation and empties every bank.
 * Keys are derived, and connections closed, outside the lock.
 */
#include "dao/BankKeyCache.h"

#include "librarys/sqldb/SQLDatabase.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <unordered_map>

namespace {

struct Bank {
  std::string identity;
  std::uint64_t generation = 0;
  std::map<std::int64_t, std::optional<std::string>> keys;  // a batch without a key is kept too
  std::shared_ptr<SQLDatabase> connection;                  // idle, open on that file; or none
};

struct Cache {
  std::mutex lock;
  // Starts at 1, so a Bank whose generation is 0 has never been claimed by any snapshot (see
  // keepConnection).
  std::uint64_t generation = 1;
  std::unordered_map<std::string, Bank> banks;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

std::string identityOf(const std::string& path) {
  struct stat st {};
  // A missing or non-regular file gives an empty identity, and every Snapshot method then bypasses
  // the cache.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
         ":" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

}  // namespace

BankKeyCache::Snapshot BankKeyCache::snapshot(const std::string& bankPath) {
  Snapshot s;
  s.path_ = bankPath;
  {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    // The generation is read before the file is looked at, so an invalidate() racing with the stat
    // leaves this snapshot with an older generation and nothing it derives gets stored.
    s.generation_ = c.generation;
  }
  s.identity_ = identityOf(bankPath);
  return s;
}

std::optional<std::string> BankKeyCache::Snapshot::keyFor(
    std::int64_t batchId, const std::function<std::optional<std::string>()>& derive) const {
  if (identity_.empty()) return derive();
  Cache& c = cache();
  std::shared_ptr<SQLDatabase> stale;  // a connection to the file before, closed once the lock is let go
  {
    std::lock_guard guard(c.lock);
    // When the banks changed since this reader began, nothing is looked up or kept for it.
    if (c.generation == generation_) {
      Bank& bank = c.banks[path_];
      // Snapshot at generation 3 with identity A meets a bank at generation 3 with identity B (the
      // file was replaced): the keys are cleared and the connection is closed below, since it is
      // open on the old file.
      if (bank.generation != generation_ || bank.identity != identity_) {
        bank.keys.clear();
        stale = std::move(bank.connection);
        bank.generation = generation_;
        bank.identity = identity_;
      }
      auto it = bank.keys.find(batchId);
      // A stored nullopt is returned as well, so a batch that failed to derive is not derived
      // again.
      if (it != bank.keys.end()) return it->second;
    }
  }
  if (stale) stale->close();
  std::optional<std::string> key = derive();
  // The lock was released during derive, so generation and identity are checked again before
  // storing.
  std::lock_guard guard(c.lock);
  if (c.generation == generation_) {
    Bank& bank = c.banks[path_];
    // emplace keeps any key another reader stored for this batch in the meantime.
    if (bank.generation == generation_ && bank.identity == identity_) bank.keys.emplace(batchId, key);
  }
  return key;
}

std::shared_ptr<SQLDatabase> BankKeyCache::Snapshot::takeConnection() const {
  if (identity_.empty()) return nullptr;
  Cache& c = cache();
  std::lock_guard guard(c.lock);
  if (c.generation != generation_) return nullptr;
  auto it = c.banks.find(path_);
  if (it == c.banks.end() || it->second.generation != generation_ || it->second.identity != identity_)
    return nullptr;
  // Moving it out leaves the bank without a connection, so no second reader gets it until
  // keepConnection.
  return std::move(it->second.connection);
}

void BankKeyCache::Snapshot::keepConnection(std::shared_ptr<SQLDatabase> connection) const {
  if (!connection) return;
  bool kept = false;
  if (!identity_.empty()) {
    Cache& c = cache();
    std::lock_guard guard(c.lock);
    if (c.generation == generation_) {
      Bank& bank = c.banks[path_];
      if (bank.generation == 0) {  // nothing kept for the bank yet
        bank.generation = generation_;
        bank.identity = identity_;
      }
      // Only one connection is kept; a second one given back is closed.
      if (bank.generation == generation_ && bank.identity == identity_ && !bank.connection) {
        bank.connection = std::move(connection);
        kept = true;
      }
    }
  }
  if (!kept) connection->close();
}

void BankKeyCache::invalidate() {
  Cache& c = cache();
  std::unordered_map<std::string, Bank> dropped;
  {
    std::lock_guard guard(c.lock);
    ++c.generation;
    // Swapping lets the connections close after the lock is released.
    dropped.swap(c.banks);
  }
  for (auto& [path, bank] : dropped)
    if (bank.connection) bank.connection->close();
}
