/*
 * Keeps a context's request switches in one Values struct guarded by a single mutex. Nearly every
 * getter and setter is a one-line call to the header's read or write templates, which copy one
 * field in or out under the lock. values() copies the whole struct at once for callers that need
 * several fields at the same instant. The default user agent is made lazily by a caller-supplied
 * function run outside the lock. The authentication presenter and its predicate are always
 * replaced together.
 */
#include "librarys/http/HTTPRequestSettings.h"

#include <utility>

// One lock for the whole copy, so the fields returned were all current at the same moment.
HTTPRequestSettings::Values HTTPRequestSettings::values() const {
  std::lock_guard lock(lock_);
  return values_;
}

double HTTPRequestSettings::defaultTimeOutSeconds() const { return read(&Values::defaultTimeOutSeconds); }

void HTTPRequestSettings::setDefaultTimeOutSeconds(double seconds) {
  write(&Values::defaultTimeOutSeconds, seconds);
}

std::shared_ptr<HTTPDownloadCache> HTTPRequestSettings::defaultCache() const {
  return read(&Values::defaultCache);
}

void HTTPRequestSettings::setDefaultCache(std::shared_ptr<HTTPDownloadCache> cache) {
  write(&Values::defaultCache, std::move(cache));
}

bool HTTPRequestSettings::shouldUpdateNetworkActivityIndicator() const {
  return read(&Values::shouldUpdateNetworkActivityIndicator);
}

void HTTPRequestSettings::setShouldUpdateNetworkActivityIndicator(bool update) {
  write(&Values::shouldUpdateNetworkActivityIndicator, update);
}

std::function<void(bool)> HTTPRequestSettings::networkActivityIndicatorHook() const {
  return read(&Values::networkActivityIndicatorHook);
}

void HTTPRequestSettings::setNetworkActivityIndicatorHook(std::function<void(bool)> hook) {
  write(&Values::networkActivityIndicatorHook, std::move(hook));
}

void HTTPRequestSettings::setMaxBandwidthPerSecond(unsigned long bytes) {
  write(&Values::maxBandwidthPerSecond, bytes);
}

void HTTPRequestSettings::setThrottleBandwidthForWWANOnly(bool wwanOnly) {
  write(&Values::throttleBandwidthForWWANOnly, wwanOnly);
}

std::function<int()> HTTPRequestSettings::internetConnectionStatusHook() const {
  return read(&Values::internetConnectionStatusHook);
}

void HTTPRequestSettings::setInternetConnectionStatusHook(std::function<int()> hook) {
  write(&Values::internetConnectionStatusHook, std::move(hook));
}

// The stored value is checked under the lock, and make runs unlocked so it may call back into
// these settings. If two threads race, the first to store wins, and both return the stored value.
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
  // Setting nullopt clears the made flag, so the next defaultUserAgent call makes one again.
  values_.defaultUserAgentMade = agent.has_value();
  values_.defaultUserAgent = std::move(agent);
}

HTTPRequestSettings::AuthenticationDialogPresenter HTTPRequestSettings::authenticationDialogPresenter()
    const {
  return read(&Values::authenticationDialogPresenter);
}

std::function<bool()> HTTPRequestSettings::canPresentAuthenticationDialog() const {
  return read(&Values::canPresentAuthenticationDialog);
}

// Both are replaced under one lock, so a values() snapshot never pairs a new presenter with an old
// predicate.
void HTTPRequestSettings::setAuthenticationDialogPresenter(AuthenticationDialogPresenter presenter,
                                                           std::function<bool()> canPresent) {
  std::lock_guard lock(lock_);
  values_.authenticationDialogPresenter = std::move(presenter);
  values_.canPresentAuthenticationDialog = std::move(canPresent);
}
