#pragma once
// The state of one HTTPRequest, kept out of its public header: only HTTPRequest's own sources (and
// white-box tests of them) include this file. Who owns what across threads is told in HTTPRequest.h:
// the fields are set up on one thread before the start, then belong to the request's own thread; the
// delegate, queue, progress delegates and cancelling go through cancelledLock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "librarys/http/DataDecompressor.h"
#include "librarys/http/HTTPInputStream.h"
#include "librarys/http/HTTPRequest.h"
#include "platform/net/HTTPMessage.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

struct HTTPRequest::Impl {
  // --- the context the request works in (never null) ---
  std::shared_ptr<HTTPRequestContext> context;
  // --- target ---
  std::optional<core::URL> url;
  std::optional<core::URL> originalURL;
  std::optional<core::URL> redirectURL;
  std::string requestMethod = "GET";
  core::Value requestHeaders;
  bool haveBuiltRequestHeaders = false;
  // --- body ---
  std::string postBody;
  bool postBodySetUp = false;
  std::string compressedPostBody;
  std::uint64_t postLength = 0;
  bool haveBuiltPostBody = false;
  bool shouldStreamPostDataFromDisk = false;
  std::string postBodyFilePath;
  std::string compressedPostBodyFilePath;
  bool didCreateTemporaryPostDataFile = false;
  int postBodyWriteFd = -1;
  std::shared_ptr<HTTPInputStream> postBodyReadStream;
  // --- compression ---
  bool shouldCompressRequestBody = false;
  bool allowCompressedResponse = true;
  bool shouldWaitToInflateCompressedResponses = true;
  std::unique_ptr<DataDecompressor> dataDecompressor;
  // --- cookies ---
  std::vector<HTTPCookie> requestCookies;
  std::vector<HTTPCookie> responseCookies;
  bool useCookiePersistence = true;
  // --- credentials ---
  std::string username, password, domain, authenticationScheme, authenticationRealm;
  core::Value requestCredentials;
  std::shared_ptr<void> requestAuthentication;
  int authenticationRetryCount = 0;
  bool useKeychainPersistence = false;
  bool useSessionPersistence = true;
  bool shouldPresentCredentialsBeforeChallenge = true;
  bool shouldPresentAuthenticationDialog = false;
  HTTPAuthenticationState authenticationNeeded = HTTPAuthenticationState::NoAuthenticationNeeded;
  // --- proxy ---
  std::string proxyHost, proxyType, proxyUsername, proxyPassword, proxyDomain, proxyAuthenticationScheme,
      proxyAuthenticationRealm;
  int proxyPort = 0;
  core::Value proxyCredentials;
  std::shared_ptr<void> proxyAuthentication;
  int proxyAuthenticationRetryCount = 0;
  bool shouldPresentProxyAuthenticationDialog = true;
  std::optional<core::URL> PACurl;
  bool isPACFileRequest = false;
  std::shared_ptr<HTTPRequest> PACFileRequest;
  // While the desktop's proxy settings are looked up: the lookup's token (its answer counts only while
  // this is still the one held) and the timer that gives up on it after timeOutSeconds.
  std::shared_ptr<void> desktopProxyLookup;
  std::shared_ptr<rl::Timer> desktopProxyTimer;
  // --- TLS ---
  bool validatesSecureCertificate = true;
  std::string additionalTrustedCertificatesFile;
  // --- time ---
  double timeOutSeconds = 10;  // the default time-out when the request is made
  double deadlineSeconds = kNoDeadline;
  std::optional<double> startTime;   // on the clock, when the first attempt began
  std::shared_ptr<rl::Clock> clock;  // null: the real clock
  std::optional<double> lastActivityTime;
  std::shared_ptr<rl::Timer> statusTimer;
  int numberOfTimesToRetryOnTimeout = 0;
  int retryCount = 0;
  bool willRetryRequest = false;
  // --- redirects ---
  bool shouldRedirect = true;
  bool needsRedirect = false;
  int redirectCount = 0;
  bool shouldUseRFC2616RedirectBehaviour = false;
  // --- persistent connections ---
  bool shouldAttemptPersistentConnection = true;
  double persistentConnectionTimeoutSeconds = 60;
  bool connectionCanBeReused = false;
  std::shared_ptr<ConnectionInfo> connectionInfo;
  std::optional<std::int64_t> requestID;
  bool useHTTPVersionOne = false;
  // --- response ---
  core::Value responseHeaders;
  std::shared_ptr<const net::HTTPMessage> responseMessage;
  int responseStatusCode = 0;
  std::string responseStatusMessage;
  std::string rawResponseData;
  std::optional<std::string> inflatedResponseData;  // a compressed body kept in memory, inflated at its end
  std::uint64_t maxResponseDataSize = kDefaultMaxResponseDataSize;
  std::uint64_t maxInflatedDownloadSize = kDefaultMaxInflatedDownloadSize;
  std::uint64_t contentLength = 0;
  std::uint64_t partialDownloadSize = 0;
  std::uint64_t totalBytesRead = 0;
  std::uint64_t lastBytesRead = 0;
  std::string defaultResponseEncoding = "ISO-8859-1";
  std::string responseEncoding = "ISO-8859-1";
  // --- upload counters ---
  std::uint64_t totalBytesSent = 0;
  std::uint64_t lastBytesSent = 0;
  std::uint64_t uploadBufferSize = 0;
  // --- download to file ---
  std::string downloadDestinationPath;
  std::string temporaryFileDownloadPath;
  std::string temporaryUncompressedDataDownloadPath;
  int fileDownloadOutputFd = -1;
  int inflatedFileDownloadOutputFd = -1;
  bool allowResumeForFileDownloads = false;
  bool downloadComplete = false;
  std::optional<core::Error> fileError;
  // --- progress ---
  bool showAccurateProgress = true;
  bool shouldResetUploadProgress = true;
  bool shouldResetDownloadProgress = true;
  bool updatedProgress = false;
  // --- callbacks ---
  std::weak_ptr<HTTPRequestDelegate> delegate;
  std::weak_ptr<HTTPRequestQueue> queue;
  std::weak_ptr<HTTPProgressDelegate> uploadProgressDelegate;
  std::weak_ptr<HTTPProgressDelegate> downloadProgressDelegate;
  RequestSelector didStartSelector;
  HeadersSelector didReceiveResponseHeadersSelector;
  RedirectSelector willRedirectSelector;
  bool willRedirectSelectorIsDefault = true;
  RequestSelector didFinishSelector;
  RequestSelector didFailSelector;
  DataSelector didReceiveDataSelector;
  bool didReceiveDataSelectorIsDefault = true;
  std::shared_ptr<Blocks> blocks;
  // --- state ---
  std::atomic<bool> inProgress{false};
  std::atomic<bool> complete{false};
  std::atomic<bool> finished{false};
  std::optional<core::Error> error;
  bool isSynchronous = false;
  std::weak_ptr<HTTPRequest> mainRequest;
  std::shared_ptr<net::HTTPReadStream> readStream;
  bool readStreamIsScheduled = false;
  std::string runLoopMode;
  rl::RunLoop* requestRunLoop = nullptr;  // the loop the stream runs on (set when the request runs)
  std::shared_ptr<rl::Timer> synchronousKeepAlive;
  std::atomic<bool> redirectConfirmationPending{false};  // a delegate was asked to confirm a redirect
  bool forceNewConnection = false;  // the next stream opens a connection of its own (after a drop)
  std::recursive_mutex cancelledLock;
  // Main-thread calls of a synchronous run on the main thread (performBlockOnMainThread). The lock
  // guards the list only; it is never held while a call runs, nor taken before cancelledLock.
  std::atomic<bool> runsSynchronouslyOnMain{false};
  std::mutex mainThreadCallsLock;
  std::vector<std::function<void()>> mainThreadCalls;
  std::shared_ptr<net::HTTPMessage> request;
  // --- cache ---
  std::shared_ptr<HTTPDownloadCache> downloadCache;
  int cachePolicy = 0;
  int cacheStoragePolicy = 0;
  bool didUseCachedResponse = false;
  double secondsToCache = 0;
  // --- background ---
  bool shouldContinueWhenAppEntersBackground = false;
  // --- other ---
  core::Value userInfo;
  int tag = 0;
  std::optional<std::string> userAgentString;
};
