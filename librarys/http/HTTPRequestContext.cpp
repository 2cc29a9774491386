// HTTPRequestContext: the state the requests of one context share, and the operations on it.

#include "librarys/http/HTTPRequestContext.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPDownloadCache.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/security/Keychain.h"
#include "platform/system/Device.h"

namespace {

// Holds the state shared by one context's requests in state_ and its settings in settings_, and
// most methods either forward to settings_ or to the context's BandwidthThrottle, or lock one
// mutex of state_ and change the collection it guards. The network-activity indicator keeps its
// visibility flag under connectionsLock, runs its hook on the main thread, and merges delayed
// hides into one timer per run loop. WWAN-only throttling keeps a reachability watcher and an
// observer whose changes reset the throttle. Session credentials live in vectors matched by
// credentials object; saved credentials live in a memory map backed by the keychain, keyed by
// spaceKey, which joins its parts with newlines, so the server on host h, port 443, "https", realm
// R becomes "server\nh\n443\nhttps\nR". Session cookies are tracked apart from cookie storage and
// deleted from it when the list is replaced.
std::string spaceKey(const std::string& kind, const std::string& host, int port, const std::string& protocol,
                     const std::string& realm) {
  return kind + "\n" + host + "\n" + std::to_string(port) + "\n" + protocol + "\n" + realm;
}

bool sameCredentialsObject(const core::Value& a, const core::Value& b) { return a.sameAs(b); }

std::string localeIdentifier() {
  // The first non-empty variable wins, and its codeset and modifier are cut off:
  // "de_DE.UTF-8@euro" gives "de_DE". "C.UTF-8" cuts down to "C" and so gives "en_US".
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s(v);
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX") return "en_US";
    return s;
  }
  // When none of the three is set, the locale is "en_US".
  return "en_US";
}

// Puts `entry` last in `store`, in place of an entry with the same credentials object.
void storeEntry(std::vector<HTTPRequest::SessionCredentials>& store,
                const HTTPRequest::SessionCredentials& entry) {
  // At most the first matching entry is removed. The new entry always goes last, so the newest
  // entry ends up at the back.
  auto it = std::find_if(store.begin(), store.end(), [&](const HTTPRequest::SessionCredentials& e) {
    return sameCredentialsObject(e.credentials, entry.credentials);
  });
  if (it != store.end()) store.erase(it);
  store.push_back(entry);
}

void removeEntry(std::vector<HTTPRequest::SessionCredentials>& store, const core::Value& credentials) {
  auto it = std::find_if(store.begin(), store.end(), [&](const HTTPRequest::SessionCredentials& e) {
    return sameCredentialsObject(e.credentials, credentials);
  });
  if (it != store.end()) store.erase(it);
}

// ---- kept credentials: the platform credential store. Saved credentials are permanent: they go to the
// keychain (service "HTTPRequestCredentials", one item per protection space: the user name as the item's
// label, the password as its secret) and are kept in memory for the context's life as well.

constexpr const char* kCredentialService = "HTTPRequestCredentials";

void keepCredential(std::map<std::string, core::Value>& memory, const std::string& key,
                    const core::Value& credential) {
  // The memory map is updated even when the user name is empty. The keychain is written only when
  // it is not empty.
  memory[key] = credential.deepCopy();
  std::string user = credential["username"].toString();
  std::string password = credential["password"].toString();
  if (user.empty()) return;
  sec::KeychainAttributes query{
      {sec::kSecAttrService, kCredentialService}, {sec::kSecAttrAccount, key}, {sec::kSecAttrGeneric, key}};
  sec::KeychainAttributes attributes{{sec::kSecAttrLabel, user},
                                     {sec::kSecAttrDescription, credential["domain"].toString()}};
  // The password is stored as the raw bytes of its string.
  std::vector<std::uint8_t> secret(password.begin(), password.end());
  auto keychain = sec::Keychain::standard();
  // An existing item is updated in place. Only when the update fails is a new item added, with the
  // query attributes merged with the label and description.
  if (!keychain.update(query, attributes, secret)) {
    sec::KeychainItem item;
    item.attributes = query;
    item.attributes.insert(attributes.begin(), attributes.end());
    item.data = secret;
    keychain.add(item);
  }
}

core::Value keptCredential(std::map<std::string, core::Value>& memory, const std::string& key) {
  // Memory is checked first. A keychain hit is rebuilt into a dictionary and then cached in
  // memory, so the keychain is read once per key.
  if (auto it = memory.find(key); it != memory.end()) return it->second.deepCopy();
  auto item = sec::Keychain::standard().find(
      {{sec::kSecAttrService, kCredentialService}, {sec::kSecAttrAccount, key}});
  // When neither memory nor the keychain has the key, the result is an empty Value.
  if (!item) return core::Value();
  core::Value credential(core::Dictionary{});
  auto label = item->attributes.find(sec::kSecAttrLabel);
  // A missing label gives an empty user name, and the domain is set only when it is non-empty.
  credential.set("username", label == item->attributes.end() ? std::string() : label->second);
  credential.set("password", std::string(item->data.begin(), item->data.end()));
  auto domain = item->attributes.find(sec::kSecAttrDescription);
  if (domain != item->attributes.end() && !domain->second.empty()) credential.set("domain", domain->second);
  memory[key] = credential.deepCopy();
  return credential;
}

void forgetCredential(std::map<std::string, core::Value>& memory, const std::string& key) {
  memory.erase(key);
  // Forgetting clears both memory and the keychain item for the key.
  sec::Keychain::standard().remove({{sec::kSecAttrService, kCredentialService}, {sec::kSecAttrAccount, key}});
}

}  // namespace

HTTPRequestContext::HTTPRequestContext() : state_(std::make_unique<HTTPRequestContextState>()) {
  // The process's side (the TLS library among it) is set up with the first context, on its maker's
  // thread, not later on a queue's worker.
  httpdetail::process();
}

// Unsubscribing here removes the reachability observer before state_ goes away.
HTTPRequestContext::~HTTPRequestContext() { unsubscribeFromNetworkReachabilityNotifications(); }

const std::shared_ptr<HTTPRequestContext>& HTTPRequestContext::defaultContext() {
  // The default context is made on first use and never destroyed, so the reference returned stays
  // valid while the process exits.
  static const rl::NoDestructor<std::shared_ptr<HTTPRequestContext>> context(
      std::make_shared<HTTPRequestContext>());
  return *context;
}

// ---------------------------------------------------------------------------------------------------
// Defaults

double HTTPRequestContext::defaultTimeOutSeconds() const { return settings_.defaultTimeOutSeconds(); }

void HTTPRequestContext::setDefaultTimeOutSeconds(double seconds) {
  settings_.setDefaultTimeOutSeconds(seconds);
}

std::shared_ptr<HTTPDownloadCache> HTTPRequestContext::defaultCache() const {
  return settings_.defaultCache();
}

void HTTPRequestContext::setDefaultCache(std::shared_ptr<HTTPDownloadCache> cache) {
  settings_.setDefaultCache(std::move(cache));
}

std::optional<std::string> HTTPRequestContext::defaultUserAgentString() {
  // The user agent is built from the main bundle's info, the device and the locale.
  // settings_.defaultUserAgent decides when the builder is called.
  return settings_.defaultUserAgent([] {
    return HTTPRequest::userAgentFromBundleInfo(core::Value(core::Bundle::main().infoDictionary()),
                                                sys::Device::model(), sys::Device::systemName(),
                                                sys::Device::systemVersion(), localeIdentifier());
  });
}

void HTTPRequestContext::setDefaultUserAgentString(std::optional<std::string> agent) {
  settings_.setDefaultUserAgent(std::move(agent));
}

void HTTPRequestContext::setAuthenticationDialogPresenter(
    HTTPRequestSettings::AuthenticationDialogPresenter presenter, std::function<bool()> canPresent) {
  settings_.setAuthenticationDialogPresenter(std::move(presenter), std::move(canPresent));
}

// ---------------------------------------------------------------------------------------------------
// Network-activity indicator

bool HTTPRequestContext::isNetworkInUse() const {
  std::lock_guard lock(state_->connectionsLock);
  return state_->runningRequestCount > 0;
}

void HTTPRequestContext::setShouldUpdateNetworkActivityIndicator(bool update) {
  settings_.setShouldUpdateNetworkActivityIndicator(update);
}

bool HTTPRequestContext::isNetworkActivityIndicatorVisible() const {
  std::lock_guard lock(state_->connectionsLock);
  return state_->networkActivityIndicatorVisible;
}

void HTTPRequestContext::setNetworkActivityIndicatorHook(std::function<void(bool visible)> hook) {
  settings_.setNetworkActivityIndicatorHook(std::move(hook));
}

void HTTPRequestContext::showNetworkActivityIndicator() {
  {
    // The flag is set under the lock, and the hook is run on the main thread after the lock is
    // released.
    std::lock_guard lock(state_->connectionsLock);
    state_->networkActivityIndicatorVisible = true;
  }
  std::function<void(bool)> hook = settings_.networkActivityIndicatorHook();
  if (hook) rl::performOnMainThread([hook] { hook(true); }, false);
}

void HTTPRequestContext::hideNetworkActivityIndicator() {
  {
    std::lock_guard lock(state_->connectionsLock);
    state_->networkActivityIndicatorVisible = false;
  }
  std::function<void(bool)> hook = settings_.networkActivityIndicatorHook();
  if (hook) rl::performOnMainThread([hook] { hook(false); }, false);
}

void HTTPRequestContext::hideNetworkActivityIndicatorAfterDelay() {
  // One delayed hide at a time: while one waits on this thread's loop, a later stop moves it on rather
  // than adding a timer per finished request (the timers of synchronous requests on the main thread
  // would otherwise pile up while the loop runs in the requests' own mode).
  HTTPRequestContextState& cs = *state_;
  rl::RunLoop& loop = rl::RunLoop::current();
  std::shared_ptr<rl::Timer> pending;
  {
    std::lock_guard lock(cs.connectionsLock);
    // A pending timer is reused only if it is still valid and waits on the caller's own run loop.
    if (cs.hideIndicatorTimer && cs.hideIndicatorTimer->isValid() && cs.hideIndicatorLoop == &loop)
      pending = cs.hideIndicatorTimer;
  }
  if (pending) {
    // Each later stop pushes the hide to 0.5 s after now, so the indicator hides 0.5 s after the
    // last stop.
    pending->setFireDate(loop.now() + 0.5);
    return;
  }
  // The weak capture lets the context be destroyed while the timer waits, and the hide is then
  // skipped.
  auto timer = rl::performAfterDelay(0.5, [weak = weak_from_this()] {
    if (auto context = weak.lock()) context->hideNetworkActivityIndicatorIfNeeeded();
  });
  std::shared_ptr<rl::Timer> replaced;
  {
    std::lock_guard lock(cs.connectionsLock);
    // A timer left on another loop, or one no longer valid, is replaced, and it is invalidated
    // after the lock is released.
    replaced = std::exchange(cs.hideIndicatorTimer, timer);
    cs.hideIndicatorLoop = &loop;
  }
  if (replaced && replaced != timer) replaced->invalidate();
}

void HTTPRequestContext::hideNetworkActivityIndicatorIfNeeeded() {
  // The delayed hide happens only if no request has started since. connectionsLock is recursive,
  // so hideNetworkActivityIndicator can take it again.
  std::lock_guard lock(state_->connectionsLock);
  if (state_->runningRequestCount == 0) hideNetworkActivityIndicator();
}

// ---------------------------------------------------------------------------------------------------
// Bandwidth

unsigned long HTTPRequestContext::maxBandwidthPerSecond() const {
  return state_->bandwidth.maxBandwidthPerSecond();
}

void HTTPRequestContext::setMaxBandwidthPerSecond(unsigned long bytes) {
  // The throttle and settings_ are both updated, so requests that read either see the same limit.
  state_->bandwidth.setMaxBandwidthPerSecond(bytes);
  settings_.setMaxBandwidthPerSecond(bytes);
}

bool HTTPRequestContext::isBandwidthThrottled() const { return state_->bandwidth.isBandwidthThrottled(); }

void HTTPRequestContext::incrementBandwidthUsedInLastSecond(unsigned long bytes) {
  state_->bandwidth.incrementBandwidthUsedInLastSecond(bytes);
}

unsigned long HTTPRequestContext::bandwidthUsedInLastSecond() const {
  return state_->bandwidth.bandwidthUsedInLastSecond();
}

std::optional<double> HTTPRequestContext::throttleWakeUpTime() const {
  return state_->bandwidth.throttleWakeUpTime();
}

std::size_t HTTPRequestContext::bandwidthUsageSampleCount() const {
  return state_->bandwidth.bandwidthUsageSampleCount();
}

void HTTPRequestContext::recordBandwidthUsage() { state_->bandwidth.recordBandwidthUsage(); }

void HTTPRequestContext::measureBandwidthUsage() { state_->bandwidth.measureBandwidthUsage(); }

unsigned long HTTPRequestContext::maxUploadReadLength() const {
  return state_->bandwidth.maxUploadReadLength();
}

unsigned long HTTPRequestContext::averageBandwidthUsedPerSecond() const {
  return state_->bandwidth.averageBandwidthUsedPerSecond();
}

// ---------------------------------------------------------------------------------------------------
// Throttling on the mobile network only

void HTTPRequestContext::setShouldThrottleBandwidthForWWAN(bool throttle) {
  if (throttle) {
    // Turning the throttle on uses kWWANBandwidthLimit as the limit.
    throttleBandwidthForWWANUsingLimit(kWWANBandwidthLimit);
    return;
  }
  // Turning it off stops the watcher and the throttle, and resets the settings to no WWAN-only
  // throttling and a limit of 0.
  unsubscribeFromNetworkReachabilityNotifications();
  state_->bandwidth.stopThrottling();
  settings_.setThrottleBandwidthForWWANOnly(false);
  settings_.setMaxBandwidthPerSecond(0);
}

void HTTPRequestContext::throttleBandwidthForWWANUsingLimit(unsigned long limit) {
  state_->bandwidth.throttleForWWANOnlyUsingLimit(limit);
  settings_.setThrottleBandwidthForWWANOnly(true);
  settings_.setMaxBandwidthPerSecond(limit);
  registerForNetworkReachabilityNotifications();
  // Calling this at once makes the throttle match the current connection without waiting for a
  // change notice.
  reachabilityChanged();
}

void HTTPRequestContext::setInternetConnectionStatusHook(std::function<int()> hook) {
  settings_.setInternetConnectionStatusHook(std::move(hook));
}

void HTTPRequestContext::registerForNetworkReachabilityNotifications() {
  std::lock_guard lock(state_->reachabilityLock);
  // The observer token doubles as the registration flag, so repeated calls add no second watcher.
  if (state_->reachabilityObserver) return;
  // A watcher of the internet connection, on the caller's run loop, and its change notice.
  state_->internetReachability = net::Reachability::reachabilityForInternetConnection();
  if (state_->internetReachability) state_->internetReachability->startNotifier();
  state_->reachabilityObserver = core::NotificationCenter::defaultCenter().addObserver(
      net::kReachabilityChangedNotification, [weak = weak_from_this()](const core::Notification&) {
        if (auto context = weak.lock()) context->reachabilityChanged();
      });
}

void HTTPRequestContext::unsubscribeFromNetworkReachabilityNotifications() {
  std::lock_guard lock(state_->reachabilityLock);
  if (!state_->reachabilityObserver) return;
  core::NotificationCenter::defaultCenter().removeObserver(state_->reachabilityObserver);
  state_->reachabilityObserver = core::ObserverToken{};
  if (state_->internetReachability) state_->internetReachability->stopNotifier();
  state_->internetReachability.reset();
}

bool HTTPRequestContext::isNetworkReachableViaWWAN() const {
  std::function<int()> hook = settings_.internetConnectionStatusHook();
  std::shared_ptr<net::Reachability> watcher;
  {
    std::lock_guard lock(state_->reachabilityLock);
    watcher = state_->internetReachability;
  }
  // A status hook, when set, replaces the watcher entirely.
  if (hook) return hook() == net::ReachableViaWWAN;
  // Without a registered watcher, a temporary one is made for this single query.
  if (!watcher) watcher = net::Reachability::reachabilityForInternetConnection();
  return watcher && watcher->currentReachabilityStatus() == net::ReachableViaWWAN;
}

void HTTPRequestContext::reachabilityChanged() {
  state_->bandwidth.setNetworkThrottled(isNetworkReachableViaWWAN());
}

// ---------------------------------------------------------------------------------------------------
// Persistent connections

void HTTPRequestContext::expirePersistentConnections() {
  std::vector<std::shared_ptr<net::HTTPReadStream>> toClose;
  {
    std::lock_guard lock((*state_).connectionsLock);
    double now = httpdetail::now();
    auto& pool = (*state_).persistentConnectionsPool;
    // An index loop is used because erasing moves later entries down. The index advances only when
    // nothing is erased.
    for (std::size_t i = 0; i < pool.size();) {
      const auto& entry = pool[i];
      // Only idle entries (no request) whose expiry has passed are removed. An entry with no
      // expiry stays.
      if (!entry->request && entry->expires && *entry->expires <= now) {
        if (entry->stream) toClose.push_back(entry->stream);
        entry->stream.reset();
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  // Streams are closed after connectionsLock is released.
  for (auto& stream : toClose) stream->close();
}

// ---------------------------------------------------------------------------------------------------
// Session credentials

void HTTPRequestContext::storeAuthenticationCredentialsInSessionStore(
    const HTTPRequest::SessionCredentials& entry) {
  std::lock_guard lock(state_->sessionCredentialsLock);
  storeEntry(state_->sessionCredentials, entry);
}

void HTTPRequestContext::storeProxyAuthenticationCredentialsInSessionStore(
    const HTTPRequest::SessionCredentials& entry) {
  std::lock_guard lock(state_->sessionCredentialsLock);
  storeEntry(state_->sessionProxyCredentials, entry);
}

void HTTPRequestContext::removeAuthenticationCredentialsFromSessionStore(const core::Value& credentials) {
  std::lock_guard lock(state_->sessionCredentialsLock);
  removeEntry(state_->sessionCredentials, credentials);
}

void HTTPRequestContext::removeProxyAuthenticationCredentialsFromSessionStore(
    const core::Value& credentials) {
  std::lock_guard lock(state_->sessionCredentialsLock);
  removeEntry(state_->sessionProxyCredentials, credentials);
}

std::vector<HTTPRequest::SessionCredentials> HTTPRequestContext::sessionCredentials() const {
  std::lock_guard lock(state_->sessionCredentialsLock);
  return state_->sessionCredentials;
}

std::vector<HTTPRequest::SessionCredentials> HTTPRequestContext::sessionProxyCredentials() const {
  std::lock_guard lock(state_->sessionCredentialsLock);
  return state_->sessionProxyCredentials;
}

// ---------------------------------------------------------------------------------------------------
// Kept credentials

void HTTPRequestContext::saveCredentials(const core::Value& credential, const std::string& host, int port,
                                         const std::string& protocol, const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  keepCredential(state_->savedCredentials, spaceKey("server", host, port, protocol, realm), credential);
}

core::Value HTTPRequestContext::savedCredentialsForHost(const std::string& host, int port,
                                                        const std::string& protocol,
                                                        const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  return keptCredential(state_->savedCredentials, spaceKey("server", host, port, protocol, realm));
}

void HTTPRequestContext::removeCredentialsForHost(const std::string& host, int port,
                                                  const std::string& protocol, const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  forgetCredential(state_->savedCredentials, spaceKey("server", host, port, protocol, realm));
}

void HTTPRequestContext::saveCredentialsForProxy(const core::Value& credential, const std::string& host,
                                                 int port, const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  keepCredential(state_->savedCredentials, spaceKey("proxy", host, port, "http", realm), credential);
}

core::Value HTTPRequestContext::savedCredentialsForProxy(const std::string& host, int port,
                                                         const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  return keptCredential(state_->savedCredentials, spaceKey("proxy", host, port, "http", realm));
}

void HTTPRequestContext::removeCredentialsForProxy(const std::string& host, int port,
                                                   const std::string& realm) {
  std::lock_guard lock(state_->savedCredentialsLock);
  forgetCredential(state_->savedCredentials, spaceKey("proxy", host, port, "http", realm));
}

// ---------------------------------------------------------------------------------------------------
// Session cookies

HTTPCookieStorage& HTTPRequestContext::cookieStorage() const { return state_->cookies; }

std::vector<HTTPCookie> HTTPRequestContext::sessionCookies() const {
  std::lock_guard lock(state_->sessionCookiesLock);
  // A context with no session cookie list reads as an empty list.
  return state_->sessionCookies.value_or(std::vector<HTTPCookie>{});
}

void HTTPRequestContext::setSessionCookies(std::optional<std::vector<HTTPCookie>> cookies) {
  std::lock_guard lock(state_->sessionCookiesLock);
  // The session cookies tracked so far are deleted from cookie storage before the list is
  // replaced. The new cookies are not added to storage here.
  if (state_->sessionCookies) {
    for (const HTTPCookie& c : *state_->sessionCookies)
      state_->cookies.deleteCookie(c);
  }
  state_->sessionCookies = std::move(cookies);
}

void HTTPRequestContext::addSessionCookie(const HTTPCookie& cookie) {
  std::lock_guard lock(state_->sessionCookiesLock);
  // A cookie with the same identity as one already listed replaces it, and the new one goes last.
  if (!state_->sessionCookies) state_->sessionCookies.emplace();
  auto& list = *state_->sessionCookies;
  auto it =
      std::find_if(list.begin(), list.end(), [&](const HTTPCookie& c) { return c.sameIdentity(cookie); });
  if (it != list.end()) list.erase(it);
  list.push_back(cookie);
}

void HTTPRequestContext::clearSession() {
  {
    std::lock_guard lock(state_->sessionCredentialsLock);
    state_->sessionCredentials.clear();
  }
  // Passing nullopt deletes the tracked session cookies from storage and leaves no list.
  setSessionCookies(std::nullopt);
  // The default cache, if one is set, is cleared for storage policy 0.
  if (auto cache = defaultCache()) cache->clearCachedResponsesForStoragePolicy(0);
}
