/*
 * An HTTP/1.1 client stream that runs on a run loop: it resolves the host, connects (or takes an
 * idle connection from ConnectionPool), opens a SOCKS5 or CONNECT tunnel through a proxy, does the
 * TLS handshake for https, sends the request head and body, parses the response and hands its
 * decoded body to the client through read(). All state lives in Impl. drive() advances the phases
 * in rounds when a watched fd fires or a posted kick runs; dispatch() then turns the state into
 * client events; updateWatches() maps the current phase to the poll events wanted. The caller
 * creates the stream, sets its properties and client, then schedules and opens it in either order,
 * reads on each bytes-available event and finally closes it. At the end a reusable connection goes
 * back to the pool.
 */
#include "platform/net/HTTPReadStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/core/RegularFile.h"
#include "platform/net/ConnectionPool.h"
#include "platform/net/HTTPResponseParser.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Transport.h"
#include "platform/runloop/RunLoop.h"

namespace net {

namespace {

// Size of one transport read in driveReceive, held in a stack buffer there.
constexpr std::size_t kReadChunk = 64 * 1024;
// Size of one piece of a streamed request body taken by refill().
constexpr std::size_t kBodyChunk = 64 * 1024;
constexpr std::size_t kHighWater = 1024 * 1024;  // decoded body waiting for the client before reads pause
constexpr std::size_t kMaxRefusalBody = 64 * 1024;  // a refused CONNECT's body read to keep its connection
// Pool keys of proxy connections whose CONNECT was refused with a 407 and that wait, not yet tunnelled,
// for the next CONNECT of the same stream id.
const char* const kRefusedTunnelKey = "|connect-refused";
// Numbers each new TCP connection in afterTCP(); a pooled connection keeps its number, so a reused
// one reports the same serial.
std::atomic<std::uint64_t> gConnectionSerial{0};
// Numbers streams; the pool records which stream released a connection so that close() can find it
// again.
std::atomic<std::uint64_t> gStreamSerial{0};

// Accepts only plain digits, at most 18 of them, so the value stays below 10^18 and stoull cannot
// overflow; "12" gives 12, while "", " 12" or "+1" give nullopt.
std::optional<std::uint64_t> parseLength(const std::string& v) {
  if (v.empty() || v.size() > 18 ||
      !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoull(v);
}

// Chunk-size line of chunked encoding: lower-case hex without leading zeros, 65536 gives "10000".
std::string hex(std::size_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%zx", n);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

struct HTTPReadStream::Impl {
  // Phases in order: Idle, Resolving, Connecting, Tunnel (proxies only), Handshake (https only),
  // Sending, Receiving, Finished; a pooled connection jumps straight to Sending. Failed and Closed
  // end the stream.
  enum class Phase {
    Idle,
    Resolving,
    Connecting,
    Tunnel,
    Handshake,
    Sending,
    Receiving,
    Finished,
    Failed,
    Closed
  };
  enum class TunnelKind { None, Connect, Socks };

  // Set by create(); callbacks capture only this weak pointer, so a pending watch or post never
  // keeps the stream alive.
  std::weak_ptr<HTTPReadStream> self;
  const std::uint64_t serial = ++gStreamSerial;

  // Properties.
  std::shared_ptr<HTTPMessage> request;
  BodySource body;
  SSLSettings ssl;
  ProxySettings proxy;
  std::shared_ptr<const HostResolver> resolver = HostResolver::system();
  std::string tunnelProxyAuthorization;  // "Proxy-Authorization" of the CONNECT; "" for none
  bool persistent = false;
  // Part of the pool key: connections are shared only among streams with the same id.
  std::int64_t streamID = 0;

  // Client and loop.
  unsigned mask = 0;
  Client client;
  rl::RunLoop* loop = nullptr;
  std::string mode;
  std::uint64_t generation = 0;  // changes whenever the stream is scheduled or unscheduled
  // Loop handle of the fd watch, 0 for none; watchedEvents and watchedFd mirror what it watches so
  // that updateWatches re-registers only on a change.
  int fdWatch = 0;
  short watchedEvents = 0;
  int watchedFd = -1;
  int lookupWatch = 0;
  // At most one posted kick is pending at a time.
  bool kickPosted = false;

  // Connection.
  Phase phase = Phase::Idle;
  std::shared_ptr<HostResolver::Lookup> lookup;
  std::vector<ResolvedAddress> addrs;
  // Next address in addrs to try; connectNext walks them in order.
  std::size_t addrIndex = 0;
  // Error of the last failed attempt, reported when every address has failed.
  std::optional<StreamError> lastConnectError;
  std::unique_ptr<Transport> transport;
  std::uint64_t connSerial = 0;
  // The transport came from the pool, so no resolve, connect, tunnel or handshake happened.
  bool reused = false;
  // Set once finishConnection handed the transport to the pool; close() then closes what this
  // stream released.
  bool releasedToPool = false;
  std::string key;

  // Tunnel through a proxy.
  TunnelKind tunnel = TunnelKind::None;
  // 0: greeting sent, waiting for the method choice; 1: connect request sent, waiting for its
  // reply.
  int socksStep = 0;
  // Bytes still to write to the proxy; tunnelIn holds bytes read from it and not yet consumed.
  std::string tunnelOut;
  std::string tunnelIn;
  std::unique_ptr<HTTPResponseParser> tunnelParser;
  std::string tunnelBody;  // the body of a refusal, read only to keep the connection
  bool tunnelClosed = false;
  bool refusalKept = false;  // the refused CONNECT's connection can carry the next CONNECT

  // Request.
  struct Segment {
    // Each queued piece of `out` keeps its remaining size and whether it is body bytes, so that
    // only body bytes (not the head or chunk framing) count in bodyWritten.
    std::size_t size;
    bool body;
  };
  // Bytes queued for the wire; the first outPos of them are written.
  std::string out;
  std::size_t outPos = 0;
  std::deque<Segment> segments;
  int fileFd = -1;
  // Bytes still to read from a file or reader when the length is known; nullopt for a chunked
  // body.
  std::optional<std::uint64_t> bodyRemaining;
  bool chunkedBody = false;
  bool bodyDone = false;
  bool requestSent = false;
  std::uint64_t bodyWritten = 0;
  std::uint64_t responseBytes = 0;  // bytes of the response (head and body, as sent) received so far

  // Response.
  std::unique_ptr<HTTPResponseParser> parser;
  std::shared_ptr<HTTPMessage> response;
  // Decoded response body; bytes before bodyPos have been read by the client.
  std::string bodyBuf;
  std::size_t bodyPos = 0;
  bool responseDone = false;
  bool stray = false;  // bytes after the response: the connection cannot carry another one
  bool peerClosed = false;

  // Events.
  bool connected = false;
  bool openSent = false;
  bool headSignalled = false;
  bool bytesSignalled = false;
  bool endSent = false;
  bool errorSent = false;
  // Re-entry guard: set while dispatch() calls the client, whose read() then updates watches
  // instead of posting a kick.
  bool inDispatch = false;
  std::optional<StreamError> error;
  StreamStatus status = StreamStatus::NotOpen;

  // Drops the loop registrations and the body file; the callbacks hold weak pointers, so they
  // would not reach this object anyway.
  ~Impl() {
    removeWatches();
    if (fileFd >= 0) ::close(fileFd);
  }

  std::size_t bodyUnread() const { return bodyBuf.size() - bodyPos; }
  const core::URL& url() const { return request->requestURL(); }
  bool isHTTPS() const { return url().scheme == "https"; }

  // --- failure ---

  void fail(StreamError e) {
    if (error) return;
    error = std::move(e);
    phase = Phase::Failed;
    status = StreamStatus::Error;
    removeFdWatch();
    if (transport) transport->close();
    transport.reset();
    if (fileFd >= 0) {
      ::close(fileFd);
      fileFd = -1;
    }
  }

  void failFromTransport() {
    // Prefers the transport's own error; without one the failure reads as a lost connection.
    std::optional<StreamError> e = transport ? transport->error() : std::nullopt;
    fail(e ? *e : StreamError::network(kNetworkConnectionLost, "The network connection was lost."));
  }

  // --- watches ---

  void removeFdWatch() {
    if (fdWatch && loop) loop->unwatchFd(fdWatch);
    fdWatch = 0;
    watchedEvents = 0;
    watchedFd = -1;
  }

  void removeWatches() {
    removeFdWatch();
    if (lookupWatch && loop) loop->unwatchFd(lookupWatch);
    lookupWatch = 0;
  }

  // Derives the wanted poll events from the phase. Receiving asks for POLLIN only while under 1 MB
  // of body waits unread and the response is not done, which pauses reading until the client
  // catches up; POLLOUT there comes only from the transport's own need (TLS may have to write).
  // Sending also reads so an early answer is seen.
  void updateWatches() {
    if (!loop) return;
    short want = 0;
    if (transport && transport->isOpen()) {
      switch (phase) {
        case Phase::Connecting:
          want = POLLOUT;
          break;
        case Phase::Tunnel:
          want = POLLIN | (tunnelOut.empty() ? 0 : POLLOUT);
          break;
        case Phase::Handshake:
          want = transport->pollEvents();
          break;
        case Phase::Sending:
          want = POLLOUT | (bodyUnread() < kHighWater ? POLLIN : 0);
          break;
        case Phase::Receiving:
          want = static_cast<short>((bodyUnread() < kHighWater && !responseDone ? POLLIN : 0) |
                                    (transport->pollEvents() & POLLOUT));
          break;
        default:
          break;
      }
    }
    // Nothing is re-registered when neither the event set nor the fd changed.
    int fd = transport ? transport->fd() : -1;
    if (want != watchedEvents || fd != watchedFd) {
      removeFdWatch();
      if (want) {
        // The callback carries the generation: after an unschedule or reschedule, a late call sees
        // another generation and does nothing.
        std::weak_ptr<HTTPReadStream> weak = self;
        std::uint64_t gen = generation;
        fdWatch = loop->watchFd(
            fd, want,
            [weak, gen](short revents) {
              if (auto s = weak.lock()) {
                if (s->impl_->generation == gen) s->impl_->drive(revents);
              }
            },
            mode);
        watchedEvents = want;
        watchedFd = fd;
      }
    }
    // The resolver's lookup exposes an fd that becomes readable when the answer is ready.
    if (phase == Phase::Resolving && lookup && !lookupWatch) {
      std::weak_ptr<HTTPReadStream> weak = self;
      std::uint64_t gen = generation;
      lookupWatch = loop->watchFd(
          lookup->fd(), POLLIN,
          [weak, gen](short) {
            if (auto s = weak.lock()) {
              if (s->impl_->generation == gen) s->impl_->drive(0);
            }
          },
          mode);
    }
    if (phase != Phase::Resolving && lookupWatch) {
      loop->unwatchFd(lookupWatch);
      lookupWatch = 0;
    }
  }

  // Posts one drive on the loop. Does nothing while unscheduled (schedule() kicks later) or while
  // dispatching, since dispatch() ends with updateWatches.
  void kick() {
    if (!loop || kickPosted || inDispatch) return;
    kickPosted = true;
    std::weak_ptr<HTTPReadStream> weak = self;
    std::uint64_t gen = generation;
    loop->post(
        [weak, gen] {
          if (auto s = weak.lock()) {
            if (s->impl_->generation != gen) return;
            // Cleared before drive so that drive can post a new kick.
            s->impl_->kickPosted = false;
            s->impl_->drive(0);
          }
        },
        mode);
  }

  // --- opening ---

  bool prepareRequest() {
    // Builds the request head and queues head and in-memory body. A Content-Length must be digits;
    // a file of 1000 bytes without one gets "Content-Length: 1000"; a reader of unknown length is
    // sent chunked, which HTTP/1.0 cannot carry. Failures go through fail() before any connection
    // is made.
    const HTTPMessage& m = *request;
    HeaderList extra;
    std::optional<std::uint64_t> declared;
    if (auto cl = m.headerFieldValue("Content-Length")) {
      declared = parseLength(*cl);
      if (!declared) {
        fail(StreamError::network(kNetworkRequestBodyStreamExhausted,
                                  "The request's Content-Length is not a number."));
        return false;
      }
    }
    bool callerChunked = false;
    if (auto te = m.headerFieldValue("Transfer-Encoding")) {
      std::string lowered = *te;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                     [](unsigned char c) { return std::tolower(c); });
      // Any Transfer-Encoding value that contains "chunked", in any case, counts.
      callerChunked = lowered.find("chunked") != std::string::npos;
    }
    std::string inMemory;
    bool hasBody = false;
    switch (body.kind) {
      case BodySource::Kind::None:
        // Kind None: the body, if any, is the message's own.
        inMemory = m.body();
        hasBody = !inMemory.empty();
        break;
      case BodySource::Kind::Bytes:
        inMemory = body.data;
        hasBody = true;
        break;
      case BodySource::Kind::File: {
        // Only a regular file is sent: a FIFO, socket or device there is refused, never waited on.
        const core::RegularFile::Opened opened = core::RegularFile::openForReading(body.path);
        fileFd = opened.fd;
        struct stat st {};
        if (fileFd < 0 || ::fstat(fileFd, &st) != 0) {
          const std::string why = fileFd < 0 ? opened.why : std::string(std::strerror(errno));
          fail(StreamError::network(kNetworkRequestBodyStreamExhausted,
                                    "Cannot read the request body file " + body.path + ": " + why));
          return false;
        }
        hasBody = true;
        // A length the caller declared wins over the file size; refill() fails if the file ends
        // before it.
        if (!declared && !callerChunked) extra.emplace_back("Content-Length", std::to_string(st.st_size));
        bodyRemaining = declared ? *declared : static_cast<std::uint64_t>(st.st_size);
        break;
      }
      case BodySource::Kind::Reader:
        hasBody = true;
        if (declared) {
          bodyRemaining = *declared;
        } else if (!callerChunked) {
          if (m.version() == "HTTP/1.0") {
            fail(StreamError::network(kNetworkRequestBodyStreamExhausted,
                                      "A body of unknown length needs HTTP/1.1 or a Content-Length."));
            return false;
          }
          extra.emplace_back("Transfer-Encoding", "chunked");
          chunkedBody = true;
        }
        break;
    }
    // A streamed body under the caller's chunked header is framed in chunks and its declared
    // length dropped.
    if (callerChunked && body.kind != BodySource::Kind::None && body.kind != BodySource::Kind::Bytes) {
      chunkedBody = true;
      bodyRemaining.reset();
    }
    if (body.kind == BodySource::Kind::None || body.kind == BodySource::Kind::Bytes) {
      // The length must match exactly: Content-Length 10 with a 9-byte body fails here.
      if (declared && *declared != inMemory.size()) {
        fail(StreamError::network(kNetworkRequestBodyStreamExhausted,
                                  "The request body does not match its Content-Length."));
        return false;
      }
      // POST, PUT and PATCH with an empty body still send "Content-Length: 0".
      if (!declared && (hasBody || m.requestMethod() == "POST" || m.requestMethod() == "PUT" ||
                        m.requestMethod() == "PATCH")) {
        extra.emplace_back("Content-Length", std::to_string(inMemory.size()));
      }
    }
    // The absolute-form target is used only for plain http through an HTTP proxy; https goes
    // through the tunnel in origin form.
    bool absolute = proxy.type == ProxySettings::Type::HTTP && !isHTTPS();
    std::string head;
    if (proxy.type == ProxySettings::Type::HTTP && isHTTPS() && m.headerFieldValue("Proxy-Authorization")) {
      // The proxy's credentials belong to the CONNECT; inside the tunnel they would reach the origin server.
      HTTPMessage inner = m;
      inner.removeHeaderField("Proxy-Authorization");
      head = inner.serializeHead(absolute, extra);
    } else {
      head = m.serializeHead(absolute, extra);
    }
    queue(std::move(head), false);
    if (body.kind == BodySource::Kind::None || body.kind == BodySource::Kind::Bytes) {
      if (!inMemory.empty()) queue(std::move(inMemory), true);
      // The whole in-memory body is queued, so refill() has nothing more to do.
      bodyDone = true;
    }
    return true;
  }

  // Empty pieces are skipped, so no segment has size 0, which accountWritten relies on; a fully
  // written buffer is reset rather than grown.
  void queue(std::string bytes, bool isBody) {
    if (bytes.empty()) return;
    segments.push_back({bytes.size(), isBody});
    if (outPos == out.size()) {
      out.clear();
      outPos = 0;
    }
    out += bytes;
  }

  // Spreads written bytes over the segments: with a 100-byte head then 50 body bytes queued,
  // writing 120 pops the head, leaves 30 body bytes and adds 20 to bodyWritten.
  void accountWritten(std::size_t n) {
    outPos += n;
    while (n > 0 && !segments.empty()) {
      std::size_t take = std::min(n, segments.front().size);
      if (segments.front().body) bodyWritten += take;
      segments.front().size -= take;
      n -= take;
      if (segments.front().size == 0) segments.pop_front();
    }
  }

  // Opens once, from NotOpen. Bad URL or proxy settings return false with no event; later failures
  // return true and reach the client as an error event.
  bool open() {
    if (status != StreamStatus::NotOpen) return false;
    const core::URL& u = url();
    if (u.scheme != "http" && u.scheme != "https") {
      error = StreamError::network(kNetworkUnsupportedURL, "unsupported URL scheme: " + u.scheme);
      status = StreamStatus::Error;
      return false;
    }
    if (u.host.empty() || u.effectivePort() <= 0 || u.effectivePort() > 65535) {
      error = StreamError::network(kNetworkBadURL, "bad URL: no host or port");
      status = StreamStatus::Error;
      return false;
    }
    if (proxy.type != ProxySettings::Type::None &&
        (proxy.host.empty() || proxy.port <= 0 || proxy.port > 65535)) {
      error = StreamError::network(kNetworkBadURL, "bad proxy settings");
      status = StreamStatus::Error;
      return false;
    }
    status = StreamStatus::Opening;
    if (!prepareRequest()) {
      kick();
      return true;  // reported through the error event
    }
    // Connections are pooled under stream id, URL, proxy and SSL settings.
    key = ConnectionPool::key(streamID, u, proxy, ssl);
    if (persistent) {
      // Expired idle connections are closed first so that take() cannot return one.
      ConnectionPool::closeExpired();
      if (auto c = ConnectionPool::take(key)) {
        transport = std::move(c->transport);
        connSerial = c->serial;
        reused = true;
        connected = true;
        status = StreamStatus::Open;
        phase = Phase::Sending;
        startResponse();
        updateWatches();
        kick();
        return true;
      }
      // A proxy connection kept after a 407 to a CONNECT of this stream id: the next CONNECT goes on it
      // (a scheme such as NTLM authenticates the connection, not the request).
      if (proxy.type == ProxySettings::Type::HTTP && isHTTPS()) {
        if (auto c = ConnectionPool::take(key + kRefusedTunnelKey)) {
          transport = std::move(c->transport);
          connSerial = c->serial;
          reused = true;
          // The CONNECT is written again on the kept proxy connection, with the current
          // tunnelProxyAuthorization.
          startConnect();
          updateWatches();
          kick();
          return true;
        }
      }
    }
    phase = Phase::Resolving;
    // Through a proxy it is the proxy that is resolved; a SOCKS proxy resolves the origin host
    // itself.
    const std::string& host = proxy.type != ProxySettings::Type::None ? proxy.host : u.host;
    int port = proxy.type != ProxySettings::Type::None ? proxy.port : u.effectivePort();
    lookup = resolver->resolve(host, port);
    updateWatches();
    kick();
    return true;
  }

  // The HEAD flag tells the parser that no body follows the head.
  void startResponse() { parser = std::make_unique<HTTPResponseParser>(request->requestMethod() == "HEAD"); }

  // Tries the addresses in order: an immediate failure moves to the next, WouldBlock waits for
  // POLLOUT in Connecting; when all fail, the last error (or a generic one) is reported.
  void connectNext() {
    while (addrIndex < addrs.size()) {
      transport = std::make_unique<Transport>();
      auto r = transport->startConnect(addrs[addrIndex++]);
      if (r == Transport::Result::Done) {
        afterTCP();
        return;
      }
      if (r == Transport::Result::WouldBlock) {
        phase = Phase::Connecting;
        return;
      }
      lastConnectError = transport->error();
    }
    fail(lastConnectError
             ? *lastConnectError
             : StreamError::network(kNetworkCannotConnectToHost, "Could not connect to the server."));
  }

  void afterTCP() {
    connSerial = ++gConnectionSerial;
    if (proxy.type == ProxySettings::Type::SOCKS) {
      tunnel = TunnelKind::Socks;
      socksStep = 0;
      // SOCKS5 greeting: version 5, one method offered, no authentication.
      tunnelOut = std::string("\x05\x01\x00", 3);
      phase = Phase::Tunnel;
      return;
    }
    if (proxy.type == ProxySettings::Type::HTTP && isHTTPS()) {
      startConnect();
      return;
    }
    afterTunnel();
  }

  // Sends the CONNECT that opens the tunnel. Its answer is parsed with a body: a refusal's body is read
  // (to keep the connection); a 2xx answer ends at its head.
  void startConnect() {
    tunnel = TunnelKind::Connect;
    std::string target = url().hostAndPort();
    // The CONNECT target always carries a port: a URL without one (port < 0) gets its scheme's
    // default, so "host" becomes "host:443".
    if (url().port < 0) target += ":" + std::to_string(url().effectivePort());
    tunnelOut = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!tunnelProxyAuthorization.empty())
      tunnelOut += "Proxy-Authorization: " + tunnelProxyAuthorization + "\r\n";
    tunnelOut += "\r\n";
    // Parsed as a non-HEAD answer so that a refusal's body is read.
    tunnelParser = std::make_unique<HTTPResponseParser>(false);
    phase = Phase::Tunnel;
  }

  // TLS runs over the raw or tunnelled connection, with the origin host name.
  void afterTunnel() {
    if (isHTTPS()) {
      if (!transport->startTLS(ssl, url().host)) {
        failFromTransport();
        return;
      }
      phase = Phase::Handshake;
      return;
    }
    becomeConnected();
  }

  void becomeConnected() {
    connected = true;
    status = StreamStatus::Open;
    phase = Phase::Sending;
    startResponse();
  }

  // --- proxy tunnels ---

  bool pumpTunnel() {  // false: failed (or waiting, see phase)
    // Writes what is pending, then reads everything available; more than kMaxHeadBytes buffered
    // fails the stream. A close returns true with tunnelClosed set so that the buffered answer is
    // still judged.
    while (!tunnelOut.empty()) {
      std::size_t w = 0;
      auto r = transport->write(tunnelOut, w);
      tunnelOut.erase(0, w);
      if (r == Transport::Result::WouldBlock) break;
      if (r == Transport::Result::Failed) {
        failFromTransport();
        return false;
      }
    }
    std::uint8_t buf[4096];
    while (true) {
      std::size_t got = 0;
      auto r = transport->read(buf, sizeof buf, got);
      if (r == Transport::Result::Done) {
        tunnelIn.append(reinterpret_cast<char*>(buf), got);
        if (tunnelIn.size() > HTTPResponseParser::kMaxHeadBytes) {
          fail(StreamError::network(kNetworkBadServerResponse, "The proxy answered too much."));
          return false;
        }
        continue;
      }
      if (r == Transport::Result::WouldBlock) return true;
      if (r == Transport::Result::Closed) {
        tunnelClosed = true;  // what came before the close is still read below
        return true;
      }
      failFromTransport();
      return false;
    }
  }

  // Called where the answer is still incomplete: a close then is a failure, otherwise the tunnel
  // waits for more bytes.
  void failTunnelIfClosed() {
    if (tunnelClosed && !error)
      fail(StreamError::network(kNetworkConnectionLost, "The proxy closed the connection."));
  }

  void driveTunnel() {
    if (!pumpTunnel()) return;
    if (tunnel == TunnelKind::Connect) {
      if (!tunnelIn.empty()) {
        // Consumes the head and puts body bytes into tunnelBody.
        std::size_t used = tunnelParser->feed(tunnelIn, tunnelBody);
        tunnelIn.erase(0, used);
      }
      if (tunnelParser->state() == HTTPResponseParser::State::Error) {
        fail(StreamError::network(kNetworkCannotParseResponse, "Bad proxy answer: " + tunnelParser->error()));
        return;
      }
      if (!tunnelParser->isHeadComplete()) {
        failTunnelIfClosed();
        return;
      }
      auto head = tunnelParser->response();
      if (head->statusCode() / 100 != 2) {
        // The proxy's refusal (a 407 asking for credentials, a 403, ...) is the response the client sees.
        // A 407 to a stream that keeps connections is read to its end so that its connection, when the
        // proxy keeps it open, can carry the next CONNECT (NTLM's handshake is bound to one connection).
        const bool done = tunnelParser->state() == HTTPResponseParser::State::Done;
        const bool keepable = persistent && head->statusCode() == 407 && !tunnelClosed &&
                              tunnelBody.size() <= kMaxRefusalBody &&
                              tunnelParser->bodyKind() != HTTPResponseParser::BodyKind::UntilClose;
        if (keepable && !done) return;  // more of the refusal's body to come
        // Kept only when the refusal was read whole, nothing followed it and the proxy allows
        // keep-alive.
        refusalKept = keepable && done && tunnelIn.empty() && tunnelParser->allowsKeepAlive();
        tunnelBody.clear();
        // Its body is not handed out, so the head must not announce one: a client would take the missing
        // bytes for a broken connection.
        head->removeHeaderField("Content-Length");
        head->removeHeaderField("Transfer-Encoding");
        connected = true;
        status = StreamStatus::Open;
        response = head;
        responseDone = true;
        // A refusal that is not kept marks the connection as not reusable.
        stray = !refusalKept;
        phase = Phase::Receiving;
        return;
      }
      // Bytes after a 2xx head would come before the tunnel exists; they are refused.
      if (!tunnelIn.empty() || !tunnelBody.empty()) {
        fail(StreamError::network(kNetworkBadServerResponse,
                                  "The proxy sent bytes before the tunnel opened."));
        return;
      }
      if (tunnelClosed) {
        failTunnelIfClosed();
        return;
      }
      // Back to None so that finishConnection treats the connection as an ordinary one.
      tunnel = TunnelKind::None;
      afterTunnel();
      return;
    }
    // SOCKS5, no authentication, the host name resolved by the proxy.
    if (socksStep == 0) {
      if (tunnelIn.size() < 2) {
        failTunnelIfClosed();
        return;
      }
      // The reply must be version 5 choosing method 0, no authentication.
      if (tunnelIn[0] != 0x05 || tunnelIn[1] != 0x00) {
        fail(StreamError::network(kNetworkBadServerResponse, "The SOCKS proxy refused the connection."));
        return;
      }
      tunnelIn.erase(0, 2);
      const std::string& host = url().host;
      if (host.size() > 255) {
        fail(StreamError::network(kNetworkBadURL, "host name too long for SOCKS"));
        return;
      }
      int port = url().effectivePort();
      // CONNECT command with a domain-name address; the port follows big-endian, so 443 becomes
      // 0x01 0xBB.
      tunnelOut = std::string("\x05\x01\x00\x03", 4);
      tunnelOut += static_cast<char>(host.size());
      tunnelOut += host;
      tunnelOut += static_cast<char>((port >> 8) & 0xff);
      tunnelOut += static_cast<char>(port & 0xff);
      socksStep = 1;
      // Runs again at once to write the request and read any reply already there.
      driveTunnel();
      return;
    }
    // The reply needs at least version, status, reserved, address type and the first address byte.
    if (tunnelIn.size() < 5) {
      failTunnelIfClosed();
      return;
    }
    if (tunnelIn[0] != 0x05) {
      fail(StreamError::network(kNetworkBadServerResponse, "Bad SOCKS answer."));
      return;
    }
    if (tunnelIn[1] != 0x00) {
      fail(StreamError::network(kNetworkCannotConnectToHost,
                                "The SOCKS proxy could not connect to the server."));
      return;
    }
    std::size_t need;
    // Full reply length by address type: IPv4 10 bytes, IPv6 22, a domain name 7 plus its length.
    switch (tunnelIn[3]) {
      case 0x01:
        need = 4 + 4 + 2;
        break;
      case 0x04:
        need = 4 + 16 + 2;
        break;
      case 0x03:
        need = 4 + 1 + static_cast<unsigned char>(tunnelIn[4]) + 2;
        break;
      default:
        fail(StreamError::network(kNetworkBadServerResponse, "Bad SOCKS answer."));
        return;
    }
    if (tunnelIn.size() < need) {
      failTunnelIfClosed();
      return;
    }
    if (tunnelIn.size() > need) {
      fail(StreamError::network(kNetworkBadServerResponse,
                                "The SOCKS proxy sent bytes before the tunnel opened."));
      return;
    }
    tunnelIn.clear();
    if (tunnelClosed) {
      failTunnelIfClosed();
      return;
    }
    tunnel = TunnelKind::None;
    afterTunnel();
  }

  // --- request body ---

  bool refill() {
    // Queues the next piece of a streamed body. With 100 bytes remaining, want is 100; reading all
    // 100 brings the remainder to 0 and ends the body.
    if (bodyDone) return true;
    std::string chunk(kBodyChunk, '\0');
    std::size_t want = kBodyChunk;
    if (bodyRemaining) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *bodyRemaining));
    std::int64_t n = 0;
    if (want > 0) {
      if (body.kind == BodySource::Kind::File) {
        do {
          n = ::read(fileFd, chunk.data(), want);
        } while (n < 0 && errno == EINTR);
      } else {
        // A reader returns a count, 0 at the end or negative on failure; more than asked is
        // treated as failure, and no reader means an empty body.
        n = body.fn ? body.fn(reinterpret_cast<std::uint8_t*>(chunk.data()), want) : 0;
        if (n > static_cast<std::int64_t>(want)) n = -1;
      }
    }
    if (n < 0) {
      fail(StreamError::network(kNetworkRequestBodyStreamExhausted, "Reading the request body failed."));
      return false;
    }
    if (n == 0) {
      if (bodyRemaining && *bodyRemaining > 0) {
        fail(StreamError::network(kNetworkRequestBodyStreamExhausted,
                                  "The request body ended before its Content-Length."));
        return false;
      }
      // End of a chunked body: the last, empty chunk.
      if (chunkedBody) queue("0\r\n\r\n", false);
      bodyDone = true;
      if (fileFd >= 0) {
        ::close(fileFd);
        fileFd = -1;
      }
      return true;
    }
    chunk.resize(static_cast<std::size_t>(n));
    if (bodyRemaining) *bodyRemaining -= static_cast<std::uint64_t>(n);
    if (chunkedBody) {
      // Chunk framing: 10 bytes go out as "a\r\n", the data, then "\r\n".
      queue(hex(chunk.size()) + "\r\n", false);
      queue(std::move(chunk), true);
      queue("\r\n", false);
    } else {
      queue(std::move(chunk), true);
    }
    if (bodyRemaining && *bodyRemaining == 0) {
      bodyDone = true;
      if (fileFd >= 0) {
        ::close(fileFd);
        fileFd = -1;
      }
    }
    return true;
  }

  // Flushes the transport's own buffer first, then writes `out`, refilling it from the body
  // whenever it empties, until the body is done and the stream moves to Receiving.
  void driveSend() {
    if (transport->flush() == Transport::Result::Failed) {
      onWriteFailed();
      return;
    }
    while (phase == Phase::Sending) {
      if (outPos == out.size()) {
        out.clear();
        outPos = 0;
        if (bodyDone) {
          requestSent = true;
          phase = Phase::Receiving;
          return;
        }
        if (!refill()) return;
        continue;
      }
      std::size_t w = 0;
      auto r = transport->write(std::string_view(out).substr(outPos), w);
      // Partial writes are counted before the result is looked at.
      accountWritten(w);
      if (r == Transport::Result::WouldBlock) return;
      if (r == Transport::Result::Failed) {
        onWriteFailed();
        return;
      }
    }
  }

  // When the head of an answer has already arrived, the stream keeps it and reads on; the
  // connection is marked not reusable.
  void onWriteFailed() {
    // A server may answer early and close (a refusal of a big upload): keep what it said.
    if (parser && parser->isHeadComplete()) {
      phase = Phase::Receiving;
      stray = true;
      return;
    }
    failFromTransport();
  }

  // --- response ---

  void driveReceive() {
    if (responseDone || !transport) return;
    // The flush result is ignored here.
    if (phase == Phase::Receiving && transport->flush() == Transport::Result::Failed) {
      // Nothing of ours is left to send that matters; a dead socket shows on the read below.
    }
    std::uint8_t buf[kReadChunk];
    // Reading stops at 1 MB of unread body; read() kicks the stream to resume.
    while (bodyUnread() < kHighWater && !responseDone && !error) {
      std::size_t got = 0;
      auto r = transport->read(buf, sizeof buf, got);
      if (r == Transport::Result::WouldBlock) return;
      if (r == Transport::Result::Failed) {
        failFromTransport();
        return;
      }
      if (r == Transport::Result::Closed) {
        peerClosed = true;
        // Lets the parser complete a body that ends at close; an incomplete response then fails as
        // a lost connection.
        parser->finish();
        onParsed();
        if (!responseDone && !error) {
          fail(StreamError::network(kNetworkConnectionLost, "The network connection was lost."));
        }
        return;
      }
      responseBytes += got;
      compactBody();
      std::size_t used = parser->feed(std::string_view(reinterpret_cast<char*>(buf), got), bodyBuf);
      // Bytes after a complete response make the connection not reusable.
      if (used < got && parser->state() == HTTPResponseParser::State::Done) stray = true;
      onParsed();
    }
  }

  // Publishes the head once it is complete and turns the parser's state into completion or
  // failure.
  void onParsed() {
    if (!response && parser->isHeadComplete()) {
      response = parser->response();
      status = StreamStatus::Reading;
    }
    switch (parser->state()) {
      case HTTPResponseParser::State::Done:
        responseDone = true;
        if (phase == Phase::Sending) {
          phase = Phase::Receiving;  // answered before the request was sent whole
        }
        break;
      case HTTPResponseParser::State::Error:
        // A truncated response reads as a lost connection, a malformed one as a parse error.
        if (parser->truncated()) {
          fail(StreamError::network(kNetworkConnectionLost,
                                    "The network connection was lost. (" + parser->error() + ")"));
        } else {
          fail(StreamError::network(kNetworkCannotParseResponse,
                                    "Cannot parse the response: " + parser->error()));
        }
        break;
      default:
        break;
    }
  }

  // Resets the buffer when all was read; otherwise drops the read prefix only past 256 KB and more
  // than half the buffer: 300 KB read of 500 KB is erased, 300 KB of 700 KB is kept.
  void compactBody() {
    if (bodyPos > 0 && bodyPos == bodyBuf.size()) {
      bodyBuf.clear();
      bodyPos = 0;
    } else if (bodyPos > 256 * 1024 && bodyPos * 2 > bodyBuf.size()) {
      bodyBuf.erase(0, bodyPos);
      bodyPos = 0;
    }
  }

  // Returns the connection to the pool or closes it. An ordinary one needs a persistent stream, a
  // request sent whole, no stray bytes, no peer close, keep-alive from the parser and an open
  // transport without error.
  void finishConnection() {
    removeFdWatch();
    if (!transport) return;
    // A refused CONNECT's connection goes back untunnelled, under a key of its own.
    const bool refused = tunnel == TunnelKind::Connect;
    bool reusable = refused ? refusalKept && transport->isOpen() && !transport->error()
                            : persistent && requestSent && !stray && !peerClosed && parser &&
                                  parser->allowsKeepAlive() && transport->isOpen() && !transport->error() &&
                                  tunnel == TunnelKind::None;
    // Unwritten bytes left in the transport make it not reusable.
    if (reusable && transport->flush() != Transport::Result::Done) reusable = false;
    if (!reusable) {
      transport->close();
      transport.reset();
      return;
    }
    // The parser's keep-alive timeout, or the pool's default when that is 0 or less.
    double timeout = (refused ? tunnelParser : parser)->keepAliveTimeout();
    if (timeout <= 0) timeout = ConnectionPool::idleTimeout();
    // The loop's clock when scheduled, so the expiry follows that loop's time.
    auto clock = loop ? loop->clock() : rl::Clock::real();
    ConnectionPool::IdleConnection c;
    c.key = refused ? key + kRefusedTunnelKey : key;
    c.transport = std::move(transport);
    c.serial = connSerial;
    // Lets close() of this stream find the connections it released.
    c.releasedBy = serial;
    c.expires = clock->now() + timeout;
    c.clock = clock;
    ConnectionPool::put(std::move(c));
    releasedToPool = true;
  }

  // --- the engine ---

  void drive(short revents) {
    // Advances through phases for up to 64 rounds, stopping when a round leaves the phase
    // unchanged or an error occurs.
    if (!loop || phase == Phase::Closed) return;
    // Holds the stream alive while callbacks may drop the last outside reference.
    auto keep = self.lock();
    for (int round = 0; round < 64 && !error; ++round) {
      Phase before = phase;
      switch (phase) {
        case Phase::Resolving:
          if (!lookup || !lookup->done()) break;
          if (auto f = lookup->failure()) {
            fail(*f);
            break;
          }
          addrs = lookup->addresses();
          lookup.reset();
          if (lookupWatch) {
            loop->unwatchFd(lookupWatch);
            lookupWatch = 0;
          }
          connectNext();
          break;
        case Phase::Connecting: {
          if (!(revents & (POLLOUT | POLLERR | POLLHUP))) break;
          auto r = transport->finishConnect();
          if (r == Transport::Result::Done) {
            afterTCP();
          } else if (r == Transport::Result::Failed) {
            lastConnectError = transport->error();
            connectNext();
          }
          // The event is consumed: a later round must not take it as another connect completion.
          revents = 0;
          break;
        }
        case Phase::Tunnel:
          driveTunnel();
          break;
        case Phase::Handshake: {
          auto r = transport->handshake();
          if (r == Transport::Result::Done)
            becomeConnected();
          else if (r == Transport::Result::Failed)
            failFromTransport();
          break;
        }
        case Phase::Sending:
          driveSend();
          // Also reads while sending, so an answer that comes before the request is sent whole is
          // seen.
          if (!error && transport) driveReceive();
          break;
        case Phase::Receiving:
          driveReceive();
          break;
        default:
          break;
      }
      if (phase == before) break;
    }
    updateWatches();
    dispatch();
  }

  // Calls through a copy, so a client that replaces or clears itself does not destroy the running
  // callback.
  void deliver(ReadStreamEvent ev) {
    if (!(mask & ev) || !client) return;
    Client fn = client;  // the client may replace itself
    fn(ev);
  }

  // Delivers events in order: an error (once, and nothing after it), open, bytes available, end.
  // Each delivery re-checks the state since the client may read or close inside it.
  void dispatch() {
    if (inDispatch || !loop) return;
    auto keep = self.lock();
    inDispatch = true;
    for (int guard = 0; guard < 1 << 20; ++guard) {
      if (phase == Phase::Closed || !loop) break;
      if (error) {
        if (!errorSent) {
          errorSent = true;
          deliver(kEventErrorOccurred);
        }
        break;
      }
      if (connected && !openSent) {
        openSent = true;
        deliver(kEventOpenCompleted);
        continue;
      }
      if (!response || endSent) break;
      bool unread = bodyUnread() > 0;
      // Bytes available goes out when unread body waits, or once for the head alone while the
      // response is unfinished; the next one waits until the client has read.
      if (unread || (!headSignalled && !responseDone)) {
        if (bytesSignalled) break;  // waiting for the client to read
        // A head-only event asks for no read before the next one: the client has nothing to read yet.
        bytesSignalled = unread;
        headSignalled = true;
        deliver(kEventHasBytesAvailable);
        continue;
      }
      // All body read: the connection goes back to the pool before the client sees the end.
      if (responseDone) {
        endSent = true;
        status = StreamStatus::AtEnd;
        phase = Phase::Finished;
        finishConnection();
        deliver(kEventEndEncountered);
        continue;
      }
      break;
    }
    inDispatch = false;
    if (loop && phase != Phase::Closed) updateWatches();
  }

  // Returns -1 after an error, 0 when closed or nothing is unread, else the bytes copied.
  std::int64_t read(std::uint8_t* buf, std::size_t max) {
    if (error) return -1;
    if (phase == Phase::Closed) return 0;
    std::size_t n = std::min(max, bodyUnread());
    if (n > 0) std::memcpy(buf, bodyBuf.data() + bodyPos, n);
    bodyPos += n;
    // Reading re-arms the bytes-available event.
    bytesSignalled = false;
    compactBody();
    // Reading may lower the unread body below 1 MB, so reading must resume.
    if (!inDispatch)
      kick();
    else
      updateWatches();
    return static_cast<std::int64_t>(n);
  }

  void close() {
    if (phase == Phase::Closed) return;
    removeWatches();
    if (transport) transport->close();
    transport.reset();
    // Also closes pooled idle connections this stream released.
    if (releasedToPool) ConnectionPool::closeReleasedBy(serial);
    releasedToPool = false;
    if (fileFd >= 0) {
      ::close(fileFd);
      fileFd = -1;
    }
    lookup.reset();
    bodyBuf.clear();
    bodyPos = 0;
    // Let go of the callback (and what it captured) now: a closed stream calls nobody. The call that may be
    // running it holds its own copy.
    client = Client();
    mask = 0;
    phase = Phase::Closed;
    if (status != StreamStatus::Error) status = StreamStatus::Closed;
  }

  // Moving to another loop first unschedules; the new generation invalidates old callbacks; an
  // opened stream is kicked to go on.
  void schedule(rl::RunLoop& l, std::string m) {
    if (loop) unschedule();
    loop = &l;
    mode = std::move(m);
    ++generation;
    kickPosted = false;
    if (phase == Phase::Closed) return;
    updateWatches();
    if (status != StreamStatus::NotOpen) kick();
  }

  void unschedule() {
    removeWatches();
    loop = nullptr;
    ++generation;
    kickPosted = false;
  }
};

// ---------------------------------------------------------------------------------------------------------

BodySource BodySource::bytes(std::string data) {
  BodySource b;
  b.kind = Kind::Bytes;
  b.data = std::move(data);
  return b;
}

BodySource BodySource::file(std::string path) {
  BodySource b;
  b.kind = Kind::File;
  b.path = std::move(path);
  return b;
}

BodySource BodySource::reader(Reader fn) {
  BodySource b;
  b.kind = Kind::Reader;
  b.fn = std::move(fn);
  return b;
}

HTTPReadStream::HTTPReadStream() : impl_(std::make_unique<Impl>()) {}

HTTPReadStream::~HTTPReadStream() = default;

// Only a request message gives a stream; self is set so that callbacks can hold a weak reference.
std::shared_ptr<HTTPReadStream> HTTPReadStream::create(std::shared_ptr<HTTPMessage> request) {
  if (!request || !request->isRequest()) return nullptr;
  std::shared_ptr<HTTPReadStream> s(new HTTPReadStream());
  s->impl_->self = s;
  s->impl_->request = std::move(request);
  return s;
}

std::shared_ptr<HTTPReadStream> HTTPReadStream::createForStreamedRequest(std::shared_ptr<HTTPMessage> request,
                                                                         BodySource body) {
  auto s = create(std::move(request));
  if (s) s->impl_->body = std::move(body);
  return s;
}

void HTTPReadStream::setSSLSettings(SSLSettings settings) { impl_->ssl = std::move(settings); }
void HTTPReadStream::setProxy(ProxySettings proxy) { impl_->proxy = std::move(proxy); }
void HTTPReadStream::setHostResolver(std::shared_ptr<const HostResolver> resolver) {
  // Null selects the system resolver.
  impl_->resolver = resolver ? std::move(resolver) : HostResolver::system();
}
// Rejects CR, LF and NUL because the value is written raw into the CONNECT head, where a line
// break would start another header.
bool HTTPReadStream::setTunnelProxyAuthorization(std::string value) {
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  impl_->tunnelProxyAuthorization = std::move(value);
  return true;
}
void HTTPReadStream::setAttemptPersistentConnection(bool on) { impl_->persistent = on; }
void HTTPReadStream::setStreamID(std::int64_t id) { impl_->streamID = id; }
std::int64_t HTTPReadStream::streamID() const { return impl_->streamID; }
bool HTTPReadStream::attemptsPersistentConnection() const { return impl_->persistent; }

// A null callback gets mask 0; a mask of 0 drops the callback.
void HTTPReadStream::setClient(unsigned eventMask, Client fn) {
  impl_->mask = fn ? eventMask : 0;
  impl_->client = eventMask ? std::move(fn) : Client();
}

void HTTPReadStream::scheduleInRunLoop(rl::RunLoop& loop, std::string mode) {
  impl_->schedule(loop, std::move(mode));
}

// Only the loop and mode the stream is scheduled in unschedule it.
void HTTPReadStream::unscheduleFromRunLoop(rl::RunLoop& loop, const std::string& mode) {
  if (impl_->loop == &loop && impl_->mode == mode) impl_->unschedule();
}

bool HTTPReadStream::isScheduled() const { return impl_->loop != nullptr; }
bool HTTPReadStream::open() { return impl_->open(); }
std::int64_t HTTPReadStream::read(std::uint8_t* buf, std::size_t max) { return impl_->read(buf, max); }
bool HTTPReadStream::hasBytesAvailable() const { return impl_->bodyUnread() > 0; }
void HTTPReadStream::close() { impl_->close(); }
StreamStatus HTTPReadStream::status() const { return impl_->status; }
std::optional<StreamError> HTTPReadStream::error() const { return impl_->error; }

// Null until a head is parsed; for a refused CONNECT it is the proxy's answer, without its length
// headers.
std::shared_ptr<const HTTPMessage> HTTPReadStream::copyResponseHeader() const { return impl_->response; }
std::uint64_t HTTPReadStream::requestBytesWritten() const { return impl_->bodyWritten; }
std::uint64_t HTTPReadStream::responseBytesReceived() const { return impl_->responseBytes; }
bool HTTPReadStream::isReusedConnection() const { return impl_->reused; }
std::uint64_t HTTPReadStream::connectionSerial() const { return impl_->connSerial; }

// ---------------------------------------------------------------------------------------------------------

}  // namespace net
