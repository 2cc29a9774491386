#include "platform/net/ProxyConfig.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <list>
#include <thread>

#include "platform/net/DesktopProxyResolver.h"
#include "tests/platform/net/LoopbackFixture.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kVars[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",   "all_proxy",
                             "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "REQUEST_METHOD"};

class ProxyEnvironment : public ::testing::Test {
 protected:
  // Also between the cases of one test: the variables unset again, the originals still kept.
  void SetUp() override {
    cleared_.clear();
    for (const char* v : kVars) cleared_.emplace_back(v);
  }
  static std::optional<std::vector<net::SystemProxy>> forURL(const char* url) {
    return net::proxiesForURL(*core::URL::parse(url));
  }

  std::list<testsupport::ScopedEnv> cleared_;  // the variables, as they were before the test
};

struct ProxyCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  const char* url;
  bool known;  // false: the settings cannot be read
  net::ProxySettings::Type type;
  const char* host;
  int port;
};

TEST_F(ProxyEnvironment, ReadsTheLinuxConvention) {
  using T = net::ProxySettings::Type;
  const ProxyCase cases[] = {
      {"nothing set: direct", {}, "http://a.example.test/", true, T::None, "", 0},
      {"http_proxy",
       {{"http_proxy", "http://proxy.test:3128"}},
       "http://a.example.test/",
       true,
       T::HTTP,
       "proxy.test",
       3128},
      {"upper-case fallback",
       {{"HTTP_PROXY", "proxy.test:8080"}},
       "http://a.example.test/",
       true,
       T::HTTP,
       "proxy.test",
       8080},
      {"HTTP_PROXY ignored under CGI",
       {{"HTTP_PROXY", "proxy.test:8080"}, {"REQUEST_METHOD", "GET"}},
       "http://a.example.test/",
       true,
       T::None,
       "",
       0},
      {"https_proxy for https only",
       {{"https_proxy", "http://sp.test"}},
       "http://a.example.test/",
       true,
       T::None,
       "",
       0},
      {"https_proxy, default port",
       {{"https_proxy", "http://sp.test"}},
       "https://a.example.test/",
       true,
       T::HTTP,
       "sp.test",
       80},
      {"all_proxy socks",
       {{"all_proxy", "socks5h://127.0.0.1"}},
       "https://a.example.test/",
       true,
       T::SOCKS,
       "127.0.0.1",
       1080},
      {"no_proxy suffix",
       {{"http_proxy", "proxy.test:1"}, {"no_proxy", "localhost, .example.test"}},
       "http://a.example.test/",
       true,
       T::None,
       "",
       0},
      {"no_proxy exact with port",
       {{"http_proxy", "proxy.test:1"}, {"no_proxy", "a.example.test:8080"}},
       "http://a.example.test/",
       true,
       T::None,
       "",
       0},
      {"no_proxy not a suffix match",
       {{"http_proxy", "proxy.test:1"}, {"no_proxy", "example.test"}},
       "http://badexample.test/",
       true,
       T::HTTP,
       "proxy.test",
       1},
      {"no_proxy star",
       {{"http_proxy", "proxy.test:1"}, {"NO_PROXY", "*"}},
       "http://a.example.test/",
       true,
       T::None,
       "",
       0},
      {"unreadable value",
       {{"http_proxy", "ftp://proxy.test"}},
       "http://a.example.test/",
       false,
       T::None,
       "",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (auto [k, v] : c.env) ::setenv(k, v, 1);
    auto r = forURL(c.url);
    ASSERT_EQ(r.has_value(), c.known);
    if (!c.known) continue;
    if (c.type == T::None) {
      EXPECT_TRUE(r->empty());
      continue;
    }
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].type, c.type);
    EXPECT_EQ((*r)[0].host, c.host);
    EXPECT_EQ((*r)[0].port, c.port);
  }
}

// A proxy URL, as the environment's variables and the desktop's resolver both give one: the schemes the
// client can use, the default ports, the credentials in the user info, and what is refused.
TEST(ProxyURL, SchemesPortsAndCredentials) {
  using T = net::ProxySettings::Type;
  struct URLCase {
    const char* text;
    bool ok;
    T type;
    const char* host;
    int port;
    const char* user;
    const char* password;
  };
  const URLCase cases[] = {
      {"http://p.test:3128", true, T::HTTP, "p.test", 3128, "", ""},
      {"http://p.test", true, T::HTTP, "p.test", 80, "", ""},
      {"HTTP://P.Test:8080/", true, T::HTTP, "p.test", 8080, "", ""},
      {"http://[::1]:3128", true, T::HTTP, "::1", 3128, "", ""},
      {"socks://s.test:9050", true, T::SOCKS, "s.test", 9050, "", ""},
      {"socks5h://s.test", true, T::SOCKS, "s.test", 1080, "", ""},
      {"http://puser:ppass@p.test:3128", true, T::HTTP, "p.test", 3128, "puser", "ppass"},
      {"http://CORP%5Cu%40x:p%3As%40ss@p.test:1", true, T::HTTP, "p.test", 1, "CORP\\u@x", "p:s@ss"},
      {"http://onlyuser@p.test:1", true, T::HTTP, "p.test", 1, "onlyuser", ""},
      {"http://bad%zzuser:p@p.test:1", false, {}, "", 0, "", ""},
      {"http://u:%ff@p.test:1", false, {}, "", 0, "", ""},  // not UTF-8
      {"socks4://s.test:1080", false, {}, "", 0, "", ""},
      {"socks4a://s.test:1080", false, {}, "", 0, "", ""},
      {"https://p.test:443", false, {}, "", 0, "", ""},
      {"ftp://p.test:21", false, {}, "", 0, "", ""},
      {"http://p.test:0", false, {}, "", 0, "", ""},
      {"http://p.test:65536", false, {}, "", 0, "", ""},
      {"http://:3128", false, {}, "", 0, "", ""},
      {"direct://", false, {}, "", 0, "", ""},
      {"not a url", false, {}, "", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = net::proxyFromURLText(c.text);
    ASSERT_EQ(p.has_value(), c.ok);
    if (!p) continue;
    EXPECT_EQ(p->type, c.type);
    EXPECT_EQ(p->host, c.host);
    EXPECT_EQ(p->port, c.port);
    EXPECT_EQ(p->username, c.user);
    EXPECT_EQ(p->password, c.password);
  }
}

// The desktop resolver's list, most wanted first: the first entry the client can use is the answer.
TEST(DesktopProxyAnswer, FirstUsableEntryWins) {
  using T = net::ProxySettings::Type;
  struct AnswerCase {
    const char* name;
    std::vector<std::string> uris;
    bool known;
    T type;  // None: direct
    const char* host;
    int port;
  };
  const std::string huge = "http://" + std::string(3000, 'h') + ".test:1";
  const AnswerCase cases[] = {
      {"direct", {"direct://"}, true, T::None, "", 0},
      {"http proxy, then direct", {"http://p.test:3128", "direct://"}, true, T::HTTP, "p.test", 3128},
      {"direct first", {"direct://", "http://p.test:3128"}, true, T::None, "", 0},
      {"socks as GNOME writes it", {"socks://s.test:1080"}, true, T::SOCKS, "s.test", 1080},
      {"socks4 skipped for the next", {"socks4://s.test:1080", "http://p.test:1"}, true, T::HTTP, "p.test", 1},
      {"https proxy skipped for direct", {"https://p.test:443", "direct://"}, true, T::None, "", 0},
      {"an entry past the length bound skipped", {huge, "http://p.test:2"}, true, T::HTTP, "p.test", 2},
      {"nothing usable", {"socks4a://s.test:1", "use-proxy:"}, false, T::None, "", 0},
      {"empty list", {}, false, T::None, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = net::proxiesFromResolverAnswer(c.uris);
    ASSERT_EQ(r.has_value(), c.known);
    if (!c.known) continue;
    if (c.type == T::None) {
      EXPECT_TRUE(r->empty());
      continue;
    }
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].type, c.type);
    EXPECT_EQ((*r)[0].host, c.host);
    EXPECT_EQ((*r)[0].port, c.port);
  }
  // Only the first 64 entries are read.
  std::vector<std::string> many(64, "socks4://s.test:1");
  many.push_back("direct://");
  EXPECT_FALSE(net::proxiesFromResolverAnswer(many));
}

TEST(DesktopProxyAnswer, TheURLAskedAboutKeepsNoSecrets) {
  struct TextCase {
    const char* url;
    const char* asked;
  } cases[] = {
      {"http://u:p@a.test:8080/x/y?q=1#frag", "http://a.test:8080/x/y?q=1"},
      {"http://a.test", "http://a.test/"},
      {"https://u:p@b.test/secret/path?token=1", "https://b.test/"},
      {"https://[::1]:8443/x", "https://[::1]:8443/"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::desktopLookupText(*core::URL::parse(c.url)), c.asked) << c.url;
}

// Who decides: any proxy variable of the environment decides alone; else "no_proxy" exempts its hosts;
// else the desktop.
TEST_F(ProxyEnvironment, TheEnvironmentDecidesWhenItNamesAProxy) {
  using S = net::ProxySource;
  struct SourceCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    const char* url;
    S source;
  };
  const SourceCase cases[] = {
      {"nothing set", {}, "http://a.test/", S::Desktop},
      {"https_proxy decides for http URLs too", {{"https_proxy", "p.test:1"}}, "http://a.test/", S::Environment},
      {"all_proxy", {{"ALL_PROXY", "socks5://s.test"}}, "https://a.test/", S::Environment},
      {"auto_proxy", {{"auto_proxy", "/etc/proxy.pac"}}, "http://a.test/", S::Environment},
      {"HTTP_PROXY under CGI is not a proxy",
       {{"HTTP_PROXY", "p.test:1"}, {"REQUEST_METHOD", "GET"}},
       "http://a.test/",
       S::Desktop},
      {"no_proxy alone exempts its hosts", {{"no_proxy", "localhost,.a.test"}}, "http://x.a.test/", S::Direct},
      {"no_proxy alone, another host", {{"no_proxy", "localhost,.a.test"}}, "http://b.test/", S::Desktop},
      {"no_proxy beside a proxy", {{"http_proxy", "p.test:1"}, {"no_proxy", "a.test"}}, "http://a.test/",
       S::Environment},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::list<testsupport::ScopedEnv> extra;
    extra.emplace_back("auto_proxy");
    extra.emplace_back("AUTO_PROXY");
    for (auto [k, v] : c.env) ::setenv(k, v, 1);
    EXPECT_EQ(net::proxySourceForURL(*core::URL::parse(c.url)), c.source);
  }
}

}  // namespace

// --- a SOCKS5 proxy of the test's own, on loopback, that only connects to 127.0.0.1 ---

namespace {

bool readExactly(int fd, std::uint8_t* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::recv(fd, buf + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

class Socks5Proxy {
 public:
  Socks5Proxy() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 4);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serveOne(); });
  }
  ~Socks5Proxy() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string requestedHost;

 private:
  void serveOne() {
    int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    timeval tv{20, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::uint8_t buf[512];
    // Greeting: 05 n methods...; we take "no authentication".
    if (!readExactly(c, buf, 2) || buf[0] != 5 || !readExactly(c, buf + 2, buf[1])) return finish(c, -1);
    ::send(c, "\x05\x00", 2, MSG_NOSIGNAL);
    // Request: 05 01 00 03 len host port.
    if (!readExactly(c, buf, 5) || buf[3] != 3 || !readExactly(c, buf + 5, buf[4] + 2u)) return finish(c, -1);
    requestedHost.assign(reinterpret_cast<char*>(buf + 5), buf[4]);
    int port = (buf[5 + buf[4]] << 8) | buf[6 + buf[4]];
    int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = requestedHost == "127.0.0.1" && ::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const char reply[] = {5, static_cast<char>(ok ? 0 : 5), 0, 1, 127, 0, 0, 1, 0, 0};
    ::send(c, reply, sizeof reply, MSG_NOSIGNAL);
    if (!ok) {
      ::close(up);
      return finish(c, -1);
    }
    finish(c, up);
  }
  // Pipes bytes both ways until both sides are done.
  void finish(int c, int up) {
    if (up >= 0) {
      bool cOpen = true, upOpen = true;
      while (cOpen || upOpen) {
        pollfd p[2] = {{c, static_cast<short>(cOpen ? POLLIN : 0), 0},
                       {up, static_cast<short>(upOpen ? POLLIN : 0), 0}};
        if (::poll(p, 2, 20000) <= 0) break;
        char b[16384];
        if (p[0].revents) {
          ssize_t n = ::recv(c, b, sizeof b, 0);
          if (n <= 0) {
            cOpen = false;
            ::shutdown(up, SHUT_WR);
          } else {
            ::send(up, b, static_cast<std::size_t>(n), MSG_NOSIGNAL);
          }
        }
        if (p[1].revents) {
          ssize_t n = ::recv(up, b, sizeof b, 0);
          if (n <= 0) {
            upOpen = false;
            ::shutdown(c, SHUT_WR);
          } else {
            ::send(c, b, static_cast<std::size_t>(n), MSG_NOSIGNAL);
          }
        }
      }
      ::close(up);
    }
    ::close(c);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class SocksProxy : public nettest::LoopbackTest {};

TEST_F(SocksProxy, CarriesTheRequestThroughTheTunnel) {
  Socks5Proxy proxy;
  auto s = nettest::stream(server.url("/echo"));
  s->setProxy({net::ProxySettings::Type::SOCKS, "127.0.0.1", proxy.port()});
  nettest::Outcome r = nettest::fetch(s);
  ASSERT_FALSE(r.error) << r.error->description;
  EXPECT_NE(r.body.find("\"path\": \"/echo\""), std::string::npos) << r.body;
  s->close();
  EXPECT_EQ(proxy.requestedHost, "127.0.0.1");  // the proxy was asked for the host by name
}

TEST_F(SocksProxy, AProxyThatCannotConnectFails) {
  Socks5Proxy proxy;
  auto s = nettest::stream("http://elsewhere.example.test/echo");
  s->setProxy({net::ProxySettings::Type::SOCKS, "127.0.0.1", proxy.port()});
  nettest::Outcome r = nettest::fetch(s);
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, net::kNetworkCannotConnectToHost);
}

}  // namespace

// A process may end while lookups of the desktop's settings are under way, its first one included (GIO
// then loads its proxy modules on a worker): it still ends with its own exit code, never an abort or a
// crash in the middle of its teardown. Each child loads the libraries the application has (their
// finalising at exit is the time a module load can fall into), asks on several workers and exits at once;
// every third child has had a first answer already, so its modules are in while the lookups run.
TEST(DesktopProxyLookupDeathTest, AProcessEndingDuringLookupsEndsWithItsOwnCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The children end with GTK's and WebKit's threads still running, which the leak checker of a
  // sanitizer build cannot always stop to look at (its tracer then fails the exit); their leaks are not
  // what is tested here.
  const testsupport::ScopedEnv noLeakCheckInChildren("ASAN_OPTIONS", "detect_leaks=0");
  const auto askAndExit = [](bool afterAFirstAnswer) {
    for (const char* lib : {"libgtk-4.so.1", "libwebkitgtk-6.0.so.4"}) (void)dlopen(lib, RTLD_NOW | RTLD_GLOBAL);
    if (afterAFirstAnswer) (void)net::desktopProxiesForURL(*core::URL::parse("http://first.test/"));
    for (int i = 0; i < 8; ++i) {
      net::lookUpDesktopProxies(*core::URL::parse("http://h" + std::to_string(i) + ".test/x"),
                                [](net::ProxyAnswer answer) { (void)answer; });
    }
    std::exit(7);
  };
  for (int round = 0; round < 36; ++round) {
    EXPECT_EXIT(askAndExit(round % 3 == 2), ::testing::ExitedWithCode(7), "") << "round " << round;
  }
}
