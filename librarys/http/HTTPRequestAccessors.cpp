// HTTPRequest: the plain accessors of the request's fields.

#include "librarys/http/HTTPRequest.h"

#include "librarys/http/HTTPRequestImpl.h"

// Gives callers read and write access to the request's state, which lives in the object behind
// impl_; each getter returns one field and each setter writes one field. Getters of strings,
// vectors and optionals return copies, while rawResponseData, postBody and compressedPostBody
// return const references into impl_. Setters take their argument by value and move it in, with no
// range or format checks. The will-redirect and did-receive-data selector setters also clear a
// companion IsDefault flag, and inProgress and complete are read and written atomically. Several
// of these fields steer how the authentication routines find, apply and store credentials.
std::optional<core::URL> HTTPRequest::originalURL() const { return impl_->originalURL; }

// Both URLs come back as optionals, so an unset one is std::nullopt rather than an empty URL.
std::optional<core::URL> HTTPRequest::redirectURL() const { return impl_->redirectURL; }

// The headers are handed out and taken in as one core::Value; change the returned value and pass
// it back through setRequestHeaders to alter the request.
core::Value HTTPRequest::requestHeaders() const { return impl_->requestHeaders; }

// Replaces the whole header value; nothing is merged with headers already held.
void HTTPRequest::setRequestHeaders(core::Value headers) { impl_->requestHeaders = std::move(headers); }

core::Value HTTPRequest::responseHeaders() const { return impl_->responseHeaders; }

// Returned exactly as stored; nothing here checks that it lies in the usual 100 to 599 range.
int HTTPRequest::responseStatusCode() const { return impl_->responseStatusCode; }

std::string HTTPRequest::responseStatusMessage() const { return impl_->responseStatusMessage; }

// Returns a copy of the vector, so adding to or removing from it leaves the request's cookies
// unchanged.
std::vector<HTTPCookie> HTTPRequest::responseCookies() const { return impl_->responseCookies; }

// The reference points into impl_: it is valid only while this request lives and until the field
// is next written, so copy it if it must outlast either.
const std::string& HTTPRequest::rawResponseData() const { return impl_->rawResponseData; }

std::uint64_t HTTPRequest::maxResponseDataSize() const { return impl_->maxResponseDataSize; }

// Any value is taken as is, zero included; this setter gives no meaning to particular values.
void HTTPRequest::setMaxResponseDataSize(std::uint64_t bytes) { impl_->maxResponseDataSize = bytes; }

std::uint64_t HTTPRequest::maxInflatedDownloadSize() const { return impl_->maxInflatedDownloadSize; }

// Stored independently of maxResponseDataSize; setting one never changes the other.
void HTTPRequest::setMaxInflatedDownloadSize(std::uint64_t bytes) { impl_->maxInflatedDownloadSize = bytes; }

core::Value HTTPRequest::proxyCredentials() const { return impl_->proxyCredentials; }

// applyProxyCredentials raises this by one on every call, even when the credentials then fail to
// apply.
int HTTPRequest::proxyAuthenticationRetryCount() const { return impl_->proxyAuthenticationRetryCount; }

void HTTPRequest::setDidStartSelector(RequestSelector s) { impl_->didStartSelector = std::move(s); }

void HTTPRequest::setDidReceiveResponseHeadersSelector(HeadersSelector s) {
  impl_->didReceiveResponseHeadersSelector = std::move(s);
}

// Also clears willRedirectSelectorIsDefault, so after any call, even one passing an empty
// selector, the selector no longer counts as the default.
void HTTPRequest::setWillRedirectSelector(RedirectSelector s) {
  impl_->willRedirectSelector = std::move(s);
  impl_->willRedirectSelectorIsDefault = false;
}

void HTTPRequest::setDidFinishSelector(RequestSelector s) { impl_->didFinishSelector = std::move(s); }

void HTTPRequest::setDidFailSelector(RequestSelector s) { impl_->didFailSelector = std::move(s); }

void HTTPRequest::setDidReceiveDataSelector(DataSelector s) {
  // The selector is moved in, leaving the caller's copy in a moved-from state.
  impl_->didReceiveDataSelector = std::move(s);
  // Cleared on every call, the same way the will-redirect setter clears its flag.
  impl_->didReceiveDataSelectorIsDefault = false;
}

// A const reference into impl_, with the same lifetime limits as rawResponseData.
const std::string& HTTPRequest::postBody() const { return impl_->postBody; }

void HTTPRequest::setPostBody(std::string body) { impl_->postBody = std::move(body); }

const std::string& HTTPRequest::compressedPostBody() const { return impl_->compressedPostBody; }

std::uint64_t HTTPRequest::postLength() const { return impl_->postLength; }

// Kept apart from postBody: setting either one leaves the other unchanged.
void HTTPRequest::setPostLength(std::uint64_t n) { impl_->postLength = n; }

bool HTTPRequest::haveBuiltPostBody() const { return impl_->haveBuiltPostBody; }

// These flags are plain stores; setting one does not build or clear the body or headers.
void HTTPRequest::setHaveBuiltPostBody(bool b) { impl_->haveBuiltPostBody = b; }

bool HTTPRequest::haveBuiltRequestHeaders() const { return impl_->haveBuiltRequestHeaders; }

void HTTPRequest::setHaveBuiltRequestHeaders(bool b) { impl_->haveBuiltRequestHeaders = b; }

bool HTTPRequest::shouldStreamPostDataFromDisk() const { return impl_->shouldStreamPostDataFromDisk; }

void HTTPRequest::setShouldStreamPostDataFromDisk(bool b) { impl_->shouldStreamPostDataFromDisk = b; }

std::string HTTPRequest::postBodyFilePath() const { return impl_->postBodyFilePath; }

// The path is stored as given; nothing here checks that the file exists.
void HTTPRequest::setPostBodyFilePath(std::string p) { impl_->postBodyFilePath = std::move(p); }

std::string HTTPRequest::compressedPostBodyFilePath() const { return impl_->compressedPostBodyFilePath; }

void HTTPRequest::setCompressedPostBodyFilePath(std::string p) {
  impl_->compressedPostBodyFilePath = std::move(p);
}

bool HTTPRequest::didCreateTemporaryPostDataFile() const { return impl_->didCreateTemporaryPostDataFile; }

void HTTPRequest::setDidCreateTemporaryPostDataFile(bool b) { impl_->didCreateTemporaryPostDataFile = b; }

bool HTTPRequest::shouldCompressRequestBody() const { return impl_->shouldCompressRequestBody; }

void HTTPRequest::setShouldCompressRequestBody(bool b) { impl_->shouldCompressRequestBody = b; }

bool HTTPRequest::allowCompressedResponse() const { return impl_->allowCompressedResponse; }

void HTTPRequest::setAllowCompressedResponse(bool b) { impl_->allowCompressedResponse = b; }

bool HTTPRequest::shouldWaitToInflateCompressedResponses() const {
  return impl_->shouldWaitToInflateCompressedResponses;
}

void HTTPRequest::setShouldWaitToInflateCompressedResponses(bool b) {
  impl_->shouldWaitToInflateCompressedResponses = b;
}

std::vector<HTTPCookie> HTTPRequest::requestCookies() const { return impl_->requestCookies; }

// Replaces the whole list; cookies already held are not merged with the new ones.
void HTTPRequest::setRequestCookies(std::vector<HTTPCookie> c) { impl_->requestCookies = std::move(c); }

bool HTTPRequest::useCookiePersistence() const { return impl_->useCookiePersistence; }

void HTTPRequest::setUseCookiePersistence(bool b) { impl_->useCookiePersistence = b; }

std::string HTTPRequest::username() const { return impl_->username; }

// Once the URL's own user:password part gives nothing, findCredentials reads username and password
// from the main request while that request is still alive, and from this request only when there
// is none.
void HTTPRequest::setUsername(std::string s) { impl_->username = std::move(s); }

std::string HTTPRequest::password() const { return impl_->password; }

void HTTPRequest::setPassword(std::string s) { impl_->password = std::move(s); }

std::string HTTPRequest::domain() const { return impl_->domain; }

void HTTPRequest::setDomain(std::string s) { impl_->domain = std::move(s); }

std::string HTTPRequest::authenticationScheme() const { return impl_->authenticationScheme; }

// attemptToApplyCredentialsAndResume overwrites the scheme and realm from the challenge, and it
// empties the realm for schemes that need an account domain.
void HTTPRequest::setAuthenticationScheme(std::string s) { impl_->authenticationScheme = std::move(s); }

std::string HTTPRequest::authenticationRealm() const { return impl_->authenticationRealm; }

void HTTPRequest::setAuthenticationRealm(std::string s) { impl_->authenticationRealm = std::move(s); }

core::Value HTTPRequest::requestCredentials() const { return impl_->requestCredentials; }

// When this holds a dictionary, the next server challenge applies it directly instead of searching
// the session store, the URL or the keychain.
void HTTPRequest::setRequestCredentials(core::Value v) { impl_->requestCredentials = std::move(v); }

// applyCredentials raises this on every attempt. For NTLM, a count above 1 stops further tries,
// and a count of exactly 2 ends the request with an "Authentication needed" error.
int HTTPRequest::authenticationRetryCount() const { return impl_->authenticationRetryCount; }

bool HTTPRequest::useKeychainPersistence() const { return impl_->useKeychainPersistence; }

// When set, findCredentials looks up saved credentials, and the apply routines save the ones that
// succeed.
void HTTPRequest::setUseKeychainPersistence(bool b) { impl_->useKeychainPersistence = b; }

bool HTTPRequest::useSessionPersistence() const { return impl_->useSessionPersistence; }

// When set, successful credentials are stored in the session store and are tried there before the
// other sources.
void HTTPRequest::setUseSessionPersistence(bool b) { impl_->useSessionPersistence = b; }

bool HTTPRequest::shouldPresentCredentialsBeforeChallenge() const {
  return impl_->shouldPresentCredentialsBeforeChallenge;
}

void HTTPRequest::setShouldPresentCredentialsBeforeChallenge(bool b) {
  impl_->shouldPresentCredentialsBeforeChallenge = b;
}

bool HTTPRequest::shouldPresentAuthenticationDialog() const {
  return impl_->shouldPresentAuthenticationDialog;
}

void HTTPRequest::setShouldPresentAuthenticationDialog(bool b) {
  impl_->shouldPresentAuthenticationDialog = b;
}

// Its ProxyAuthenticationNeeded value makes attemptToApplyCredentialsAndResume answer the proxy's
// challenge instead of the server's.
HTTPAuthenticationState HTTPRequest::authenticationNeeded() const { return impl_->authenticationNeeded; }

std::string HTTPRequest::proxyHost() const { return impl_->proxyHost; }

void HTTPRequest::setProxyHost(std::string s) { impl_->proxyHost = std::move(s); }

int HTTPRequest::proxyPort() const { return impl_->proxyPort; }

// Proxy credentials are saved and looked up by proxyHost, this port and the proxy realm exactly as
// stored; no default port is filled in.
void HTTPRequest::setProxyPort(int p) { impl_->proxyPort = p; }

std::string HTTPRequest::proxyType() const { return impl_->proxyType; }

void HTTPRequest::setProxyType(std::string s) { impl_->proxyType = std::move(s); }

std::string HTTPRequest::proxyUsername() const { return impl_->proxyUsername; }

// Like username, read from the main request when it is alive.
void HTTPRequest::setProxyUsername(std::string s) { impl_->proxyUsername = std::move(s); }

std::string HTTPRequest::proxyPassword() const { return impl_->proxyPassword; }

void HTTPRequest::setProxyPassword(std::string s) { impl_->proxyPassword = std::move(s); }

std::string HTTPRequest::proxyDomain() const { return impl_->proxyDomain; }

void HTTPRequest::setProxyDomain(std::string s) { impl_->proxyDomain = std::move(s); }

// When this is "NTLM", findProxyCredentials falls back to the server username and password if the
// proxy user name or password is empty.
std::string HTTPRequest::proxyAuthenticationScheme() const { return impl_->proxyAuthenticationScheme; }

std::string HTTPRequest::proxyAuthenticationRealm() const { return impl_->proxyAuthenticationRealm; }

bool HTTPRequest::shouldPresentProxyAuthenticationDialog() const {
  return impl_->shouldPresentProxyAuthenticationDialog;
}

void HTTPRequest::setShouldPresentProxyAuthenticationDialog(bool b) {
  impl_->shouldPresentProxyAuthenticationDialog = b;
}

std::optional<core::URL> HTTPRequest::PACurl() const { return impl_->PACurl; }

// An optional: std::nullopt means no URL is set.
void HTTPRequest::setPACurl(std::optional<core::URL> u) { impl_->PACurl = std::move(u); }

bool HTTPRequest::isPACFileRequest() const { return impl_->isPACFileRequest; }

void HTTPRequest::setIsPACFileRequest(bool b) { impl_->isPACFileRequest = b; }

// Returns a new reference to the shared request, or a null pointer when none is held.
std::shared_ptr<HTTPRequest> HTTPRequest::PACFileRequest() const { return impl_->PACFileRequest; }

bool HTTPRequest::validatesSecureCertificate() const { return impl_->validatesSecureCertificate; }

void HTTPRequest::setValidatesSecureCertificate(bool b) { impl_->validatesSecureCertificate = b; }

std::string HTTPRequest::additionalTrustedCertificatesFile() const {
  return impl_->additionalTrustedCertificatesFile;
}

void HTTPRequest::setAdditionalTrustedCertificatesFile(std::string p) {
  impl_->additionalTrustedCertificatesFile = std::move(p);
}

double HTTPRequest::timeOutSeconds() const { return impl_->timeOutSeconds; }

// Stored as given; no check is made for zero or negative values.
void HTTPRequest::setTimeOutSeconds(double s) { impl_->timeOutSeconds = s; }

double HTTPRequest::deadlineSeconds() const { return impl_->deadlineSeconds; }

void HTTPRequest::setDeadlineSeconds(double s) { impl_->deadlineSeconds = s; }

std::optional<double> HTTPRequest::lastActivityTime() const { return impl_->lastActivityTime; }

// The authentication routine resets this to empty before it hands a challenge to a delegate, a
// block or a dialog.
void HTTPRequest::setLastActivityTime(std::optional<double> t) { impl_->lastActivityTime = t; }

std::shared_ptr<rl::Timer> HTTPRequest::statusTimer() const { return impl_->statusTimer; }

int HTTPRequest::numberOfTimesToRetryOnTimeout() const { return impl_->numberOfTimesToRetryOnTimeout; }

void HTTPRequest::setNumberOfTimesToRetryOnTimeout(int n) { impl_->numberOfTimesToRetryOnTimeout = n; }

// Only getters are defined here for these counters and flags, so these accessors give no way to
// set them.
int HTTPRequest::retryCount() const { return impl_->retryCount; }

bool HTTPRequest::willRetryRequest() const { return impl_->willRetryRequest; }

bool HTTPRequest::shouldRedirect() const { return impl_->shouldRedirect; }

void HTTPRequest::setShouldRedirect(bool b) { impl_->shouldRedirect = b; }

bool HTTPRequest::needsRedirect() const { return impl_->needsRedirect; }

int HTTPRequest::redirectCount() const { return impl_->redirectCount; }

bool HTTPRequest::shouldUseRFC2616RedirectBehaviour() const {
  return impl_->shouldUseRFC2616RedirectBehaviour;
}

void HTTPRequest::setShouldUseRFC2616RedirectBehaviour(bool b) {
  impl_->shouldUseRFC2616RedirectBehaviour = b;
}

bool HTTPRequest::shouldAttemptPersistentConnection() const {
  return impl_->shouldAttemptPersistentConnection;
}

void HTTPRequest::setShouldAttemptPersistentConnection(bool b) {
  impl_->shouldAttemptPersistentConnection = b;
}

double HTTPRequest::persistentConnectionTimeoutSeconds() const {
  return impl_->persistentConnectionTimeoutSeconds;
}

void HTTPRequest::setPersistentConnectionTimeoutSeconds(double s) {
  impl_->persistentConnectionTimeoutSeconds = s;
}

bool HTTPRequest::connectionCanBeReused() const { return impl_->connectionCanBeReused; }

// Empty until an identifier has been stored.
std::optional<std::int64_t> HTTPRequest::requestID() const { return impl_->requestID; }

bool HTTPRequest::useHTTPVersionOne() const { return impl_->useHTTPVersionOne; }

void HTTPRequest::setUseHTTPVersionOne(bool b) { impl_->useHTTPVersionOne = b; }

std::uint64_t HTTPRequest::contentLength() const { return impl_->contentLength; }

std::uint64_t HTTPRequest::partialDownloadSize() const { return impl_->partialDownloadSize; }

// Unsigned 64-bit counters, returned as stored.
std::uint64_t HTTPRequest::totalBytesRead() const { return impl_->totalBytesRead; }

std::uint64_t HTTPRequest::totalBytesSent() const { return impl_->totalBytesSent; }

std::string HTTPRequest::defaultResponseEncoding() const { return impl_->defaultResponseEncoding; }

void HTTPRequest::setDefaultResponseEncoding(std::string e) { impl_->defaultResponseEncoding = std::move(e); }

std::string HTTPRequest::responseEncoding() const { return impl_->responseEncoding; }

void HTTPRequest::setResponseEncoding(std::string e) { impl_->responseEncoding = std::move(e); }

std::string HTTPRequest::downloadDestinationPath() const { return impl_->downloadDestinationPath; }

void HTTPRequest::setDownloadDestinationPath(std::string p) { impl_->downloadDestinationPath = std::move(p); }

std::string HTTPRequest::temporaryFileDownloadPath() const { return impl_->temporaryFileDownloadPath; }

void HTTPRequest::setTemporaryFileDownloadPath(std::string p) {
  impl_->temporaryFileDownloadPath = std::move(p);
}

std::string HTTPRequest::temporaryUncompressedDataDownloadPath() const {
  return impl_->temporaryUncompressedDataDownloadPath;
}

bool HTTPRequest::allowResumeForFileDownloads() const { return impl_->allowResumeForFileDownloads; }

void HTTPRequest::setAllowResumeForFileDownloads(bool b) { impl_->allowResumeForFileDownloads = b; }

bool HTTPRequest::downloadComplete() const { return impl_->downloadComplete; }

bool HTTPRequest::showAccurateProgress() const { return impl_->showAccurateProgress; }

void HTTPRequest::setShowAccurateProgress(bool b) { impl_->showAccurateProgress = b; }

bool HTTPRequest::shouldResetUploadProgress() const { return impl_->shouldResetUploadProgress; }

void HTTPRequest::setShouldResetUploadProgress(bool b) { impl_->shouldResetUploadProgress = b; }

bool HTTPRequest::shouldResetDownloadProgress() const { return impl_->shouldResetDownloadProgress; }

void HTTPRequest::setShouldResetDownloadProgress(bool b) { impl_->shouldResetDownloadProgress = b; }

// Atomic loads, so another thread can read these without taking any of impl_'s locks.
bool HTTPRequest::inProgress() const { return impl_->inProgress.load(); }

bool HTTPRequest::complete() const { return impl_->complete.load(); }

// Stores only complete; inProgress is left as it is.
void HTTPRequest::setComplete(bool b) { impl_->complete.store(b); }

bool HTTPRequest::isSynchronous() const { return impl_->isSynchronous; }

// A synchronous request never asks a delegate or block for credentials and never shows a dialog.
void HTTPRequest::setSynchronous(bool b) { impl_->isSynchronous = b; }

// The main request is held weakly: this returns null once it has been destroyed, and otherwise a
// strong reference that keeps it alive while the caller holds it.
std::shared_ptr<HTTPRequest> HTTPRequest::mainRequest() const { return impl_->mainRequest.lock(); }

std::string HTTPRequest::runLoopMode() const { return impl_->runLoopMode; }

bool HTTPRequest::readStreamIsScheduled() const { return impl_->readStreamIsScheduled; }

std::shared_ptr<net::HTTPReadStream> HTTPRequest::readStream() const { return impl_->readStream; }

std::shared_ptr<HTTPDownloadCache> HTTPRequest::downloadCache() const { return impl_->downloadCache; }

void HTTPRequest::setDownloadCache(std::shared_ptr<HTTPDownloadCache> c) {
  impl_->downloadCache = std::move(c);
}

int HTTPRequest::cachePolicy() const { return impl_->cachePolicy; }

// Any int is accepted; nothing here maps it to named policies or checks its range.
void HTTPRequest::setCachePolicy(int p) { impl_->cachePolicy = p; }

int HTTPRequest::cacheStoragePolicy() const { return impl_->cacheStoragePolicy; }

void HTTPRequest::setCacheStoragePolicy(int p) { impl_->cacheStoragePolicy = p; }

bool HTTPRequest::didUseCachedResponse() const { return impl_->didUseCachedResponse; }

double HTTPRequest::secondsToCache() const { return impl_->secondsToCache; }

// Stored as given, whether zero or negative.
void HTTPRequest::setSecondsToCache(double s) { impl_->secondsToCache = s; }

bool HTTPRequest::shouldContinueWhenAppEntersBackground() const {
  return impl_->shouldContinueWhenAppEntersBackground;
}

void HTTPRequest::setShouldContinueWhenAppEntersBackground(bool b) {
  impl_->shouldContinueWhenAppEntersBackground = b;
}

core::Value HTTPRequest::userInfo() const { return impl_->userInfo; }

void HTTPRequest::setUserInfo(core::Value v) { impl_->userInfo = std::move(v); }

int HTTPRequest::tag() const { return impl_->tag; }

void HTTPRequest::setTag(int t) { impl_->tag = t; }

// std::nullopt is kept apart from an empty string, so a caller can tell "not set" from "set to
// nothing".
std::optional<std::string> HTTPRequest::userAgentString() const { return impl_->userAgentString; }

void HTTPRequest::setUserAgentString(std::optional<std::string> s) { impl_->userAgentString = std::move(s); }
