// HTTPRequest: stream events, the response body (memory, file, or a data callback), the end of a
// response, stream errors with the one retry of a dropped connection, scheduling, and finishing.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "librarys/http/DataDecompressor.h"
#include "librarys/http/HTTPInputStream.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/net/HTTPMessage.h"
#include "platform/runloop/RunLoop.h"

namespace {

// The events the read stream's callback is registered for in scheduleReadStream;
// handleNetworkEvent dispatches each of these three.
constexpr unsigned kStreamEvents =
    net::kEventHasBytesAvailable | net::kEventErrorOccurred | net::kEventEndEncountered;
// Appended to the failure text in handleStreamError when the stream reports an SSL error.
constexpr const char* kSSLText =
    ": SSL problem (Possible causes may include a bad/expired/self-signed certificate, clock set to wrong "
    "date)";

// Copies an error's domain, code and description into a Value so it can be stored under
// kHTTPUnderlyingErrorKey in another error's user info.
core::Value underlyingErrorValue(const core::Error& e) {
  return core::Value(
      core::Dictionary{{"domain", e.domain}, {"code", e.code}, {"description", e.description}});
}

// Moves `from` over `to` in one step, so `to` is never missing or half written: a rename, or, across
// file systems, a copy next to `to` that is then renamed over it.
bool replaceFile(const std::string& from, const std::string& to, int* err) {
  // A plain rename works within one file system and replaces `to` in one step.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  // Any failure other than crossing file systems (EXDEV) is reported with its errno, and nothing
  // else is tried.
  if (errno != EXDEV) {
    *err = errno;
    return false;
  }
  // Across file systems the whole source is read into memory and written to `to` with atomicWrite;
  // a failed read or write reports EIO and leaves `from` in place.
  auto bytes = core::Paths::readFile(from);
  if (!bytes || !core::Paths::atomicWrite(to, *bytes)) {
    *err = EIO;
    return false;
  }
  // The source is removed only once the copy is in place; the result of the removal is not
  // checked.
  std::remove(from.c_str());
  return true;
}

}  // namespace

// Entry point for every stream event. Under cancelledLock it dispatches to the matching handler
// and then applies throttling. Only after releasing the lock does it start a redirect or
// re-authentication, since those may restart the request.
void HTTPRequest::handleNetworkEvent(net::ReadStreamEvent type) {
  std::unique_lock lock(impl_->cancelledLock);
  // Events that arrive after completion or cancellation are dropped, so a late error or end never
  // fails a finished request a second time.
  if (impl_->complete || isCancelled()) return;
  // A handler may finish the request and drop the last outside reference while it still runs.
  auto self = shared();  // alive until the event has been handled
  switch (type) {
    case net::kEventHasBytesAvailable:
      handleBytesAvailable();
      break;
    case net::kEventEndEncountered:
      handleStreamComplete();
      break;
    case net::kEventErrorOccurred:
      handleStreamError();
      break;
    default:
      break;
  }
  // Runs after every event, so bandwidth counted during this read can pause or resume the stream.
  performThrottling();
  // Released before the redirect and authentication work, because willAskDelegateToConfirmRedirect
  // takes cancelledLock again.
  lock.unlock();
  // A redirect takes precedence over authentication. Both wait for downloadComplete, which
  // handleStreamComplete sets.
  if (impl_->downloadComplete && impl_->needsRedirect) {
    // When the delegate or the queue is asked to confirm, the redirect waits for its answer
    // instead of starting here.
    if (!willAskDelegateToConfirmRedirect()) performRedirect();
  } else if (impl_->downloadComplete &&
             impl_->authenticationNeeded != HTTPAuthenticationState::NoAuthenticationNeeded) {
    attemptToApplyCredentialsAndResume();
  }
}

// Reads one chunk of body and routes it to the delegate's data callback, to the download file or
// files, or to memory. A compressed body may be inflated chunk by chunk first.
void HTTPRequest::handleBytesAvailable() {
  // The first bytes event parses the response head. Reading the headers can complete the request
  // or drop the stream, which is checked next.
  if (!impl_->responseHeaders.isDictionary()) readResponseHeaders();
  if (impl_->complete || !impl_->readStream) return;
  // A body announced larger than may be kept in memory is refused before any of it is read.
  if (impl_->contentLength > impl_->maxResponseDataSize && keepsBodyInMemory()) {
    failWithTooLargeResponse(tooLargeBodyError());
    return;
  }
  if (!impl_->readStream->hasBytesAvailable()) {
    // The head alone arrived: acknowledged, so the stream tells again when body bytes come.
    std::uint8_t none = 0;
    impl_->readStream->read(&none, 0);
    return;
  }

  // The buffer grows with the announced length: 16,384 bytes by default, 65,536 above 65,536, and
  // 262,144 above 262,144. For example, a 100,000-byte body is read in 65,536-byte chunks.
  std::size_t bufferSize = 16384;
  if (impl_->contentLength > 262144) {
    bufferSize = 262144;
  } else if (impl_->contentLength > 65536) {
    bufferSize = 65536;
  }
  // The context's bandwidth throttle may shorten the read further.
  bufferSize = contextState().bandwidth.responseReadLength(bufferSize);

  // One buffer per thread, reused by every request read on that thread; it only grows.
  thread_local std::vector<std::uint8_t> buffer;
  if (buffer.size() < bufferSize) buffer.resize(bufferSize);
  std::int64_t bytesRead = impl_->readStream->read(buffer.data(), bufferSize);
  // A negative read is a stream error and takes the same failure path as an error event.
  if (bytesRead < 0) {
    handleStreamError();
    return;
  }
  if (bytesRead == 0) return;
  std::string_view raw(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(bytesRead));

  std::optional<std::string> inflated;
  // Inflated here only when the request does not wait to inflate the whole body at the end (see
  // handleStreamComplete).
  if (isResponseCompressed() && !impl_->shouldWaitToInflateCompressedResponses) {
    // The decompressor is made on the first compressed chunk and capped at maxInflatedDownloadSize
    // for downloads or at maxResponseDataSize for bodies kept in memory. It has no cap when the
    // delegate takes the data.
    if (!impl_->dataDecompressor) {
      impl_->dataDecompressor = DataDecompressor::decompressor();
      if (!impl_->downloadDestinationPath.empty()) {
        impl_->dataDecompressor->setMaxOutputLength(impl_->maxInflatedDownloadSize);
      } else if (keepsBodyInMemory()) {
        impl_->dataDecompressor->setMaxOutputLength(impl_->maxResponseDataSize);
      }
    }
    core::Error err;
    inflated = impl_->dataDecompressor->uncompressBytes(raw, &err);
    if (!inflated) {
      // An inflated size past the cap fails as too large and discards everything; any other
      // decompression error fails plainly.
      if (impl_->dataDecompressor->outputLimitExceeded()) {
        failWithTooLargeResponse(err);
      } else {
        failWithError(err);
      }
      return;
    }
  }

  // Counts raw (compressed) bytes, which is what isBodyShorterThanContentLength compares against
  // Content-Length.
  impl_->totalBytesRead += static_cast<std::uint64_t>(bytesRead);
  impl_->lastActivityTime = clock()->now();
  // Feeds the context's per-second bandwidth measure, which performThrottling reads.
  requestContext().incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(bytesRead));

  // The body of a redirect answer to a download that resumes is not kept.
  if (impl_->needsRedirect && impl_->shouldRedirect && impl_->allowResumeForFileDownloads) return;

  // A delegate that takes the data gets each chunk on the main thread. The request keeps nothing
  // itself, so the memory limit does not apply.
  if (delegateRespondsToDidReceiveData()) {
    std::string data = inflated ? std::move(*inflated) : std::string(raw);
    auto self = shared();
    // The data is moved into the block, so the chunk outlives the reuse of the thread-local
    // buffer.
    performBlockOnMainThread([self, data = std::move(data)] { self->passOnReceivedData(data); });
    return;
  }

  if (!impl_->downloadDestinationPath.empty()) {
    // The output file is opened on the first body chunk, once the response headers are known and
    // can decide whether to append.
    if (impl_->fileDownloadOutputFd < 0) {
      bool pathWasSet = !impl_->temporaryFileDownloadPath.empty();
      bool sentRange = false;
      // A Range header may come from the caller's headers, in any letter case, or from the built
      // request message.
      for (const std::string& key : impl_->requestHeaders.dict().keys())
        if (core::equalsIgnoringCase(key, "Range")) sentRange = true;
      if (impl_->request && impl_->request->headerFieldValue("Range")) sentRange = true;
      bool gotContentRange =
          impl_->responseMessage && impl_->responseMessage->headerFieldValue("Content-Range").has_value();
      // Appends only when resuming is allowed, a temporary file already exists, a Range was sent
      // and the server answered with Content-Range; otherwise the file is truncated.
      bool append = impl_->allowResumeForFileDownloads && pathWasSet && sentRange && gotContentRange;
      // Example: 40,000 bytes were on disk and a Range was sent, but the answer has no
      // Content-Range. The download size drops by 40,000 and the file restarts from zero.
      if (sentRange && !gotContentRange && impl_->partialDownloadSize > 0) {
        // The server sent the whole body again: start the file afresh.
        incrementDownloadSizeBy(-static_cast<std::int64_t>(impl_->partialDownloadSize));
        impl_->partialDownloadSize = 0;
      }
      if (!openFileOutput(impl_->fileDownloadOutputFd, impl_->temporaryFileDownloadPath, append)) {
        fileError("Failed to write to file at path '" + impl_->temporaryFileDownloadPath + "'");
        return;
      }
      // The inflated copy gets its own file, appended to or truncated like the raw one.
      if (inflated && impl_->inflatedFileDownloadOutputFd < 0 &&
          !openFileOutput(impl_->inflatedFileDownloadOutputFd, impl_->temporaryUncompressedDataDownloadPath,
                          append)) {
        fileError("Failed to write to file at path '" + impl_->temporaryUncompressedDataDownloadPath + "'");
        return;
      }
    }
    // The raw bytes are always written, even when an inflated copy exists.
    if (!writeToFile(impl_->fileDownloadOutputFd, impl_->temporaryFileDownloadPath, raw)) {
      // A body that cannot be written (a full disk) ends the request; what was written stays for a resume.
      fileError("Failed to write to file at path '" + impl_->temporaryFileDownloadPath + "'");
      return;
    }
    if (inflated) {
      if (impl_->inflatedFileDownloadOutputFd < 0 &&
          !openFileOutput(impl_->inflatedFileDownloadOutputFd, impl_->temporaryUncompressedDataDownloadPath,
                          false)) {
        fileError("Failed to write to file at path '" + impl_->temporaryUncompressedDataDownloadPath + "'");
        return;
      }
      if (!writeToFile(impl_->inflatedFileDownloadOutputFd, impl_->temporaryUncompressedDataDownloadPath,
                       *inflated)) {
        fileError("Failed to write to file at path '" + impl_->temporaryUncompressedDataDownloadPath + "'");
        return;
      }
    }
    return;
  }

  // Only a body with no delegate taking data and no destination reaches memory; keepInMemory
  // applies the size cap to the running total.
  keepInMemory(inflated ? std::string_view(*inflated) : raw);
}

// True when the body is collected in rawResponseData: there is no destination file, the method is
// not HEAD, and no delegate takes the data.
bool HTTPRequest::keepsBodyInMemory() const {
  return impl_->downloadDestinationPath.empty() && impl_->requestMethod != "HEAD" &&
         !delegateRespondsToDidReceiveData();
}

bool HTTPRequest::keepInMemory(std::string_view bytes) {
  // Checks the total after the append would happen. For example, 4,990,000 bytes kept plus a
  // 16,384-byte chunk exceeds a 5,000,000 cap, so the request fails and the chunk is not appended.
  if (impl_->rawResponseData.size() + bytes.size() > impl_->maxResponseDataSize) {
    failWithTooLargeResponse(tooLargeBodyError());
    return false;
  }
  impl_->rawResponseData.append(bytes);
  return true;
}

// Builds the error for an oversized body: a connection failure whose underlying network error
// states the limit in bytes.
core::Error HTTPRequest::tooLargeBodyError() const {
  core::Error e = makeError(ConnectionFailureErrorType, "A connection failure occurred");
  e.userInfo.set(kHTTPUnderlyingErrorKey, underlyingErrorValue(core::Error(
                                              net::kNetworkErrorDomain, net::kNetworkDataLengthExceedsMaximum,
                                              "The response body is larger than " +
                                                  std::to_string(impl_->maxResponseDataSize) + " bytes")));
  return e;
}

// Ends a request whose body exceeds its limit. The connection is not reused, buffered data and the
// decompressor are dropped, and loading stops before the request fails.
void HTTPRequest::failWithTooLargeResponse(const core::Error& error) {
  // The rest of the oversized body is still on the connection, so it cannot carry another request.
  impl_->connectionCanBeReused = false;
  std::string().swap(impl_->rawResponseData);  // the memory itself goes, not only the bytes
  impl_->inflatedResponseData.reset();
  impl_->dataDecompressor.reset();
  cancelLoad();
  if (!impl_->downloadDestinationPath.empty()) {
    // Nothing of an answer this large is worth resuming.
    closeFileOutputs();
    removeFileAtPath(impl_->temporaryFileDownloadPath, nullptr);
    removeFileAtPath(impl_->temporaryUncompressedDataDownloadPath, nullptr);
  }
  failWithError(error);
}

// True once any part of the answer has been seen: counted bytes, a parsed head, or bytes at the
// stream level. retryUsingNewConnection refuses to resend after that.
bool HTTPRequest::responseHasBegun() const {
  return impl_->totalBytesRead > 0 || impl_->responseMessage != nullptr ||
         (impl_->readStream && impl_->readStream->responseBytesReceived() > 0);
}

// Detects a truncated body, but only for responses that carry a body with a parsable
// Content-Length. HEAD, 1xx, 204 and 304 answers, chunked transfers, and missing or malformed
// lengths all give false.
bool HTTPRequest::isBodyShorterThanContentLength() const {
  if (!impl_->responseMessage || impl_->requestMethod == "HEAD") return false;
  int code = impl_->responseStatusCode;
  if ((code >= 100 && code < 200) || code == 204 || code == 304) return false;
  if (auto te = impl_->responseMessage->headerFieldValue("Transfer-Encoding");
      te && core::contains(core::toLower(*te), "chunked"))
    return false;
  auto cl = impl_->responseMessage->headerFieldValue("Content-Length");
  if (!cl) return false;
  std::string text = core::trim(*cl);
  // Accepts only digits, at most 19 of them, so stoull neither throws nor overflows on any text
  // that gets through.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
    return false;
  std::uint64_t expected = std::stoull(text);
  // Compares raw bytes read. For example, a Content-Length of 1000 with 600 bytes read gives true.
  return impl_->totalBytesRead < expected;
}

// Handles the end of the stream. It checks the body's length, records final progress, moves a
// finished download into place, stores the response in the cache, and releases or keeps the
// connection. It then finishes the request, unless a redirect, authentication or an earlier error
// takes over.
void HTTPRequest::handleStreamComplete() {
  // The status timer stops first, so no time-out fires while completion runs.
  setStatusTimer(nullptr);
  impl_->downloadComplete = true;
  if (!impl_->responseHeaders.isDictionary()) readResponseHeaders();
  if (impl_->complete) return;  // answered from the cache while the headers were read

  if (isBodyShorterThanContentLength()) {
    // The body ended before its announced length: a broken connection, not a finished download. What
    // arrived stays in the temporary file when the download may resume.
    impl_->connectionCanBeReused = false;
    cancelLoad();
    failWithCode(ConnectionFailureErrorType, "A connection failure occurred",
                 core::Error(net::kNetworkErrorDomain, net::kNetworkConnectionLost,
                             "The body ended before its Content-Length"));
    return;
  }

  std::optional<core::Error> fileErr;
  {
    // progressLock guards the byte counters and the progress update.
    std::lock_guard progressLock(contextState().progressLock);
    impl_->lastBytesSent = impl_->totalBytesSent;
    if (impl_->readStream) impl_->totalBytesSent = impl_->readStream->requestBytesWritten();
    impl_->complete = true;
    // With no announced length, the total read becomes the length, so progress ends full.
    if (impl_->contentLength == 0) impl_->contentLength = impl_->totalBytesRead;
    updateProgressIndicators();
    if (impl_->postBodyReadStream) {
      impl_->postBodyReadStream->close();
      impl_->postBodyReadStream.reset();
    }
    impl_->dataDecompressor.reset();
    // The temporary upload file is kept while authentication is needed, because the request will
    // send it again.
    if (impl_->didCreateTemporaryPostDataFile &&
        impl_->authenticationNeeded == HTTPAuthenticationState::NoAuthenticationNeeded) {
      removeTemporaryUploadFile();
      removeTemporaryCompressedUploadFile();
    }

    if (!impl_->temporaryFileDownloadPath.empty()) {
      closeFileOutputs();
      // The body of a redirect answer to a resuming download was never written
      // (handleBytesAvailable skips it), so nothing is moved.
      if (!(impl_->shouldRedirect && impl_->needsRedirect && impl_->allowResumeForFileDownloads)) {
        // There are three ways to place the file: inflate the whole raw file now, move the
        // already-inflated copy, or move the raw file as it is.
        if (isResponseCompressed() && impl_->shouldWaitToInflateCompressedResponses) {
          // Inflated next to the destination, then put in its place in one step.
          std::string inflating =
              impl_->downloadDestinationPath + "." + httpdetail::uniqueString() + ".inflating";
          core::Error err;
          bool tooLarge = false;
          // If the inflated size would pass maxInflatedDownloadSize, tooLarge is set and the raw
          // file is deleted as well.
          if (!DataDecompressor::uncompressDataFromFile(impl_->temporaryFileDownloadPath, inflating, &err,
                                                        impl_->maxInflatedDownloadSize, &tooLarge)) {
            fileErr = err;
            std::remove(inflating.c_str());
            if (tooLarge)
              removeFileAtPath(impl_->temporaryFileDownloadPath, nullptr);  // nothing worth resuming
          } else {
            int code = 0;
            if (!replaceFile(inflating, impl_->downloadDestinationPath, &code)) {
              fileErr = makeError(FileManagementError, "Failed to move file from '" + inflating + "' to '" +
                                                           impl_->downloadDestinationPath + "'");
              fileErr->userInfo.set(
                  kHTTPUnderlyingErrorKey,
                  underlyingErrorValue(core::Error("NSPOSIXErrorDomain", code, std::strerror(code))));
              std::remove(inflating.c_str());
            }
          }
          // The raw temporary file is removed only on success; after a failure it stays in place.
          if (!fileErr) removeTemporaryDownloadFile();
        } else if (isResponseCompressed()) {
          int code = 0;
          if (!replaceFile(impl_->temporaryUncompressedDataDownloadPath, impl_->downloadDestinationPath,
                           &code)) {
            fileErr = makeError(FileManagementError, "Failed to move file from '" +
                                                         impl_->temporaryUncompressedDataDownloadPath +
                                                         "' to '" + impl_->downloadDestinationPath + "'");
            fileErr->userInfo.set(
                kHTTPUnderlyingErrorKey,
                underlyingErrorValue(core::Error("NSPOSIXErrorDomain", code, std::strerror(code))));
          } else {
            // Cleared after the move, so later cleanup does not delete a path that is now the
            // destination.
            impl_->temporaryUncompressedDataDownloadPath.clear();
            removeTemporaryDownloadFile();
          }
        } else {
          // The finished file replaces the destination in one step (the destination never goes missing).
          int code = 0;
          if (!replaceFile(impl_->temporaryFileDownloadPath, impl_->downloadDestinationPath, &code)) {
            fileErr = makeError(FileManagementError, "Failed to move file from '" +
                                                         impl_->temporaryFileDownloadPath + "' to '" +
                                                         impl_->downloadDestinationPath + "'");
            fileErr->userInfo.set(
                kHTTPUnderlyingErrorKey,
                underlyingErrorValue(core::Error("NSPOSIXErrorDomain", code, std::strerror(code))));
          } else {
            // Cleared for the same reason: the temporary path now names nothing.
            impl_->temporaryFileDownloadPath.clear();
          }
        }
      }
    }
    // Only a freshly downloaded response is stored; one served from the cache is not stored again.
    if (impl_->downloadCache && !impl_->didUseCachedResponse)
      impl_->downloadCache->storeResponseForRequest(*this, impl_->secondsToCache);
  }

  {
    // Under the pool lock, an unreusable stream is unscheduled, and the connection is detached
    // from this request with a new expiry as an idle connection.
    std::lock_guard poolLock(contextState().connectionsLock);
    if (!impl_->connectionCanBeReused) unscheduleReadStream();
    if (impl_->connectionInfo) {
      impl_->connectionInfo->request.reset();
      // Example: with a persistentConnectionTimeoutSeconds of 60, the idle connection expires 60
      // seconds from now.
      impl_->connectionInfo->expires = httpdetail::now() + impl_->persistentConnectionTimeoutSeconds;
    }
  }
  // While authentication is pending, the stream is kept so the request can go on with it.
  if (impl_->authenticationNeeded == HTTPAuthenticationState::NoAuthenticationNeeded) destroyReadStream();

  // Finishing is left to the redirect, the authentication retry or the cache path when one of
  // those applies, and to the earlier report when an error is already set.
  if (!impl_->needsRedirect &&
      impl_->authenticationNeeded == HTTPAuthenticationState::NoAuthenticationNeeded &&
      !impl_->didUseCachedResponse && !impl_->error) {
    if (fileErr) {
      failWithError(*fileErr);
    } else if (isResponseCompressed() && impl_->shouldWaitToInflateCompressedResponses &&
               keepsBodyInMemory() && !impl_->rawResponseData.empty()) {
      // A compressed body kept in memory is inflated once, here, within the limit: a body that inflates
      // past it fails the request rather than reaching the caller.
      core::Error err;
      bool tooLarge = false;
      impl_->inflatedResponseData = DataDecompressor::uncompressData(impl_->rawResponseData, &err,
                                                                     impl_->maxResponseDataSize, &tooLarge);
      if (tooLarge) {
        failWithTooLargeResponse(err);
      } else {
        requestFinished();
      }
    } else {
      requestFinished();
    }
    // Runs in every branch, including the failures.
    markAsFinished();
  }
}

// Handles a stream error. If an error is already recorded, it only stops loading. Otherwise a
// dropped connection is retried once, and any other error fails the request as a connection
// failure that carries the stream's error.
void HTTPRequest::handleStreamError() {
  std::optional<net::StreamError> streamError = impl_->readStream ? impl_->readStream->error() : std::nullopt;
  if (impl_->error) {
    cancelLoad();
  } else {
    if (streamError && streamError->isDroppedConnection() && retryUsingNewConnection()) return;
    std::string text = "A connection failure occurred";
    if (streamError && streamError->isSSLError()) text += kSSLText;
    impl_->connectionCanBeReused = false;
    cancelLoad();
    std::optional<core::Error> underlying;
    if (streamError) underlying = streamError->toError();
    failWithCode(ConnectionFailureErrorType, text, underlying);
  }
  // Runs after either branch whenever no retry was started.
  checkRequestStatus();
}

// Sends the request again, once, on a new connection when a connection drops before any of the
// answer arrived. Returns false if a retry was already made or the response has begun.
bool HTTPRequest::retryUsingNewConnection() {
  // Once part of the answer has come, sending the request again could act twice or mix two answers.
  if (impl_->retryCount != 0 || responseHasBegun()) return false;
  impl_->connectionCanBeReused = false;
  // Set only for the duration of cancelLoad, so that cancellation sees the request is about to
  // restart.
  impl_->willRetryRequest = true;
  cancelLoad();
  impl_->willRetryRequest = false;
  {
    std::lock_guard poolLock(contextState().connectionsLock);
    if (impl_->connectionInfo) {
      impl_->connectionInfo->request.reset();
      // The dropped connection leaves the pool so no other request picks it up, and its stream is
      // released.
      std::erase(contextState().persistentConnectionsPool, impl_->connectionInfo);
      impl_->connectionInfo->stream.reset();
      impl_->connectionInfo.reset();
    }
  }
  // retryCount becomes 1, so a second drop is not retried and fails the request.
  ++impl_->retryCount;
  // The server dropped a kept-alive connection: its other idle ones are no better, so the retry opens a
  // fresh one.
  impl_->forceNewConnection = true;
  prepareForRetry();
  startRequest();
  return true;
}

// Decides whether the delegate or the queue must confirm the redirect. If so, it takes the pending
// URL, marks confirmation as pending and tells the delegate, returning true so the caller does not
// redirect by itself.
bool HTTPRequest::willAskDelegateToConfirmRedirect() {
  std::unique_lock lock(impl_->cancelledLock);
  bool ask = false;
  // The delegate is asked when it has a redirect selector; for the default selector, only if it
  // implements requestWillRedirectToURL. Failing that, the queue is asked if it implements that
  // method.
  if (auto d = impl_->delegate.lock();
      d && impl_->willRedirectSelector &&
      (!impl_->willRedirectSelectorIsDefault || d->respondsToRequestWillRedirectToURL())) {
    ask = true;
  } else if (auto q = impl_->queue.lock(); q && q->respondsToRequestWillRedirectToURL()) {
    ask = true;
  }
  if (!ask) return false;
  std::optional<core::URL> target = impl_->redirectURL;
  // The URL is taken out of the request; when none was set, confirmation is still marked pending
  // but no one is told.
  impl_->redirectURL.reset();
  impl_->redirectConfirmationPending = true;
  if (target) requestWillRedirectToURL(*target);
  return true;
}

// Releases the request's message and authentication objects and ends the operation. Because
// finished is exchanged, Operation::finish runs only once, however many paths call this.
void HTTPRequest::markAsFinished() {
  auto self = shared();
  impl_->request.reset();
  impl_->requestAuthentication.reset();
  impl_->proxyAuthentication.reset();
  impl_->inProgress = false;
  if (!impl_->finished.exchange(true)) rl::Operation::finish();
}

void HTTPRequest::useDataFromCache() {
  // The cached answer goes to the main request when this one has one, else to this request.
  auto mainRequest = impl_->mainRequest.lock();
  HTTPRequest& target = mainRequest ? *mainRequest : *this;
  if (!impl_->downloadCache || !impl_->url) return;
  core::Value headers = impl_->downloadCache->cachedResponseHeadersForURL(*impl_->url);
  auto dataPath = impl_->downloadCache->pathToCachedResponseDataForURL(*impl_->url);
  // Without cached headers or a data path, nothing changes and the request goes on as before.
  if (!headers.isDictionary() || !dataPath) return;

  // The status code is read from a header stored among the cached response headers.
  impl_->responseStatusCode = static_cast<int>(headers["X-HTTPRequest-Response-Status-Code"].toInt());
  impl_->didUseCachedResponse = true;
  target.impl_->responseHeaders = headers;
  if (!target.impl_->downloadDestinationPath.empty()) {
    // A download is pointed at the cached file itself instead of writing a file of its own.
    target.impl_->downloadDestinationPath = *dataPath;
  } else {
    target.impl_->rawResponseData =
        impl_->downloadCache->cachedResponseDataForURL(*impl_->url).value_or(std::string());
  }
  std::uint64_t length = static_cast<std::uint64_t>(headers["Content-Length"].toInt());
  target.impl_->contentLength = length;
  // Bytes read are set equal to the stored length, so progress reads as complete.
  target.impl_->totalBytesRead = length;
  // Encoding and cookies from the stored headers.
  std::string contentType = headers["Content-Type"].toString();
  std::string mime;
  std::string encoding;
  parseMimeType(&mime, &encoding, contentType);
  target.impl_->responseEncoding = encoding.empty() ? target.impl_->defaultResponseEncoding : encoding;
  net::HeaderList lines;
  for (const auto& [name, value] : headers.dict()) lines.emplace_back(name, value.toString());
  target.impl_->responseCookies = HTTPCookie::cookiesWithResponseHeaderLines(lines, *impl_->url, 0);

  auto location = headers["Location"];
  int code = impl_->responseStatusCode;
  // Only 301, 302, 303 and 307 with a resolvable Location lead to a redirect; any other code, or
  // an unresolvable location, finishes with the cached body.
  if (impl_->shouldRedirect && location.isString() &&
      (code == 301 || code == 302 || code == 303 || code == 307)) {
    if (auto next = impl_->url->resolve(location.str())) {
      impl_->redirectURL = next;
      impl_->needsRedirect = true;
      if (!willAskDelegateToConfirmRedirect()) performRedirect();
      return;
    }
  }
  target.impl_->complete = true;
  target.impl_->downloadComplete = true;
  // Without any redirect, originalURL is the URL itself.
  if (target.impl_->redirectCount == 0) target.impl_->originalURL = target.impl_->url;
  target.updateProgressIndicators();
  target.requestFinished();
  target.markAsFinished();
  // A cached answer given on behalf of a main request finishes both operations.
  if (mainRequest) markAsFinished();
}

// ---------------------------------------------------------------------------------------------------
// Scheduling

void HTTPRequest::scheduleReadStream() {
  // A second call does nothing: readStreamIsScheduled pairs each increment of runningRequestCount
  // with one decrement in unscheduleReadStream.
  if (!impl_->readStream || impl_->readStreamIsScheduled) return;
  const bool updateIndicator = requestContext().settings().shouldUpdateNetworkActivityIndicator();
  {
    std::lock_guard poolLock(contextState().connectionsLock);
    // The count and the indicator change under the pool lock, so shows and hides from several
    // requests stay in order.
    ++contextState().runningRequestCount;
    if (updateIndicator) requestContext().showNetworkActivityIndicator();
  }
  impl_->lastActivityTime = clock()->now();
  std::weak_ptr<HTTPRequest> weak = shared();
  // The callback holds the request weakly, so the stream does not keep it alive; events that
  // arrive after the request is gone are dropped.
  impl_->readStream->setClient(kStreamEvents, [weak](net::ReadStreamEvent event) {
    if (auto request = weak.lock()) request->handleNetworkEvent(event);
  });
  // Without a chosen run loop, the stream goes on the current thread's loop, and that loop is
  // remembered for unscheduling.
  if (!impl_->requestRunLoop) impl_->requestRunLoop = &rl::RunLoop::current();
  impl_->readStream->scheduleInRunLoop(*impl_->requestRunLoop, impl_->runLoopMode);
  impl_->readStreamIsScheduled = true;
}

void HTTPRequest::unscheduleReadStream() {
  if (!impl_->readStream || !impl_->readStreamIsScheduled) return;
  const bool updateIndicator = requestContext().settings().shouldUpdateNetworkActivityIndicator();
  {
    std::lock_guard poolLock(contextState().connectionsLock);
    // When the last running request stops, the indicator is hidden after a delay on the main
    // thread; the block captures the context, not the request.
    --contextState().runningRequestCount;
    if (updateIndicator && contextState().runningRequestCount == 0)
      rl::performOnMainThread(
          [context = impl_->context] { context->hideNetworkActivityIndicatorAfterDelay(); }, false);
  }
  // The callback is detached before unscheduling, so no further event reaches this request.
  impl_->readStream->setClient(0, nullptr);
  if (impl_->requestRunLoop)
    impl_->readStream->unscheduleFromRunLoop(*impl_->requestRunLoop, impl_->runLoopMode);
  impl_->readStreamIsScheduled = false;
}

// Releases this request's stream. A reusable stream is left open; only an unreusable one is
// detached and closed.
void HTTPRequest::destroyReadStream() {
  if (!impl_->readStream) return;
  unscheduleReadStream();
  if (!impl_->connectionCanBeReused) {
    impl_->readStream->setClient(0, nullptr);
    impl_->readStream->close();
  }
  impl_->readStream.reset();
}
