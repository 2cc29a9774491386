#pragma once
// HTTPRequestSettings: the switches that change how the requests of one context (HTTPRequestContext)
// behave, kept together in one object: the default time-out and default cache a new request takes, the
// network-activity indicator's switch and hook, the bandwidth limit and whether it holds on the mobile
// network only, the internet-connection status the throttle reads (a hook for tests), the default user
// agent and the authentication dialog's presenter.
//
// The context's operations (setDefaultTimeOutSeconds, setShouldThrottleBandwidthForWWAN, ...) are the one
// way to change them: they store here and do what else a change needs (the bandwidth throttle follows its
// limit, the reachability watch starts and stops with mobile-only throttling). Reads are thread-safe:
// every accessor takes the object's lock, copies the value out and calls nothing under it. A test that
// needs other switches makes a context of its own and lets it go.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

struct HTTPDownloadCache;
class HTTPRequest;

class HTTPRequestSettings {
 public:
  using AuthenticationDialogPresenter = std::function<void(const std::shared_ptr<HTTPRequest>&)>;

  struct Values {
    double defaultTimeOutSeconds = 10.0;
    std::shared_ptr<HTTPDownloadCache> defaultCache;
    bool shouldUpdateNetworkActivityIndicator = true;
    std::function<void(bool visible)> networkActivityIndicatorHook;
    unsigned long maxBandwidthPerSecond = 0;  // 0: no limit
    bool throttleBandwidthForWWANOnly = false;
    std::function<int()> internetConnectionStatusHook;  // null: the reachability watcher answers
    // The default "User-Agent": made from the bundle on first use unless one was set.
    bool defaultUserAgentMade = false;
    std::optional<std::string> defaultUserAgent;
    AuthenticationDialogPresenter authenticationDialogPresenter;
    std::function<bool()> canPresentAuthenticationDialog;  // empty: always
  };

  HTTPRequestSettings() = default;

  Values values() const;
  double defaultTimeOutSeconds() const;
  void setDefaultTimeOutSeconds(double seconds);
  std::shared_ptr<HTTPDownloadCache> defaultCache() const;
  void setDefaultCache(std::shared_ptr<HTTPDownloadCache> cache);
  bool shouldUpdateNetworkActivityIndicator() const;
  void setShouldUpdateNetworkActivityIndicator(bool update);
  std::function<void(bool)> networkActivityIndicatorHook() const;
  void setNetworkActivityIndicatorHook(std::function<void(bool)> hook);
  // The bandwidth limit as the context last gave it to its throttle (set it through the context).
  void setMaxBandwidthPerSecond(unsigned long bytes);
  void setThrottleBandwidthForWWANOnly(bool wwanOnly);
  std::function<int()> internetConnectionStatusHook() const;
  void setInternetConnectionStatusHook(std::function<int()> hook);
  // The default user agent, made once by `make` (called without the lock held) unless one was set.
  std::optional<std::string> defaultUserAgent(const std::function<std::optional<std::string>()>& make);
  void setDefaultUserAgent(std::optional<std::string> agent);
  AuthenticationDialogPresenter authenticationDialogPresenter() const;
  std::function<bool()> canPresentAuthenticationDialog() const;
  void setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter,
                                        std::function<bool()> canPresent);

 private:
  // One field of values_, copied out under the lock.
  template <class T>
  T read(T Values::*field) const {
    std::lock_guard lock(lock_);
    return values_.*field;
  }
  // One field of values_, replaced under the lock; the value it held is let go after the lock is
  // released (a hook's captures may call back in).
  template <class T>
  void write(T Values::*field, T value) {
    {
      std::lock_guard lock(lock_);
      std::swap(values_.*field, value);
    }
  }

  mutable std::mutex lock_;
  Values values_;
};
