#include "service/AbstractService.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPRequest.h"
#include "librarys/json/JsonParser.h"
#include "platform/core/Bundle.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TaskAndReply.h"
#include "platform/runloop/ThreadChecker.h"
#include "service/ServiceShell.h"

// ---------------------------------------------------------------------------------------------------
// The shell's hooks

namespace {

std::mutex& shellLock() {
  static std::mutex lock;
  return lock;
}

ServiceShell& installedShell() {
  static ServiceShell shell;
  return shell;
}

// The forced-logout alert while it is up (main thread only).
std::shared_ptr<ShellAlert>& forcedLogoutAlert() {
  static std::shared_ptr<ShellAlert> alert;
  return alert;
}

// Asynchronous requests started whose end is not delivered yet (AbstractService::callsInFlight).
std::atomic<int> gCallsInFlight{0};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void countTraffic(std::uint64_t bytes) {
  if (bytes == 0 || bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return;
  auto count = serviceShell().countTraffic;
  if (count) count(static_cast<std::int64_t>(bytes));
}

std::optional<core::URL> parseURL(const std::string& text) { return core::URL::parse(text); }

}  // namespace

void setServiceShell(ServiceShell shell) {
  std::lock_guard guard(shellLock());
  installedShell() = std::move(shell);
}

ServiceShell serviceShell() {
  std::lock_guard guard(shellLock());
  return installedShell();
}

// ---------------------------------------------------------------------------------------------------
// Life

AbstractService::AbstractService(std::shared_ptr<const ServiceContext> context)
    : context_(context ? std::move(context) : std::make_shared<const ServiceContext>()) {}

std::shared_ptr<HTTPRequest> AbstractService::newRequest(const std::string& url) const {
  return HTTPRequest::requestWithURL(parseURL(url), context_->httpContextShared());
}

AbstractService::~AbstractService() {
  gCallsInFlight -= callsInFlight_;
  // A service dropped while its overlay shows (a cancelled request) takes the overlay with it.
  if (hudView_ && rl::RunLoop::isMainThread()) hudView_->close();
}

// ---------------------------------------------------------------------------------------------------
// URL texts

std::string AbstractService::escapeURLOnce(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2])) {
      out += core::addingPercentEscapes(url.substr(runStart, i - runStart));
      out.append(url.substr(i, 3));
      i += 2;
      runStart = i + 1;
    }
  }
  out += core::addingPercentEscapes(url.substr(runStart));
  return out;
}

std::string AbstractService::escapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '/':
        out += "%2F";
        break;
      case '?':
        out += "%3F";
        break;
      case '#':
        out += "%23";
        break;
      case '&':
        out += "%26";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Replies

core::Value AbstractService::parseReply(const std::optional<std::string>& text) {
  if (!text || text->empty()) return core::Value();
  core::Value reply = JSONValue(*text);
  if (!reply.isDictionary() && !reply.isArray()) return core::Value();
  return reply;
}

// ---------------------------------------------------------------------------------------------------
// Asynchronous requests

namespace {
std::atomic<double> gDeadlineSeconds{AbstractService::kDeadlineSeconds};
}  // namespace

double AbstractService::deadlineSeconds() { return gDeadlineSeconds.load(); }

rl::ScopedRestorer AbstractService::setDeadlineSecondsForTesting(double seconds) {
  const double previous =
      gDeadlineSeconds.exchange(std::isfinite(seconds) && seconds > 0 ? seconds : kDeadlineSeconds);
  return rl::ScopedRestorer([previous] { gDeadlineSeconds = previous; });
}

void AbstractService::doGetRequest(const std::string& url, bool showHud) {
  auto request = newRequest(escapeURLOnce(url));
  httpRequest_ = request;
  request->addRequestHeader("User-Agent", kUserAgent);
  request->addRequestHeader("Client-Type", kClientType);
  auto loggedIn = serviceShell().isLoggedIn;
  if (loggedIn && loggedIn()) {
    // The session cookie that goes with this URL; none at all means no header.
    if (auto target = request->url()) {
      for (const HTTPCookie& cookie : context_->httpContext().sessionCookies()) {
        if (cookie.isExpired(core::Date::now().secondsSince1970)) continue;
        if (!cookie.matchesURL(*target)) continue;
        request->addRequestHeader("cookie", cookie.name + "=" + cookie.value);
        break;
      }
    }
  }
  request->setTimeOutSeconds(kTimeOutSeconds);
  request->setDeadlineSeconds(deadlineSeconds());
  request->setMaxResponseDataSize(kMaxReplyBytes);
  startAsync(request, showHud);
}

void AbstractService::doPostRequest(const std::string& url, const std::string& json, bool showHud) {
  auto request = newRequest(url);
  httpRequest_ = request;
  request->addRequestHeader("User-Agent", kUserAgent);
  request->addRequestHeader("Content-Type", "application/json");
  request->addRequestHeader("Client-Type", clientType_ ? *clientType_ : std::string(kClientType));
  request->appendPostData(json);
  request->setTimeOutSeconds(kTimeOutSeconds);
  request->setDeadlineSeconds(deadlineSeconds());
  request->setMaxResponseDataSize(kMaxReplyBytes);
  startAsync(request, showHud);
}

// Lets the call go when the end it stands for is dropped before it was reported: the main loop cleared
// its tasks (the request's blocks then go unrun, or the parsed reply does). Counted out on the main
// thread; one dropped elsewhere hands that over to the main loop.
struct AbstractService::PendingEnd {
  PendingEnd(std::weak_ptr<AbstractService> s, unsigned g) : service(std::move(s)), generation(g) {}
  PendingEnd(const PendingEnd&) = delete;
  PendingEnd& operator=(const PendingEnd&) = delete;
  ~PendingEnd() {
    if (reported) return;
    if (!rl::RunLoop::isMainThread()) {
      // Counted out as this task goes, whether it runs or the loop drops it.
      rl::RunLoop::main().post([next = std::make_shared<PendingEnd>(service, generation)] {});
      return;
    }
    if (auto self = service.lock()) self->endDropped(generation);
  }
  std::weak_ptr<AbstractService> service;
  const unsigned generation;
  std::atomic<bool> reported{false};
};

void AbstractService::endDropped(unsigned generation) {
  if (generation != deliveries_) return;  // a cancel counted it out already
  releaseDelivery();
}

void AbstractService::startAsync(const std::shared_ptr<HTTPRequest>& request, bool showHud) {
  auto self = weak_from_this().lock();
  if (!self) {
    // Only a service owned by a std::shared_ptr can stay alive until its reply: nothing is sent.
    httpRequest_.reset();
    if (finishedBlock_) finishedBlock_(nullptr, core::Value());
    return;
  }
  // The blocks hold the service until the request has reported its end; the request lets its blocks
  // go then, and the service lets the request go, so nothing is kept after the reply.
  request->setStartedBlock([self, showHud] {
    if (showHud) self->showHudView();
  });
  std::weak_ptr<HTTPRequest> weakRequest = request;
  auto end = std::make_shared<PendingEnd>(self, deliveries_);
  request->setCompletionBlock([self, weakRequest, end] {
    end->reported = true;
    if (auto r = weakRequest.lock()) self->asyncCompleted(r);
  });
  request->setFailedBlock([self, end] {
    end->reported = true;
    self->asyncFailed();
  });
  request->setBytesSentBlock([](std::uint64_t size, std::uint64_t) { countTraffic(size); });
  request->setBytesReceivedBlock([](std::uint64_t size, std::uint64_t) { countTraffic(size); });
  ++callsInFlight_;
  ++gCallsInFlight;
  request->startAsynchronous();
}

// The end of every asynchronous request goes through this one serial queue, so the replies reach their
// services in the order the requests ended, whatever the size of each; it lives for the process.
rl::DispatchQueue& AbstractService::replyQueue() {
  static const std::shared_ptr<rl::DispatchQueue> queue = rl::DispatchQueue::serial("service.replies");
  return *queue;
}

int AbstractService::callsInFlight() { return gCallsInFlight.load(); }

namespace {

// The services whose request has ended and whose end is on its way to them, held here until it is
// delivered or cancelled, as the request's blocks held them before. Held from outside rather than by
// the service itself: one whose delivery never comes (the process ends first) stays reachable instead
// of holding itself in a cycle. The table lives for the process.
std::mutex& deliveryLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const AbstractService*, std::shared_ptr<AbstractService>>& awaitingDelivery() {
  static rl::NoDestructor<std::unordered_map<const AbstractService*, std::shared_ptr<AbstractService>>> held;
  return *held;
}

}  // namespace

void AbstractService::holdForDelivery() {
  std::shared_ptr<AbstractService> self = shared_from_this();
  {
    std::lock_guard guard(deliveryLock());
    std::swap(awaitingDelivery()[this], self);
  }
  // `self` now holds the previous hold of this service, if any: let go here, outside the lock.
}

void AbstractService::releaseDelivery() {
  if (callsInFlight_ > 0) {
    --callsInFlight_;
    --gCallsInFlight;
  }
  // The caller still holds the service (a delivery holds its own reference); the hold is let go
  // outside the lock.
  std::shared_ptr<AbstractService> held;
  {
    std::lock_guard guard(deliveryLock());
    auto found = awaitingDelivery().find(this);
    if (found != awaitingDelivery().end()) {
      held = std::move(found->second);
      awaitingDelivery().erase(found);
    }
  }
}

void AbstractService::asyncCompleted(const std::shared_ptr<HTTPRequest>& request) {
  holdForDelivery();
  auto end = std::make_shared<PendingEnd>(weak_from_this(), deliveries_);
  // The text is decoded (its charset, a compressed body inflated) and parsed on the worker; the forced
  // logout and the finished block follow back here with the parsed reply.
  rl::postTaskAndReply(
      replyQueue(), weak_from_this(),
      [request = request]() mutable {
        std::shared_ptr<HTTPRequest> ended = std::move(request);
        ParsedReply parsed;
        const std::optional<std::string> text = ended->responseString();
        parsed.hasText = text && !text->empty();
        if (parsed.hasText) parsed.reply = parseReply(text);
        // Let go here: the main thread keeps the request until the reply is delivered, so the last
        // reference is never this thread's.
        ended.reset();
        return parsed;
      },
      [request, end, generation = deliveries_](AbstractService& self, ParsedReply parsed) {
        end->reported = true;
        if (generation != self.deliveries_) return;  // cancelled meanwhile
        self.deliverCompleted(request, parsed);
      });
}

void AbstractService::deliverCompleted(const std::shared_ptr<HTTPRequest>& request,
                                       const ParsedReply& parsed) {
  VD_DCHECK_ON_MAIN_THREAD();
  auto self = shared_from_this();  // the finished block may drop the last other owner
  releaseDelivery();
  if (parsed.hasText) Remotelogin(parsed.reply);
  if (finishedBlock_) {
    FinishedBlock block = finishedBlock_;
    block(self, parsed.reply);
  }
  if (httpRequest_ == request) httpRequest_.reset();
  closeHudView();
}

void AbstractService::asyncFailed() {
  holdForDelivery();
  auto end = std::make_shared<PendingEnd>(weak_from_this(), deliveries_);
  // Through the reply queue too, so a failure never overtakes a reply that ended before it.
  rl::postTaskAndReply(
      replyQueue(), weak_from_this(), [] {},
      [end, generation = deliveries_](AbstractService& self) {
        end->reported = true;
        if (generation != self.deliveries_) return;
        self.deliverFailed();
      });
}

void AbstractService::deliverFailed() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto self = shared_from_this();
  releaseDelivery();
  if (finishedBlock_) {
    FinishedBlock block = finishedBlock_;
    block(self, core::Value());
  }
  httpRequest_.reset();
  closeHudView();
}

// ---------------------------------------------------------------------------------------------------
// Synchronous requests

core::Value AbstractService::doGetSynchronousRequest(const std::string& url) {
  auto request = newRequest(url);
  httpRequest_ = request;
  request->addRequestHeader("User-Agent", kUserAgent);
  request->addRequestHeader("Client-Type", kClientType);
  request->setTimeOutSeconds(kTimeOutSeconds);
  request->setDeadlineSeconds(deadlineSeconds());
  request->setMaxResponseDataSize(kMaxReplyBytes);
  return runSynchronous(request);
}

core::Value AbstractService::doPostSynchronousRequest(const std::string& url, const std::string& json,
                                                      double timeoutSeconds) {
  auto request = newRequest(url);
  httpRequest_ = request;
  request->addRequestHeader("User-Agent", kUserAgent);
  request->addRequestHeader("Client-Type", kClientType);
  request->addRequestHeader("Content-Type", "application/json");
  request->appendPostData(json);
  request->setTimeOutSeconds(timeoutSeconds);
  request->setDeadlineSeconds(deadlineSeconds());
  request->setMaxResponseDataSize(kMaxReplyBytes);
  return runSynchronous(request);
}

core::Value AbstractService::runSynchronous(const std::shared_ptr<HTTPRequest>& request) {
  request->startSynchronous();
  if (request->error()) return core::Value();
  return parseReply(request->responseString());
}

// ---------------------------------------------------------------------------------------------------
// Forced logout

bool AbstractService::isForcedLogoutAlertOpen() {
  const auto& alert = forcedLogoutAlert();
  return alert && alert->isOpen();
}

void AbstractService::Remotelogin(const std::string& replyText) { Remotelogin(JSONValue(replyText)); }

void AbstractService::Remotelogin(const core::Value& reply) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!reply.isDictionary()) return;
  if (reply["LoginState"].toInt(0) != 2) return;

  ServiceShell shell = serviceShell();
  if (shell.removeUserInfo) shell.removeUserInfo();
  // One alert at a time: replies of other requests in flight that say the same add nothing.
  if (isForcedLogoutAlertOpen()) return;
  if (!shell.showAlert) return;
  forcedLogoutAlert() = shell.showAlert(kForcedLogoutTitle, kForcedLogoutMessage, kForcedLogoutButton, [] {
    auto confirmed = serviceShell().forcedLogoutConfirmed;
    if (confirmed) confirmed();
  });
}

// ---------------------------------------------------------------------------------------------------
// Overlay

void AbstractService::showHudView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto show = serviceShell().showBusyOverlay;
  if (!show) return;
  closeHudView();
  hudView_ = show(core::Bundle::main().localizedString("alertMessage"));
}

void AbstractService::closeHudView() {
  if (!hudView_) return;
  VD_DCHECK_ON_MAIN_THREAD();  // an overlay is the main thread's
  auto overlay = std::move(hudView_);
  hudView_.reset();
  overlay->close();
}

// ---------------------------------------------------------------------------------------------------
// Cancelling and the request-delegate handlers

void AbstractService::cancelRequest() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!httpRequest_) return;
  auto self = weak_from_this().lock();  // a delivery let go below may hold the last reference
  auto request = std::move(httpRequest_);
  httpRequest_.reset();
  // An end already on its way to this thread is not delivered either; the blocks let go below count
  // nothing out, this cancel does.
  ++deliveries_;
  request->clearDelegatesAndCancel();
  releaseDelivery();
  // The blocks that would have closed the overlay are gone with the cancel.
  closeHudView();
}

void AbstractService::requestStarted(HTTPRequest& request) { showHudView(); }

void AbstractService::requestFinished(HTTPRequest& request) {
  auto self = weak_from_this().lock();
  closeHudView();
  core::Value reply = parseReply(request.responseString());
  if (finishedBlock_) {
    FinishedBlock block = finishedBlock_;
    block(self, reply);
  }
}

void AbstractService::requestFailed(HTTPRequest& request) {
  auto self = weak_from_this().lock();
  if (finishedBlock_) {
    FinishedBlock block = finishedBlock_;
    block(self, core::Value());
  }
  closeHudView();
}
