// HTTPRequest: answering authentication challenges of servers (401) and proxies (407) with Basic, Digest
// or NTLM (version 1 or 2), from the session stores, the request's own credentials, the kept credentials
// (keychain), the delegate or the authentication dialog.

#include <mutex>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Text.h"
#include "platform/net/HTTPAuthentication.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"

namespace {

using Auth = net::HTTPAuthentication;

// Answers a server's 401 or a proxy's 407 challenge. attemptToApplyCredentialsAndResume chooses
// the challenged side from authenticationNeeded and obtains or checks an authentication object
// built from the response. It then tries, in order, the credentials already supplied, the session
// store, the credentials it can find itself and finally a delegate, block or dialog. Those last
// three answer later through retryUsingSuppliedCredentials or cancelAuthentication, both of which
// run on the request thread. The apply routines add to the retry count, put the header on
// impl_->request, and either store working credentials or remove failing ones from the session
// store. Authentication objects are kept type-erased in shared_ptr<void> and turned back into
// HTTPAuthentication by authOf.
std::shared_ptr<Auth> authOf(const std::shared_ptr<void>& p) { return std::static_pointer_cast<Auth>(p); }

net::AuthCredentials toAuthCredentials(const core::Value& c) {
  return {c["username"].toString(), c["password"].toString(), c["domain"].toString()};
}

// Builds the dictionary passed around in this file. The domain key is added only when the scheme
// needs an account domain, so credentials for other schemes carry only username and password.
core::Value makeCredentials(const std::string& user, const std::string& password, bool withDomain,
                            const std::string& domain) {
  core::Value v(core::Dictionary{{"username", user}, {"password", password}});
  if (withDomain) v.set("domain", domain);
  return v;
}

int defaultPort(const core::URL& url) {
  if (url.port >= 0) return url.port;
  return core::toLower(url.scheme) == "https" ? 443 : 80;
}

// A user name "DOMAIN\user" split in two; false when it does not split into exactly two parts.
bool splitDomainUser(const std::string& name, std::string& domain, std::string& user) {
  // "CORP\alice" splits into "CORP" and "alice"; "a\b\c" gives three parts and returns false,
  // leaving both outputs untouched.
  auto parts = core::split(name, "\\");
  if (parts.size() != 2) return false;
  domain = parts[0];
  user = parts[1];
  return true;
}

// What shows the authentication dialog: the installed presenter when it can show one now; empty
// otherwise.
HTTPRequest::AuthenticationDialogPresenter dialogPresenter(HTTPRequestContext& context) {
  auto& settings = context.settings();
  auto presenter = settings.authenticationDialogPresenter();
  auto canPresent = settings.canPresentAuthenticationDialog();
  // A presenter without a canPresent check is always used; one whose check returns false counts as
  // absent.
  if (!presenter || (canPresent && !canPresent())) return {};
  return presenter;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Finding credentials

core::Value HTTPRequest::findCredentials() {
  // Sources in order: the URL's user:password part, then the username and password of the main
  // request (or of this request when there is none), then saved credentials. A later source
  // replaces both values as soon as either is empty.
  auto auth = authOf(impl_->requestAuthentication);
  bool needsDomain = auth && auth->requiresAccountDomain();
  std::string user, pass;
  if (impl_->url && !impl_->url->user.empty()) {
    auto colon = impl_->url->user.find(':');
    // Used only when a colon is present: "bob:p%40ss" gives bob and p@ss, and a part that fails to
    // decode becomes empty.
    if (colon != std::string::npos) {
      user = core::removingPercentEscapes(impl_->url->user.substr(0, colon)).value_or("");
      pass = core::removingPercentEscapes(impl_->url->user.substr(colon + 1)).value_or("");
    }
  }
  if (user.empty() || pass.empty()) {
    auto mainRequest = impl_->mainRequest.lock();
    const HTTPRequest& from = mainRequest ? *mainRequest : *this;
    user = from.impl_->username;
    pass = from.impl_->password;
  }
  if ((user.empty() || pass.empty()) && impl_->useKeychainPersistence && impl_->url) {
    core::Value saved = requestContext().savedCredentialsForHost(impl_->url->host, defaultPort(*impl_->url),
                                                                 core::toLower(impl_->url->scheme),
                                                                 impl_->authenticationRealm);
    if (saved.isDictionary()) {
      user = saved["username"].toString();
      pass = saved["password"].toString();
    }
  }
  // A null Value means nothing was found; callers test it with isDictionary.
  if (user.empty() || pass.empty()) return core::Value();
  std::string domain = impl_->domain;
  if (needsDomain && domain.empty()) {
    std::string d, u;
    if (splitDomainUser(user, d, u)) {
      domain = d;
      user = u;
    }
  }
  return makeCredentials(user, pass, needsDomain, domain);
}

core::Value HTTPRequest::findProxyCredentials() {
  auto auth = authOf(impl_->proxyAuthentication);
  bool needsDomain = auth && auth->requiresAccountDomain();
  auto mainRequest = impl_->mainRequest.lock();
  const HTTPRequest& from = mainRequest ? *mainRequest : *this;
  std::string user = from.impl_->proxyUsername, pass = from.impl_->proxyPassword;
  if ((user.empty() || pass.empty()) && impl_->proxyAuthenticationScheme == "NTLM") {
    user = from.impl_->username;
    pass = from.impl_->password;
  }
  // The saved proxy credentials are looked up by proxy host, port and realm.
  if ((user.empty() || pass.empty()) && impl_->url) {
    core::Value saved = requestContext().savedCredentialsForProxy(impl_->proxyHost, impl_->proxyPort,
                                                                  impl_->proxyAuthenticationRealm);
    if (saved.isDictionary()) {
      user = saved["username"].toString();
      pass = saved["password"].toString();
    }
  }
  if (user.empty() || pass.empty()) return core::Value();
  std::string domain = impl_->proxyDomain;
  if (needsDomain && domain.empty()) {
    std::string d, u;
    if (splitDomainUser(user, d, u)) {
      domain = d;
      user = u;
    } else {
      // When the name does not split, the server domain stands in for the missing proxy domain.
      domain = impl_->domain;
    }
  }
  return makeCredentials(user, pass, needsDomain, domain);
}

// ---------------------------------------------------------------------------------------------------
// Applying credentials

void HTTPRequest::saveCredentialsToKeychain(const core::Value& credentials) {
  // Nothing is saved without a URL to key on or with an empty username.
  if (!impl_->url || !credentials.isDictionary() || credentials["username"].toString().empty()) return;
  requestContext().saveCredentials(credentials, impl_->url->host, defaultPort(*impl_->url),
                                   core::toLower(impl_->url->scheme), impl_->authenticationRealm);
}

void HTTPRequest::saveProxyCredentialsToKeychain(const core::Value& credentials) {
  if (!credentials.isDictionary() || credentials["username"].toString().empty()) return;
  requestContext().saveCredentialsForProxy(credentials, impl_->proxyHost, impl_->proxyPort,
                                           impl_->proxyAuthenticationRealm);
}

bool HTTPRequest::applyCredentials(const core::Value& credentials) {
  // Raised before any check, so even an attempt that fails counts; the NTLM limit in
  // attemptToApplyCredentialsAndResume depends on this.
  ++impl_->authenticationRetryCount;
  auto auth = authOf(impl_->requestAuthentication);
  if (!credentials.isDictionary() || !auth || !impl_->request) return false;
  if (!auth->apply(*impl_->request, toAuthCredentials(credentials))) {
    // Credentials that cannot be applied are taken out of the session store so they are not
    // offered again.
    requestContext().removeAuthenticationCredentialsFromSessionStore(credentials);
    return false;
  }
  if (impl_->useKeychainPersistence) saveCredentialsToKeychain(credentials);
  if (impl_->useSessionPersistence) {
    SessionCredentials entry;
    entry.authentication = impl_->requestAuthentication;
    entry.credentials = credentials;
    entry.url = impl_->url;
    entry.authenticationScheme = impl_->authenticationScheme;
    entry.authenticationRealm = impl_->authenticationRealm;
    requestContext().storeAuthenticationCredentialsInSessionStore(entry);
  }
  // Remembered so that, if the server rejects them, the challenge routine removes exactly these
  // from the session store.
  impl_->requestCredentials = credentials;
  return true;
}

namespace {

// Puts the proxy's "Proxy-Authorization" on `request`. An https request reaches its proxy only through the
// CONNECT that opens its tunnel, so the value is worked out for that CONNECT (Digest signs its method and
// authority); the read stream sends it there and never inside the tunnel. NTLM's handshake is bound to one
// connection: the read stream keeps a connection whose CONNECT got a 407, and the retry, on the same
// connection id, sends its CONNECT there.
bool applyProxyAuthorizationTo(net::HTTPMessage& request, Auth& auth, const net::AuthCredentials& c) {
  const core::URL& url = request.requestURL();
  // Plain http: the proxy sees the request itself, so the header is applied to it directly.
  if (core::toLower(url.scheme) != "https") return auth.apply(request, c);
  core::URL authority = url;
  authority.path = url.hostAndPort();
  if (url.port < 0) authority.path += ":" + std::to_string(defaultPort(url));
  authority.query.reset();
  authority.fragment.reset();
  auto connect = net::HTTPMessage::createRequest("CONNECT", authority);
  if (!connect || !auth.apply(*connect, c)) return false;
  auto value = connect->headerFieldValue("Proxy-Authorization");
  // Only the Proxy-Authorization header is copied from the throwaway CONNECT; fails if the scheme
  // did not set it.
  return value && request.setHeaderFieldValue("Proxy-Authorization", *value);
}

}  // namespace

bool HTTPRequest::applyProxyCredentials(const core::Value& credentials) {
  ++impl_->proxyAuthenticationRetryCount;
  auto auth = authOf(impl_->proxyAuthentication);
  if (!credentials.isDictionary() || !auth || !impl_->request) return false;
  if (!applyProxyAuthorizationTo(*impl_->request, *auth, toAuthCredentials(credentials))) {
    requestContext().removeProxyAuthenticationCredentialsFromSessionStore(credentials);
    return false;
  }
  if (impl_->useKeychainPersistence) saveProxyCredentialsToKeychain(credentials);
  if (impl_->useSessionPersistence) {
    SessionCredentials entry;
    entry.authentication = impl_->proxyAuthentication;
    entry.credentials = credentials;
    entry.host = impl_->proxyHost;
    entry.port = impl_->proxyPort;
    entry.authenticationScheme = impl_->proxyAuthenticationScheme;
    requestContext().storeProxyAuthenticationCredentialsInSessionStore(entry);
  }
  impl_->proxyCredentials = credentials;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Asking someone

bool HTTPRequest::willAskDelegateForCredentials() {
  // The delegate is tried first and the queue stands in when there is none. The block is read
  // under cancelledLock.
  if (impl_->isSynchronous) return false;
  auto delegate = lockedDelegate();
  std::shared_ptr<HTTPRequestDelegate> target = delegate;
  if (!target) target = lockedQueue();
  bool responds = target && target->respondsToAuthenticationNeededForRequest();
  bool block = false;
  {
    std::lock_guard lock(impl_->cancelledLock);
    block = static_cast<bool>(impl_->blocks->authenticationNeeded);
  }
  if (!responds && !block) return false;
  auto self = shared();
  // Posted without waiting, so true means the question has been asked, not answered.
  rl::performOnMainThread([self] { self->askDelegateForCredentials(); }, false);
  return true;
}

bool HTTPRequest::willAskDelegateForProxyCredentials() {
  if (impl_->isSynchronous) return false;
  std::shared_ptr<HTTPRequestDelegate> target = lockedDelegate();
  if (!target) target = lockedQueue();
  bool responds = target && target->respondsToProxyAuthenticationNeededForRequest();
  bool block = false;
  {
    std::lock_guard lock(impl_->cancelledLock);
    block = static_cast<bool>(impl_->blocks->proxyAuthenticationNeeded);
  }
  if (!responds && !block) return false;
  auto self = shared();
  rl::performOnMainThread([self] { self->askDelegateForProxyCredentials(); }, false);
  return true;
}

void HTTPRequest::askDelegateForCredentials() {
  VD_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<HTTPRequestDelegate> target = lockedDelegate();
  if (!target) target = lockedQueue();
  // A responding delegate takes precedence, and the block does not run then.
  if (target && target->respondsToAuthenticationNeededForRequest()) {
    target->authenticationNeededForRequest(shared());
    return;
  }
  BasicBlock block;
  {
    std::lock_guard lock(impl_->cancelledLock);
    block = impl_->blocks->authenticationNeeded;
  }
  if (block) block();
}

void HTTPRequest::askDelegateForProxyCredentials() {
  VD_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<HTTPRequestDelegate> target = lockedDelegate();
  if (!target) target = lockedQueue();
  if (target && target->respondsToProxyAuthenticationNeededForRequest()) {
    target->proxyAuthenticationNeededForRequest(shared());
    return;
  }
  BasicBlock block;
  {
    std::lock_guard lock(impl_->cancelledLock);
    block = impl_->blocks->proxyAuthenticationNeeded;
  }
  if (block) block();
}

bool HTTPRequest::showAuthenticationDialog() {
  if (impl_->isSynchronous || !impl_->shouldPresentAuthenticationDialog) return false;
  auto p = dialogPresenter(requestContext());
  if (!p) return false;
  auto self = shared();
  // The presenter gets the request and answers later through retryUsingSuppliedCredentials or
  // cancelAuthentication.
  rl::performOnMainThread([self, p] { p(self); }, false);
  return true;
}

bool HTTPRequest::showProxyAuthenticationDialog() {
  if (impl_->isSynchronous || !impl_->shouldPresentProxyAuthenticationDialog) return false;
  auto p = dialogPresenter(requestContext());
  if (!p) return false;
  auto self = shared();
  rl::performOnMainThread([self, p] { p(self); }, false);
  return true;
}

void HTTPRequest::retryUsingSuppliedCredentials() {
  auto self = shared();
  performOnRequestThread([self] {
    // With a message already built, the challenge is answered again with the newly supplied
    // credentials; otherwise the request starts over from main.
    if (self->impl_->request)
      self->attemptToApplyCredentialsAndResume();
    else
      self->main();
  });
}

void HTTPRequest::cancelAuthentication() {
  auto self = shared();
  performOnRequestThread([self] { self->failAuthentication(); });
}

void HTTPRequest::failAuthentication() {
  // The failure is raised while cancelledLock is held.
  std::lock_guard lock(impl_->cancelledLock);
  failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
}

// ---------------------------------------------------------------------------------------------------
// Answering a challenge

void HTTPRequest::attemptToApplyCredentialsAndResume() {
  // A call arriving after a failure or a cancel does nothing.
  if (impl_->error || isCancelled()) return;
  // One routine answers both challenges; the fields and helpers of the side being challenged are
  // picked once here.
  const bool proxy = impl_->authenticationNeeded == HTTPAuthenticationState::ProxyAuthenticationNeeded;
  // These are references to impl_ fields, so the assignments below update the challenged side in
  // place.
  std::shared_ptr<void>& authentication = proxy ? impl_->proxyAuthentication : impl_->requestAuthentication;
  std::string& scheme = proxy ? impl_->proxyAuthenticationScheme : impl_->authenticationScheme;
  std::string& realm = proxy ? impl_->proxyAuthenticationRealm : impl_->authenticationRealm;
  core::Value& suppliedCredentials = proxy ? impl_->proxyCredentials : impl_->requestCredentials;
  const int& retryCount = proxy ? impl_->proxyAuthenticationRetryCount : impl_->authenticationRetryCount;
  const char* applyFailure =
      proxy ? "Failed to apply proxy credentials to request" : "Failed to apply credentials to request";
  auto apply = [this, proxy](const core::Value& c) {
    return proxy ? applyProxyCredentials(c) : applyCredentials(c);
  };
  auto findSession = [this, proxy] {
    return proxy ? findSessionProxyAuthenticationCredentials() : findSessionAuthenticationCredentials();
  };
  // The delegate or the dialog answers later through retryUsingSuppliedCredentials.
  auto askSomebody = [this, proxy] {
    return proxy ? (willAskDelegateForProxyCredentials() || showProxyAuthenticationDialog())
                 : (willAskDelegateForCredentials() || showAuthenticationDialog());
  };

  auto& cs = contextState();
  auto auth = authOf(authentication);
  bool fresh = false;
  if (!auth) {
    // First challenge: build the object from the response. A fresh object is taken as valid
    // without checking it against that same response.
    auth = impl_->responseMessage ? Auth::fromResponse(*impl_->responseMessage) : nullptr;
    if (!auth) {
      cancelLoad();
      failWithError(makeError(InternalErrorWhileApplyingCredentialsType,
                              "Failed to get authentication object from response headers"));
      return;
    }
    authentication = auth;
    scheme = auth->scheme();
    fresh = true;
  }
  // Schemes that need an account domain keep an empty realm, and keychain and session lookups are
  // then keyed on that empty realm.
  realm = auth->requiresAccountDomain() ? std::string() : auth->realm();

  Auth::Validity validity = fresh ? Auth::Validity::Valid : auth->validity(*impl_->responseMessage);
  if (validity != Auth::Validity::Valid) {
    authentication.reset();
    cancelLoad();
    // Any verdict other than BadCredentials ends the request at once; rejected credentials instead
    // go through the removal and retry below.
    if (validity != Auth::Validity::BadCredentials) {
      failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
      return;
    }
    std::lock_guard authLock(cs.delegateAuthenticationLock);
    if (proxy)
      requestContext().removeProxyAuthenticationCredentialsFromSessionStore(suppliedCredentials);
    else
      requestContext().removeAuthenticationCredentialsFromSessionStore(suppliedCredentials);
    suppliedCredentials = core::Value();
    // Checked again because the request may have failed or been cancelled while waiting for the
    // lock.
    if (impl_->error || isCancelled()) return;
    // A fresh object for whatever answers next.
    authentication = Auth::fromResponse(*impl_->responseMessage);
    if (impl_->useSessionPersistence) {
      // Stored credentials are retried first, and the request restarts only if they apply.
      if (auto entry = findSession(); entry && apply(entry->credentials)) {
        startRequest();
        return;
      }
    }
    impl_->lastActivityTime.reset();
    if (askSomebody()) return;
    failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
    return;
  }

  // The challenge is valid from here on: the current load is stopped before new credentials go
  // out.
  cancelLoad();
  if (suppliedCredentials.isDictionary()) {
    // For NTLM, a count above 1 means two attempts are spent: a count of 2 reports "Authentication
    // needed", while a higher count or a failed apply reports an internal error.
    if ((scheme == "NTLM" && retryCount > 1) || !apply(suppliedCredentials)) {
      if (scheme == "NTLM" && retryCount == 2)
        failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
      else
        failWithError(makeError(InternalErrorWhileApplyingCredentialsType, applyFailure));
      return;
    }
    startRequest();
    return;
  }

  if (!auth->requiresUsernameAndPassword()) {
    // Nothing this request could send would answer the challenge: end it rather than leave it waiting.
    failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
    return;
  }
  // Held for the rest of this call, so the session lookup, the credential search and the asking
  // happen under it.
  std::lock_guard authLock(cs.delegateAuthenticationLock);
  if (impl_->error || isCancelled()) return;
  if (impl_->useSessionPersistence) {
    if (auto entry = findSession(); entry && apply(entry->credentials)) {
      startRequest();
      return;
    }
  }
  // Reached only when the session store had nothing that applied.
  core::Value credentials = proxy ? findProxyCredentials() : findCredentials();
  if (!credentials.isDictionary()) {
    impl_->lastActivityTime.reset();
    if (askSomebody()) return;
    failWithError(makeError(AuthenticationErrorType, "Authentication needed"));
    return;
  }
  // Credentials were found but could not be put on the message, which is reported as an internal
  // error and not as a missing-authentication error.
  if (!apply(credentials)) {
    failWithError(makeError(InternalErrorWhileApplyingCredentialsType, applyFailure));
    return;
  }
  startRequest();
}
