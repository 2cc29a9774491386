// The desktop's proxy settings, in a desktop session of the test's own (run_with_desktop_session.sh):
// GNOME's settings, set here through GSettings (kept in memory), and KDE's, written here to kioslaverc,
// choose the proxy of requests that the environment says nothing about: a manual proxy per scheme, the
// hosts that go direct, a PAC file, credentials for a proxy that asks for them; the environment's
// variables still win where set. The loopback server is the proxy: it answers requests in absolute form
// itself, so a request for a host that does not exist only succeeds through it.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>

#include "platform/core/Paths.h"
#include "platform/net/ProxyConfig.h"
#include "platform/runloop/Clock.h"
#include "tests/librarys/http/HTTPTestSupport.h"
#include "tests/support/TempDir.h"

using namespace httptest;

namespace {

const char* const kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                       "ALL_PROXY",  "no_proxy",   "NO_PROXY",    "auto_proxy",  "AUTO_PROXY"};

std::string echoedPath(const std::shared_ptr<HTTPRequest>& r) { return r->responseString().value_or(""); }
std::string errorText(const std::shared_ptr<HTTPRequest>& r) {
  return r->error() ? r->error()->description : std::string("no error");
}

// A PAC script that sends "*.viapac.test" through the proxy at `proxy` and everything else direct.
std::string pacScript(const std::string& proxy) {
  return "function FindProxyForURL(url, host) {\n"
         "  if (shExpMatch(host, \"*.viapac.test\")) return \"PROXY " +
         proxy + "; DIRECT\";\n  return \"DIRECT\";\n}\n";
}

std::string percentEscaped(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// GNOME's proxy settings (org.gnome.system.proxy and its http, https and socks children), all keys back
// at their defaults on reset() except "ignore-hosts", which is emptied so that loopback may be proxied.
class GnomeProxySettings {
 public:
  GnomeProxySettings() {
    for (const char* id : {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                           "org.gnome.system.proxy.https", "org.gnome.system.proxy.socks"})
      settings_.push_back(g_settings_new(id));
  }
  ~GnomeProxySettings() {
    for (GSettings* s : settings_) g_object_unref(s);
  }
  void reset() {
    for (GSettings* s : settings_) {
      GSettingsSchema* schema = nullptr;
      g_object_get(s, "settings-schema", &schema, nullptr);
      gchar** keys = g_settings_schema_list_keys(schema);
      for (gchar** k = keys; *k; ++k) g_settings_reset(s, *k);
      g_strfreev(keys);
      g_settings_schema_unref(schema);
    }
    ignoreHosts({});
  }
  void mode(const char* mode) { g_settings_set_string(proxy(), "mode", mode); }
  void autoconfigURL(const std::string& url) {
    mode("auto");
    g_settings_set_string(proxy(), "autoconfig-url", url.c_str());
  }
  // scheme: "http", "https" or "socks".
  void manual(const char* scheme, const std::string& host, int port) {
    mode("manual");
    GSettings* s = child(scheme);
    g_settings_set_string(s, "host", host.c_str());
    g_settings_set_int(s, "port", port);
  }
  void httpCredentials(const char* user, const char* password) {
    GSettings* s = child("http");
    g_settings_set_boolean(s, "use-authentication", TRUE);
    g_settings_set_string(s, "authentication-user", user);
    g_settings_set_string(s, "authentication-password", password);
  }
  void ignoreHosts(std::vector<const char*> hosts) {
    hosts.push_back(nullptr);
    g_settings_set_strv(proxy(), "ignore-hosts", hosts.data());
  }

 private:
  GSettings* proxy() { return settings_[0]; }
  GSettings* child(const std::string& scheme) {
    return settings_[scheme == "http" ? 1 : scheme == "https" ? 2 : 3];
  }
  std::vector<GSettings*> settings_;
};

class DesktopProxySuite : public LoopbackSuite {
 protected:
  // Also between the cases of one test: the variables unset again, the originals still kept.
  void SetUp() override {
    cleared_.clear();
    for (const char* v : kProxyVariables) cleared_.emplace_back(v);
    clearDefaultSession();
  }
  void TearDown() override {
    cleared_.clear();
    clearDefaultSession();
    LoopbackSuite::TearDown();
  }
  static std::string proxyAddress() { return "127.0.0.1:" + std::to_string(server().port()); }
  static std::string writeFile(const std::string& name, const std::string& text) {
    std::string path = core::Paths::join(freshDir("desktop"), name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::list<testsupport::ScopedEnv> cleared_;  // the proxy variables, as they were before the test
};

class GnomeProxy : public DesktopProxySuite {
 protected:
  void SetUp() override {
    DesktopProxySuite::SetUp();
    settings().reset();
  }
  static GnomeProxySettings& settings() {
    static GnomeProxySettings s;
    return s;
  }
};

TEST_F(GnomeProxy, ManualProxyCarriesTheRequest) {
  settings().manual("http", "127.0.0.1", server().port());
  settings().manual("https", "127.0.0.1", 1);  // not for http URLs
  int before = server().requestCount();
  auto r = HTTPRequest::requestWithURL(parse("http://nowhere.desktop.test/echo"));
  auto rec = runAsync(r);
  ASSERT_EQ(rec->finished, 1) << errorText(r);
  EXPECT_EQ(r->proxyHost(), "127.0.0.1");
  EXPECT_EQ(r->proxyPort(), server().port());
  EXPECT_EQ(r->proxyType(), "HTTP");
  EXPECT_NE(echoedPath(r).find("\"path\": \"http://nowhere.desktop.test/echo\""), std::string::npos)
      << echoedPath(r);
  EXPECT_EQ(server().requestCount(), before + 2);  // the request, and the count query's own

  // A synchronous request asks the same settings.
  auto sync = HTTPRequest::requestWithURL(parse("http://sync.desktop.test/echo"));
  sync->startSynchronous();
  EXPECT_FALSE(sync->error()) << errorText(sync);
  EXPECT_EQ(sync->proxyPort(), server().port());

  // And so does the plain connection of the statistics (the same answer, without the HTTP client).
  auto plain = net::systemProxiesForURL(parse("http://stats.desktop.test/app_logs"), 20);
  ASSERT_TRUE(plain && plain->size() == 1u);
  EXPECT_EQ(plain->front().port, server().port());
}

// Which route a request takes under the desktop's settings and the environment's variables. The proxy
// named by the desktop is either the loopback server (a made-up host then only answers through it) or a
// port where nothing listens (a request sent to it fails to connect).
TEST_F(GnomeProxy, DesktopRoutesAndWhereTheEnvironmentWins) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::string url;
    bool finishes;
    std::string proxyHost;
    int proxyPort;  // -1: the loopback server's
    std::string proxyType;
  };
  const std::string loopback = server().url("/echo");
  const Case cases[] = {
      {"ignore-hosts names the host: direct",
       [] {
         settings().manual("http", "127.0.0.1", 1);
         settings().ignoreHosts({"localhost", "127.0.0.0/8"});
       },
       loopback, true, "", 0, ""},
      {"ignore-hosts names another host: the dead proxy is used",
       [] {
         settings().manual("http", "127.0.0.1", 1);
         settings().ignoreHosts({"*.elsewhere.test"});
       },
       loopback, false, "127.0.0.1", 1, "HTTP"},
      {"mode none: direct", [] { settings().mode("none"); }, loopback, true, "", 0, ""},
      {"the SOCKS setting gives a SOCKS proxy", [] { settings().manual("socks", "127.0.0.1", 1); }, loopback,
       false, "127.0.0.1", 1, "SOCKS"},
      {"the environment's no_proxy exempts its hosts",
       [] {
         settings().manual("http", "127.0.0.1", 1);
         ::setenv("no_proxy", "localhost,127.0.0.1", 1);
       },
       loopback, true, "", 0, ""},
      {"the environment's proxy wins over the desktop's",
       [] {
         settings().manual("http", "127.0.0.1", 1);
         ::setenv("http_proxy", proxyAddress().c_str(), 1);
       },
       "http://env.wins.test/echo", true, "127.0.0.1", -1, "HTTP"},
      {"any proxy variable keeps the desktop out, for every scheme",
       [] {
         settings().manual("http", "127.0.0.1", 1);
         ::setenv("https_proxy", "127.0.0.1:1", 1);
       },
       loopback, true, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setUp();
    auto r = HTTPRequest::requestWithURL(parse(c.url));
    auto rec = runAsync(r);
    EXPECT_EQ(rec->finished, c.finishes ? 1 : 0) << errorText(r);
    if (!c.finishes) {
      ASSERT_TRUE(r->error());
      EXPECT_EQ(r->error()->code, ConnectionFailureErrorType) << errorText(r);
    }
    EXPECT_EQ(r->proxyHost(), c.proxyHost);
    EXPECT_EQ(r->proxyPort(), c.proxyPort < 0 ? server().port() : c.proxyPort);
    if (!c.proxyType.empty()) {
      EXPECT_EQ(r->proxyType(), c.proxyType);
    }
  }
}

TEST_F(GnomeProxy, HttpsGoesThroughATunnelOfTheDesktopsHttpsProxy) {
  std::string dir = freshDir("tls");
  std::string cert = core::Paths::join(dir, "cert.pem"), key = core::Paths::join(dir, "key.pem");
  ASSERT_TRUE(testserver::makeSelfSignedCertificate(cert, key));
  testserver::LoopbackServer tls;
  testserver::Options o;
  o.tlsCertFile = cert;
  o.tlsKeyFile = key;
  ASSERT_TRUE(tls.start(o)) << tls.failure();
  settings().manual("https", "127.0.0.1", server().port());
  settings().manual("http", "127.0.0.1", 1);  // not for https URLs
  int before = server().connectionCount();
  auto r = HTTPRequest::requestWithURL(parse(tls.url("/echo")));
  r->setAdditionalTrustedCertificatesFile(cert);
  auto rec = runAsync(r);
  ASSERT_EQ(rec->finished, 1) << errorText(r);
  EXPECT_EQ(r->proxyPort(), server().port());
  EXPECT_NE(echoedPath(r).find("\"path\": \"/echo\""), std::string::npos);
  EXPECT_EQ(server().connectionCount(), before + 2);  // the tunnel, and the count query's own
}

// A proxy that wants credentials ("proxyauth-" hosts: Basic, puser:ppass), named by the desktop: answered
// from the desktop's own credentials, the request's, the session store, else the request fails, as for a
// proxy of the environment.
TEST_F(GnomeProxy, ProxyAuthenticationAsForTheEnvironmentsProxy) {
  settings().manual("http", "127.0.0.1", server().port());
  settings().httpCredentials("puser", "ppass");
  auto fromSettings = HTTPRequest::requestWithURL(parse("http://proxyauth-desk1.test/echo"));
  auto rec = runAsync(fromSettings);
  ASSERT_EQ(rec->finished, 1) << errorText(fromSettings);
  EXPECT_EQ(fromSettings->proxyAuthenticationScheme(), "Basic");
  EXPECT_EQ(fromSettings->proxyAuthenticationRealm(), "loopback proxy");

  // Without them in the settings: the request's own credentials, then the session store.
  settings().reset();
  settings().manual("http", "127.0.0.1", server().port());
  clearDefaultSession();
  auto own = HTTPRequest::requestWithURL(parse("http://proxyauth-desk2.test/echo"));
  own->setProxyUsername("puser");
  own->setProxyPassword("ppass");
  own->startSynchronous();
  EXPECT_FALSE(own->error()) << errorText(own);
  EXPECT_EQ(own->responseStatusCode(), 200);
  auto again = HTTPRequest::requestWithURL(parse("http://proxyauth-desk3.test/echo"));
  again->startSynchronous();
  EXPECT_FALSE(again->error()) << errorText(again);

  // Wrong credentials in the settings: the proxy refuses them, and the request fails as it would with
  // wrong credentials of its own.
  clearDefaultSession();
  settings().httpCredentials("puser", "wrong");
  auto wrong = HTTPRequest::requestWithURL(parse("http://proxyauth-desk4.test/echo"));
  wrong->startSynchronous();
  ASSERT_TRUE(wrong->error());
  EXPECT_EQ(wrong->error()->code, AuthenticationErrorType) << errorText(wrong);
}

TEST_F(GnomeProxy, PACFileNamedByTheDesktop) {
  // From a file.
  settings().autoconfigURL("file://" + writeFile("proxy.pac", pacScript(proxyAddress())));
  auto viaPac = HTTPRequest::requestWithURL(parse("http://www.viapac.test/echo"));
  auto rec = runAsync(viaPac);
  ASSERT_EQ(rec->finished, 1) << errorText(viaPac);
  EXPECT_EQ(viaPac->proxyHost(), "127.0.0.1");
  EXPECT_EQ(viaPac->proxyPort(), server().port());
  auto direct = makeRequest("/echo");
  auto rec2 = runAsync(direct);
  EXPECT_EQ(rec2->finished, 1) << errorText(direct);
  EXPECT_TRUE(direct->proxyHost().empty());

  // Over HTTP, from the loopback server (the script is the body of /status).
  settings().autoconfigURL(server().url("/status?code=200&body=" + percentEscaped(pacScript(proxyAddress()))));
  auto overHTTP = HTTPRequest::requestWithURL(parse("http://web.viapac.test/echo"));
  auto rec3 = runAsync(overHTTP);
  ASSERT_EQ(rec3->finished, 1) << errorText(overHTTP);
  EXPECT_EQ(overHTTP->proxyPort(), server().port());
  EXPECT_NE(echoedPath(overHTTP).find("\"path\": \"http://web.viapac.test/echo\""), std::string::npos);
}

// A PAC file whose server takes the connection and never answers: the request gives up at its time-out
// (on its own clock) with the error of missing proxy information, rather than wait for ever.
TEST_F(GnomeProxy, SettingsThatNeverAnswerFailAtTheTimeOut) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  settings().autoconfigURL("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/silent.pac");

  auto clock = std::make_shared<rl::ManualClock>(100);
  auto r = HTTPRequest::requestWithURL(parse("http://www.viapac.test/echo"));
  r->setClock(clock);
  r->setTimeOutSeconds(5);
  auto rec = watch(r);
  r->startAsynchronous();
  // The PAC file has been asked for: the lookup is under way.
  EXPECT_TRUE(runUntil([&] {
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }));
  EXPECT_FALSE(rec->done());
  clock->advance(6);
  // The request's timer looks every 0.25 s; the bound only tells a failing run apart from the settings'
  // own D-Bus call, which gives up after 25 s.
  EXPECT_TRUE(runUntil([&] { return rec->done(); }, 10));
  EXPECT_EQ(rec->failed, 1);
  ASSERT_TRUE(r->error());
  EXPECT_EQ(r->error()->code, InternalErrorWhileBuildingRequestType);
  EXPECT_EQ(r->error()->description, "Unable to obtain information on proxy servers needed for request");
  // Closing the listener refuses the waiting fetch, which ends the lookup left behind.
  ::close(listener);
}

// KDE's settings (kioslaverc), read by the libproxy resolver.
class KdeProxy : public DesktopProxySuite {
 protected:
  static void writeKioslaverc(const std::string& settings) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config);
    std::ofstream(core::Paths::join(config, "kioslaverc"), std::ios::binary)
        << "[Proxy Settings]\n" << settings;
  }
};

TEST_F(KdeProxy, ManualProxyAndExceptions) {
  writeKioslaverc("ProxyType=1\nhttpProxy=http://127.0.0.1 " + std::to_string(server().port()) +
                  "\nNoProxyFor=direct.kde.test\n");
  auto r = HTTPRequest::requestWithURL(parse("http://nowhere.kde.test/echo"));
  auto rec = runAsync(r);
  ASSERT_EQ(rec->finished, 1) << errorText(r);
  EXPECT_EQ(r->proxyPort(), server().port());
  EXPECT_NE(echoedPath(r).find("\"path\": \"http://nowhere.kde.test/echo\""), std::string::npos);

  auto plain = net::systemProxiesForURL(parse("http://direct.kde.test/"), 20);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->empty());
}

TEST_F(KdeProxy, PACFileNamedByTheDesktop) {
  writeKioslaverc("ProxyType=2\nProxy Config Script=file://" +
                  writeFile("kde.pac", pacScript(proxyAddress())) + "\n");
  auto viaPac = HTTPRequest::requestWithURL(parse("http://kde.viapac.test/echo"));
  auto rec = runAsync(viaPac);
  ASSERT_EQ(rec->finished, 1) << errorText(viaPac);
  EXPECT_EQ(viaPac->proxyPort(), server().port());
  auto direct = makeRequest("/echo");
  auto rec2 = runAsync(direct);
  EXPECT_EQ(rec2->finished, 1) << errorText(direct);
  EXPECT_TRUE(direct->proxyHost().empty());
}

}  // namespace
