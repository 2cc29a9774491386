// NetworkQueue: a batch of HTTPRequests with one delegate and aggregate progress.

#include "librarys/http/NetworkQueue.h"

#include <utility>

#include "platform/runloop/RunLoop.h"

// Queues are made only here, inside a std::shared_ptr. addOperation hands each request
// weak_from_this(), and that pointer is empty for a queue no shared_ptr owns.
std::shared_ptr<NetworkQueue> NetworkQueue::queue() { return std::make_shared<NetworkQueue>(); }

NetworkQueue::NetworkQueue() {
  // The queue starts suspended so that requests, and the HEAD pre-requests that addOperation adds
  // for GETs, can all be queued before any of them runs; go() releases them.
  setMaxConcurrentOperationCount(kMaxConcurrentRequests);
  setSuspended(true);
}

NetworkQueue::~NetworkQueue() {
  // Each HTTPRequest the platform queue still holds gets an empty queue pointer, so no later
  // notice from it reaches this object. Operations that are not HTTPRequests are skipped.
  for (const auto& operation : operations()) {
    if (auto request = std::dynamic_pointer_cast<HTTPRequest>(operation)) request->setQueue({});
  }
}

// ---------------------------------------------------------------------------------------------------
// Running

void NetworkQueue::go() { setSuspended(false); }

void NetworkQueue::reset() {
  // The notice methods read callbacks_ at each call, so any notice that cancelled requests deliver
  // after the block below finds no delegate and no selector.
  cancelAllOperations();
  {
    std::lock_guard lock(lock_);
    callbacks_.delegate.reset();
    callbacks_.uploadProgressDelegate.reset();
    callbacks_.downloadProgressDelegate.reset();
    callbacks_.didStart = nullptr;
    callbacks_.didReceiveResponseHeaders = nullptr;
    callbacks_.didFail = nullptr;
    callbacks_.didFinish = nullptr;
    callbacks_.queueDidFinish = nullptr;
  }
  // Suspending last means requests added after reset() wait for another go().
  setSuspended(true);
}

void NetworkQueue::cancelAllOperations() {
  // The counters are zeroed before the platform cancel. If a cancelled request then takes back
  // bytes with a negative amount, addTo stops at 0 instead of wrapping.
  bytesUploadedSoFar_ = 0;
  totalBytesToUpload_ = 0;
  bytesDownloadedSoFar_ = 0;
  totalBytesToDownload_ = 0;
  rl::OperationQueue::cancelAllOperations();
}

void NetworkQueue::refuse(const char* reason) {
  // Only the latest refusal is kept: each call overwrites lastError_ under the lock, and a later
  // successful add leaves it as it is.
  std::lock_guard lock(lock_);
  lastError_ = core::Error(kInvalidRequestName, 1, reason,
                           core::Value(core::Dictionary{{"name", kInvalidRequestName}, {"reason", reason}}));
}

std::optional<core::Error> NetworkQueue::lastError() const {
  std::lock_guard lock(lock_);
  return lastError_;
}

bool NetworkQueue::addOperation(const std::shared_ptr<rl::Operation>& operation) {
  auto request = std::dynamic_pointer_cast<HTTPRequest>(operation);
  if (!request) {
    refuse(kInvalidRequestReason);
    return false;
  }
  // A started or finished request is refused before any counter moves, so requestsCount_ and the
  // byte totals stay unchanged.
  if (request->isFinished() || request->isExecuting()) {
    refuse("Attempted to add a request that has already started to an NetworkQueue");
    return false;
  }
  // The count goes up before the request reaches the platform queue. On a running queue, a request
  // that finishes at once is then already counted when requestFinished decrements.
  ++requestsCount_;

  if (showAccurateProgress()) {
    // The body is built now, so that its length is known before anything is sent.
    request->buildPostBody();
    // A GET added before the queue starts learns its size from a HEAD pre-request that runs first. (A
    // request added later would only move the overall progress backwards: it reports its size when its
    // own response arrives.)
    if (request->requestMethod() == "GET" && isSuspended()) {
      // HEADRequest() builds the pre-request from this GET. addDependency makes the platform queue
      // hold the GET until the HEAD is done.
      auto head = request->HEADRequest();
      addHEADOperation(head);
      request->addDependency(head);
      if (request->shouldResetDownloadProgress()) {
        // The pre-request counts the size (with the flags it was made with); the request's own
        // response must not count it a second time.
        resetProgressDelegate(downloadProgressDelegate());
        request->setShouldResetDownloadProgress(false);
      }
    }
    // The upload total grows by each body's length. For example, bodies of 300 and 700 bytes give
    // 1000, so 500 bytes sent reads as 0.5.
    addTo(totalBytesToUpload_, static_cast<std::int64_t>(request->postLength()));
  } else {
    // Without accurate progress, each request adds one unit to both totals; four requests give
    // totals of 4.
    addTo(totalBytesToDownload_, 1);
    addTo(totalBytesToUpload_, 1);
  }

  if (request->shouldResetUploadProgress()) {
    // The shared upload progress delegate is zeroed once here, and the request's flag is cleared.
    resetProgressDelegate(uploadProgressDelegate());
    request->setShouldResetUploadProgress(false);
  }

  // The request takes the queue's setting as it is now; changing showAccurateProgress later does
  // not reach requests already added.
  request->setShowAccurateProgress(showAccurateProgress());
  request->setQueue(weak_from_this());
  if (!rl::OperationQueue::addOperation(request)) {
    // Only requestsCount_ is taken back when the platform queue refuses; the byte totals added
    // above stay.
    --requestsCount_;
    refuse("The request could not be queued");
    return false;
  }
  return true;
}

// Pre-requests are never added to requestsCount_ here, so they do not count toward the batch size.
bool NetworkQueue::addHEADOperation(const std::shared_ptr<rl::Operation>& operation) {
  auto request = std::dynamic_pointer_cast<HTTPRequest>(operation);
  if (!request) {
    refuse(kInvalidRequestReason);
    return false;
  }
  request->setRequestMethod("HEAD");
  request->setQueuePriority(kHEADRequestPriority);
  // Accurate progress is forced on whatever the queue's own flag is, so that the HEAD's response
  // can report the download size.
  request->setShowAccurateProgress(true);
  request->setQueue(weak_from_this());
  if (!rl::OperationQueue::addOperation(request)) {
    refuse("The request could not be queued");
    return false;
  }
  return true;
}

std::shared_ptr<NetworkQueue> NetworkQueue::copy() const {
  auto q = queue();
  Callbacks cb = callbacks();
  {
    // Only this thread can reach the new queue q yet. Holding its lock while taking this queue's
    // lock therefore cannot wait on another thread.
    std::lock_guard lock(q->lock_);
    q->callbacks_ = cb;
    std::lock_guard ownLock(lock_);
    q->userInfo_ = userInfo_.deepCopy();
  }
  // The requests, byte counters and lastError are not copied. The copy starts suspended, as every
  // queue from queue() does.
  q->setShouldCancelAllRequestsOnFailure(shouldCancelAllRequestsOnFailure());
  q->setShowAccurateProgress(showAccurateProgress());
  return q;
}

// ---------------------------------------------------------------------------------------------------
// Accessors

NetworkQueue::Callbacks NetworkQueue::callbacks() const {
  // The copy lets selectors run without lock_ held. A selector may then call reset() or a setter
  // without deadlocking on the non-recursive std::mutex.
  std::lock_guard lock(lock_);
  return callbacks_;
}

std::weak_ptr<HTTPRequestDelegate> NetworkQueue::delegate() const {
  std::lock_guard lock(lock_);
  return callbacks_.delegate;
}

// One locked assignment serves every Callbacks field; T is deduced from both arguments, which must
// agree.
template <class T>
void NetworkQueue::setCallback(T Callbacks::*field, T value) {
  std::lock_guard lock(lock_);
  callbacks_.*field = std::move(value);
}

void NetworkQueue::setDelegate(std::weak_ptr<HTTPRequestDelegate> delegate) {
  setCallback(&Callbacks::delegate, std::move(delegate));
}
void NetworkQueue::setRequestDidStartSelector(RequestSelector s) {
  setCallback(&Callbacks::didStart, std::move(s));
}
void NetworkQueue::setRequestDidReceiveResponseHeadersSelector(HeadersSelector s) {
  setCallback(&Callbacks::didReceiveResponseHeaders, std::move(s));
}
void NetworkQueue::setRequestWillRedirectSelector(RedirectSelector s) {
  setCallback(&Callbacks::willRedirect, std::move(s));
}
void NetworkQueue::setRequestDidFinishSelector(RequestSelector s) {
  setCallback(&Callbacks::didFinish, std::move(s));
}
void NetworkQueue::setRequestDidFailSelector(RequestSelector s) {
  setCallback(&Callbacks::didFail, std::move(s));
}
void NetworkQueue::setQueueDidFinishSelector(QueueSelector s) {
  setCallback(&Callbacks::queueDidFinish, std::move(s));
}

// Each check copies the whole Callbacks under the lock to test a single field.
bool NetworkQueue::hasRequestDidStartSelector() const { return callbacks().didStart != nullptr; }
bool NetworkQueue::hasRequestDidReceiveResponseHeadersSelector() const {
  return callbacks().didReceiveResponseHeaders != nullptr;
}
bool NetworkQueue::hasRequestWillRedirectSelector() const { return callbacks().willRedirect != nullptr; }
bool NetworkQueue::hasRequestDidFinishSelector() const { return callbacks().didFinish != nullptr; }
bool NetworkQueue::hasRequestDidFailSelector() const { return callbacks().didFail != nullptr; }
bool NetworkQueue::hasQueueDidFinishSelector() const { return callbacks().queueDidFinish != nullptr; }

std::weak_ptr<HTTPProgressDelegate> NetworkQueue::uploadProgressDelegate() const {
  std::lock_guard lock(lock_);
  return callbacks_.uploadProgressDelegate;
}

void NetworkQueue::setUploadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> delegate) {
  {
    std::lock_guard lock(lock_);
    callbacks_.uploadProgressDelegate = delegate;
  }
  // The reset is posted after the lock is released; the stored delegate is zeroed even when it was
  // already set.
  resetProgressDelegate(delegate);
}

std::weak_ptr<HTTPProgressDelegate> NetworkQueue::downloadProgressDelegate() const {
  std::lock_guard lock(lock_);
  return callbacks_.downloadProgressDelegate;
}

void NetworkQueue::setDownloadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> delegate) {
  {
    std::lock_guard lock(lock_);
    callbacks_.downloadProgressDelegate = delegate;
  }
  resetProgressDelegate(delegate);
}

core::Value NetworkQueue::userInfo() const {
  std::lock_guard lock(lock_);
  return userInfo_;
}

void NetworkQueue::setUserInfo(core::Value info) {
  std::lock_guard lock(lock_);
  userInfo_ = std::move(info);
}

// ---------------------------------------------------------------------------------------------------
// Progress

void NetworkQueue::resetProgressDelegate(const std::weak_ptr<HTTPProgressDelegate>& delegate) {
  // Nothing is posted for an expired delegate. The lambda locks it again on the main thread, since
  // it may expire in between.
  if (delegate.expired()) return;
  rl::performOnMainThread(
      [delegate] {
        if (auto d = delegate.lock()) d->setProgress(0.0f);
      },
      false);
}

void NetworkQueue::addTo(std::atomic<std::uint64_t>& counter, std::int64_t amount) {
  // Amounts may be negative (a retried upload takes back what it had sent); a counter never drops
  // below 0.
  std::uint64_t current = counter.load();
  // compare_exchange_weak reloads current when it fails, including spurious failures, so the next
  // value is recomputed from fresh data.
  for (;;) {
    std::uint64_t next;
    if (amount >= 0) {
      next = current + static_cast<std::uint64_t>(amount);
    } else {
      // Negating amount + 1 avoids negating INT64_MIN. For amount -5, taken is 4 + 1 = 5, and a
      // counter at 3 then drops to 0.
      const std::uint64_t taken = static_cast<std::uint64_t>(-(amount + 1)) + 1;
      next = taken > current ? 0 : current - taken;
    }
    if (counter.compare_exchange_weak(current, next)) return;
  }
}

float NetworkQueue::fraction(std::uint64_t progress, std::uint64_t total) {
  // A zero total gives 0 rather than dividing by zero. The result is not clamped, so progress
  // above the total gives more than 1; 250 of 1000 gives 0.25.
  if (total == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(progress) / static_cast<double>(total));
}

void NetworkQueue::requestDidReceiveBytes(const std::shared_ptr<HTTPRequest>& request, std::int64_t bytes) {
  // Two separate loads build the fraction, and it is captured by value. Later byte reports
  // therefore do not change what this post shows.
  addTo(bytesDownloadedSoFar_, bytes);
  if (auto d = downloadProgressDelegate().lock()) {
    const float value = fraction(bytesDownloadedSoFar(), totalBytesToDownload());
    rl::performOnMainThread([d, value] { d->setProgress(value); }, false);
  }
}

void NetworkQueue::requestDidSendBytes(const std::shared_ptr<HTTPRequest>& request, std::int64_t bytes) {
  addTo(bytesUploadedSoFar_, bytes);
  if (auto d = uploadProgressDelegate().lock()) {
    const float value = fraction(bytesUploadedSoFar(), totalBytesToUpload());
    rl::performOnMainThread([d, value] { d->setProgress(value); }, false);
  }
}

void NetworkQueue::requestIncrementDownloadSizeBy(const std::shared_ptr<HTTPRequest>& request,
                                                  std::int64_t amount) {
  // Negative amounts shrink the total, stopping at 0, through addTo.
  addTo(totalBytesToDownload_, amount);
}

void NetworkQueue::requestIncrementUploadSizeBy(const std::shared_ptr<HTTPRequest>& request,
                                                std::int64_t amount) {
  addTo(totalBytesToUpload_, amount);
}

// ---------------------------------------------------------------------------------------------------
// Notices. The delegate and the selectors are read at each call: a delegate may reset the queue from
// inside one of them.

void NetworkQueue::requestStarted(const std::shared_ptr<HTTPRequest>& request) {
  // A selector runs only when the delegate is still alive and the selector is set.
  Callbacks cb = callbacks();
  if (auto d = cb.delegate.lock(); d && cb.didStart) cb.didStart(*d, request);
}

void NetworkQueue::requestDidReceiveResponseHeaders(const std::shared_ptr<HTTPRequest>& request,
                                                    const core::Value& headers) {
  Callbacks cb = callbacks();
  if (auto d = cb.delegate.lock(); d && cb.didReceiveResponseHeaders)
    cb.didReceiveResponseHeaders(*d, request, headers);
}

void NetworkQueue::requestWillRedirectToURL(const std::shared_ptr<HTTPRequest>& request,
                                            const core::URL& url) {
  Callbacks cb = callbacks();
  if (auto d = cb.delegate.lock(); d && cb.willRedirect) cb.willRedirect(*d, request, url);
}

void NetworkQueue::requestFinished(const std::shared_ptr<HTTPRequest>& request) {
  // Locking self keeps the queue alive through the callbacks and gives queueDidFinish a
  // shared_ptr. For a queue no shared_ptr owns, self is empty and queueDidFinish is skipped.
  auto self = weak_from_this().lock();
  int left = requestsCount_.load();
  // The loop decrements only while the count is positive. On success, left holds the old value,
  // which the next line turns into the new one. A count of 1 gives left 0, and queueDidFinish
  // fires; a count already at 0 also yields 0.
  while (left > 0 && !requestsCount_.compare_exchange_weak(left, left - 1)) {
  }
  left = left > 0 ? left - 1 : 0;
  {
    Callbacks cb = callbacks();
    // didFinish runs before queueDidFinish, so the delegate sees the last request before the batch
    // ends.
    if (auto d = cb.delegate.lock(); d && cb.didFinish) cb.didFinish(*d, request);
  }
  if (left == 0 && self) {
    Callbacks cb = callbacks();
    if (auto d = cb.delegate.lock(); d && cb.queueDidFinish) cb.queueDidFinish(*d, self);
  }
}

void NetworkQueue::requestFailed(const std::shared_ptr<HTTPRequest>& request) {
  auto self = weak_from_this().lock();
  int left = requestsCount_.load();
  while (left > 0 && !requestsCount_.compare_exchange_weak(left, left - 1)) {
  }
  left = left > 0 ? left - 1 : 0;
  {
    Callbacks cb = callbacks();
    if (auto d = cb.delegate.lock(); d && cb.didFail) cb.didFail(*d, request);
  }
  if (left == 0 && self) {
    Callbacks cb = callbacks();
    if (auto d = cb.delegate.lock(); d && cb.queueDidFinish) cb.queueDidFinish(*d, self);
  }
  // The count is read again after the notices. For example, with three requests, one failure
  // leaves 2 and cancels the rest; the last failure leaves 0 and cancels nothing.
  if (shouldCancelAllRequestsOnFailure() && requestsCount_.load() > 0) cancelAllOperations();
}

void NetworkQueue::authenticationNeededForRequest(const std::shared_ptr<HTTPRequest>& request) {
  // Authentication goes straight to the delegate's own method, not through a selector, and only
  // when the delegate answers respondsTo first.
  if (auto d = delegate().lock(); d && d->respondsToAuthenticationNeededForRequest())
    d->authenticationNeededForRequest(request);
}

void NetworkQueue::proxyAuthenticationNeededForRequest(const std::shared_ptr<HTTPRequest>& request) {
  if (auto d = delegate().lock(); d && d->respondsToProxyAuthenticationNeededForRequest())
    d->proxyAuthenticationNeededForRequest(request);
}

bool NetworkQueue::respondsToRequestWillRedirectToURL() const {
  Callbacks cb = callbacks();
  // Both are needed because requestWillRedirectToURL calls the selector only when the delegate is
  // alive and the selector is set.
  return cb.willRedirect && !cb.delegate.expired();
}

bool NetworkQueue::respondsToAuthenticationNeededForRequest() const {
  auto d = delegate().lock();
  return d && d->respondsToAuthenticationNeededForRequest();
}

bool NetworkQueue::respondsToProxyAuthenticationNeededForRequest() const {
  // The answer reflects the delegate at this moment; a delegate that expires before the notice
  // arrives gets nothing.
  auto d = delegate().lock();
  return d && d->respondsToProxyAuthenticationNeededForRequest();
}
