// The class side that needs no server: Base64, "Content-Type" parsing, MIME types, the user agent, the
// session credential lookup, session cookies and cookie parsing.

#include <gtest/gtest.h>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequestContext.h"
#include "tests/librarys/http/HTTPTestSupport.h"

namespace {

using namespace httptest;

// Base64 pads the last group to four characters: one leftover byte gives two '=', two give one,
// three give none. The last case passes its length so the string holds exactly those two bytes.
TEST(HTTPRequestHelpers, Base64) {
  EXPECT_EQ(HTTPRequest::base64forData(""), "");
  EXPECT_EQ(HTTPRequest::base64forData("a"), "YQ==");
  EXPECT_EQ(HTTPRequest::base64forData("ab"), "YWI=");
  EXPECT_EQ(HTTPRequest::base64forData("abc"), "YWJj");
  EXPECT_EQ(HTTPRequest::base64forData("user:pass"), "dXNlcjpwYXNz");
  EXPECT_EQ(HTTPRequest::base64forData(std::string("\xFF\xFE", 2)), "//4=");
}

// The type and its parameters are trimmed of blanks, and a known charset is written in upper case.
// An unknown charset, or none, leaves the encoding alone. A value starting with ';' comes back
// whole as the type.
TEST(HTTPRequestHelpers, ContentTypeParsing) {
  struct Case {
    const char* value;
    const char* mime;
    const char* encoding;  // "" = left untouched
  } cases[] = {
      {"text/html; charset=UTF-8", "text/html", "UTF-8"},
      {"text/html", "text/html", ""},
      {" text/plain ;charset=gb18030; q=1", "text/plain", "GB18030"},
      {"text/plain; charset=no-such-set", "text/plain", ""},
      {"text/plain; format=flowed", "text/plain", ""},
      {"; charset=utf-8", "; charset=utf-8", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string mime = "unset";
    std::string encoding;
    HTTPRequest::parseMimeType(&mime, &encoding, c.value);
    EXPECT_EQ(mime, c.mime);
    EXPECT_EQ(encoding, c.encoding);
  }
  std::string mime = "unset";
  HTTPRequest::parseMimeType(&mime, nullptr, "");
  EXPECT_EQ(mime, "unset");
}

TEST(HTTPRequestHelpers, MimeTypeOfAFile) {
  std::string dir = freshDir("mime");
  // A missing file gives nullopt, while an existing file with an unknown extension, or none, gets
  // application/octet-stream.
  EXPECT_EQ(HTTPRequest::mimeTypeForFileAtPath(core::Paths::join(dir, "missing.png")), std::nullopt);
  for (const char* name : {"a.png", "b.unknownext", "noext"})
    core::Paths::atomicWrite(core::Paths::join(dir, name), "x");
  EXPECT_EQ(HTTPRequest::mimeTypeForFileAtPath(core::Paths::join(dir, "a.png")), "image/png");
  EXPECT_EQ(HTTPRequest::mimeTypeForFileAtPath(core::Paths::join(dir, "b.unknownext")),
            "application/octet-stream");
  EXPECT_EQ(HTTPRequest::mimeTypeForFileAtPath(core::Paths::join(dir, "noext")), "application/octet-stream");
}

TEST(HTTPRequestHelpers, UserAgentText) {
  core::Value info = core::Value(core::Dictionary{
      {"CFBundleName", "vardo"}, {"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "345"}});
  // The text is built as name, short version and "rv:" build, then device, system with its
  // version, and locale in parentheses.
  EXPECT_EQ(HTTPRequest::userAgentFromBundleInfo(info, "PC", "Debian GNU/Linux", "12", "zh_CN"),
            "vardo 1.2 rv:345 (PC; Debian GNU/Linux 12; zh_CN)");
  // When the build equals the short version the rv part is dropped, and CFBundleDisplayName is
  // used ahead of CFBundleName.
  info.set("CFBundleVersion", "1.2");
  info.set("CFBundleDisplayName", "题库");
  EXPECT_EQ(HTTPRequest::userAgentFromBundleInfo(info, "PC", "Linux", "6", "en_US"),
            "题库 1.2 (PC; Linux 6; en_US)");
  EXPECT_EQ(HTTPRequest::userAgentFromBundleInfo(core::Value::newDictionary(), "PC", "Linux", "6", "en_US"),
            std::nullopt);
}

TEST(HTTPRequestHelpers, SessionCredentialLookup) {
  auto context = std::make_shared<HTTPRequestContext>();
  auto request = [&context](const char* url) {
    return HTTPRequest::requestWithURL(core::URL::parse(url), context);
  };
  auto entry = [](const char* url, const char* realm, const char* user) {
    HTTPRequest::SessionCredentials e;
    e.credentials = core::Value(core::Dictionary{{"username", user}, {"password", "pw"}});
    e.url = core::URL::parse(url);
    e.authenticationRealm = realm;
    e.authenticationScheme = "Basic";
    return e;
  };
  // Three entries on one host: one at another path, and two at /api that differ only in realm.
  context->storeAuthenticationCredentialsInSessionStore(entry("http://h.example/other", "", "near"));
  context->storeAuthenticationCredentialsInSessionStore(entry("http://h.example/api", "", "exact"));
  context->storeAuthenticationCredentialsInSessionStore(entry("http://h.example/api", "other", "wrong-realm"));

  auto r = request("http://h.example/api");
  auto found = r->findSessionAuthenticationCredentials();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->credentials["username"].toString(), "exact");  // exact URL wins though stored later

  // No entry is stored for /x; the lookup falls back to an entry on the same host, and the test
  // expects the one for /other.
  auto elsewhere = request("http://h.example/x");
  ASSERT_TRUE(elsewhere->findSessionAuthenticationCredentials());
  EXPECT_EQ(elsewhere->findSessionAuthenticationCredentials()->credentials["username"].toString(), "near");

  auto realm = request("http://h.example/api");
  // No entry has the realm "mine"; the test only requires that the entry with realm "other" is not
  // the one chosen.
  realm->setAuthenticationRealm("mine");
  auto withRealm = realm->findSessionAuthenticationCredentials();
  ASSERT_TRUE(withRealm);
  EXPECT_NE(withRealm->credentials["username"].toString(), "wrong-realm");

  auto otherPort = request("http://h.example:8080/api");
  EXPECT_FALSE(otherPort->findSessionAuthenticationCredentials());

  // Removing by the credentials object itself: the other entry for the exact URL is next.
  context->removeAuthenticationCredentialsFromSessionStore(found->credentials);
  // Only the other-realm entry remains at /api, and r, which set no realm, is given it.
  EXPECT_EQ(r->findSessionAuthenticationCredentials()->credentials["username"].toString(), "wrong-realm");
  // The store is the context's: a request in another context finds nothing of it.
  EXPECT_FALSE(HTTPRequest::requestWithURL(core::URL::parse("http://h.example/api"))
                   ->findSessionAuthenticationCredentials());
}

TEST(HTTPRequestHelpers, CookieParsingAndMatching) {
  core::URL url = *core::URL::parse("http://api.example.com/1.0/json/user/login");
  // The clock is passed in as a fixed number so Max-Age gives a known expiry.
  double now = 1'000'000;
  // Without a Domain attribute the cookie is tied to the request's host exactly, so a sibling host
  // does not match.
  auto c = HTTPCookie::parse("sid=abc; Path=/; HttpOnly", url, now);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "sid");
  EXPECT_EQ(c->value, "abc");
  EXPECT_EQ(c->domain, "api.example.com");
  EXPECT_TRUE(c->isSessionOnly());
  EXPECT_TRUE(c->matchesURL(*core::URL::parse("http://api.example.com/other")));
  EXPECT_FALSE(c->matchesURL(*core::URL::parse("http://evil.example.com/")));

  auto d = HTTPCookie::parse("k=v; Domain=example.com; Max-Age=60; Path=/", url, now);
  ASSERT_TRUE(d);
  // A Domain attribute is stored with a leading dot and then matches subdomains, and Max-Age=60
  // puts the expiry 60 seconds after now.
  EXPECT_EQ(d->domain, ".example.com");
  EXPECT_EQ(d->expiresDate, now + 60);
  EXPECT_TRUE(d->matchesURL(*core::URL::parse("http://www.example.com/")));
  EXPECT_EQ(HTTPCookie::parse("k=v; Domain=other.org", url, now), std::nullopt);  // not this host's domain
  EXPECT_EQ(HTTPCookie::parse("novalue", url, now), std::nullopt);

  auto p = HTTPCookie::parse("p=1", url, now);  // default path: the directory of the request
  EXPECT_EQ(p->path, "/1.0/json/user");
  // The path matches by whole segments: /1.0/json/userx is not under /1.0/json/user.
  EXPECT_FALSE(p->matchesURL(*core::URL::parse("http://api.example.com/1.0/json/userx")));

  // Three date layouts naming the same instant give the same count of seconds; text in none of
  // them gives nullopt.
  EXPECT_EQ(HTTPCookie::parseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777.0);
  EXPECT_EQ(HTTPCookie::parseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777.0);
  EXPECT_EQ(HTTPCookie::parseHTTPDate("Sun Nov  6 08:49:37 1994"), 784111777.0);
  EXPECT_EQ(HTTPCookie::parseHTTPDate("yesterday"), std::nullopt);
}

TEST(HTTPRequestHelpers, SessionCookiesReplaceByIdentityAndLeaveWithTheSession) {
  auto context = std::make_shared<HTTPRequestContext>();
  EXPECT_TRUE(context->sessionCookies().empty());
  HTTPCookie a{"a", "1", "h.example", "/", std::nullopt, false, false};
  HTTPCookie b{"b", "2", "h.example", "/", std::nullopt, false, false};
  // The cookie a also goes into the context's cookie storage, so the last check can show the
  // session change removing it from there.
  context->cookieStorage().setCookie(a);
  context->addSessionCookie(a);
  context->addSessionCookie(b);
  HTTPCookie a2 = a;
  a2.value = "3";
  // The cookie a2 shares a's name, domain and path but not its value, so it replaces a; the list
  // then holds b first and the new a last.
  context->addSessionCookie(a2);
  auto list = context->sessionCookies();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "b");
  EXPECT_EQ(list[1].value, "3");
  // Setting new session cookies deletes the old ones from the context's store.
  context->setSessionCookies(std::nullopt);
  EXPECT_TRUE(context->cookieStorage()
                  .cookiesForURL(*core::URL::parse("http://h.example/"))
                  .empty());
}

}  // namespace
