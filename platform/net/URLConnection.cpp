/*
 * Sends one HTTP request and collects its whole response on the calling thread. It schedules an
 * HTTPReadStream on the thread's run loop in a private mode and runs only that mode until the
 * stream's callback marks the exchange done or the time runs out. The callback and the loop share
 * the local done flag and response by reference, so the client is unhooked before returning. The
 * response head, when one came, is copied even after a failure.
 */
#include "platform/net/URLConnection.h"

#include <chrono>
#include <cstdint>

#include "platform/net/HTTPReadStream.h"
#include "platform/net/ProxyConfig.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/RunLoop.h"

namespace net {

URLResponse URLConnection::sendSynchronousRequest(const std::shared_ptr<HTTPMessage>& request,
                                                  double timeoutSeconds) {
  rl::assertBlockingAllowed("a synchronous request (net::URLConnection::sendSynchronousRequest)");
  URLResponse response;
  auto stream = request ? HTTPReadStream::create(request) : nullptr;
  if (!stream) {
    response.error = StreamError::network(kNetworkBadURL, "the request is not an HTTP request");
    return response;
  }
  // The desktop's answer may take a while (a PAC file fetched and run): it counts against the time-out. A
  // proxy whose settings cannot be had leaves the exchange direct.
  const auto asked = std::chrono::steady_clock::now();
  if (auto proxies = systemProxiesForURL(request->requestURL(), timeoutSeconds);
      proxies && !proxies->empty()) {
    stream->setProxy(proxies->front());
  }
  // Time spent asking for the proxy is taken off the budget. For example, 60 seconds with 2 spent
  // on the proxy leaves 58 for the exchange.
  timeoutSeconds -= std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();

  bool done = false;
  // Reads everything available now. A read returning zero or less ends this batch, and the next
  // event resumes reading.
  auto readBody = [&] {
    std::uint8_t buf[16384];
    for (;;) {
      const std::int64_t n = stream->read(buf, sizeof buf);
      if (n <= 0) break;
      response.data.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
      if (response.data.size() > kMaxResponseBytes) {
        response.error = StreamError::network(kNetworkCannotParseResponse, "the response is too large");
        done = true;
        return;
      }
    }
  };
  stream->setClient(kEventHasBytesAvailable | kEventErrorOccurred | kEventEndEncountered,
                    [&](ReadStreamEvent event) {
                      // Events that come after the end or a failure are ignored.
                      if (done) return;
                      if (event == kEventErrorOccurred) {
                        response.error = stream->error();
                        if (!response.error)
                          response.error = StreamError::network(kNetworkConnectionLost, "");
                        done = true;
                        return;
                      }
                      readBody();
                      // The body is read before the end is noted, so bytes delivered along with
                      // the end event are kept.
                      if (event == kEventEndEncountered) done = true;
                    });
  rl::RunLoop& loop = rl::RunLoop::current();
  stream->scheduleInRunLoop(loop, kRunLoopMode);
  if (!stream->open()) {
    response.error = stream->error();
    if (!response.error) response.error = StreamError::network(kNetworkBadURL, "the request cannot be sent");
    stream->close();
    return response;
  }
  // Passes of at most 0.25 seconds let runUntil check its real-time deadline even when nothing
  // arrives. A timeout never replaces an error that was already recorded.
  if (!loop.runUntil([&] { return done; }, timeoutSeconds, kRunLoopMode, 0.25) && !response.error) {
    response.error = StreamError::network(-1001, "the request timed out");
  }
  if (auto head = stream->copyResponseHeader()) {
    response.head = head;
    response.statusCode = head->statusCode();
  }
  // The callback refers to this frame's locals, so it is unhooked before the stream closes.
  stream->setClient(0, nullptr);
  stream->close();
  return response;
}

}  // namespace net
