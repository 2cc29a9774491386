#pragma once
// What HTTPRequest's sources share: the state of a context (HTTPRequestContextState), what belongs to
// the process (the network thread and the shared operation queue), and the blocks of a request.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "librarys/http/BandwidthThrottle.h"
#include "librarys/http/DataCompressor.h"
#include "librarys/http/DataDecompressor.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestSettings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/OperationQueue.h"
#include "platform/runloop/RunLoop.h"

// The state of one HTTPRequestContext.
struct HTTPRequestContextState {
  // Connections: the pool of persistent connections, the counters and the running-request count.
  std::recursive_mutex connectionsLock;
  std::vector<std::shared_ptr<HTTPRequest::ConnectionInfo>> persistentConnectionsPool;
  std::int64_t nextConnectionNumberToCreate = 0;
  std::int64_t nextRequestID = 0;
  int runningRequestCount = 0;
  bool networkActivityIndicatorVisible = false;
  // The one pending delayed hide of the indicator, and the loop it waits on.
  std::shared_ptr<rl::Timer> hideIndicatorTimer;
  rl::RunLoop* hideIndicatorLoop = nullptr;

  std::recursive_mutex progressLock;

  // The measure and throttle of the context's requests' bandwidth, on the real clock.
  BandwidthThrottle bandwidth;

  // Sessions.
  mutable std::recursive_mutex sessionCookiesLock;
  mutable std::recursive_mutex sessionCredentialsLock;
  std::recursive_mutex delegateAuthenticationLock;
  std::optional<std::vector<HTTPCookie>> sessionCookies;
  // The cookies responses set, sent back with later requests (the cookie storage).
  HTTPCookieStorage cookies;
  std::vector<HTTPRequest::SessionCredentials> sessionCredentials;
  std::vector<HTTPRequest::SessionCredentials> sessionProxyCredentials;
  std::mutex savedCredentialsLock;
  std::map<std::string, core::Value> savedCredentials;

  // The watch of the internet connection that throttling on the mobile network only keeps.
  mutable std::mutex reachabilityLock;
  std::shared_ptr<net::Reachability> internetReachability;
  core::ObserverToken reachabilityObserver;
};

namespace httpdetail {

// What every context's requests share: the one network thread and the shared operation queue.
struct Process {
  Process();
  std::mutex classMonitor;
  rl::OperationQueue sharedQueue;
  std::mutex queueLock;  // over a change of the queue's concurrency (a PAC download makes room for itself)
  std::atomic<rl::RunLoop*> networkLoop{nullptr};
  std::atomic<std::thread::id> networkThreadId{};
};
// Made once and never destroyed: the network thread may still use it while the process exits.
Process& process();

}  // namespace httpdetail

// Everything a request calls back with a block; released together on the main thread.
struct HTTPRequest::Blocks {
  BasicBlock started, completion, failure, authenticationNeeded, proxyAuthenticationNeeded, requestRedirected;
  HeadersBlock headersReceived;
  ProgressBlock bytesReceived, bytesSent;
  SizeBlock downloadSizeIncremented, uploadSizeIncremented;
  DataBlock dataReceived;
};

namespace httpdetail {
double now();  // the real clock (rl::Clock::real()): the connection pool's expiry times
std::string uniqueString();
std::optional<std::uint64_t> fileSize(const std::string& path, core::Error* underlying = nullptr);
}  // namespace httpdetail
