#pragma once
// HTTPRequest: the application's HTTP client, one object per HTTP exchange.
//
// A request is made for a URL, given headers, a body (in memory or streamed from a file) and callbacks,
// and started asynchronously (on the shared operation queue, at most 4 at a time; its stream runs on the
// one network thread) or synchronously (on the caller's thread, whose run loop runs in
// "HTTPRequestRunLoopMode" until the request is over). Every callback (delegate, queue, progress
// delegates and blocks) runs on the main thread: posted there in order, or inline when the request already
// runs on the main thread. A request fails at most once, always through failWithError(), with an error of
// the domain "HTTPRequestErrorDomain" (codes below).
//
// What it does besides sending: gzip request bodies and responses, cookies (stored and sent back),
// redirects (at most 5), persistent connections shared through a class-wide pool of connection ids,
// downloads to a file through a temporary file with resume by "Range", a time-out with retries, one
// retry of a kept-alive connection that the server dropped before the first byte of its answer, and
// bandwidth measurement and throttling of the requests of a context together (BandwidthThrottle); answers to
// authentication challenges of servers (401) and proxies (407) with Basic, Digest or NTLM, from the
// session stores, the request's own or kept (keychain) credentials, the delegate or the authentication
// dialog (HTTPRequestAuthentication.cpp); and the choice of a proxy: one set on the request, else the
// environment's ("http_proxy", "auto_proxy" for a PAC script, "no_proxy", ...), else the desktop's
// settings (HTTPRequestProxy.cpp, platform/net/ProxyConfig.h).
//
// Limits: a body kept in memory holds at most maxResponseDataSize() bytes, as it arrives and once
// inflated; a compressed download inflates to at most maxInflatedDownloadSize() bytes on disk. Past a limit
// the request fails and lets go of what it read: with code 1 (underlying error -1103 of the network domain)
// for a body that arrives larger, with code 11 for one that inflates larger. The defaults lie far above
// any answer of the system's servers; set a limit per request before starting it.
//
// Ownership: requests are std::shared_ptr (make them with requestWithURL). The delegate, the queue and the
// progress delegates are held weakly. The blocks are held until the request has reported its end, then
// released on the main thread (so a block may capture the request itself).
//
// Threads: set a request up on one thread before starting it; afterwards the request's own thread (the
// network thread, or a synchronous caller's thread) owns its stream and state, and the accessors that
// other threads use (url, requestMethod, delegate, queue, progress delegates, cancel) take the request's
// lock. Read the response (responseString, error, ...) in a callback or after the request is over.
//
// Context: a request works in an HTTPRequestContext (HTTPRequestContext.h), given when it is made or else
// the default context: its connection pool, session cookies and credentials, bandwidth throttle and
// switches (HTTPRequestSettings) are the context's, and only the context reads or changes them
// (context()->sessionCookies(), setDefaultTimeOutSeconds, setShouldThrottleBandwidthForWWAN, ...). The
// network thread and the shared operation queue belong to the process.
//
// The request's state is HTTPRequest::Impl (HTTPRequestImpl.h), seen by HTTPRequest's own sources only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPDownloadCache.h"
#include "librarys/http/HTTPProgressDelegate.h"
#include "librarys/http/HTTPRequestDelegate.h"
#include "librarys/http/HTTPRequestQueue.h"
#include "platform/core/Error.h"
#include "platform/core/URL.h"
#include "platform/core/Value.h"
#include "platform/net/HTTPReadStream.h"
#include "platform/runloop/Operation.h"

namespace rl {
class Clock;
class OperationQueue;
class RunLoop;
class Timer;
}  // namespace rl
class DataDecompressor;
class HTTPInputStream;
class HTTPRequestContext;
struct HTTPRequestContextState;

inline constexpr const char* kHTTPRequestErrorDomain = "HTTPRequestErrorDomain";

// Codes of the domain "HTTPRequestErrorDomain".
enum HTTPRequestErrorType : int {
  ConnectionFailureErrorType = 1,
  RequestTimedOutErrorType = 2,
  AuthenticationErrorType = 3,
  RequestCancelledErrorType = 4,
  UnableToCreateRequestErrorType = 5,
  InternalErrorWhileBuildingRequestType = 6,
  InternalErrorWhileApplyingCredentialsType = 7,
  FileManagementError = 8,
  TooMuchRedirectionErrorType = 9,
  UnhandledExceptionError = 10,
  CompressionError = 11,
};

// Keys of an error's userInfo.
inline constexpr const char* kHTTPLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kHTTPLocalizedFailureReasonKey = "NSLocalizedFailureReason";
// The underlying error, as a dictionary {"domain", "code", "description"}.
inline constexpr const char* kHTTPUnderlyingErrorKey = "NSUnderlyingError";

// Bits of a cache policy.
enum HTTPCachePolicy : int {
  UseDefaultCachePolicy = 0,
  DoNotReadFromCacheCachePolicy = 1,
  DoNotWriteToCacheCachePolicy = 2,
  AskServerIfModifiedWhenStaleCachePolicy = 4,
  AskServerIfModifiedCachePolicy = 8,
  OnlyLoadIfNotCachedCachePolicy = 16,
  DontLoadCachePolicy = 32,
  FallbackToCacheIfLoadFailsCachePolicy = 64,
};

enum class HTTPAuthenticationState {
  NoAuthenticationNeeded = 0,
  HTTPAuthenticationNeeded = 1,
  ProxyAuthenticationNeeded = 2
};

class HTTPRequest : public rl::Operation {
 public:
  // --- callback types ---
  using BasicBlock = std::function<void()>;
  using HeadersBlock = std::function<void(const core::Value& responseHeaders)>;
  using ProgressBlock = std::function<void(std::uint64_t size, std::uint64_t total)>;
  using SizeBlock = std::function<void(std::int64_t size)>;
  using DataBlock = std::function<void(const std::string& data)>;

  // The delegate methods a request calls; a null selector means no call.
  using RequestSelector = std::function<void(HTTPRequestDelegate&, const std::shared_ptr<HTTPRequest>&)>;
  using HeadersSelector =
      std::function<void(HTTPRequestDelegate&, const std::shared_ptr<HTTPRequest>&, const core::Value&)>;
  using RedirectSelector =
      std::function<void(HTTPRequestDelegate&, const std::shared_ptr<HTTPRequest>&, const core::URL&)>;
  using DataSelector =
      std::function<void(HTTPRequestDelegate&, const std::shared_ptr<HTTPRequest>&, const std::string&)>;

  // One entry of the class-wide persistent-connection pool.
  struct ConnectionInfo {
    std::int64_t id = 0;
    std::string host;
    int port = 0;
    std::string scheme;
    std::optional<std::int64_t> request;          // requestID of the request using it; none while idle
    std::shared_ptr<net::HTTPReadStream> stream;  // the stream last opened on it
    std::optional<double> expires;                // (class clock) after which the idle connection is closed
  };

  // Server and proxy credentials that succeeded, kept for the session.
  struct SessionCredentials {
    core::Value credentials;  // dictionary: "username", "password" (and "domain")
    std::optional<core::URL> url;
    std::string host;
    int port = 0;
    std::string authenticationScheme;
    std::string authenticationRealm;  // "" when unknown
    std::shared_ptr<void> authentication;
  };

  // ======== creation (use the factories: a request is always a std::shared_ptr) ========
  // In `context`; null: the default context. The time-out and cache defaults are the context's.
  explicit HTTPRequest(std::optional<core::URL> url, std::shared_ptr<HTTPRequestContext> context = nullptr);
  ~HTTPRequest() override;
  static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<core::URL> url);
  static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<core::URL> url,
                                                     std::shared_ptr<HTTPRequestContext> context);
  static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<core::URL> url,
                                                     std::shared_ptr<HTTPDownloadCache> cache);
  static std::shared_ptr<HTTPRequest> requestWithURL(std::optional<core::URL> url,
                                                     std::shared_ptr<HTTPDownloadCache> cache,
                                                     int cachePolicy);

  // ======== starting and stopping ========
  void startAsynchronous();
  // Runs the request on the calling thread and returns when it is over; read error() and the response
  // afterwards. Returns at once for a request that is already cancelled or complete.
  void startSynchronous();
  // Fails the request with code 4 (once) and stops its loading, on the request's own thread.
  void cancel() override;
  // Clears the delegate, the queue, both progress delegates and the blocks, then cancels.
  void clearDelegatesAndCancel();
  bool isCancelled() const;
  bool isAsynchronous() const override { return true; }
  // Prepares and starts the exchange (run on the request's thread; a request started by a queue moves
  // there first).
  void main() override;

  // ======== request set-up ========
  std::optional<core::URL> url() const;
  void setURL(std::optional<core::URL> url);
  std::optional<core::URL> originalURL() const;
  std::optional<core::URL> redirectURL() const;
  std::string requestMethod() const;
  void setRequestMethod(std::string method);
  void addRequestHeader(const std::string& header, const std::string& value);
  core::Value requestHeaders() const;
  void setRequestHeaders(core::Value headers);
  // Appends body bytes (an empty call only sets up the body store).
  void appendPostData(std::string_view data);
  void appendPostDataFromFile(const std::string& path);
  void setupPostBody();
  virtual void buildPostBody();
  void buildRequestHeaders();
  void updatePartialDownloadSize();
  // A HEAD request standing for this one (used to learn the download size before the download).
  std::shared_ptr<HTTPRequest> HEADRequest();
  // A new request with this one's set-up (nothing of its response, blocks, queue or progress).
  virtual std::shared_ptr<HTTPRequest> copy() const;
  void applyCookieHeader();
  void applyAuthorizationHeader();
  void addBasicAuthenticationHeaderWithUsername(const std::string& username, const std::string& password);

  // ======== response ========
  // The body; inflated here when it arrived gzip-compressed and was kept as it came. Empty when the
  // inflation fails.
  std::string responseData() const;
  // The body decoded with responseEncoding(); nullopt when there is no body or it does not decode.
  std::optional<std::string> responseString() const;
  bool isResponseCompressed() const;
  core::Value responseHeaders() const;
  int responseStatusCode() const;
  std::string responseStatusMessage() const;
  std::vector<HTTPCookie> responseCookies() const;
  std::optional<core::Error> error() const;
  // The raw body as received (before any inflation).
  const std::string& rawResponseData() const;

  // ======== limits (see the header comment) ========
  static constexpr std::uint64_t kDefaultMaxResponseDataSize = std::uint64_t{64} << 20;     // 64 MiB
  static constexpr std::uint64_t kDefaultMaxInflatedDownloadSize = std::uint64_t{4} << 30;  // 4 GiB
  std::uint64_t maxResponseDataSize() const;
  void setMaxResponseDataSize(std::uint64_t bytes);
  std::uint64_t maxInflatedDownloadSize() const;
  void setMaxInflatedDownloadSize(std::uint64_t bytes);

  // ======== stream, connections, time-outs (request thread) ========
  void startRequest();
  void checkRequestStatus();
  bool shouldTimeOut();
  void cancelLoad();
  void performRedirect();
  // Confirms a pending redirect (the delegate's answer to requestWillRedirectToURL).
  void redirectToURL(const core::URL& newURL);
  bool willRedirect();
  void readResponseHeaders();
  void parseStringEncodingFromHeaders();
  // The "id" of the pooled connection this request uses; nullopt without one.
  std::optional<std::int64_t> connectionID() const;
  bool configureProxies();

  // ======== stream events and completion ========
  void handleNetworkEvent(net::ReadStreamEvent type);
  void handleBytesAvailable();
  void handleStreamComplete();
  void handleStreamError();
  bool willAskDelegateToConfirmRedirect();
  void markAsFinished();
  void useDataFromCache();
  bool retryUsingNewConnection();
  void scheduleReadStream();
  void unscheduleReadStream();
  void destroyReadStream();
  bool removeTemporaryDownloadFile();
  bool removeTemporaryUncompressedDownloadFile();
  bool removeTemporaryUploadFile();
  bool removeTemporaryCompressedUploadFile();
  static bool removeFileAtPath(const std::string& path, core::Error* error);
  // ======== authentication challenges (server 401, proxy 407) ========
  // Answers the challenge of the response just read (the proxy's while a proxy challenge is pending): from
  // the session store, the request's own or stored credentials, the delegate (or queue) or the authentication
  // dialog; fails with code 3 when nobody can answer and with code 7 when credentials cannot be applied.
  void attemptToApplyCredentialsAndResume();
  // The credentials dictionary ({"username", "password"} and "domain" for NTLM) found for the challenge,
  // or Nil.
  core::Value findCredentials();
  core::Value findProxyCredentials();
  bool applyCredentials(const core::Value& credentials);
  bool applyProxyCredentials(const core::Value& credentials);
  bool willAskDelegateForCredentials();
  bool willAskDelegateForProxyCredentials();
  void askDelegateForCredentials();
  void askDelegateForProxyCredentials();
  bool showAuthenticationDialog();
  bool showProxyAuthenticationDialog();
  void saveCredentialsToKeychain(const core::Value& credentials);
  void saveProxyCredentialsToKeychain(const core::Value& credentials);
  // For whoever supplied credentials (the delegate, the dialog): sends the request again with them.
  void retryUsingSuppliedCredentials();
  // Fails the request with code 3 "Authentication needed" (on the request's thread).
  void cancelAuthentication();
  void failAuthentication();
  // The dialog that asks a person for credentials, called on the main thread; the client itself holds
  // no UI (the application installs widgets/AuthenticationDialog on its context:
  // HTTPRequestContext::setAuthenticationDialogPresenter).
  using AuthenticationDialogPresenter = std::function<void(const std::shared_ptr<HTTPRequest>&)>;
  core::Value proxyCredentials() const;
  int proxyAuthenticationRetryCount() const;

  // ======== progress and callbacks ========
  void updateProgressIndicators();
  void updateDownloadProgress();
  void updateUploadProgress();
  void incrementDownloadSizeBy(std::int64_t length);
  void incrementUploadSizeBy(std::int64_t length);
  void removeUploadProgressSoFar();
  void failWithError(const core::Error& error);
  void requestStarted();
  void requestRedirected();
  void requestReceivedResponseHeaders(const core::Value& headers);
  void requestWillRedirectToURL(const core::URL& url);
  void requestFinished();
  void reportFinished();
  void reportFailure();
  void passOnReceivedData(const std::string& data);
  // Runs fn on the main thread, keeping the request alive until it has run. Never inline: the caller
  // may hold cancelledLock, and fn calls delegates and blocks. On the main thread, while this request
  // runs synchronously there, fn waits for the end of the run loop pass (flushMainThreadCalls, no lock
  // held), so a synchronous request still reports before startSynchronous returns; otherwise it is
  // posted to the main run loop.
  void performBlockOnMainThread(std::function<void()> fn);
  // Runs the calls kept back for this synchronous run, oldest first (and those they add). No lock held.
  void flushMainThreadCalls();

  // ======== class side: the network thread and its queue, helpers ========
  // The switches, figures, session stores and kept credentials of a request's context are its context's
  // (HTTPRequestContext: context()->setDefaultTimeOutSeconds(...), ...): the class has no settings.
  // The network thread's run loop (the thread is made and started on first use; it serves requests until
  // the process exits, which stops its loop and joins it: see HTTPRequestNetwork.cpp).
  static rl::RunLoop& threadForRequest(const std::shared_ptr<HTTPRequest>& request = nullptr);
  static bool isNetworkThread();
  static rl::OperationQueue& sharedQueue();
  static bool isMultitaskingSupported();
  void performThrottling();

  std::optional<SessionCredentials> findSessionAuthenticationCredentials() const;
  std::optional<SessionCredentials> findSessionProxyAuthenticationCredentials() const;
  static std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);
  // Reads a "Content-Type" value: *mimeType gets the type; *encoding gets a known charset (an IANA name,
  // upper case) and is left alone otherwise.
  static void parseMimeType(std::string* mimeType, std::string* encoding, const std::string& contentType);
  static std::string base64forData(std::string_view data);
  // The user agent's text from its parts (name, version, model, system, system version, locale).
  static std::optional<std::string> userAgentFromBundleInfo(const core::Value& info, const std::string& model,
                                                            const std::string& systemName,
                                                            const std::string& systemVersion,
                                                            const std::string& locale);

  // ======== plain accessors ========
  // The context the request works in (never null).
  const std::shared_ptr<HTTPRequestContext>& context() const;
  std::weak_ptr<HTTPRequestDelegate> delegate() const;
  void setDelegate(std::weak_ptr<HTTPRequestDelegate> delegate);
  std::weak_ptr<HTTPRequestQueue> queue() const;
  void setQueue(std::weak_ptr<HTTPRequestQueue> queue);
  std::weak_ptr<HTTPProgressDelegate> uploadProgressDelegate() const;
  void setUploadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> delegate);
  std::weak_ptr<HTTPProgressDelegate> downloadProgressDelegate() const;
  void setDownloadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> delegate);

  void setDidStartSelector(RequestSelector s);
  void setDidReceiveResponseHeadersSelector(HeadersSelector s);
  void setWillRedirectSelector(RedirectSelector s);
  void setDidFinishSelector(RequestSelector s);
  void setDidFailSelector(RequestSelector s);
  void setDidReceiveDataSelector(DataSelector s);

  void setStartedBlock(BasicBlock b);
  void setHeadersReceivedBlock(HeadersBlock b);
  void setCompletionBlock(BasicBlock b);
  void setFailedBlock(BasicBlock b);
  void setBytesReceivedBlock(ProgressBlock b);
  void setBytesSentBlock(ProgressBlock b);
  void setDownloadSizeIncrementedBlock(SizeBlock b);
  void setUploadSizeIncrementedBlock(SizeBlock b);
  void setDataReceivedBlock(DataBlock b);
  void setAuthenticationNeededBlock(BasicBlock b);
  void setProxyAuthenticationNeededBlock(BasicBlock b);
  void setRequestRedirectedBlock(BasicBlock b);

  // Body
  const std::string& postBody() const;
  void setPostBody(std::string body);
  const std::string& compressedPostBody() const;
  std::uint64_t postLength() const;
  void setPostLength(std::uint64_t n);
  bool haveBuiltPostBody() const;
  void setHaveBuiltPostBody(bool b);
  bool haveBuiltRequestHeaders() const;
  void setHaveBuiltRequestHeaders(bool b);
  bool shouldStreamPostDataFromDisk() const;
  void setShouldStreamPostDataFromDisk(bool b);
  std::string postBodyFilePath() const;
  void setPostBodyFilePath(std::string p);
  std::string compressedPostBodyFilePath() const;
  void setCompressedPostBodyFilePath(std::string p);
  bool didCreateTemporaryPostDataFile() const;
  void setDidCreateTemporaryPostDataFile(bool b);
  // Compression
  bool shouldCompressRequestBody() const;
  void setShouldCompressRequestBody(bool b);
  bool allowCompressedResponse() const;
  void setAllowCompressedResponse(bool b);
  bool shouldWaitToInflateCompressedResponses() const;
  void setShouldWaitToInflateCompressedResponses(bool b);
  // Cookies
  std::vector<HTTPCookie> requestCookies() const;
  void setRequestCookies(std::vector<HTTPCookie> c);
  bool useCookiePersistence() const;
  void setUseCookiePersistence(bool b);
  // Credentials
  std::string username() const;
  void setUsername(std::string s);
  std::string password() const;
  void setPassword(std::string s);
  std::string domain() const;
  void setDomain(std::string s);
  std::string authenticationScheme() const;
  void setAuthenticationScheme(std::string s);
  std::string authenticationRealm() const;
  void setAuthenticationRealm(std::string s);
  core::Value requestCredentials() const;
  void setRequestCredentials(core::Value v);
  int authenticationRetryCount() const;
  bool useKeychainPersistence() const;
  void setUseKeychainPersistence(bool b);
  bool useSessionPersistence() const;
  void setUseSessionPersistence(bool b);
  bool shouldPresentCredentialsBeforeChallenge() const;
  void setShouldPresentCredentialsBeforeChallenge(bool b);
  bool shouldPresentAuthenticationDialog() const;
  void setShouldPresentAuthenticationDialog(bool b);
  HTTPAuthenticationState authenticationNeeded() const;
  // Proxy
  std::string proxyHost() const;
  void setProxyHost(std::string s);
  int proxyPort() const;
  void setProxyPort(int p);
  // "HTTP" or "SOCKS"; empty means HTTP.
  std::string proxyType() const;
  void setProxyType(std::string s);
  std::string proxyUsername() const;
  void setProxyUsername(std::string s);
  std::string proxyPassword() const;
  void setProxyPassword(std::string s);
  std::string proxyDomain() const;
  void setProxyDomain(std::string s);
  std::string proxyAuthenticationScheme() const;
  std::string proxyAuthenticationRealm() const;
  bool shouldPresentProxyAuthenticationDialog() const;
  void setShouldPresentProxyAuthenticationDialog(bool b);
  std::optional<core::URL> PACurl() const;
  void setPACurl(std::optional<core::URL> u);
  // This request fetches a proxy auto-configuration script for another one.
  bool isPACFileRequest() const;
  void setIsPACFileRequest(bool b);
  std::shared_ptr<HTTPRequest> PACFileRequest() const;
  // Fetches the PAC script (file or http/https URL); the request is started once it has been read.
  void fetchPACFile();
  // Runs a PAC script for this request's URL; its first answer becomes the proxy (none on any failure).
  void runPACScript(const std::string& script);
  void finishedDownloadingPACFile(const std::shared_ptr<HTTPRequest>& PACRequest);
  // Asks the desktop's settings for this request's proxy on a worker; the request is started (or fails
  // with InternalErrorWhileBuildingRequestType) on its own thread once they answer, or fails when they
  // have not answered within timeOutSeconds.
  void lookUpDesktopProxies();
  // TLS
  bool validatesSecureCertificate() const;
  void setValidatesSecureCertificate(bool b);
  // Extra trust anchors (a PEM file) for this request's certificate checks.
  std::string additionalTrustedCertificatesFile() const;
  void setAdditionalTrustedCertificatesFile(std::string p);
  // Time
  double timeOutSeconds() const;
  void setTimeOutSeconds(double s);
  // The overall deadline: the longest the request may run, from its start (its first attempt) to its
  // end, through redirects and retries, however steadily the bytes arrive. Past it the request fails
  // with RequestTimedOutErrorType ("The request did not end within its deadline") and is not retried.
  // Checked on the status timer's ticks (every 0.25 s), on the request's clock. kNoDeadline (0, the
  // default) sets none: a download then runs as long as it keeps arriving, bounded by the idle
  // time-out alone. The API calls set theirs (AbstractService::kDeadlineSeconds).
  static constexpr double kNoDeadline = 0;
  double deadlineSeconds() const;
  void setDeadlineSeconds(double s);
  // The clock the time-out is measured on (set before starting; null: the real clock). Copies and the
  // HEAD and PAC requests made from this one use it too.
  std::shared_ptr<rl::Clock> clock() const;
  void setClock(std::shared_ptr<rl::Clock> clock);
  std::optional<double> lastActivityTime() const;
  void setLastActivityTime(std::optional<double> t);
  std::shared_ptr<rl::Timer> statusTimer() const;
  void setStatusTimer(std::shared_ptr<rl::Timer> timer);
  int numberOfTimesToRetryOnTimeout() const;
  void setNumberOfTimesToRetryOnTimeout(int n);
  int retryCount() const;
  bool willRetryRequest() const;
  // Redirects
  bool shouldRedirect() const;
  void setShouldRedirect(bool b);
  bool needsRedirect() const;
  int redirectCount() const;
  bool shouldUseRFC2616RedirectBehaviour() const;
  void setShouldUseRFC2616RedirectBehaviour(bool b);
  // Persistent connections
  bool shouldAttemptPersistentConnection() const;
  void setShouldAttemptPersistentConnection(bool b);
  double persistentConnectionTimeoutSeconds() const;
  void setPersistentConnectionTimeoutSeconds(double s);
  bool connectionCanBeReused() const;
  std::optional<std::int64_t> requestID() const;
  bool useHTTPVersionOne() const;
  void setUseHTTPVersionOne(bool b);
  // Response counters
  std::uint64_t contentLength() const;
  std::uint64_t partialDownloadSize() const;
  std::uint64_t totalBytesRead() const;
  std::uint64_t totalBytesSent() const;
  std::string defaultResponseEncoding() const;
  void setDefaultResponseEncoding(std::string e);
  std::string responseEncoding() const;
  void setResponseEncoding(std::string e);
  // Download to file
  std::string downloadDestinationPath() const;
  void setDownloadDestinationPath(std::string p);
  std::string temporaryFileDownloadPath() const;
  void setTemporaryFileDownloadPath(std::string p);
  std::string temporaryUncompressedDataDownloadPath() const;
  bool allowResumeForFileDownloads() const;
  void setAllowResumeForFileDownloads(bool b);
  bool downloadComplete() const;
  // Progress
  bool showAccurateProgress() const;
  void setShowAccurateProgress(bool b);
  bool shouldResetUploadProgress() const;
  void setShouldResetUploadProgress(bool b);
  bool shouldResetDownloadProgress() const;
  void setShouldResetDownloadProgress(bool b);
  // State
  bool inProgress() const;
  bool complete() const;
  void setComplete(bool b);
  bool isSynchronous() const;
  void setSynchronous(bool b);
  std::shared_ptr<HTTPRequest> mainRequest() const;
  std::string runLoopMode() const;
  bool readStreamIsScheduled() const;
  std::shared_ptr<net::HTTPReadStream> readStream() const;
  // Cache
  std::shared_ptr<HTTPDownloadCache> downloadCache() const;
  void setDownloadCache(std::shared_ptr<HTTPDownloadCache> c);
  int cachePolicy() const;
  void setCachePolicy(int p);
  int cacheStoragePolicy() const;
  void setCacheStoragePolicy(int p);
  bool didUseCachedResponse() const;
  double secondsToCache() const;
  void setSecondsToCache(double s);
  // Background (this platform has no background tasks: kept for the caller only)
  bool shouldContinueWhenAppEntersBackground() const;
  void setShouldContinueWhenAppEntersBackground(bool b);
  // Other
  core::Value userInfo() const;
  void setUserInfo(core::Value v);
  int tag() const;
  void setTag(int t);
  std::optional<std::string> userAgentString() const;
  void setUserAgentString(std::optional<std::string> s);

 protected:
  std::shared_ptr<HTTPRequest> shared();
  std::shared_ptr<const HTTPRequest> shared() const;
  // Creates a request of the same kind as this one (subclasses make their own class).
  virtual std::shared_ptr<HTTPRequest> makeEmptyCopy(std::optional<core::URL> url) const;

 private:
  struct Blocks;
  // The request's context, and that context's state.
  HTTPRequestContext& requestContext() const;
  HTTPRequestContextState& contextState() const;

  void runMain();
  void cancelOnRequestThread();
  // Runs fn on the request's own thread: the synchronous caller's thread while a synchronous request
  // runs, else the network thread. Never waits.
  void performOnRequestThread(std::function<void()> fn);
  static void releaseBlocks(std::shared_ptr<Blocks> blocks);
  void releaseBlocksOnMainThread();
  // Posts the report of the request's end (reportFinished or reportFailure) to the main thread. Should
  // it never run there (the main loop dropped its tasks), the blocks are let go all the same, as after a
  // report: what they hold never outlives the request's end.
  void performEndReportOnMainThread(void (HTTPRequest::*report)());
  void failWithCode(int code, const std::string& text,
                    const std::optional<core::Error>& underlying = std::nullopt);
  bool openFileOutput(int& fd, std::string& path, bool append);
  bool writeToFile(int fd, const std::string& path, std::string_view bytes);
  void closeFileOutputs();
  bool fileError(const std::string& text, const std::optional<core::Error>& underlying = std::nullopt);
  void dropConnectionFromPool();
  std::shared_ptr<HTTPRequestDelegate> lockedDelegate() const;
  std::shared_ptr<HTTPRequestQueue> lockedQueue() const;
  bool delegateRespondsToDidReceiveData() const;
  // Sets a progress delegate (upload or download) to progress of total, on the main thread.
  void setProgressIndicator(bool upload, std::uint64_t progress, std::uint64_t total);
  // Before the request is sent again: the download file is reopened and resumes from what it holds.
  void prepareForRetry();
  bool isBodyShorterThanContentLength() const;
  // True once any byte of the response (head or body) has arrived on the present stream.
  bool responseHasBegun() const;
  // Whether the body is kept in rawResponseData (no file, no data callback).
  bool keepsBodyInMemory() const;
  // Appends body bytes to rawResponseData; past maxResponseDataSize fails the request instead (false).
  bool keepInMemory(std::string_view bytes);
  // Code 1 with the underlying -1103 error: the body is larger than maxResponseDataSize.
  core::Error tooLargeBodyError() const;
  // Stops loading, lets go of the body read so far (memory and temporary files), and fails with `error`.
  void failWithTooLargeResponse(const core::Error& error);
  void updateStatus();
  static core::Error makeError(int code, const std::string& text);
  static std::optional<core::URL> urlWithoutAuthority(const std::optional<core::URL>& url);

  struct Impl;
  const std::unique_ptr<Impl> impl_;
};
