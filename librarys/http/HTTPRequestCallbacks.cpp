// HTTPRequest: progress, callbacks on the main thread, and the one path by which a request fails.

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"

namespace {

// Turns a request's progress, lifecycle notices and failure into calls on its delegates, queue and
// blocks, each delivered on the main thread through performBlockOnMainThread. A request running
// synchronously on the main thread has those calls queued in impl_->mainThreadCalls, and
// flushMainThreadCalls runs them. Other requests post them to the main run loop. Each call
// captures a shared pointer to the request, so the request lives until the call has run. Blocks
// and selectors are copied under cancelledLock and called after it is released. failWithError is
// the single failure path, and its report, like the finished report, ends by releasing the
// request's blocks on the main thread.
float fraction(std::uint64_t progress, std::uint64_t total) {
  if (total == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
}

// What performBlockOnMainThread runs: the calls of delegates, queues and blocks, on the main thread only.
void deliverOnMainThread(const std::function<void()>& fn) {
  VD_DCHECK_ON_MAIN_THREAD();
  fn();
}

}  // namespace

void HTTPRequest::performBlockOnMainThread(std::function<void()> fn) {
  if (!fn) return;
  // The captured self keeps the request alive until the call runs, even if every other owner lets
  // go of it first.
  auto self = shared();
  std::function<void()> call = [self, fn = std::move(fn)] { deliverOnMainThread(fn); };
  // When the main thread itself is running the request synchronously, the call is queued for
  // flushMainThreadCalls rather than posted to the main loop.
  if (rl::RunLoop::isMainThread() && impl_->runsSynchronouslyOnMain) {
    std::lock_guard lock(impl_->mainThreadCallsLock);
    impl_->mainThreadCalls.push_back(std::move(call));
    return;
  }
  rl::RunLoop::main().post(std::move(call), rl::kCommonModes);
}

// The queue is swapped out under the lock and run without it, so a call may queue further calls.
// The loop repeats until a swap comes back empty, which also runs those later calls.
void HTTPRequest::flushMainThreadCalls() {
  for (;;) {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(impl_->mainThreadCallsLock);
      calls.swap(impl_->mainThreadCalls);
    }
    if (calls.empty()) return;
    for (auto& call : calls) call();
  }
}

// ---------------------------------------------------------------------------------------------------
// Progress

void HTTPRequest::updateProgressIndicators() {
  // An expired mainRequest means this request is its own main request; only such a request reports
  // progress.
  if (!impl_->mainRequest.expired()) return;
  // Without accurate progress, a report goes through only once: when the request is complete and
  // updatedProgress is still false.
  if (!impl_->showAccurateProgress && !(impl_->complete && !impl_->updatedProgress)) return;
  updateUploadProgress();
  updateDownloadProgress();
}

void HTTPRequest::updateDownloadProgress() {
  // Download progress needs parsed response headers, and is skipped while a redirect is pending.
  if (!impl_->responseHeaders.isDictionary() || impl_->needsRedirect) return;
  // An unknown length (0) reports nothing until the request completes.
  if (impl_->contentLength == 0 && !impl_->complete) return;
  std::uint64_t bytesReadSoFar = impl_->totalBytesRead + impl_->partialDownloadSize;
  std::int64_t value;
  // Accurate progress sends the bytes gained since the last report. For example, 3000 read plus a
  // 1000-byte partial download, with lastBytesRead 2500, gives 1500.
  if (impl_->showAccurateProgress && impl_->contentLength > 0) {
    value = static_cast<std::int64_t>(bytesReadSoFar) - static_cast<std::int64_t>(impl_->lastBytesRead);
  } else {
    value = 1;
    impl_->updatedProgress = true;
  }
  if (value == 0) return;
  std::uint64_t progress = impl_->totalBytesRead + impl_->partialDownloadSize;
  // The partial download counts in both sums, so a resumed download shows the part already on
  // disk. With contentLength 9000, partialDownloadSize 1000 and 3000 read, the fraction is
  // 4000/10000 = 0.4.
  std::uint64_t total = impl_->contentLength + impl_->partialDownloadSize;
  // progressLock stays held until the method returns, which covers the update of lastBytesRead as
  // well.
  std::lock_guard progressLock(contextState().progressLock);
  auto self = shared();
  performBlockOnMainThread([self, value, progress, total] {
    if (auto q = self->lockedQueue()) q->requestDidReceiveBytes(self, value);
    if (auto d = self->downloadProgressDelegate().lock()) {
      d->requestDidReceiveBytes(self, value);
      d->setProgress(fraction(progress, total));
    }
    ProgressBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      block = self->impl_->blocks->bytesReceived;
    }
    if (block) block(static_cast<std::uint64_t>(value), total);
  });
  // This is recorded on both branches, and it is the base of the next accurate delta.
  impl_->lastBytesRead = bytesReadSoFar;
}

void HTTPRequest::updateUploadProgress() {
  if (isCancelled() || impl_->totalBytesSent == 0) return;
  // This runs at most once. Once uploadBufferSize is non-zero it is not taken again, and an upload
  // whose first report already covers postLength keeps a buffer of 0.
  if (impl_->uploadBufferSize == 0 && impl_->totalBytesSent != impl_->postLength) {
    // The first chunk goes into the connection's buffer at once; it is left out of the measured progress.
    impl_->uploadBufferSize = impl_->totalBytesSent;
    // For example, postLength 100000 with 32768 sent at the first report sets a buffer of 32768
    // and lowers the queue's and delegate's upload size by 32768.
    incrementUploadSizeBy(-static_cast<std::int64_t>(impl_->uploadBufferSize));
  }
  std::int64_t value;
  if (impl_->showAccurateProgress) {
    // With accurate progress, nothing is reported until the upload is complete or lastBytesSent is
    // non-zero.
    if (impl_->totalBytesSent == impl_->postLength || impl_->lastBytesSent > 0) {
      value =
          static_cast<std::int64_t>(impl_->totalBytesSent) - static_cast<std::int64_t>(impl_->lastBytesSent);
    } else {
      return;
    }
  } else {
    value = 1;
    impl_->updatedProgress = true;
  }
  if (value == 0) return;
  // Progress and total both leave out the buffered first chunk. With postLength 100000, buffer
  // 32768 and 66384 sent, the fraction is 33616/67232 = 0.5.
  std::uint64_t progress = impl_->totalBytesSent - impl_->uploadBufferSize;
  // When the buffer is at least postLength, total is clamped to 0, and fraction then gives 0.
  std::uint64_t total =
      impl_->postLength > impl_->uploadBufferSize ? impl_->postLength - impl_->uploadBufferSize : 0;
  std::uint64_t postLength = impl_->postLength;
  std::lock_guard progressLock(contextState().progressLock);
  auto self = shared();
  performBlockOnMainThread([self, value, progress, total, postLength] {
    if (auto q = self->lockedQueue()) q->requestDidSendBytes(self, value);
    if (auto d = self->uploadProgressDelegate().lock()) {
      d->requestDidSendBytes(self, value);
      d->setProgress(fraction(progress, total));
    }
    ProgressBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      block = self->impl_->blocks->bytesSent;
    }
    // The block gets the gross postLength as its total, and is skipped for negative values.
    if (block && value > 0) block(static_cast<std::uint64_t>(value), postLength);
  });
}

void HTTPRequest::incrementDownloadSizeBy(std::int64_t length) {
  auto self = shared();
  // length may be negative. It goes unchanged to the queue, the download delegate and the block,
  // in that order.
  performBlockOnMainThread([self, length] {
    if (auto q = self->lockedQueue()) q->requestIncrementDownloadSizeBy(self, length);
    if (auto d = self->downloadProgressDelegate().lock()) d->requestIncrementDownloadSizeBy(self, length);
    SizeBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      block = self->impl_->blocks->downloadSizeIncremented;
    }
    if (block) block(length);
  });
}

void HTTPRequest::incrementUploadSizeBy(std::int64_t length) {
  auto self = shared();
  performBlockOnMainThread([self, length] {
    if (auto q = self->lockedQueue()) q->requestIncrementUploadSizeBy(self, length);
    if (auto d = self->uploadProgressDelegate().lock()) d->requestIncrementUploadSizeBy(self, length);
    SizeBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      block = self->impl_->blocks->uploadSizeIncremented;
    }
    if (block) block(length);
  });
}

void HTTPRequest::removeUploadProgressSoFar() {
  // Sending the negative of everything sent so far makes the queue and the delegate subtract this
  // attempt's upload.
  std::int64_t value = -static_cast<std::int64_t>(impl_->totalBytesSent);
  auto self = shared();
  performBlockOnMainThread([self, value] {
    if (auto q = self->lockedQueue()) q->requestDidSendBytes(self, value);
    if (auto d = self->uploadProgressDelegate().lock()) {
      d->requestDidSendBytes(self, value);
      d->setProgress(0.0f);
    }
    // The bytes-sent block counts bytes that went out (traffic): the bytes of the failed attempt did go
    // out, so nothing is taken back from it.
  });
}

// ---------------------------------------------------------------------------------------------------
// Notices

void HTTPRequest::requestStarted() {
  // Notices are dropped once an error is recorded, and for a request that has a main request.
  if (impl_->error || !impl_->mainRequest.expired()) return;
  auto self = shared();
  performBlockOnMainThread([self] {
    RequestSelector selector;
    BasicBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      selector = self->impl_->didStartSelector;
      block = self->impl_->blocks->started;
    }
    // The order is the delegate's selector, then the block, then the queue.
    if (auto d = self->lockedDelegate(); d && selector) selector(*d, self);
    if (block) block();
    if (auto q = self->lockedQueue()) q->requestStarted(self);
  });
}

void HTTPRequest::requestRedirected() {
  if (impl_->error || !impl_->mainRequest.expired()) return;
  auto self = shared();
  performBlockOnMainThread([self] {
    BasicBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      block = self->impl_->blocks->requestRedirected;
    }
    if (auto d = self->lockedDelegate()) d->requestRedirected(self);
    if (block) block();
  });
}

void HTTPRequest::requestReceivedResponseHeaders(const core::Value& headers) {
  if (impl_->error || !impl_->mainRequest.expired()) return;
  auto self = shared();
  // The deep copy gives the main-thread call its own headers, untouched by later changes to the
  // caller's value.
  core::Value copy = headers.deepCopy();
  performBlockOnMainThread([self, copy] {
    HeadersSelector selector;
    HeadersBlock block;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      selector = self->impl_->didReceiveResponseHeadersSelector;
      block = self->impl_->blocks->headersReceived;
    }
    if (auto d = self->lockedDelegate(); d && selector) selector(*d, self, copy);
    if (block) block(copy);
    if (auto q = self->lockedQueue()) q->requestDidReceiveResponseHeaders(self, copy);
  });
}

void HTTPRequest::requestWillRedirectToURL(const core::URL& newURL) {
  if (impl_->error || !impl_->mainRequest.expired()) return;
  auto self = shared();
  performBlockOnMainThread([self, newURL] {
    RedirectSelector selector;
    bool selectorIsDefault;
    {
      std::lock_guard lock(self->impl_->cancelledLock);
      selector = self->impl_->willRedirectSelector;
      selectorIsDefault = self->impl_->willRedirectSelectorIsDefault;
    }
    // A custom selector is always called. The default selector is called only if the delegate
    // responds to the redirect notice.
    if (auto d = self->lockedDelegate();
        d && selector && (!selectorIsDefault || d->respondsToRequestWillRedirectToURL()))
      selector(*d, self, newURL);
    // The queue is told only if it responds to the redirect notice.
    if (auto q = self->lockedQueue(); q && q->respondsToRequestWillRedirectToURL())
      q->requestWillRedirectToURL(self, newURL);
  });
}

void HTTPRequest::requestFinished() {
  if (impl_->error || !impl_->mainRequest.expired()) return;
  // Finishing goes through the same end-report path as failure, so the blocks are released even if
  // the call never runs.
  performEndReportOnMainThread(&HTTPRequest::reportFinished);
}

void HTTPRequest::performEndReportOnMainThread(void (HTTPRequest::*report)()) {
  struct Pending {
    explicit Pending(std::shared_ptr<HTTPRequest> r) : request(std::move(r)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    // If the posted call is destroyed without having run, the blocks are still released.
    ~Pending() {
      if (!ran) request->releaseBlocksOnMainThread();
    }
    std::shared_ptr<HTTPRequest> request;
    bool ran = false;
  };
  // The shared_ptr makes the non-copyable Pending fit in a copyable std::function, and its
  // destructor runs once, when the last copy goes.
  auto pending = std::make_shared<Pending>(shared());
  performBlockOnMainThread([pending, report] {
    // ran is set first, so that Pending's destructor leaves the release to the report method.
    pending->ran = true;
    (pending->request.get()->*report)();
  });
}

void HTTPRequest::reportFinished() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto self = shared();
  RequestSelector selector;
  BasicBlock block;
  {
    std::lock_guard lock(impl_->cancelledLock);
    selector = impl_->didFinishSelector;
    block = impl_->blocks->completion;
  }
  // The order is the same as in the start notice: selector, then block, then queue.
  if (auto d = lockedDelegate(); d && selector) selector(*d, self);
  if (block) block();
  if (auto q = lockedQueue()) q->requestFinished(self);
  // The request has told its end: its blocks (which may hold the request) are let go.
  releaseBlocksOnMainThread();
}

void HTTPRequest::reportFailure() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto self = shared();
  RequestSelector selector;
  BasicBlock block;
  {
    std::lock_guard lock(impl_->cancelledLock);
    selector = impl_->didFailSelector;
    block = impl_->blocks->failure;
  }
  if (auto d = lockedDelegate(); d && selector) selector(*d, self);
  if (block) block();
  if (auto q = lockedQueue()) q->requestFailed(self);
  // The blocks are released after failing too, so that a failure block holding the request does
  // not keep it alive.
  releaseBlocksOnMainThread();
}

void HTTPRequest::passOnReceivedData(const std::string& data) {
  VD_DCHECK_ON_MAIN_THREAD();
  auto self = shared();
  DataSelector selector;
  DataBlock block;
  bool selectorIsDefault;
  {
    std::lock_guard lock(impl_->cancelledLock);
    selector = impl_->didReceiveDataSelector;
    selectorIsDefault = impl_->didReceiveDataSelectorIsDefault;
    block = impl_->blocks->dataReceived;
  }
  // A default selector is called only when the delegate responds to the data notice, and a custom
  // one is always called.
  if (auto d = lockedDelegate();
      d && selector && (!selectorIsDefault || d->respondsToRequestDidReceiveData()))
    selector(*d, self, data);
  if (block) block(data);
}

// This is true when a data block is set, or when a delegate with a selector would be called under
// the same rule as passOnReceivedData.
bool HTTPRequest::delegateRespondsToDidReceiveData() const {
  std::lock_guard lock(impl_->cancelledLock);
  if (impl_->blocks->dataReceived) return true;
  auto d = impl_->delegate.lock();
  if (!d || !impl_->didReceiveDataSelector) return false;
  return !impl_->didReceiveDataSelectorIsDefault || d->respondsToRequestDidReceiveData();
}

// ---------------------------------------------------------------------------------------------------
// Failing

void HTTPRequest::dropConnectionFromPool() {
  // orphan is a pooled stream other than this request's readStream. It is closed after
  // connectionsLock is released, and readStream is left to destroyReadStream.
  std::shared_ptr<net::HTTPReadStream> orphan;
  {
    std::lock_guard lock(contextState().connectionsLock);
    if (impl_->connectionInfo) {
      // The entry loses its request before leaving the pool.
      impl_->connectionInfo->request.reset();
      auto& pool = contextState().persistentConnectionsPool;
      std::erase(pool, impl_->connectionInfo);
      if (impl_->connectionInfo->stream && impl_->connectionInfo->stream != impl_->readStream)
        orphan = impl_->connectionInfo->stream;
      impl_->connectionInfo->stream.reset();
    }
  }
  // A connection taken out of the pool is closed: nobody will reuse it.
  impl_->connectionCanBeReused = false;
  if (orphan) {
    // The client is detached before close, so the closing stream makes no call back into the
    // request.
    orphan->setClient(0, nullptr);
    orphan->close();
  }
}

void HTTPRequest::failWithError(const core::Error& theError) {
  // The whole method runs under cancelledLock, which is why the report is scheduled and never made
  // inline.
  std::lock_guard lock(impl_->cancelledLock);
  impl_->complete = true;
  impl_->redirectConfirmationPending = false;
  // Every error except the request's own authentication and too-much-redirection errors drops the
  // connection and destroys the read stream. Those two keep them.
  if (theError.domain != kHTTPRequestErrorDomain ||
      (theError.code != AuthenticationErrorType && theError.code != TooMuchRedirectionErrorType)) {
    dropConnectionFromPool();
    destroyReadStream();
  }
  // A connection still marked reusable gets a fresh expiry, now plus
  // persistentConnectionTimeoutSeconds.
  if (impl_->connectionCanBeReused && impl_->connectionInfo) {
    std::lock_guard poolLock(contextState().connectionsLock);
    impl_->connectionInfo->expires = httpdetail::now() + impl_->persistentConnectionTimeoutSeconds;
  }
  // Completion and the connection handling above happen for every call, but only the first error
  // of a request that is not cancelled is recorded and reported.
  if (isCancelled() || impl_->error) return;

  // Falling back to the cache takes a cache, the fallback bit in cachePolicy and the cache's
  // consent. In that case no error is recorded.
  if (impl_->downloadCache && (impl_->cachePolicy & FallbackToCacheIfLoadFailsCachePolicy) &&
      impl_->downloadCache->canUseCachedDataForRequest(*this)) {
    useDataFromCache();
    return;
  }

  impl_->error = theError;
  auto mainRequest = impl_->mainRequest.lock();
  if (mainRequest) {
    std::lock_guard mainLock(mainRequest->impl_->cancelledLock);
    mainRequest->impl_->error = theError;
  }
  // Reported once no lock is held (never inline here: this runs under cancelledLock).
  std::shared_ptr<HTTPRequest> target = mainRequest ? mainRequest : shared();
  target->performEndReportOnMainThread(&HTTPRequest::reportFailure);
  if (impl_->inProgress) markAsFinished();
}
