#pragma once
// AbstractService: sends one request of the server's JSON API and hands the parsed reply back.
//
// A service serves one call: its user (an API client) makes it with std::make_shared over the
// application's ServiceContext (the server bases, the HTTP context its requests work in), gives it a
// finished block and starts one request. Asynchronous requests run on the HTTP client's network thread;
// every block (and so the finished block, the forced-logout check and the overlay) runs on the main
// thread. While a request runs, its blocks hold the service, so the service lives until the reply has
// been delivered even when its user has dropped it.
//
// The main thread never decodes nor parses a reply: when an asynchronous request ends, its text is
// decoded and parsed on a worker (replyQueue(), one serial queue for every service, so replies and
// failures are delivered in the order their requests ended), and the forced-logout check and the
// finished block run back on the main thread with the parsed reply. A cancelRequest() before that
// delivers nothing. Neither does an end that never reaches the main thread (its run loop dropped the
// task unrun), but the call is counted out and the service let go all the same: no call stays in
// callsInFlight() once its request has ended.
//
//   operation                 headers (besides the HTTP client's own)                  escaping  overlay
//   doGetRequest              User-Agent, Client-Type = iphone; cookie when logged in  once      optional
//   doPostRequest             User-Agent, Content-Type = application/json,             none      optional
//                             Client-Type = clientType() or iphone
//   doGetSynchronousRequest   User-Agent, Client-Type = iphone                          none      never
//   doPostSynchronousRequest  User-Agent, Client-Type = iphone, Content-Type            none      never
//
// Every request times out after 180 s without activity, and fails at its deadline (deadlineSeconds(),
// 300 s unless changed) after it began, however steadily its bytes arrive (a server trickling a byte a second
// cannot hold a call; the deadline lies past the idle time-out, also its 270 s for a request with a body, so
// a server that goes silent still times out as idle). Asynchronous requests count the bytes they move
// (ServiceShell::countTraffic) and apply the forced logout ("LoginState" 2, Remotelogin); synchronous ones
// do neither.
//
// Replies: the response text parsed as JSON (an object or an array). No reply is null (core::Value()):
// a failed request, an empty response, a response longer than kMaxReplyBytes (the request fails as the
// bytes arrive, so such a reply is neither kept nor parsed), or a response that is not JSON. The HTTP status
// is not looked at; the server puts its errors into the reply.
//
// URL texts: a request URL is a base followed directly by a path. Callers escape the text of each path
// segment that comes from the user or the server with escapePathSegment(); the asynchronous GET escapes
// the rest of the URL once (escapeURLOnce), the other three operations take the text as it is, so
// their callers pass it escaped already (escapeURLOnce gives the same text the GET would send).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"
#include "platform/runloop/ScopedRestorer.h"
#include "service/ServiceContext.h"

class BusyOverlay;
class HTTPRequest;
namespace rl {
class DispatchQueue;
}

class AbstractService : public std::enable_shared_from_this<AbstractService> {
 public:
  // The service and the parsed reply (null when there is no usable reply).
  using FinishedBlock =
      std::function<void(const std::shared_ptr<AbstractService>& service, const core::Value& reply)>;
  // Stored for the caller; the service never runs them.
  using StartedBlock = std::function<void(const std::shared_ptr<AbstractService>& service)>;
  using FailedBlock = std::function<void(const std::shared_ptr<AbstractService>& service)>;

  static constexpr double kTimeOutSeconds = 180;
  static constexpr double kDeadlineSeconds = 300;
  static constexpr const char* kClientType = "iphone";
  static constexpr const char* kUserAgent = "iphone";
  static constexpr const char* kForcedLogoutTitle = "警告";
  // The longest reply accepted: the largest real replies (a page of 1,000 notes, a catalogue of
  // 10,000 entries) are a few MiB; this bounds the memory and the worker's parse.
  static constexpr std::uint64_t kMaxReplyBytes = std::uint64_t{8} << 20;
  static constexpr const char* kForcedLogoutMessage = "您的帐号已被抢登！请重新登录";
  static constexpr const char* kForcedLogoutButton = "确定";

  // The deadline given to every request from now on: kDeadlineSeconds, or, until the restorer goes, what
  // a test of the deadline set (a value that is not a positive number counts as the default). Any
  // thread.
  static double deadlineSeconds();
  [[nodiscard]] static rl::ScopedRestorer setDeadlineSecondsForTesting(double seconds);

  // In `context`; null: the loopback defaults in the default HTTP context.
  explicit AbstractService(std::shared_ptr<const ServiceContext> context);
  virtual ~AbstractService();
  AbstractService(const AbstractService&) = delete;
  AbstractService& operator=(const AbstractService&) = delete;

  // The context the service's requests are made in (never null).
  const ServiceContext& context() const { return *context_; }

  // ---- properties ----
  // The request of the call in progress: set when a request is built, cleared when an asynchronous
  // request has delivered its result.
  std::shared_ptr<HTTPRequest> httpRequest() const { return httpRequest_; }
  void setHttpRequest(std::shared_ptr<HTTPRequest> request) { httpRequest_ = std::move(request); }
  const StartedBlock& startedBlock() const { return startedBlock_; }
  void setStartedBlock(StartedBlock block) { startedBlock_ = std::move(block); }
  const FinishedBlock& finishedBlock() const { return finishedBlock_; }
  void setFinishedBlock(FinishedBlock block) { finishedBlock_ = std::move(block); }
  const FailedBlock& failedBlock() const { return failedBlock_; }
  void setFailedBlock(FailedBlock block) { failedBlock_ = std::move(block); }
  // When set, the "Client-Type" of an asynchronous POST (the error report sends "Entitled_Revised_Wrong").
  const std::optional<std::string>& clientType() const { return clientType_; }
  void setClientType(std::optional<std::string> type) { clientType_ = std::move(type); }
  // The busy overlay while one is shown (drawn by the shell: ServiceShell::showBusyOverlay).
  std::shared_ptr<BusyOverlay> hudView() const { return hudView_; }

  // ---- requests ----
  // Asynchronous GET: the URL escaped once; "cookie" with the first session cookie that goes with the
  // URL when a user is logged in. The overlay shows from the start when showHud is true.
  void doGetRequest(const std::string& url, bool showHud);
  // Asynchronous POST of the JSON text (UTF-8) to the URL as given. An empty text sends no body, and the
  // HTTP client then sends the request as a GET.
  void doPostRequest(const std::string& url, const std::string& json, bool showHud);
  // Synchronous GET / POST on the calling thread: the parsed reply, or null.
  core::Value doGetSynchronousRequest(const std::string& url);
  // timeoutSeconds: the crash report asks for a short one; everything else uses kTimeOutSeconds.
  core::Value doPostSynchronousRequest(const std::string& url, const std::string& json,
                                       double timeoutSeconds = kTimeOutSeconds);

  // The forced logout: a reply text whose "LoginState" is 2 removes "userInfo" from the session at once
  // and shows the alert "警告" / "您的帐号已被抢登！请重新登录" / "确定" (ServiceShell::showAlert); its
  // button hands over to the shell (ServiceShell::forcedLogoutConfirmed). While that alert is open,
  // further such replies only remove "userInfo" again. Main thread.
  void Remotelogin(const std::string& replyText);
  // The same for a reply already parsed (a reply is parsed once).
  void Remotelogin(const core::Value& reply);

  // The busy overlay (ServiceShell::showBusyOverlay) labelled with the localized "alertMessage".
  // Main thread.
  void showHudView();
  void closeHudView();

  // Clears the request's delegates and blocks, cancels it, closes the overlay and lets the request go;
  // the finished block is not called. Nothing happens without a request.
  void cancelRequest();

  // Handlers in the manner of a request delegate (the service never makes itself a request's delegate).
  void requestStarted(HTTPRequest& request);
  void requestFinished(HTTPRequest& request);
  void requestFailed(HTTPRequest& request);

  // ---- URL texts ----
  // The URL text percent-escaped as a whole (UTF-8, core::addingPercentEscapes), except that a "%"
  // followed by two hex digits is an escape already and stays as it is; escaping twice changes nothing.
  static std::string escapeURLOnce(std::string_view url);
  // One path segment's text: "%", "/", "?", "#" and "&" become %25, %2F, %3F, %23 and %26, so the text
  // stays one segment; everything else is left to escapeURLOnce.
  static std::string escapePathSegment(std::string_view segment);

  // Whether the forced-logout alert is showing (tests).
  static bool isForcedLogoutAlertOpen();

  // The worker queue that decodes and parses the replies of asynchronous requests.
  static rl::DispatchQueue& replyQueue();
  // Asynchronous requests started whose end (reply or failure) is not delivered nor cancelled yet,
  // including the replies being parsed; tests wait for none. Changes on the main thread only.
  static int callsInFlight();

 private:
  // Parses a response text: null when it is empty or not JSON.
  static core::Value parseReply(const std::optional<std::string>& text);
  struct ParsedReply {
    bool hasText = false;  // the response had a text (decoded, not empty)
    core::Value reply;     // parsed; null when unusable
  };
  // Completion and failure of an asynchronous request: handed to the reply queue, then delivered.
  void asyncCompleted(const std::shared_ptr<HTTPRequest>& request);
  void asyncFailed();
  void deliverCompleted(const std::shared_ptr<HTTPRequest>& request, const ParsedReply& parsed);
  void deliverFailed();
  // From the end of its request until that end is delivered or cancelled, the service keeps itself
  // alive; releaseDelivery also counts the call out of callsInFlight().
  void holdForDelivery();
  void releaseDelivery();
  // An end of a call (its request's report, or its parsed reply) on its way to the main thread; when it is
  // dropped unrun, endDropped counts the call out unless a cancel did already.
  struct PendingEnd;
  void endDropped(unsigned generation);
  void startAsync(const std::shared_ptr<HTTPRequest>& request, bool showHud);
  core::Value runSynchronous(const std::shared_ptr<HTTPRequest>& request);

  // A request for the URL in the service's HTTP context.
  std::shared_ptr<HTTPRequest> newRequest(const std::string& url) const;

  const std::shared_ptr<const ServiceContext> context_;
  std::shared_ptr<HTTPRequest> httpRequest_;
  StartedBlock startedBlock_;
  FinishedBlock finishedBlock_;
  FailedBlock failedBlock_;
  std::optional<std::string> clientType_;
  std::shared_ptr<BusyOverlay> hudView_;
  int callsInFlight_ = 0;  // started here, in callsInFlight()
  unsigned deliveries_ = 0;  // a cancel counts one on: an end on its way is then dropped
};
