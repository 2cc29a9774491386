// HTTPRequest: opening the read stream (body, TLS, proxy, pooled connection), the status timer with its
// time-out and retries, unloading, and the redirect restart.

#include "librarys/http/HTTPInputStream.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/net/HTTPMessage.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

namespace {

// The read stream's client hears only these events: bytes available, errors and the end of the
// answer.
constexpr unsigned kWatchedStreamEvents =
    net::kEventHasBytesAvailable | net::kEventErrorOccurred | net::kEventEndEncountered;

int poolPort(const core::URL& url) { return url.port < 0 ? 0 : url.port; }

}  // namespace

// The fraction is computed here and handed to the delegate on the main thread. A total of 0 gives
// 0, and 50 of 200 gives 0.25. The captured self keeps the request alive until the block runs.
void HTTPRequest::setProgressIndicator(bool upload, std::uint64_t progress, std::uint64_t total) {
  std::lock_guard progressLock(contextState().progressLock);
  auto self = shared();
  float fraction =
      total == 0 ? 0.0f : static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
  performBlockOnMainThread([self, upload, fraction] {
    auto d = upload ? self->uploadProgressDelegate().lock() : self->downloadProgressDelegate().lock();
    if (d) d->setProgress(fraction);
  });
}

std::optional<std::int64_t> HTTPRequest::connectionID() const {
  // Taken because the pool code in startRequest replaces connectionInfo under this same lock.
  std::lock_guard lock(contextState().connectionsLock);
  if (!impl_->connectionInfo) return std::nullopt;
  return impl_->connectionInfo->id;
}

// Each attempt, whether the first, a retry or a redirect, resets the per-attempt state. Then it
// builds the body, the read stream, TLS, proxy and pooled connection, in that order, and finally
// opens the stream and starts the status timer.
void HTTPRequest::startRequest() {
  if (isCancelled()) return;
  std::lock_guard lock(impl_->cancelledLock);
  auto self = shared();
  impl_->requestRunLoop = &rl::RunLoop::current();
  requestStarted();

  impl_->downloadComplete = false;
  impl_->complete = false;
  impl_->totalBytesRead = 0;
  impl_->lastBytesRead = 0;
  // Recorded only on the first attempt, so redirects keep the address the request began with.
  if (impl_->redirectCount == 0) impl_->originalURL = impl_->url;
  // Upload progress counted by an earlier attempt is taken back before this attempt counts it
  // again.
  if (impl_->lastBytesSent > 0) removeUploadProgressSoFar();
  impl_->lastBytesSent = 0;
  impl_->contentLength = 0;
  impl_->responseHeaders = core::Value();
  impl_->responseMessage.reset();
  // A file download keeps its in-memory data, since the file itself holds the body.
  if (impl_->downloadDestinationPath.empty()) impl_->rawResponseData.clear();
  impl_->inflatedResponseData.reset();
  impl_->readStreamIsScheduled = false;

  // The body source.
  std::shared_ptr<HTTPInputStream> body;
  // A body file is used only if it exists, and its compressed copy is preferred when present.
  // Otherwise an in-memory body is sent, compressed only when compression is on and a compressed
  // copy exists. With neither, the request has no body.
  if (impl_->shouldStreamPostDataFromDisk && !impl_->postBodyFilePath.empty() &&
      core::Paths::fileExists(impl_->postBodyFilePath)) {
    bool compressed = !impl_->compressedPostBodyFilePath.empty() &&
                      core::Paths::fileExists(impl_->compressedPostBodyFilePath);
    body = HTTPInputStream::inputStreamWithFileAtPath(
        compressed ? impl_->compressedPostBodyFilePath : impl_->postBodyFilePath, self);
  } else if (!impl_->postBody.empty()) {
    bool compressed = impl_->shouldCompressRequestBody && !impl_->compressedPostBody.empty();
    body =
        HTTPInputStream::inputStreamWithData(compressed ? impl_->compressedPostBody : impl_->postBody, self);
  }
  impl_->postBodyReadStream = body;
  if (body) {
    // The reader captures the body stream, so the body lives as long as the read stream pulls from
    // it.
    impl_->readStream = net::HTTPReadStream::createForStreamedRequest(
        impl_->request,
        net::BodySource::reader([body](std::uint8_t* buf, std::size_t max) { return body->read(buf, max); }));
  } else {
    impl_->readStream = impl_->request ? net::HTTPReadStream::create(impl_->request) : nullptr;
  }
  // With no request object, there is no stream and the attempt fails at once.
  if (!impl_->readStream) {
    failWithError(makeError(InternalErrorWhileBuildingRequestType, "Unable to create read stream"));
    return;
  }

  // TLS.
  if (core::toLower(impl_->url->scheme) == "https") {
    net::SSLSettings ssl;
    // Turning validation off clears every certificate check, including the peer name. The extra
    // trust file applies either way.
    if (!impl_->validatesSecureCertificate) {
      ssl.validatesCertificateChain = false;
      ssl.allowsExpiredCertificates = true;
      ssl.allowsAnyRoot = true;
      ssl.peerName = std::string();
    }
    ssl.additionalTrustedCertificatesFile = impl_->additionalTrustedCertificatesFile;
    impl_->readStream->setSSLSettings(ssl);
  }

  // Proxy.
  if (!impl_->proxyHost.empty() && impl_->proxyPort > 0) {
    // An empty proxy type is stored back as HTTP. Any type other than SOCKS, in any case, is
    // treated as HTTP.
    if (impl_->proxyType.empty()) impl_->proxyType = "HTTP";
    net::ProxySettings proxy;
    proxy.type = core::equalsIgnoringCase(impl_->proxyType, "SOCKS") ? net::ProxySettings::Type::SOCKS
                                                                     : net::ProxySettings::Type::HTTP;
    proxy.host = impl_->proxyHost;
    proxy.port = impl_->proxyPort;
    impl_->readStream->setProxy(proxy);
    // Through an HTTP proxy an https request's proxy credentials go on the CONNECT of its tunnel.
    if (proxy.type == net::ProxySettings::Type::HTTP && core::toLower(impl_->url->scheme) == "https" &&
        impl_->request)
      if (auto value = impl_->request->headerFieldValue("Proxy-Authorization"))
        impl_->readStream->setTunnelProxyAuthorization(*value);
  }

  // A connection from the pool.
  requestContext().expirePersistentConnections();
  // Streams to close are collected under the pool lock and closed only after it is released.
  std::shared_ptr<net::HTTPReadStream> previousStream;
  std::shared_ptr<net::HTTPReadStream> expiredStream;
  {
    std::lock_guard poolLock(contextState().connectionsLock);
    auto& cs = contextState();
    // A URL without a host or scheme turns pooling off for this request from now on, not only for
    // this attempt.
    if (!impl_->url || impl_->url->host.empty() || impl_->url->scheme.empty()) {
      impl_->connectionInfo.reset();
      impl_->shouldAttemptPersistentConnection = false;
    }
    if (impl_->shouldAttemptPersistentConnection) {
      const std::string& host = impl_->url->host;
      const std::string& scheme = impl_->url->scheme;
      int port = poolPort(*impl_->url);
      double now = httpdetail::now();
      if (impl_->connectionInfo) {
        bool same = impl_->connectionInfo->host == host && impl_->connectionInfo->scheme == scheme &&
                    impl_->connectionInfo->port == port;
        bool expired = impl_->connectionInfo->expires && *impl_->connectionInfo->expires <= now;
        bool busy = impl_->connectionInfo->request.has_value();
        // The connection kept from an earlier attempt survives only if it has the same host,
        // scheme and port, is not expired and is not marked with a request. An expired idle entry
        // also leaves the pool.
        if (!same || expired || busy) {
          if (expired && !busy) {
            std::erase(cs.persistentConnectionsPool, impl_->connectionInfo);
            expiredStream = impl_->connectionInfo->stream;
            impl_->connectionInfo->stream.reset();
          }
          impl_->connectionInfo.reset();
        }
      }
      // forceNewConnection skips the search and is cleared right after, so it affects one attempt
      // only.
      if (!impl_->connectionInfo && !impl_->forceNewConnection) {
        for (const auto& entry : cs.persistentConnectionsPool) {
          if (!entry->request && entry->host == host && entry->scheme == scheme && entry->port == port)
            impl_->connectionInfo = entry;  // the last matching one in pool order
        }
      }
      impl_->forceNewConnection = false;
      // A new entry takes the next connection number and joins the end of the pool.
      if (!impl_->connectionInfo) {
        impl_->connectionInfo = std::make_shared<ConnectionInfo>();
        impl_->connectionInfo->id = ++cs.nextConnectionNumberToCreate;
        impl_->connectionInfo->host = host;
        impl_->connectionInfo->port = port;
        impl_->connectionInfo->scheme = scheme;
        cs.persistentConnectionsPool.push_back(impl_->connectionInfo);
      }
      // Assigned once, so retries and redirects keep the request's ID.
      if (!impl_->requestID) impl_->requestID = ++cs.nextRequestID;
      impl_->connectionInfo->request = impl_->requestID;
      // The entry now holds the new stream. The one it held before is closed only after the new
      // one opens.
      previousStream = impl_->connectionInfo->stream;
      impl_->connectionInfo->stream = impl_->readStream;
      impl_->readStream->setAttemptPersistentConnection(true);
      impl_->readStream->setStreamID(impl_->connectionInfo->id);
    }
  }
  // Closed here, outside the pool lock.
  if (expiredStream) expiredStream->close();

  // While the bandwidth throttle sleeps, the stream stays unscheduled, and shouldTimeOut never
  // fires for it.
  if (!impl_->readStreamIsScheduled && !contextState().bandwidth.isAsleep()) scheduleReadStream();

  std::weak_ptr<HTTPRequest> weak = self;
  // The weak capture keeps stream events from holding the request alive.
  impl_->readStream->setClient(kWatchedStreamEvents, [weak](net::ReadStreamEvent event) {
    if (auto request = weak.lock()) request->handleNetworkEvent(event);
  });
  if (!impl_->readStream->open()) {
    impl_->connectionCanBeReused = false;
    destroyReadStream();
    failWithError(makeError(InternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
    return;
  }
  // The client is detached first, so the old stream's last events reach no request.
  if (previousStream && previousStream != impl_->readStream) {
    previousStream->setClient(0, nullptr);
    previousStream->close();
  }

  // Only a request with no main request resets the indicators. The upload size is the body length
  // when progress is accurate, else one unit.
  if (impl_->mainRequest.expired()) {
    if (impl_->shouldResetUploadProgress) {
      incrementUploadSizeBy(impl_->showAccurateProgress ? static_cast<std::int64_t>(impl_->postLength) : 1);
      setProgressIndicator(true, 0, 1);
    }
    // Download progress is reset to zero only when nothing has been downloaded before.
    if (impl_->shouldResetDownloadProgress && impl_->partialDownloadSize == 0)
      setProgressIndicator(false, 0, 1);
  }

  impl_->lastActivityTime = clock()->now();
  // Fires every 0.25 s and stops itself once the request is gone.
  auto timer = rl::Timer::make(0.25, true, [weak](rl::Timer& t) {
    auto request = weak.lock();
    if (!request) {
      t.invalidate();
      return;
    }
    request->updateStatus();
  });
  impl_->requestRunLoop->addTimer(timer, impl_->runLoopMode);
  setStatusTimer(timer);
}

void HTTPRequest::setStatusTimer(std::shared_ptr<rl::Timer> timer) {
  // Setting the same timer again is a no-op, so a timer is never invalidated by being set again.
  if (timer == impl_->statusTimer) return;
  // Replacing the timer invalidates the old one, so at most one status timer drives a request.
  if (impl_->statusTimer) impl_->statusTimer->invalidate();
  impl_->statusTimer = std::move(timer);
}

void HTTPRequest::updateStatus() {
  // Holds the request alive while checkRequestStatus may complete or fail it.
  auto self = shared();
  checkRequestStatus();
  if (!impl_->inProgress) setStatusTimer(nullptr);
}

// Never times out without a scheduled stream, without any recorded activity, or with a
// non-positive limit.
bool HTTPRequest::shouldTimeOut() {
  if (!impl_->readStream || !impl_->readStreamIsScheduled || !impl_->lastActivityTime ||
      impl_->timeOutSeconds <= 0)
    return false;
  double idle = clock()->now() - *impl_->lastActivityTime;
  if (idle <= impl_->timeOutSeconds) return false;
  // Idle beyond the limit fails at once when there is no body, or when more than the upload buffer
  // has been sent. Otherwise an upload gets 1.5 times the limit. For example, with a 10 s limit
  // and 64 KB sent of a 128 KB buffer, 12 s idle is not enough and 16 s is.
  if (impl_->postLength == 0 ||
      (impl_->uploadBufferSize > 0 && impl_->totalBytesSent > impl_->uploadBufferSize))
    return true;
  return idle > 1.5 * impl_->timeOutSeconds;
}

void HTTPRequest::prepareForRetry() {
  // What the failed attempt wrote stays on disk only for a download that resumes: the file is reopened
  // when the answer comes and either continues ("Content-Range") or starts again.
  closeFileOutputs();
  impl_->dataDecompressor.reset();
  // Only a resumable download to a file is touched. The bytes already on disk are measured again
  // from zero.
  if (impl_->request && impl_->allowResumeForFileDownloads && !impl_->downloadDestinationPath.empty()) {
    impl_->partialDownloadSize = 0;
    updatePartialDownloadSize();
    if (impl_->partialDownloadSize > 0) {
      // For example, 4096 bytes on disk send "bytes=4096-". With none, Range is removed, so an
      // earlier attempt's range is not sent.
      impl_->request->setHeaderFieldValue("Range",
                                          "bytes=" + std::to_string(impl_->partialDownloadSize) + "-");
    } else {
      impl_->request->removeHeaderField("Range");
    }
  }
}

void HTTPRequest::checkRequestStatus() {
  std::unique_lock lock(impl_->cancelledLock);
  if (isCancelled() || impl_->complete) return;
  performThrottling();
  // Measured from the start time, not from the last activity.
  if (impl_->deadlineSeconds > 0 && impl_->startTime &&
      clock()->now() - *impl_->startTime > impl_->deadlineSeconds) {
    // However steadily the bytes come, the request ends at its deadline: no retry.
    failWithError(makeError(RequestTimedOutErrorType, "The request did not end within its deadline"));
    cancelLoad();
    impl_->complete = true;
    return;
  }
  if (shouldTimeOut()) {
    // With numberOfTimesToRetryOnTimeout at 2, the third time-out fails the request.
    if (impl_->retryCount < impl_->numberOfTimesToRetryOnTimeout) {
      ++impl_->retryCount;
      // The stalled connection is given up: closed and out of the pool.
      impl_->connectionCanBeReused = false;
      dropConnectionFromPool();
      destroyReadStream();
      impl_->connectionInfo.reset();
      prepareForRetry();
      // If getting ready for the retry set an error, the request does not restart.
      if (impl_->error) return;
      lock.unlock();
      startRequest();
      return;
    }
    failWithError(makeError(RequestTimedOutErrorType, "The request timed out"));
    cancelLoad();
    impl_->complete = true;
    return;
  }
  // Only growth in the bytes written counts as activity and as bandwidth used.
  if (impl_->readStream && impl_->postLength > 0) {
    impl_->lastBytesSent = impl_->totalBytesSent;
    impl_->totalBytesSent = impl_->readStream->requestBytesWritten();
    if (impl_->totalBytesSent > impl_->lastBytesSent) {
      impl_->lastActivityTime = clock()->now();
      requestContext().incrementBandwidthUsedInLastSecond(
          static_cast<unsigned long>(impl_->totalBytesSent - impl_->lastBytesSent));
    }
  }
  updateProgressIndicators();
}

void HTTPRequest::cancelLoad() {
  std::lock_guard lock(impl_->cancelledLock);
  destroyReadStream();
  if (impl_->postBodyReadStream) {
    impl_->postBodyReadStream->close();
    impl_->postBodyReadStream.reset();
  }
  // Data kept in memory is dropped unless the request completed.
  if (!impl_->complete && impl_->downloadDestinationPath.empty()) impl_->rawResponseData.clear();
  if (!impl_->downloadDestinationPath.empty()) {
    closeFileOutputs();
    // For an unfinished file download, the temporary file is kept only when resume is allowed, and
    // the uncompressed temporary file is always removed.
    if (!impl_->complete) {
      if (!impl_->allowResumeForFileDownloads) removeTemporaryDownloadFile();
      removeTemporaryUncompressedDownloadFile();
    }
  }
  // Temporary body files are kept while an authentication challenge or a retry may need to send
  // the body again.
  if (impl_->authenticationNeeded == HTTPAuthenticationState::NoAuthenticationNeeded &&
      !impl_->willRetryRequest && impl_->didCreateTemporaryPostDataFile) {
    if (!impl_->postBodyFilePath.empty()) removeFileAtPath(impl_->postBodyFilePath, nullptr);
    if (!impl_->compressedPostBodyFilePath.empty())
      removeFileAtPath(impl_->compressedPostBodyFilePath, nullptr);
    impl_->postBodyFilePath.clear();
    impl_->compressedPostBodyFilePath.clear();
  }
}

void HTTPRequest::performRedirect() {
  std::lock_guard lock(impl_->cancelledLock);
  auto self = shared();
  std::optional<core::URL> target = impl_->redirectURL;
  impl_->redirectConfirmationPending = false;
  // The URL changes before the count is checked, so even a refused redirect leaves the target as
  // the request's URL.
  setURL(target);
  impl_->complete = true;
  impl_->needsRedirect = false;
  ++impl_->redirectCount;
  // The count passes 5 on the sixth redirect, so five redirects are followed and the sixth fails.
  if (impl_->redirectCount > 5) {
    failWithError(
        makeError(TooMuchRedirectionErrorType, "The request failed because it redirected too many times"));
    impl_->complete = true;
    return;
  }
  if (impl_->haveBuiltRequestHeaders && impl_->mainRequest.expired()) {
    // Headers kept across the redirect: the cookies sent are those of the new address.
    core::Dictionary headers = impl_->requestHeaders.dict();
    for (const std::string& key : headers.keys())
      if (core::equalsIgnoringCase(key, "Cookie")) headers.remove(key);
    applyCookieHeader();
  }
  // Starts the next attempt for the new URL.
  main();
}

void HTTPRequest::redirectToURL(const core::URL& newURL) {
  {
    std::lock_guard lock(impl_->cancelledLock);
    // Stored under the lock. The redirect itself runs later, on the request's thread, holding self
    // so the request lives until it runs.
    impl_->redirectURL = newURL;
  }
  auto self = shared();
  performOnRequestThread([self] { self->performRedirect(); });
}
