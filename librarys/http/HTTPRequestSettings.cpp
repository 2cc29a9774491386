#include "librarys/http/HTTPRequestSettings.h"

#include <algorithm>
#include <utility>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"

HTTPRequestSettings::Values HTTPRequestSettings::values() const {
  std::lock_guard lock(lock_);
  return values_;
}

double HTTPRequestSettings::defaultTimeOutSeconds() const {
  std::lock_guard lock(lock_);
  return values_.defaultTimeOutSeconds;
}

void HTTPRequestSettings::setDefaultTimeOutSeconds(double seconds) {
  std::lock_guard lock(lock_);
  values_.defaultTimeOutSeconds = seconds;
}

std::shared_ptr<HTTPDownloadCache> HTTPRequestSettings::defaultCache() const {
  std::lock_guard lock(lock_);
  return values_.defaultCache;
}

void HTTPRequestSettings::setDefaultCache(std::shared_ptr<HTTPDownloadCache> cache) {
  std::lock_guard lock(lock_);
  values_.defaultCache = std::move(cache);
}

bool HTTPRequestSettings::shouldUpdateNetworkActivityIndicator() const {
  std::lock_guard lock(lock_);
  return values_.shouldUpdateNetworkActivityIndicator;
}

void HTTPRequestSettings::setShouldUpdateNetworkActivityIndicator(bool update) {
  std::lock_guard lock(lock_);
  values_.shouldUpdateNetworkActivityIndicator = update;
}

std::function<void(bool)> HTTPRequestSettings::networkActivityIndicatorHook() const {
  std::lock_guard lock(lock_);
  return values_.networkActivityIndicatorHook;
}

void HTTPRequestSettings::setNetworkActivityIndicatorHook(std::function<void(bool)> hook) {
  std::function<void(bool)> previous;
  std::lock_guard lock(lock_);
  previous = std::exchange(values_.networkActivityIndicatorHook, std::move(hook));
}

void HTTPRequestSettings::setMaxBandwidthPerSecond(unsigned long bytes) {
  std::lock_guard lock(lock_);
  values_.maxBandwidthPerSecond = bytes;
}

void HTTPRequestSettings::setThrottleBandwidthForWWANOnly(bool wwanOnly) {
  std::lock_guard lock(lock_);
  values_.throttleBandwidthForWWANOnly = wwanOnly;
}

std::function<int()> HTTPRequestSettings::internetConnectionStatusHook() const {
  std::lock_guard lock(lock_);
  return values_.internetConnectionStatusHook;
}

void HTTPRequestSettings::setInternetConnectionStatusHook(std::function<int()> hook) {
  std::lock_guard lock(lock_);
  values_.internetConnectionStatusHook = std::move(hook);
}

std::optional<std::string> HTTPRequestSettings::defaultUserAgent(
    const std::function<std::optional<std::string>()>& make) {
  {
    std::lock_guard lock(lock_);
    if (values_.defaultUserAgentMade) return values_.defaultUserAgent;
  }
  std::optional<std::string> agent = make();
  if (!agent) return std::nullopt;  // nothing kept: asked again next time
  std::lock_guard lock(lock_);
  if (!values_.defaultUserAgentMade) {  // the first to finish making it keeps it
    values_.defaultUserAgent = std::move(agent);
    values_.defaultUserAgentMade = true;
  }
  return values_.defaultUserAgent;
}

void HTTPRequestSettings::setDefaultUserAgent(std::optional<std::string> agent) {
  std::lock_guard lock(lock_);
  values_.defaultUserAgentMade = agent.has_value();
  values_.defaultUserAgent = std::move(agent);
}

HTTPRequestSettings::AuthenticationDialogPresenter HTTPRequestSettings::authenticationDialogPresenter()
    const {
  std::lock_guard lock(lock_);
  return values_.authenticationDialogPresenter;
}

std::function<bool()> HTTPRequestSettings::canPresentAuthenticationDialog() const {
  std::lock_guard lock(lock_);
  return values_.canPresentAuthenticationDialog;
}

void HTTPRequestSettings::setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter,
                                                           std::function<bool()> canPresent) {
  std::lock_guard lock(lock_);
  values_.authenticationDialogPresenter = std::move(presenter);
  values_.canPresentAuthenticationDialog = std::move(canPresent);
}

void HTTPRequestSettings::restore(const Values& saved) {
  Values replaced;  // the values put aside go after the lock is let go (a hook may hold anything)
  std::lock_guard lock(lock_);
  replaced = std::exchange(values_, saved);
  // The bandwidth limit is the throttle's, and comes back through HTTPRequest (see ~Override).
  values_.maxBandwidthPerSecond = replaced.maxBandwidthPerSecond;
  values_.throttleBandwidthForWWANOnly = replaced.throttleBandwidthForWWANOnly;
}

namespace {

bool sameCookies(const std::vector<HTTPCookie>& a, const std::vector<HTTPCookie>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HTTPCookie& x, const HTTPCookie& y) {
    return x.sameIdentity(y) && x.value == y.value;
  });
}

}  // namespace

HTTPRequestSettings::Override::Override()
    : saved_(HTTPRequestContext::defaultContext()->settings().values()),
      sessionCookies_(HTTPRequest::sessionCookies()) {}

HTTPRequestSettings::Override::~Override() {
  HTTPRequestSettings& settings = HTTPRequestContext::defaultContext()->settings();
  const Values now = settings.values();
  settings.restore(saved_);
  if (now.maxBandwidthPerSecond != saved_.maxBandwidthPerSecond ||
      now.throttleBandwidthForWWANOnly != saved_.throttleBandwidthForWWANOnly) {
    if (saved_.throttleBandwidthForWWANOnly) {
      HTTPRequest::throttleBandwidthForWWANUsingLimit(saved_.maxBandwidthPerSecond);
    } else {
      if (now.throttleBandwidthForWWANOnly) HTTPRequest::setShouldThrottleBandwidthForWWAN(false);
      HTTPRequest::setMaxBandwidthPerSecond(saved_.maxBandwidthPerSecond);
    }
  }
  // Setting the list lets go of the cookies it replaces (in the cookie storage too): done only when the
  // scope changed it.
  if (!sameCookies(HTTPRequest::sessionCookies(), sessionCookies_)) {
    if (sessionCookies_.empty()) {
      HTTPRequest::setSessionCookies(std::nullopt);
    } else {
      HTTPRequest::setSessionCookies(sessionCookies_);
    }
  }
}
