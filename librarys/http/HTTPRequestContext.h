#pragma once
// HTTPRequestContext: what the requests of one user of the HTTP client share: the pool of persistent
// connections and the request counters, the network-activity indicator, the measure and throttle of their
// bandwidth (and its watch of the mobile network), the session's cookies and credentials, the kept
// credentials, and the switches of HTTPRequestSettings (default time-out, cache and user agent, the
// authentication dialog's presenter, ...).
//
// A request works in the context it was made with (HTTPRequest::requestWithURL(url, context)), else in the
// default context (defaultContext()). A context's operations below are the one way to read and change
// what it holds: HTTPRequest has no class-wide settings. The application's services hand their requests
// the context they own (the default one, which the start-up sets up); a test makes a context of its own
// and lets it go, instead of setting shared state and putting it back.
//
// What belongs to no context: the one network thread that runs every asynchronous request's stream, and
// the shared operation queue that starts them (HTTPRequest::threadForRequest, HTTPRequest::sharedQueue).
//
// Thread-safe: every operation takes the context's own locks. A context lives while a request of it does
// (each request holds its context).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestSettings.h"
#include "platform/core/Value.h"

struct HTTPDownloadCache;
class HTTPRequest;
struct HTTPRequestContextState;

class HTTPRequestContext : public std::enable_shared_from_this<HTTPRequestContext> {
 public:
  // The bandwidth limit a mobile network gets from setShouldThrottleBandwidthForWWAN(true).
  static constexpr unsigned long kWWANBandwidthLimit = 14800;

  // Make with std::make_shared (the reachability watch holds the context weakly).
  HTTPRequestContext();
  ~HTTPRequestContext();
  HTTPRequestContext(const HTTPRequestContext&) = delete;
  HTTPRequestContext& operator=(const HTTPRequestContext&) = delete;

  // The context of every request made without one. Made once and never destroyed: the network thread may
  // still use it while the process exits.
  static const std::shared_ptr<HTTPRequestContext>& defaultContext();

  // The switches of this context's requests.
  HTTPRequestSettings& settings() { return settings_; }

  // ---- defaults a new request takes ----
  double defaultTimeOutSeconds() const;
  void setDefaultTimeOutSeconds(double seconds);
  std::shared_ptr<HTTPDownloadCache> defaultCache() const;
  void setDefaultCache(std::shared_ptr<HTTPDownloadCache> cache);
  // The default "User-Agent", made from the main bundle on first use unless one was set.
  std::optional<std::string> defaultUserAgentString();
  void setDefaultUserAgentString(std::optional<std::string> agent);

  // ---- network-activity indicator ----
  bool isNetworkInUse() const;
  void setShouldUpdateNetworkActivityIndicator(bool update);
  bool isNetworkActivityIndicatorVisible() const;
  void setNetworkActivityIndicatorHook(std::function<void(bool visible)> hook);
  void showNetworkActivityIndicator();
  void hideNetworkActivityIndicator();
  void hideNetworkActivityIndicatorAfterDelay();
  void hideNetworkActivityIndicatorIfNeeeded();

  // ---- bandwidth ----
  unsigned long maxBandwidthPerSecond() const;
  void setMaxBandwidthPerSecond(unsigned long bytes);
  bool isBandwidthThrottled() const;
  void incrementBandwidthUsedInLastSecond(unsigned long bytes);
  void recordBandwidthUsage();
  void measureBandwidthUsage();
  unsigned long maxUploadReadLength() const;
  unsigned long averageBandwidthUsedPerSecond() const;
  unsigned long bandwidthUsedInLastSecond() const;
  std::optional<double> throttleWakeUpTime() const;
  std::size_t bandwidthUsageSampleCount() const;
  // Throttling on the mobile network only (kWWANBandwidthLimit), or not at all.
  void setShouldThrottleBandwidthForWWAN(bool throttle);
  void throttleBandwidthForWWANUsingLimit(unsigned long limit);
  void registerForNetworkReachabilityNotifications();
  void unsubscribeFromNetworkReachabilityNotifications();
  bool isNetworkReachableViaWWAN() const;
  void reachabilityChanged();
  // Replaces the internet connection's status (0 none, 1 mobile network, 2 Wi-Fi) that the throttling
  // reads from the reachability watcher (tests; null restores the watcher).
  void setInternetConnectionStatusHook(std::function<int()> hook);

  // ---- the session: credentials and cookies ----
  void storeAuthenticationCredentialsInSessionStore(const HTTPRequest::SessionCredentials& entry);
  void storeProxyAuthenticationCredentialsInSessionStore(const HTTPRequest::SessionCredentials& entry);
  void removeAuthenticationCredentialsFromSessionStore(const core::Value& credentials);
  void removeProxyAuthenticationCredentialsFromSessionStore(const core::Value& credentials);
  std::vector<HTTPRequest::SessionCredentials> sessionCredentials() const;
  std::vector<HTTPRequest::SessionCredentials> sessionProxyCredentials() const;
  std::vector<HTTPCookie> sessionCookies() const;
  // The cookies the context's responses set, sent back with its later requests whose URL they match.
  HTTPCookieStorage& cookieStorage() const;
  // Replaces the session's cookies; the ones replaced leave the cookie storage too.
  void setSessionCookies(std::optional<std::vector<HTTPCookie>> cookies);
  void addSessionCookie(const HTTPCookie& cookie);
  // Forgets the session's credentials and cookies and the default cache's session responses.
  void clearSession();

  // ---- kept credentials (the keychain, and memory for the context's life) ----
  void saveCredentials(const core::Value& credential, const std::string& host, int port,
                       const std::string& protocol, const std::string& realm);
  core::Value savedCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                      const std::string& realm);
  void removeCredentialsForHost(const std::string& host, int port, const std::string& protocol,
                                const std::string& realm);
  void saveCredentialsForProxy(const core::Value& credential, const std::string& host, int port,
                               const std::string& realm);
  core::Value savedCredentialsForProxy(const std::string& host, int port, const std::string& realm);
  void removeCredentialsForProxy(const std::string& host, int port, const std::string& realm);

  // ---- persistent connections ----
  // Closes and forgets the pool's idle connections whose time is up.
  void expirePersistentConnections();

  // ---- the authentication dialog ----
  void setAuthenticationDialogPresenter(HTTPRequestSettings::AuthenticationDialogPresenter presenter,
                                        std::function<bool()> canPresent = {});

 private:
  friend class HTTPRequest;

  const std::unique_ptr<HTTPRequestContextState> state_;
  HTTPRequestSettings settings_;
};
