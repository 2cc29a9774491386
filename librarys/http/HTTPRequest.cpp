// HTTPRequest: the request's data model, start, cancel, body and request headers.

#include "librarys/http/HTTPRequest.h"
#include "platform/net/HTTPAuthentication.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <typeinfo>

#include "librarys/http/DataCompressor.h"
#include "librarys/http/DataDecompressor.h"
#include "librarys/http/HTTPInputStream.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Paths.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Text.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/Transport.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

namespace httpdetail {

// Seconds from the real clock, ignoring any clock set on a request; clock() further down is the
// accessor that prefers a request's own clock.
double now() { return rl::Clock::real()->now(); }

// Builds a 32-character uppercase hex name from two 64-bit draws; it names the temporary body,
// compressed-body and download files under the temporary directory.
std::string uniqueString() {
  static std::mutex lock;
  static std::mt19937_64 engine{std::random_device{}()};
  // The engine and its seeding are shared by every caller in the process, so each pair of draws is
  // taken under one static mutex.
  std::lock_guard guard(lock);
  char text[40];
  // Each %016llX pads one 64-bit draw to exactly 16 digits, so the text is always 32 characters
  // plus the terminator and fits the 40-byte buffer.
  std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(engine()),
                static_cast<unsigned long long>(engine()));
  return text;
}

// Returns the size stat reports; on failure returns nullopt and, only when underlying is non-null,
// fills it with errno and its message in the POSIX domain.
std::optional<std::uint64_t> fileSize(const std::string& path, core::Error* underlying) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (underlying) *underlying = core::Error("NSPOSIXErrorDomain", errno, std::strerror(errno));
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace httpdetail

namespace {

// Header names are matched case-insensitively everywhere in this file, so "content-length" and
// "Content-Length" count as the same header.
bool isHeaderNamed(const std::string& key, std::string_view name) {
  return core::equalsIgnoringCase(key, name);
}

// Flattens an error to its domain, code and description so it can sit under
// kHTTPUnderlyingErrorKey; the nested error's own userInfo is not carried over.
core::Value underlyingValue(const core::Error& e) {
  return core::Value(
      core::Dictionary{{"domain", e.domain}, {"code", e.code}, {"description", e.description}});
}

// Gives the readable type name of a caught exception for the failure raised in runMain, falling
// back to the raw mangled name when demangling does not succeed.
std::string demangledName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : type.name();
  // __cxa_demangle returns a malloc'd buffer, so it is released with free; when demangling failed
  // the pointer is null and free does nothing.
  std::free(name);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Creation

HTTPRequest::HTTPRequest(std::optional<core::URL> url, std::shared_ptr<HTTPRequestContext> context)
    : impl_(std::make_unique<Impl>()) {
  // A null context falls back to the default one; every following line reads defaults from
  // impl_->context, so it has to be chosen first.
  impl_->context = context ? std::move(context) : HTTPRequestContext::defaultContext();
  impl_->url = std::move(url);
  // Timeout and cache are copied from the context at construction, so later changes to the
  // context's defaults do not reach this request.
  impl_->timeOutSeconds = impl_->context->defaultTimeOutSeconds();
  impl_->runLoopMode = rl::kDefaultMode;
  impl_->requestHeaders = core::Value::newDictionary();
  // blocks stays non-null for the request's life: releaseBlocksOnMainThread swaps in a fresh
  // holder instead of emptying it, so the block setters never see null.
  impl_->blocks = std::make_shared<Blocks>();
  impl_->downloadCache = impl_->context->defaultCache();
  // Default selectors forward each event to the matching delegate method; copy() carries over only
  // the start, finish and fail selectors, so a copy gets these defaults for the rest.
  impl_->didStartSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) {
    d.requestStarted(r);
  };
  impl_->didReceiveResponseHeadersSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r,
                                                const core::Value& h) {
    d.requestDidReceiveResponseHeaders(r, h);
  };
  impl_->willRedirectSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r,
                                   const core::URL& u) { d.requestWillRedirectToURL(r, u); };
  impl_->didFinishSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) {
    d.requestFinished(r);
  };
  impl_->didFailSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r) {
    d.requestFailed(r);
  };
  impl_->didReceiveDataSelector = [](HTTPRequestDelegate& d, const std::shared_ptr<HTTPRequest>& r,
                                     const std::string& data) { d.requestDidReceiveData(r, data); };
}

HTTPRequest::~HTTPRequest() {
  // The keep-alive and status timers are invalidated first, so neither fires again once teardown
  // begins.
  if (impl_->statusTimer) impl_->statusTimer->invalidate();
  if (impl_->synchronousKeepAlive) impl_->synchronousKeepAlive->invalidate();
  // A stream still held here is no longer scheduled anywhere; one kept open for a pooled connection
  // stays with the pool.
  if (impl_->readStream && !(impl_->connectionInfo && impl_->connectionInfo->stream == impl_->readStream)) {
    // The stream's client is cleared before the close, so the stream is left with no link back to
    // the request being destroyed.
    impl_->readStream->setClient(0, nullptr);
    impl_->readStream->close();
  }
  closeFileOutputs();
  // The upload write descriptor is open only while body bytes are appended; buildPostBody closes
  // it and sets it to -1.
  if (impl_->postBodyWriteFd >= 0) ::close(impl_->postBodyWriteFd);
  if (impl_->postBodyReadStream) impl_->postBodyReadStream->close();
  // Even from the destructor the closures are handed to the main thread to be released rather than
  // dropped here.
  if (impl_->blocks) releaseBlocks(std::move(impl_->blocks));
}

// make_shared is required: shared() relies on shared_from_this, which throws bad_weak_ptr for a
// request not owned by a shared_ptr.
std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<core::URL> url) {
  return std::make_shared<HTTPRequest>(std::move(url));
}

std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<core::URL> url,
                                                         std::shared_ptr<HTTPRequestContext> context) {
  return std::make_shared<HTTPRequest>(std::move(url), std::move(context));
}

const std::shared_ptr<HTTPRequestContext>& HTTPRequest::context() const { return impl_->context; }

HTTPRequestContext& HTTPRequest::requestContext() const { return *impl_->context; }

// Dereferences the context's state_ directly, so it relies on every context having one.
HTTPRequestContextState& HTTPRequest::contextState() const { return *impl_->context->state_; }

std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<core::URL> url,
                                                         std::shared_ptr<HTTPDownloadCache> cache) {
  return requestWithURL(std::move(url), std::move(cache), UseDefaultCachePolicy);
}

// The request starts on the default context, and the given cache and policy then replace the cache
// and policy defaults taken from it.
std::shared_ptr<HTTPRequest> HTTPRequest::requestWithURL(std::optional<core::URL> url,
                                                         std::shared_ptr<HTTPDownloadCache> cache,
                                                         int cachePolicy) {
  auto request = requestWithURL(std::move(url));
  request->setDownloadCache(std::move(cache));
  request->setCachePolicy(cachePolicy);
  return request;
}

std::shared_ptr<HTTPRequest> HTTPRequest::shared() {
  // shared_from_this is inherited from a base type, so its result is cast down to HTTPRequest; it
  // works only while some shared_ptr owns this request.
  return std::static_pointer_cast<HTTPRequest>(shared_from_this());
}

std::shared_ptr<const HTTPRequest> HTTPRequest::shared() const {
  return std::static_pointer_cast<const HTTPRequest>(shared_from_this());
}

std::shared_ptr<HTTPRequest> HTTPRequest::makeEmptyCopy(std::optional<core::URL> url) const {
  // Shares only the context with this request; every other setting is left at its constructor
  // default and callers copy what they need.
  return requestWithURL(std::move(url), impl_->context);
}

// The same text serves as the error's description and as its localized description in userInfo.
core::Error HTTPRequest::makeError(int code, const std::string& text) {
  return core::Error(kHTTPRequestErrorDomain, code, text,
                     core::Value(core::Dictionary{{kHTTPLocalizedDescriptionKey, text}}));
}

void HTTPRequest::failWithCode(int code, const std::string& text,
                               const std::optional<core::Error>& underlying) {
  core::Error e = makeError(code, text);
  // The underlying error, when given, is stored flattened under kHTTPUnderlyingErrorKey next to
  // the request's own code and text.
  if (underlying) e.userInfo.set(kHTTPUnderlyingErrorKey, underlyingValue(*underlying));
  failWithError(e);
}

// ---------------------------------------------------------------------------------------------------
// Starting and stopping

void HTTPRequest::startAsynchronous() { sharedQueue().addOperation(shared()); }

// Runs the whole exchange on the caller's run loop in the request mode and returns only after the
// request is over.
void HTTPRequest::startSynchronous() {
  rl::assertBlockingAllowed("a synchronous request (HTTPRequest::startSynchronous)");
  rl::RunLoop& loop = rl::RunLoop::current();
  {
    // These fields are set together under cancelledLock because performOnRequestThread and
    // cancelOnRequestThread read them under the same lock to decide to post a cancel onto this
    // loop.
    std::lock_guard lock(impl_->cancelledLock);
    setSynchronous(true);
    impl_->runLoopMode = rl::kHTTPRequestMode;
    impl_->requestRunLoop = &loop;
    impl_->inProgress = true;
  }
  // Delegates and blocks of a run on the main thread are called between passes, never under a lock.
  const bool onMain = rl::RunLoop::isMainThread();
  // Set only for a run on the main thread and cleared again at the end, after the last flush.
  if (onMain) impl_->runsSynchronouslyOnMain = true;
  // A request already cancelled or complete skips the run loop entirely, but inProgress is still
  // cleared at the end.
  if (!isCancelled() && !impl_->complete) {
    auto self = shared();
    // Keeps the loop waiting for the request's work even while it has no stream or timer of its own.
    impl_->synchronousKeepAlive = rl::Timer::make(1e9, true, [](rl::Timer&) {});
    // Added only in the request mode, which is the mode every runOnce below waits in.
    loop.addTimer(impl_->synchronousKeepAlive, rl::kHTTPRequestMode);
    // isSynchronous is already true, so main() does not hop threads and runs runMain here.
    main();
    flushMainThreadCalls();
    // Over when complete, unless a redirect waits for its delegate's confirmation.
    while (!impl_->complete || impl_->redirectConfirmationPending) {
      // Each pass waits up to 1e9 seconds in the request mode, then runs the delegate and block
      // calls it queued before checking completion again.
      loop.runOnce(rl::kHTTPRequestMode, 1e9);
      flushMainThreadCalls();
    }
    // The keep-alive timer is invalidated and dropped here, so a later synchronous start makes a
    // new one.
    impl_->synchronousKeepAlive->invalidate();
    impl_->synchronousKeepAlive.reset();
  }
  // One more flush after the loop, so the calls queued by the final pass (finish or failure) run
  // before the caller gets control back.
  flushMainThreadCalls();
  if (onMain) impl_->runsSynchronouslyOnMain = false;
  std::lock_guard lock(impl_->cancelledLock);
  // Once inProgress is false, a cancel goes to the network thread instead of this loop.
  impl_->inProgress = false;
}

void HTTPRequest::main() {
  // Only an asynchronous call made off the network thread hops; on the network thread, or when
  // synchronous, setup runs right away.
  if (!impl_->isSynchronous && !isNetworkThread()) {
    // Started by the queue on one of its workers: the exchange runs on the network thread.
    impl_->inProgress = true;
    auto self = shared();
    // Capturing self keeps the request alive until the network thread runs it; there
    // isNetworkThread() holds, so this branch is skipped.
    threadForRequest(self).post([self] { self->main(); }, rl::kDefaultMode);
    return;
  }
  runMain();
}

void HTTPRequest::runMain() {
  // All setup happens under cancelledLock, so a cancel cannot slip in between building the message
  // and starting it.
  std::lock_guard lock(impl_->cancelledLock);
  try {
    impl_->requestRunLoop = &rl::RunLoop::current();
    // An error already set before the run (such as a cancel) ends the request as finished without
    // touching the network.
    if (impl_->error) {
      impl_->complete = true;
      markAsFinished();
      return;
    }
    // complete and didUseCachedResponse are reset because runMain runs again for redirects and
    // retries on the same request.
    impl_->complete = false;
    impl_->didUseCachedResponse = false;
    // The deadline counts from the first attempt: redirects and retries run on the same one.
    if (!impl_->startTime) impl_->startTime = clock()->now();
    if (!impl_->url || impl_->url->host.empty() ||
        (impl_->url->scheme != "http" && impl_->url->scheme != "https")) {
      failWithError(makeError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)"));
      return;
    }
    // A request with a main request is a HEAD copy from HEADRequest: it builds no body of its own
    // and takes its headers from the main request.
    auto mainRequest = impl_->mainRequest.lock();
    if (!mainRequest) {
      buildPostBody();
      // buildPostBody reports failures through failWithError, which sets error, so setup stops at
      // once.
      if (impl_->error) return;
    }
    // Only GET uses the download cache; this runs after buildPostBody because a body can switch
    // GET to POST, which then drops the cache.
    if (impl_->requestMethod != "GET") impl_->downloadCache.reset();

    impl_->request = net::HTTPMessage::createRequest(impl_->requestMethod, *impl_->url,
                                                     impl_->useHTTPVersionOne ? "HTTP/1.0" : "HTTP/1.1");
    if (!impl_->request) {
      failWithError(makeError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)"));
      return;
    }
    // The main request's headers are built first, so the copy made in buildRequestHeaders already
    // holds its cookie, agent, encoding and range headers.
    if (mainRequest) mainRequest->buildRequestHeaders();
    // A second run skips header building because haveBuiltRequestHeaders stays set.
    buildRequestHeaders();
    if (impl_->error) return;

    if (impl_->downloadCache) {
      // The cache's default policy replaces UseDefaultCachePolicy once; later runs keep the
      // resolved value.
      if (impl_->cachePolicy == UseDefaultCachePolicy)
        impl_->cachePolicy = impl_->downloadCache->defaultCachePolicy();
      if (impl_->downloadCache->canUseCachedDataForRequest(*this)) {
        // A usable cached response is served by useDataFromCache, and no network request is
        // started.
        useDataFromCache();
        return;
      }
      // When asking the server is allowed, the cached Etag and Last-Modified values become
      // conditional headers so the server may answer that nothing changed; keys are looked up
      // exactly as "Etag" and "Last-Modified".
      if (impl_->cachePolicy & (AskServerIfModifiedWhenStaleCachePolicy | AskServerIfModifiedCachePolicy)) {
        core::Value cached = impl_->downloadCache->cachedResponseHeadersForURL(*impl_->url);
        if (cached.isDictionary()) {
          if (cached.contains("Etag")) addRequestHeader("If-None-Match", cached["Etag"].toString());
          if (cached.contains("Last-Modified"))
            addRequestHeader("If-Modified-Since", cached["Last-Modified"].toString());
        }
      }
    }

    // Authorization runs before the header copy below, so a Basic header it adds to requestHeaders
    // is sent; other schemes apply to the built message directly.
    applyAuthorizationHeader();

    // Every entry of requestHeaders is written into the message by its string value; a header
    // already placed on the message under the same name is set again here.
    for (const auto& [name, value] : impl_->requestHeaders.dict()) {
      // A header that could break the request apart (a line end in its value) is refused as a whole.
      if (!impl_->request->setHeaderFieldValue(name, value.toString())) {
        failWithError(makeError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)"));
        return;
      }
    }

    // startRequest runs only when configureProxies returns true.
    if (configureProxies()) startRequest();
  } catch (const std::exception& e) {
    // Any std::exception thrown during setup fails the request: the code is
    // UnhandledExceptionError, the description is the exception's type name, and what() becomes
    // both the failure reason and the underlying error's description.
    core::Error underlying(kHTTPRequestErrorDomain, UnhandledExceptionError, e.what());
    core::Error err = makeError(UnhandledExceptionError, demangledName(typeid(e)));
    err.userInfo.set(kHTTPLocalizedFailureReasonKey, e.what());
    err.userInfo.set(kHTTPUnderlyingErrorKey, underlyingValue(underlying));
    failWithError(err);
  }
}

void HTTPRequest::performOnRequestThread(std::function<void()> fn) {
  // Decides under cancelledLock where work on this request must run, using the same fields
  // startSynchronous sets.
  std::unique_lock lock(impl_->cancelledLock);
  if (impl_->isSynchronous && impl_->inProgress && impl_->requestRunLoop) {
    // A synchronous request still running gets the work posted to its caller's loop in its own
    // mode, where the runOnce passes pick it up.
    impl_->requestRunLoop->post(std::move(fn), impl_->runLoopMode);
    return;
  }
  // The lock is released before the request's network thread is looked up and posted to.
  lock.unlock();
  threadForRequest(shared()).post(std::move(fn), rl::kDefaultMode);
}

void HTTPRequest::cancel() {
  auto self = shared();
  // A cancel may come from any thread; the real work happens on the request's thread, with self
  // kept alive until then.
  performOnRequestThread([self] { self->cancelOnRequestThread(); });
}

void HTTPRequest::cancelOnRequestThread() {
  std::lock_guard lock(impl_->cancelledLock);
  // A cancel is done at most once: after completion or an earlier cancel it does nothing.
  if (impl_->complete || isCancelled()) return;
  if (impl_->isSynchronous && impl_->inProgress && impl_->requestRunLoop &&
      &rl::RunLoop::current() != impl_->requestRunLoop) {
    // The synchronous request has started on its caller's thread meanwhile: cancel it there.
    auto self = shared();
    impl_->requestRunLoop->post([self] { self->cancelOnRequestThread(); }, impl_->runLoopMode);
    return;
  }
  auto self = shared();  // alive across the cancel
  // The failure is reported first, then complete is set and the load stopped, and only the last
  // step marks the operation cancelled.
  failWithError(makeError(RequestCancelledErrorType, "The request was cancelled"));
  impl_->complete = true;
  cancelLoad();
  rl::Operation::cancel();
}

void HTTPRequest::clearDelegatesAndCancel() {
  {
    // Delegates and the queue are cleared under the lock before the cancel, so the cancel's
    // failure reaches none of them.
    std::lock_guard lock(impl_->cancelledLock);
    impl_->delegate.reset();
    impl_->queue.reset();
    impl_->uploadProgressDelegate.reset();
    impl_->downloadProgressDelegate.reset();
  }
  // The blocks are swapped out too, so the failure raised by cancel() calls no old block either.
  releaseBlocksOnMainThread();
  cancel();
}

bool HTTPRequest::isCancelled() const {
  // Read under cancelledLock to pair with cancelOnRequestThread, which marks the operation
  // cancelled while holding the same lock.
  std::lock_guard lock(impl_->cancelledLock);
  return rl::Operation::isCancelled();
}

std::optional<core::Error> HTTPRequest::error() const {
  std::lock_guard lock(impl_->cancelledLock);
  // Returns a copy of the error taken under the lock.
  return impl_->error;
}

// ---------------------------------------------------------------------------------------------------
// Blocks

void HTTPRequest::releaseBlocks(std::shared_ptr<Blocks> blocks) {
  // A null holder is a no-op.
  if (!blocks) return;
  // The closures (and what they hold) go away on the main thread.
  rl::performOnMainThread([blocks = std::move(blocks)]() mutable { blocks.reset(); }, false);
}

void HTTPRequest::releaseBlocksOnMainThread() {
  // The old holder is swapped for an empty one under the lock and released outside it, so a setter
  // running meanwhile always finds a non-null holder.
  std::shared_ptr<Blocks> old;
  {
    std::lock_guard lock(impl_->cancelledLock);
    old = std::move(impl_->blocks);
    impl_->blocks = std::make_shared<Blocks>();
  }
  releaseBlocks(std::move(old));
}

// Each generated setter replaces one closure in the current holder under cancelledLock.
#define HTTP_BLOCK_SETTER(Setter, Type, field)  \
  void HTTPRequest::Setter(Type b) {            \
    std::lock_guard lock(impl_->cancelledLock); \
    impl_->blocks->field = std::move(b);        \
  }
HTTP_BLOCK_SETTER(setStartedBlock, BasicBlock, started)
HTTP_BLOCK_SETTER(setHeadersReceivedBlock, HeadersBlock, headersReceived)
HTTP_BLOCK_SETTER(setCompletionBlock, BasicBlock, completion)
HTTP_BLOCK_SETTER(setFailedBlock, BasicBlock, failure)
HTTP_BLOCK_SETTER(setBytesReceivedBlock, ProgressBlock, bytesReceived)
HTTP_BLOCK_SETTER(setBytesSentBlock, ProgressBlock, bytesSent)
HTTP_BLOCK_SETTER(setDownloadSizeIncrementedBlock, SizeBlock, downloadSizeIncremented)
HTTP_BLOCK_SETTER(setUploadSizeIncrementedBlock, SizeBlock, uploadSizeIncremented)
HTTP_BLOCK_SETTER(setDataReceivedBlock, DataBlock, dataReceived)
HTTP_BLOCK_SETTER(setAuthenticationNeededBlock, BasicBlock, authenticationNeeded)
HTTP_BLOCK_SETTER(setProxyAuthenticationNeededBlock, BasicBlock, proxyAuthenticationNeeded)
HTTP_BLOCK_SETTER(setRequestRedirectedBlock, BasicBlock, requestRedirected)
#undef HTTP_BLOCK_SETTER

// ---------------------------------------------------------------------------------------------------
// Locked accessors

std::optional<core::URL> HTTPRequest::url() const {
  std::lock_guard lock(impl_->cancelledLock);
  // Returns a copy taken under the lock; the accessors below all follow this pattern.
  return impl_->url;
}

void HTTPRequest::setURL(std::optional<core::URL> newURL) {
  std::lock_guard lock(impl_->cancelledLock);
  // Setting an equal URL changes nothing; a different one drops the authentication state, the
  // built message and any redirect URL tied to the old one.
  if (impl_->url == newURL) return;
  impl_->url = std::move(newURL);
  impl_->requestAuthentication.reset();
  impl_->proxyAuthentication.reset();
  impl_->request.reset();
  impl_->redirectURL.reset();
}

std::string HTTPRequest::requestMethod() const {
  std::lock_guard lock(impl_->cancelledLock);
  return impl_->requestMethod;
}

void HTTPRequest::setRequestMethod(std::string method) {
  std::lock_guard lock(impl_->cancelledLock);
  if (impl_->requestMethod == method) return;
  impl_->requestMethod = std::move(method);
  // POST, PUT or any body already present turns persistent connections off; nothing here turns
  // them back on, so switching back to GET with no body leaves the flag as it was.
  if (impl_->requestMethod == "POST" || impl_->requestMethod == "PUT" || !impl_->postBody.empty() ||
      !impl_->postBodyFilePath.empty())
    impl_->shouldAttemptPersistentConnection = false;
}

std::weak_ptr<HTTPRequestDelegate> HTTPRequest::delegate() const {
  std::lock_guard lock(impl_->cancelledLock);
  // Delegates and the queue are held weakly, so the request never keeps them alive.
  return impl_->delegate;
}
void HTTPRequest::setDelegate(std::weak_ptr<HTTPRequestDelegate> d) {
  std::lock_guard lock(impl_->cancelledLock);
  impl_->delegate = std::move(d);
}
std::weak_ptr<HTTPRequestQueue> HTTPRequest::queue() const {
  std::lock_guard lock(impl_->cancelledLock);
  return impl_->queue;
}
void HTTPRequest::setQueue(std::weak_ptr<HTTPRequestQueue> q) {
  std::lock_guard lock(impl_->cancelledLock);
  impl_->queue = std::move(q);
}
std::weak_ptr<HTTPProgressDelegate> HTTPRequest::uploadProgressDelegate() const {
  std::lock_guard lock(impl_->cancelledLock);
  return impl_->uploadProgressDelegate;
}
void HTTPRequest::setUploadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> d) {
  std::lock_guard lock(impl_->cancelledLock);
  impl_->uploadProgressDelegate = std::move(d);
}
std::weak_ptr<HTTPProgressDelegate> HTTPRequest::downloadProgressDelegate() const {
  std::lock_guard lock(impl_->cancelledLock);
  return impl_->downloadProgressDelegate;
}
void HTTPRequest::setDownloadProgressDelegate(std::weak_ptr<HTTPProgressDelegate> d) {
  std::lock_guard lock(impl_->cancelledLock);
  impl_->downloadProgressDelegate = std::move(d);
}

std::shared_ptr<HTTPRequestDelegate> HTTPRequest::lockedDelegate() const {
  std::lock_guard lock(impl_->cancelledLock);
  // Gives a strong reference for the length of a callback, or null once the delegate is gone.
  return impl_->delegate.lock();
}

std::shared_ptr<HTTPRequestQueue> HTTPRequest::lockedQueue() const {
  std::lock_guard lock(impl_->cancelledLock);
  return impl_->queue.lock();
}

// ---------------------------------------------------------------------------------------------------
// Body

void HTTPRequest::addRequestHeader(const std::string& header, const std::string& value) {
  // A missing or non-dictionary header store is replaced by an empty dictionary before use.
  if (!impl_->requestHeaders.isDictionary()) impl_->requestHeaders = core::Value::newDictionary();
  core::Dictionary headers = impl_->requestHeaders.dict();
  for (const std::string& key : headers.keys())
    if (key != header && isHeaderNamed(key, header)) headers.remove(key);
  headers.set(header, value);
}

void HTTPRequest::setupPostBody() {
  // In disk mode the body file is created once, with owner-only permissions and truncated; a later
  // call keeps the open descriptor and does not truncate again.
  if (impl_->shouldStreamPostDataFromDisk) {
    if (impl_->postBodyFilePath.empty()) {
      // Only a generated name is marked as a temporary file the request created; a path the caller
      // chose is not.
      impl_->postBodyFilePath = core::Paths::join(core::Paths::temporary(), httpdetail::uniqueString());
      impl_->didCreateTemporaryPostDataFile = true;
    }
    if (impl_->postBodyWriteFd < 0) {
      impl_->postBodyWriteFd =
          ::open(impl_->postBodyFilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
  } else {
    // In memory mode only the flag is set; bytes go to postBody.
    impl_->postBodySetUp = true;
  }
}

void HTTPRequest::appendPostData(std::string_view data) {
  // The body is set up even for empty data, so an empty append still creates the disk file.
  setupPostBody();
  if (data.empty()) return;
  if (impl_->shouldStreamPostDataFromDisk) {
    // A failed open (descriptor -1) and a failed write are treated alike; only the first such
    // error is kept.
    if (impl_->postBodyWriteFd < 0 || !writeToFile(impl_->postBodyWriteFd, impl_->postBodyFilePath, data)) {
      // Remembered, and reported when the request starts: a body that lost bytes is never sent.
      if (!impl_->fileError)
        impl_->fileError = makeError(FileManagementError,
                                     "Failed to write to file at path '" + impl_->postBodyFilePath + "'");
    }
  } else {
    impl_->postBody.append(data);
  }
}

void HTTPRequest::appendPostDataFromFile(const std::string& path) {
  setupPostBody();
  // Only a regular file is read: a FIFO, socket or device there is refused, never waited on.
  const core::RegularFile::Opened opened = core::RegularFile::openForReading(path);
  // On success fdopen takes over the descriptor, so fclose at the end closes it.
  std::FILE* in = opened.fd >= 0 ? ::fdopen(opened.fd, "rb") : nullptr;
  if (!in) {
    // fdopen failed, so the descriptor is still open and is closed here.
    if (opened.fd >= 0) ::close(opened.fd);
    if (!impl_->fileError)
      impl_->fileError = makeError(InternalErrorWhileBuildingRequestType,
                                   opened.missing() || opened.why.empty() ? "No file exists at " + path
                                                                          : path + " is " + opened.why);
    return;
  }
  std::string chunk(262144, '\0');
  for (;;) {
    std::size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    // fread returns 0 both at the end and on a read error; ferror below tells them apart.
    if (n == 0) break;
    appendPostData(std::string_view(chunk.data(), n));
  }
  if (std::ferror(in) && !impl_->fileError)
    impl_->fileError = makeError(InternalErrorWhileBuildingRequestType, "No file exists at " + path);
  std::fclose(in);
}

void HTTPRequest::buildPostBody() {
  // The body is built once; a failure returns before the flag is set, so a later run tries again.
  if (impl_->haveBuiltPostBody) return;
  // An error remembered while appending is raised only here, when the request starts.
  if (impl_->fileError) {
    failWithError(*impl_->fileError);
    return;
  }
  if (!impl_->postBodyFilePath.empty()) {
    // Writing ends here; the body file is read back from its path when the request sends it.
    if (impl_->postBodyWriteFd >= 0) {
      ::close(impl_->postBodyWriteFd);
      impl_->postBodyWriteFd = -1;
    }
    std::string sent = impl_->postBodyFilePath;
    if (impl_->shouldCompressRequestBody) {
      // The compressed file is made only once; a rerun with the path already set reuses it.
      if (impl_->compressedPostBodyFilePath.empty()) {
        impl_->compressedPostBodyFilePath =
            core::Paths::join(core::Paths::temporary(), httpdetail::uniqueString());
        core::Error err;
        if (!DataCompressor::compressDataFromFile(impl_->postBodyFilePath, impl_->compressedPostBodyFilePath,
                                                  &err)) {
          failWithError(err);
          return;
        }
      }
      sent = impl_->compressedPostBodyFilePath;
    }
    core::Error underlying;
    // Content-Length is the size of the file actually sent, which is the compressed one when
    // compression is on.
    auto size = httpdetail::fileSize(sent, &underlying);
    if (!size) {
      failWithCode(FileManagementError, "Failed to get attributes for file at path '" + sent + "'",
                   underlying);
      return;
    }
    impl_->postLength = *size;
  } else if (impl_->shouldCompressRequestBody && !impl_->postBody.empty()) {
    core::Error err;
    auto compressed = DataCompressor::compressData(impl_->postBody, &err);
    if (!compressed) {
      failWithError(err);
      return;
    }
    impl_->compressedPostBody = std::move(*compressed);
    impl_->postLength = impl_->compressedPostBody.size();
  } else {
    impl_->postLength = impl_->postBody.size();
  }
  if (impl_->postLength > 0) {
    // A non-empty body turns GET, DELETE or HEAD into POST; other methods such as PUT are kept,
    // and an empty body adds no Content-Length.
    if (impl_->requestMethod == "GET" || impl_->requestMethod == "DELETE" || impl_->requestMethod == "HEAD")
      setRequestMethod("POST");
    addRequestHeader("Content-Length", std::to_string(impl_->postLength));
  }
  impl_->haveBuiltPostBody = true;
}

// ---------------------------------------------------------------------------------------------------
// Request headers

void HTTPRequest::buildRequestHeaders() {
  if (impl_->haveBuiltRequestHeaders) return;
  // The flag is set before any work, so a failure in updatePartialDownloadSize does not make a
  // later run build the headers again.
  impl_->haveBuiltRequestHeaders = true;
  if (auto mainRequest = impl_->mainRequest.lock()) {
    // A HEAD copy takes every header of its main request, which runMain has already built.
    for (const auto& [name, value] : mainRequest->impl_->requestHeaders.dict())
      addRequestHeader(name, value.toString());
    return;
  }
  // Cookies come first; a User-Agent is added only when no header of that name exists in any case.
  applyCookieHeader();
  bool hasAgent = false;
  for (const std::string& key : impl_->requestHeaders.dict().keys())
    if (isHeaderNamed(key, "User-Agent")) hasAgent = true;
  if (!hasAgent) {
    std::optional<std::string> agent =
        impl_->userAgentString ? impl_->userAgentString : requestContext().defaultUserAgentString();
    if (agent) addRequestHeader("User-Agent", *agent);
  }
  if (impl_->allowCompressedResponse) addRequestHeader("Accept-Encoding", "gzip");
  if (impl_->shouldCompressRequestBody) addRequestHeader("Content-Encoding", "gzip");
  updatePartialDownloadSize();
  // A partial file asks for the rest of the resource: 1000 bytes on disk gives "bytes=1000-".
  if (impl_->partialDownloadSize > 0)
    addRequestHeader("Range", "bytes=" + std::to_string(impl_->partialDownloadSize) + "-");
}

void HTTPRequest::updatePartialDownloadSize() {
  // Only a resumable download with both paths set and the temporary file present is measured;
  // otherwise partialDownloadSize keeps its value.
  if (impl_->allowResumeForFileDownloads && !impl_->downloadDestinationPath.empty() &&
      !impl_->temporaryFileDownloadPath.empty() &&
      core::Paths::fileExists(impl_->temporaryFileDownloadPath)) {
    core::Error underlying;
    auto size = httpdetail::fileSize(impl_->temporaryFileDownloadPath, &underlying);
    if (!size) {
      failWithCode(FileManagementError,
                   "Failed to get attributes for file at path '" + impl_->temporaryFileDownloadPath + "'",
                   underlying);
      return;
    }
    impl_->partialDownloadSize = *size;
  }
}

void HTTPRequest::addBasicAuthenticationHeaderWithUsername(const std::string& username,
                                                           const std::string& password) {
  // Basic credentials are the base64 of "username:password" joined by one colon; the scheme is
  // recorded as Basic.
  addRequestHeader("Authorization", "Basic " + base64forData(username + ":" + password));
  impl_->authenticationScheme = "Basic";
}

void HTTPRequest::applyAuthorizationHeader() {
  // Credentials go with the first request, before any challenge: Basic ones given to the request, else
  // those the session store holds for this place (and for its proxy).
  if (!impl_->shouldPresentCredentialsBeforeChallenge) return;
  // An Authorization header already present in any case wins, and nothing is added.
  bool hasAuthorization = false;
  for (const std::string& key : impl_->requestHeaders.dict().keys())
    if (isHeaderNamed(key, "Authorization")) hasAuthorization = true;
  if (!hasAuthorization) {
    // The request's own credentials are sent only when both are non-empty and the scheme is
    // already Basic.
    if (!impl_->username.empty() && !impl_->password.empty() && impl_->authenticationScheme == "Basic") {
      addBasicAuthenticationHeaderWithUsername(impl_->username, impl_->password);
    } else if (impl_->useSessionPersistence) {
      if (auto entry = findSessionAuthenticationCredentials()) {
        // NTLM belongs to one connection: it is negotiated again when challenged.
        if (entry->authenticationScheme == "NTLM") {
        } else if (entry->authentication) {
          auto auth = std::static_pointer_cast<net::HTTPAuthentication>(entry->authentication);
          net::AuthCredentials c{entry->credentials["username"].toString(),
                                 entry->credentials["password"].toString(),
                                 entry->credentials["domain"].toString()};
          // Stored credentials that cannot be applied, because no message is built yet or apply
          // fails, are removed from the session store.
          if (impl_->request && auth->apply(*impl_->request, c)) {
            impl_->authenticationScheme = entry->authenticationScheme;
          } else {
            requestContext().removeAuthenticationCredentialsFromSessionStore(entry->credentials);
          }
        } else {
          // A stored entry with no authentication object is sent as Basic.
          addBasicAuthenticationHeaderWithUsername(entry->credentials["username"].toString(),
                                                   entry->credentials["password"].toString());
        }
      }
    }
  }
  if (impl_->useSessionPersistence) {
    bool tunnelled =
        impl_->url && core::toLower(impl_->url->scheme) == "https";  // the proxy sees only the CONNECT
    if (auto entry = findSessionProxyAuthenticationCredentials();
        !tunnelled && entry && entry->authentication && entry->authenticationScheme != "NTLM") {
      auto auth = std::static_pointer_cast<net::HTTPAuthentication>(entry->authentication);
      net::AuthCredentials c{entry->credentials["username"].toString(),
                             entry->credentials["password"].toString(),
                             entry->credentials["domain"].toString()};
      // Proxy credentials that cannot be applied are likewise removed from the session store.
      if (!impl_->request || !auth->apply(*impl_->request, c))
        requestContext().removeProxyAuthenticationCredentialsFromSessionStore(entry->credentials);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Response

bool HTTPRequest::isResponseCompressed() const {
  // The response counts as compressed when its Content-Encoding header, in any case, contains
  // "gzip"; the first such header decides.
  if (!impl_->responseHeaders.isDictionary()) return false;
  for (const auto& [name, value] : impl_->responseHeaders.dict())
    if (isHeaderNamed(name, "Content-Encoding")) return core::contains(value.toString(), "gzip");
  return false;
}

std::string HTTPRequest::responseData() const {
  // When inflation is deferred, an inflated copy is returned if one is held; otherwise the raw
  // bytes are inflated on every call, capped at maxResponseDataSize, giving an empty string on
  // failure.
  if (isResponseCompressed() && impl_->shouldWaitToInflateCompressedResponses) {
    if (impl_->inflatedResponseData) return *impl_->inflatedResponseData;
    auto inflated =
        DataDecompressor::uncompressData(impl_->rawResponseData, nullptr, impl_->maxResponseDataSize);
    return inflated ? *inflated : std::string();
  }
  return impl_->rawResponseData;
}

// ---------------------------------------------------------------------------------------------------
// Copies

std::shared_ptr<HTTPRequest> HTTPRequest::HEADRequest() {
  // The HEAD copy shares URL and context and links back through mainRequest; it gets no delegate,
  // body or download paths.
  auto head = makeEmptyCopy(impl_->url);
  head->setRequestMethod("HEAD");
  head->impl_->mainRequest = shared();
  // Headers are deep-copied, so changing either request's headers leaves the other's alone.
  head->impl_->requestHeaders = impl_->requestHeaders.deepCopy();
  head->impl_->requestCookies = impl_->requestCookies;
  head->impl_->useCookiePersistence = impl_->useCookiePersistence;
  head->impl_->useKeychainPersistence = impl_->useKeychainPersistence;
  head->impl_->useSessionPersistence = impl_->useSessionPersistence;
  head->impl_->allowCompressedResponse = impl_->allowCompressedResponse;
  head->impl_->username = impl_->username;
  head->impl_->password = impl_->password;
  head->impl_->domain = impl_->domain;
  head->impl_->proxyUsername = impl_->proxyUsername;
  head->impl_->proxyPassword = impl_->proxyPassword;
  head->impl_->proxyDomain = impl_->proxyDomain;
  head->impl_->proxyHost = impl_->proxyHost;
  head->impl_->proxyPort = impl_->proxyPort;
  head->impl_->proxyType = impl_->proxyType;
  head->impl_->shouldPresentAuthenticationDialog = impl_->shouldPresentAuthenticationDialog;
  head->impl_->shouldPresentProxyAuthenticationDialog = impl_->shouldPresentProxyAuthenticationDialog;
  head->impl_->timeOutSeconds = impl_->timeOutSeconds;
  head->impl_->deadlineSeconds = impl_->deadlineSeconds;
  head->impl_->clock = impl_->clock;
  head->impl_->useHTTPVersionOne = impl_->useHTTPVersionOne;
  head->impl_->validatesSecureCertificate = impl_->validatesSecureCertificate;
  head->impl_->additionalTrustedCertificatesFile = impl_->additionalTrustedCertificatesFile;
  head->impl_->PACurl = impl_->PACurl;
  head->impl_->shouldPresentCredentialsBeforeChallenge = impl_->shouldPresentCredentialsBeforeChallenge;
  head->impl_->numberOfTimesToRetryOnTimeout = impl_->numberOfTimesToRetryOnTimeout;
  head->impl_->shouldUseRFC2616RedirectBehaviour = impl_->shouldUseRFC2616RedirectBehaviour;
  head->impl_->shouldAttemptPersistentConnection = impl_->shouldAttemptPersistentConnection;
  head->impl_->persistentConnectionTimeoutSeconds = impl_->persistentConnectionTimeoutSeconds;
  return head;
}

std::shared_ptr<rl::Clock> HTTPRequest::clock() const {
  // A clock set on the request overrides the real clock, and HEAD copies and copies carry it over.
  return impl_->clock ? impl_->clock : rl::Clock::real();
}

void HTTPRequest::setClock(std::shared_ptr<rl::Clock> clock) { impl_->clock = std::move(clock); }

std::shared_ptr<HTTPRequest> HTTPRequest::copy() const {
  // Settings, body and delegates are copied under the lock; response data, the built message,
  // start time and error are not, and the body file path is shared with the original.
  std::lock_guard lock(impl_->cancelledLock);
  auto r = makeEmptyCopy(impl_->url);
  r->impl_->delegate = impl_->delegate;
  r->impl_->requestMethod = impl_->requestMethod;
  r->impl_->postBody = impl_->postBody;
  r->impl_->postBodySetUp = impl_->postBodySetUp;
  r->impl_->shouldStreamPostDataFromDisk = impl_->shouldStreamPostDataFromDisk;
  r->impl_->postBodyFilePath = impl_->postBodyFilePath;
  r->impl_->requestHeaders = impl_->requestHeaders.deepCopy();
  r->impl_->requestCookies = impl_->requestCookies;
  r->impl_->useCookiePersistence = impl_->useCookiePersistence;
  r->impl_->useKeychainPersistence = impl_->useKeychainPersistence;
  r->impl_->useSessionPersistence = impl_->useSessionPersistence;
  r->impl_->allowCompressedResponse = impl_->allowCompressedResponse;
  r->impl_->downloadDestinationPath = impl_->downloadDestinationPath;
  r->impl_->temporaryFileDownloadPath = impl_->temporaryFileDownloadPath;
  r->impl_->username = impl_->username;
  r->impl_->password = impl_->password;
  r->impl_->domain = impl_->domain;
  r->impl_->proxyUsername = impl_->proxyUsername;
  r->impl_->proxyPassword = impl_->proxyPassword;
  r->impl_->proxyDomain = impl_->proxyDomain;
  r->impl_->proxyHost = impl_->proxyHost;
  r->impl_->proxyPort = impl_->proxyPort;
  r->impl_->proxyType = impl_->proxyType;
  r->impl_->uploadProgressDelegate = impl_->uploadProgressDelegate;
  r->impl_->downloadProgressDelegate = impl_->downloadProgressDelegate;
  r->impl_->shouldPresentAuthenticationDialog = impl_->shouldPresentAuthenticationDialog;
  r->impl_->shouldPresentProxyAuthenticationDialog = impl_->shouldPresentProxyAuthenticationDialog;
  r->impl_->postLength = impl_->postLength;
  // haveBuiltPostBody and postLength are copied together, so a copy of a request that already
  // built its body does not build it again.
  r->impl_->haveBuiltPostBody = impl_->haveBuiltPostBody;
  r->impl_->didStartSelector = impl_->didStartSelector;
  r->impl_->didFinishSelector = impl_->didFinishSelector;
  r->impl_->didFailSelector = impl_->didFailSelector;
  r->impl_->timeOutSeconds = impl_->timeOutSeconds;
  r->impl_->deadlineSeconds = impl_->deadlineSeconds;
  r->impl_->clock = impl_->clock;
  r->impl_->shouldResetDownloadProgress = impl_->shouldResetDownloadProgress;
  r->impl_->shouldResetUploadProgress = impl_->shouldResetUploadProgress;
  r->impl_->showAccurateProgress = impl_->showAccurateProgress;
  r->impl_->defaultResponseEncoding = impl_->defaultResponseEncoding;
  r->impl_->allowResumeForFileDownloads = impl_->allowResumeForFileDownloads;
  r->impl_->userInfo = impl_->userInfo.deepCopy();
  r->impl_->tag = impl_->tag;
  r->impl_->useHTTPVersionOne = impl_->useHTTPVersionOne;
  r->impl_->shouldRedirect = impl_->shouldRedirect;
  r->impl_->validatesSecureCertificate = impl_->validatesSecureCertificate;
  r->impl_->additionalTrustedCertificatesFile = impl_->additionalTrustedCertificatesFile;
  r->impl_->PACurl = impl_->PACurl;
  r->impl_->shouldPresentCredentialsBeforeChallenge = impl_->shouldPresentCredentialsBeforeChallenge;
  r->impl_->numberOfTimesToRetryOnTimeout = impl_->numberOfTimesToRetryOnTimeout;
  r->impl_->shouldUseRFC2616RedirectBehaviour = impl_->shouldUseRFC2616RedirectBehaviour;
  r->impl_->shouldAttemptPersistentConnection = impl_->shouldAttemptPersistentConnection;
  r->impl_->persistentConnectionTimeoutSeconds = impl_->persistentConnectionTimeoutSeconds;
  r->impl_->authenticationScheme = impl_->authenticationScheme;
  r->impl_->maxResponseDataSize = impl_->maxResponseDataSize;
  r->impl_->maxInflatedDownloadSize = impl_->maxInflatedDownloadSize;
  return r;
}

// ---------------------------------------------------------------------------------------------------
// Files

bool HTTPRequest::writeToFile(int fd, const std::string& path, std::string_view bytes) {
  // Loops until every byte is written, resuming after partial writes and retrying on EINTR; any
  // other error returns false.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write advances past the bytes written; 10 of 25 leaves 15 for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HTTPRequest::openFileOutput(int& fd, std::string& path, bool append) {
  // An empty path gets a generated temporary name, written back through the reference.
  if (path.empty()) path = core::Paths::join(core::Paths::temporary(), httpdetail::uniqueString());
  // Append mode keeps existing bytes for a resumed download; otherwise the file is truncated.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  fd = ::open(path.c_str(), flags, 0644);
  return fd >= 0;
}

void HTTPRequest::closeFileOutputs() {
  // Both descriptors are closed and reset to -1, so calling this again, as the destructor does,
  // closes nothing twice.
  if (impl_->fileDownloadOutputFd >= 0) ::close(impl_->fileDownloadOutputFd);
  if (impl_->inflatedFileDownloadOutputFd >= 0) ::close(impl_->inflatedFileDownloadOutputFd);
  impl_->fileDownloadOutputFd = -1;
  impl_->inflatedFileDownloadOutputFd = -1;
}

bool HTTPRequest::removeFileAtPath(const std::string& path, core::Error* error) {
  // An empty path or missing file counts as success.
  if (path.empty() || !core::Paths::fileExists(path)) return true;
  if (::unlink(path.c_str()) == 0) return true;
  if (error) {
    *error = makeError(FileManagementError, "Failed to delete file at path '" + path + "'");
    error->userInfo.set(kHTTPUnderlyingErrorKey,
                        underlyingValue(core::Error("NSPOSIXErrorDomain", errno, std::strerror(errno))));
  }
  return false;
}

bool HTTPRequest::fileError(const std::string& text, const std::optional<core::Error>& underlying) {
  // Always returns false so callers can return its result at once.
  failWithCode(FileManagementError, text, underlying);
  return false;
}

// Each generated method succeeds on an empty path and clears the path whether or not deletion
// worked, so a file is never tried twice; a failure is reported through failWithError.
#define HTTP_REMOVE_TEMPORARY(Method, field) \
  bool HTTPRequest::Method() {               \
    if (field.empty()) return true;          \
    core::Error err;                         \
    bool ok = removeFileAtPath(field, &err); \
    field.clear();                           \
    if (!ok) failWithError(err);             \
    return ok;                               \
  }
HTTP_REMOVE_TEMPORARY(removeTemporaryDownloadFile, impl_->temporaryFileDownloadPath)
HTTP_REMOVE_TEMPORARY(removeTemporaryUncompressedDownloadFile, impl_->temporaryUncompressedDataDownloadPath)
HTTP_REMOVE_TEMPORARY(removeTemporaryUploadFile, impl_->postBodyFilePath)
HTTP_REMOVE_TEMPORARY(removeTemporaryCompressedUploadFile, impl_->compressedPostBodyFilePath)
#undef HTTP_REMOVE_TEMPORARY
