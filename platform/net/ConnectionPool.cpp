/*
 * Keeps idle network connections in one process-wide deque, oldest first, for reuse by requests
 * whose key() string matches. put and take drop entries whose own clock has passed their expiry,
 * then cap the pool at six per key and 32 overall by closing the oldest. Closed transports are
 * moved into a local that is destroyed after the mutex is released, so no connection is closed
 * under the lock.
 */
#include "platform/net/ConnectionPool.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runloop/NoDestructor.h"

namespace net {

namespace {

// When a key already holds this many, put closes that key's oldest entry before adding.
constexpr std::size_t kMaxIdlePerKey = 6;
constexpr std::size_t kMaxIdle = 32;

using IdleConnection = ConnectionPool::IdleConnection;

struct Pool {
  std::mutex mutex;
  std::deque<IdleConnection> idle;  // oldest first
  double idleTimeout = 60.0;

  static Pool& get() {
    static rl::NoDestructor<Pool> pool;  // streams may outlive static destruction order
    return *pool;
  }

  // Takes out expired entries (caller holds the mutex); they are closed by the caller outside the lock.
  void expireLocked(std::vector<std::unique_ptr<Transport>>& dead) {
    // Each entry is checked against its own clock's now().
    for (auto it = idle.begin(); it != idle.end();) {
      if (it->clock->now() >= it->expires) {
        dead.push_back(std::move(it->transport));
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
  }
};

}  // namespace

std::string ConnectionPool::key(std::int64_t id, const core::URL& url, const ProxySettings& proxy,
                                const SSLSettings& ssl) {
  // Fields are joined with '|': id 7 to host h on effective port 8080 over http begins
  // "7|http|h|8080|".
  std::string k =
      std::to_string(id) + "|" + url.scheme + "|" + url.host + "|" + std::to_string(url.effectivePort());
  k += "|" + std::to_string(static_cast<int>(proxy.type)) + "|" + proxy.host + "|" +
       std::to_string(proxy.port);
  // TLS settings join the key only for https, so plain connections with differing SSLSettings
  // still share; the three flags become one digit each, such as "101".
  if (url.scheme == "https") {
    k += "|" + std::to_string(ssl.validatesCertificateChain) + std::to_string(ssl.allowsExpiredCertificates) +
         std::to_string(ssl.allowsAnyRoot) + "|" + (ssl.peerName ? "=" + *ssl.peerName : "-") + "|" +
         ssl.additionalTrustedCertificatesFile;
  }
  return k;
}

std::optional<IdleConnection> ConnectionPool::take(const std::string& key) {
  auto& pool = Pool::get();
  std::vector<std::unique_ptr<Transport>> dead;  // closed outside the lock
  std::optional<IdleConnection> found;
  {
    std::lock_guard lock(pool.mutex);
    pool.expireLocked(dead);
    // The most recently returned connection first.
    for (std::size_t i = pool.idle.size(); i-- > 0;) {
      if (pool.idle[i].key != key) continue;
      IdleConnection c = std::move(pool.idle[i]);
      pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(i));
      // A connection failing the liveness check is closed and the search moves on to older entries
      // with the same key.
      if (c.transport->isIdleAlive()) {
        found = std::move(c);
        break;
      }
      dead.push_back(std::move(c.transport));
    }
  }
  return found;
}

void ConnectionPool::put(IdleConnection c) {
  auto& pool = Pool::get();
  std::vector<std::unique_ptr<Transport>> dead;  // closed after the lock is released
  std::lock_guard lock(pool.mutex);
  pool.expireLocked(dead);
  std::size_t sameKey = 0;
  for (const auto& e : pool.idle) sameKey += e.key == c.key;
  // The key's first match is its oldest, since new entries go to the back.
  if (sameKey >= kMaxIdlePerKey) {
    auto it = std::find_if(pool.idle.begin(), pool.idle.end(),
                           [&](const IdleConnection& e) { return e.key == c.key; });
    dead.push_back(std::move(it->transport));
    pool.idle.erase(it);
  }
  // Reached after the per-key eviction, so at most one entry goes here and the size stays at or
  // below 32.
  if (pool.idle.size() >= kMaxIdle) {
    dead.push_back(std::move(pool.idle.front().transport));
    pool.idle.pop_front();
  }
  pool.idle.push_back(std::move(c));
}

void ConnectionPool::closeReleasedBy(std::uint64_t streamSerial) {
  auto& pool = Pool::get();
  std::unique_ptr<Transport> dead;  // closed after the lock is released
  std::lock_guard lock(pool.mutex);
  auto it = std::find_if(pool.idle.begin(), pool.idle.end(),
                         [&](const IdleConnection& e) { return e.releasedBy == streamSerial; });
  if (it == pool.idle.end()) return;
  dead = std::move(it->transport);
  pool.idle.erase(it);
}

rl::ScopedRestorer ConnectionPool::setIdleTimeoutForTesting(double seconds) {
  auto& pool = Pool::get();
  double previous = 0;
  {
    std::lock_guard lock(pool.mutex);
    previous = std::exchange(pool.idleTimeout, seconds > 0 ? seconds : 0);
  }
  return rl::ScopedRestorer([previous] {
    auto& pool = Pool::get();
    std::lock_guard lock(pool.mutex);
    pool.idleTimeout = previous;
  });
}

double ConnectionPool::idleTimeout() {
  auto& pool = Pool::get();
  std::lock_guard lock(pool.mutex);
  return pool.idleTimeout;
}

void ConnectionPool::closeExpired() {
  std::vector<std::unique_ptr<Transport>> dead;
  auto& pool = Pool::get();
  std::lock_guard lock(pool.mutex);
  pool.expireLocked(dead);
}

void ConnectionPool::closeAll() {
  std::deque<IdleConnection> dead;
  auto& pool = Pool::get();
  std::lock_guard lock(pool.mutex);
  // The local deque takes every entry and closes them on return, after the lock guard is
  // destroyed.
  dead.swap(pool.idle);
}

std::size_t ConnectionPool::idleCount() {
  auto& pool = Pool::get();
  std::lock_guard lock(pool.mutex);
  return pool.idle.size();
}

}  // namespace net
