/*
 * Runs HTTP streams against a loopback server over TLS and checks how chain, host name and expiry
 * settings decide whether a certificate is accepted. It also checks that writing into a connection
 * the peer has closed ends in a dropped-connection error and raises no SIGPIPE. The TLS fixture
 * makes a fresh self-signed certificate and key for each test and starts the server with them. It
 * closes pooled connections on both sides of each test, so a kept-alive connection never carries
 * over from one test to the next. The NoSigpipe fixture installs a counting SIGPIPE handler for
 * each test and puts the previous handler back at teardown.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/net/Transport.h"
#include "tests/platform/net/LoopbackFixture.h"

namespace {

using namespace nettest;

// --- TLS against the loopback server with a certificate made for this run ---

class TLS : public ::testing::Test {
 protected:
  void SetUp() override {
    cert = dir.file("cert.pem");
    key = dir.file("key.pem");
    // The certificate file is also the trust file in trusting(), so streams given those settings
    // can validate this server's chain against it.
    ASSERT_TRUE(testserver::makeSelfSignedCertificate(cert, key));
    testserver::Options o;
    o.tlsCertFile = cert;
    o.tlsKeyFile = key;
    ASSERT_TRUE(server.start(o)) << server.failure();
    // Pooled connections are closed once the server is up, so the first fetch of a test opens a
    // new connection instead of finding an older one.
    net::ConnectionPool::closeAll();
  }
  void TearDown() override {
    // Pooled connections and queued run loop work are dropped before the server stops.
    net::ConnectionPool::closeAll();
    rl::RunLoop::current().clear();
    server.stop();
  }
  // id is passed on to stream(); the sharing test gives three streams the same id (11), so only
  // their SSL settings differ.
  std::shared_ptr<net::HTTPReadStream> tlsStream(const std::string& path, net::SSLSettings ssl,
                                                 std::int64_t id = -1) {
    auto s = stream(server.url(path), id);
    s->setSSLSettings(std::move(ssl));
    return s;
  }
  // Chain and name validation stay on; the run's own certificate is added as a trusted root.
  net::SSLSettings trusting() const {
    net::SSLSettings s;
    s.additionalTrustedCertificatesFile = cert;
    return s;
  }

  TempDir dir;
  std::string cert, key;
  testserver::LoopbackServer server;
};

// Default settings validate the chain, so a self-signed certificate that no trust file names fails
// with kSSLNoRootCert and yields no response head.
TEST_F(TLS, ASelfSignedCertificateIsRefusedWhileValidating) {
  Outcome r = fetch(tlsStream("/bytes?n=10", {}));
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->isSSLError()) << r.error->domain << " " << r.error->code;
  EXPECT_EQ(r.error->code, net::kSSLNoRootCert);
  EXPECT_NE(r.error->description.find("not verified by root"), std::string::npos) << r.error->description;
  EXPECT_FALSE(r.head);
}

TEST_F(TLS, AcceptedWithValidationOff) {
  net::SSLSettings off;
  off.validatesCertificateChain = false;
  // An empty peerName turns the name check off as well, as the "no name check" row below also
  // shows.
  off.peerName = "";
  // A million bytes sent chunked span many TLS records, so the whole-body comparison covers far
  // more than the first read.
  Outcome r = fetch(tlsStream("/bytes?n=1000000&chunked=1", off));
  ASSERT_FALSE(r.error) << r.error->description;
  EXPECT_TRUE(r.body == pattern(1000000));
}

// One row of the chain and name matrix. As the rows show, a null peerName keeps the URL's host as
// the expected name and an empty one skips the name check.
struct TrustCase {
  const char* name;
  bool trustFile;
  bool anyRoot;
  std::optional<std::string> peerName;
  const char* host;
  std::int64_t error;  // 0: accepted
};

// The first two rows reach the same server by IP and by DNS name, so the certificate must carry
// both. The "any root" rows show that allowsAnyRoot lifts only the root check: a wrong expected
// name still fails with kSSLXCertChainInvalid.
TEST_F(TLS, ChecksChainAndNameAsConfigured) {
  const TrustCase cases[] = {
      {"trusted, IP in the certificate", true, false, std::nullopt, "127.0.0.1", 0},
      {"trusted, DNS name in the certificate", true, false, std::nullopt, "localhost", 0},
      {"trusted, other expected name", true, false, std::string("other.example.test"), "127.0.0.1",
       net::kSSLXCertChainInvalid},
      {"any root, name still checked", false, true, std::string("other.example.test"), "127.0.0.1",
       net::kSSLXCertChainInvalid},
      {"any root, right name", false, true, std::nullopt, "127.0.0.1", 0},
      {"any root, no name check", false, true, std::string(""), "127.0.0.1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    net::SSLSettings s;
    if (c.trustFile) s.additionalTrustedCertificatesFile = cert;
    s.allowsAnyRoot = c.anyRoot;
    s.peerName = c.peerName;
    // The URL is built by hand because server.url() takes only a path, and the host is what each
    // row varies.
    auto st = stream("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/bytes?n=100");
    st->setSSLSettings(s);
    Outcome r = fetch(st);
    if (c.error == 0) {
      EXPECT_FALSE(r.error) << r.error->description;
      EXPECT_TRUE(r.body == pattern(100));
    } else {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->code, c.error) << r.error->description;
    }
  }
}

TEST_F(TLS, ExpiredCertificates) {
  std::string oldCert = dir.file("old.pem"), oldKey = dir.file("oldkey.pem");
  // The old certificate is trusted directly, so the first fetch can fail only on its dates, with
  // kSSLCertExpired.
  ASSERT_TRUE(
      testserver::makeSelfSignedCertificate(oldCert, oldKey, {"localhost", "127.0.0.1"}, -7200, -3600));
  testserver::LoopbackServer expired;
  testserver::Options o;
  o.tlsCertFile = oldCert;
  o.tlsKeyFile = oldKey;
  ASSERT_TRUE(expired.start(o)) << expired.failure();
  net::SSLSettings s;
  s.additionalTrustedCertificatesFile = oldCert;
  auto a = stream(expired.url("/bytes?n=10"));
  a->setSSLSettings(s);
  Outcome refused = fetch(a);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, net::kSSLCertExpired);
  // Only the expiry allowance changes between the two fetches, so the second acceptance comes from
  // it alone.
  s.allowsExpiredCertificates = true;
  auto b = stream(expired.url("/bytes?n=10"));
  b->setSSLSettings(s);
  Outcome accepted = fetch(b);
  EXPECT_FALSE(accepted.error);
}

// All three streams share id 11, so the only thing that keeps the strict stream off the pooled
// connection is its different SSL settings. connectionSerial tells connections apart.
TEST_F(TLS, KeptAliveTLSConnectionsAreSharedOnlyWithTheSameSettings) {
  net::SSLSettings off;
  off.validatesCertificateChain = false;
  auto first = tlsStream("/bytes?n=10", off, 11);
  ASSERT_FALSE(fetch(first).error);
  auto second = tlsStream("/echo", off, 11);
  ASSERT_FALSE(fetch(second).error);
  EXPECT_TRUE(second->isReusedConnection());
  EXPECT_EQ(second->connectionSerial(), first->connectionSerial());
  // A stream that validates never gets the connection opened without validation.
  auto strict = tlsStream("/bytes?n=10", trusting(), 11);
  ASSERT_FALSE(fetch(strict).error);
  EXPECT_FALSE(strict->isReusedConnection());
}

// The proxy is a second plain loopback server. The TLS stream tunnels through it and still
// validates the target's certificate with trusting().
TEST_F(TLS, ThroughAnHTTPProxyTunnel) {
  testserver::LoopbackServer proxy;
  ASSERT_TRUE(proxy.start()) << proxy.failure();
  auto s = tlsStream("/echo", trusting());
  s->setProxy({net::ProxySettings::Type::HTTP, "127.0.0.1", proxy.port()});
  Outcome r = fetch(s);
  ASSERT_FALSE(r.error) << r.error->description;
  EXPECT_NE(r.body.find("\"path\": \"/echo\""), std::string::npos) << r.body;

  // A proxy that refuses the tunnel: its answer is the response.
  auto far = stream("https://far-away.example.test/echo");
  far->setProxy({net::ProxySettings::Type::HTTP, "127.0.0.1", proxy.port()});
  Outcome refused = fetch(far);
  ASSERT_FALSE(refused.error);
  EXPECT_EQ(refused.status(), 403);
}

// --- SIGPIPE ---

std::atomic<int> gSigpipes{0};

class NoSigpipe : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction sa {};
    // A captureless lambda converts to the plain function pointer that sa_handler needs. The
    // handler only counts, so a SIGPIPE shows up as a non-zero count instead of ending the
    // process, which is the default action.
    sa.sa_handler = [](int) { gSigpipes.fetch_add(1); };
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, &old_);
    // The counter is global and shared by all tests, so it is reset for each one.
    gSigpipes = 0;
  }
  void TearDown() override {
    ::sigaction(SIGPIPE, &old_, nullptr);
    net::ConnectionPool::closeAll();
    rl::RunLoop::current().clear();
  }
  // The handler in force before SetUp, restored in TearDown.
  struct sigaction old_ {};
};

// A big upload to a server that closes at once without reading it.
void uploadToRejectingServer(testserver::LoopbackServer& server, const net::SSLSettings& ssl) {
  auto m = request("POST", server.url("/reject"));
  // 64 MiB is far more than the socket buffers hold, so writes are still going on when the server
  // closes, and at least one write meets the closed peer.
  constexpr std::uint64_t size = 64ull << 20;
  m->setHeaderFieldValue("Content-Length", std::to_string(size));
  std::uint64_t given = 0;
  auto s = net::HTTPReadStream::createForStreamedRequest(
      m, net::BodySource::reader([&given](std::uint8_t* buf, std::size_t max) -> std::int64_t {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(max, size - given));
        std::memset(buf, 'u', n);
        given += n;
        return static_cast<std::int64_t>(n);
      }));
  s->setSSLSettings(ssl);
  Outcome r = fetch(s);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->isDroppedConnection())
      << r.error->domain << " " << r.error->code << " " << r.error->description;
  // Fewer bytes written than declared shows the failure came mid-upload, not after the body was
  // complete.
  EXPECT_LT(s->requestBytesWritten(), size);
}

TEST_F(NoSigpipe, WritingToAPeerThatClosedRaisesNoSignal) {
  testserver::LoopbackServer server;
  ASSERT_TRUE(server.start()) << server.failure();
  uploadToRejectingServer(server, {});
  EXPECT_EQ(gSigpipes.load(), 0);
}

TEST_F(NoSigpipe, NorOverTLS) {
  TempDir dir;
  ASSERT_TRUE(testserver::makeSelfSignedCertificate(dir.file("c.pem"), dir.file("k.pem")));
  testserver::LoopbackServer server;
  testserver::Options o;
  o.tlsCertFile = dir.file("c.pem");
  o.tlsKeyFile = dir.file("k.pem");
  ASSERT_TRUE(server.start(o)) << server.failure();
  net::SSLSettings off;
  off.validatesCertificateChain = false;
  uploadToRejectingServer(server, off);
  EXPECT_EQ(gSigpipes.load(), 0);
}

TEST_F(NoSigpipe, TransportWritesAfterTheClose) {
  // A listener of our own: accept, then close with a reset.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zero-filled address lets the kernel pick a free port; getsockname reads the
  // chosen port back.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);

  net::Transport t;
  auto addr = net::HostResolver::numeric("127.0.0.1", ntohs(a.sin_port));
  ASSERT_TRUE(addr);
  auto r = t.startConnect(*addr);
  // Anything but Failed is accepted here, since a non-blocking connect may still be under way. The
  // POLLOUT wait and finishConnect complete it.
  ASSERT_NE(r, net::Transport::Result::Failed);
  int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  pollfd p{t.fd(), POLLOUT, 0};
  ASSERT_EQ(::poll(&p, 1, 10000), 1);
  ASSERT_EQ(t.finishConnect(), net::Transport::Result::Done);
  ::close(peer);  // orderly close: the first write still goes out, the ones after it fail

  std::string chunk(65536, 'x');
  net::Transport::Result w = net::Transport::Result::Done;
  // Up to 10000 chunks of 64 KiB. The loop stops at the first Failed, and a WouldBlock waits up to
  // a second for room before the next try.
  for (int i = 0; i < 10000 && w != net::Transport::Result::Failed; ++i) {
    std::size_t written = 0;
    w = t.write(chunk, written);
    if (w == net::Transport::Result::WouldBlock) {
      pollfd q{t.fd(), POLLOUT, 0};
      ::poll(&q, 1, 1000);
    }
  }
  // SIGPIPE is raised by the write itself, so by now any signal from the failing writes would
  // already be counted.
  ASSERT_EQ(w, net::Transport::Result::Failed);
  ASSERT_TRUE(t.error());
  EXPECT_TRUE(t.error()->isDroppedConnection()) << t.error()->code;
  EXPECT_EQ(gSigpipes.load(), 0);
  ::close(listener);
}

}  // namespace
