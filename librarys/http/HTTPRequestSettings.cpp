#include "librarys/http/HTTPRequestSettings.h"

#include <utility>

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
