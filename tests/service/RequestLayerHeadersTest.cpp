// What the four request operations put on the wire, as the loopback server's journal saw it: method,
// base, path, headers and body; the escaping of URL texts; and which requests carry the session cookie.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPRequest.h"
#include "tests/service/RequestLayerSupport.h"

namespace reqlayer_test {
namespace {

// The four ways a request can be started. run() maps each one to its AbstractService call, so one
// table can drive every operation through the same checks.
enum class Op { AsyncGet, AsyncPost, SyncGet, SyncPost };

// Runs one operation to its end and returns the reply.
core::Value run(const std::shared_ptr<AbstractService>& service, Op op, const std::string& url,
                const std::string& json = "") {
  // Asynchronous operations answer through the watched delivery, so these cases wait on the main
  // loop for it. Synchronous operations return their reply directly and need no watcher.
  switch (op) {
    case Op::AsyncGet:
    case Op::AsyncPost: {
      auto d = watch(service);
      if (op == Op::AsyncGet)
        service->doGetRequest(url, false);
      else
        service->doPostRequest(url, json, false);
      // A timeout is only recorded as a failure; the function still returns whatever d->reply
      // holds. Expecting exactly one call also catches a finished block that runs twice.
      EXPECT_TRUE(runUntil([&] { return d->done(); })) << "no reply was delivered in time";
      EXPECT_EQ(d->calls, 1);
      return d->reply;
    }
    case Op::SyncGet:
      return service->doGetSynchronousRequest(url);
    case Op::SyncPost:
      return service->doPostSynchronousRequest(url, json);
  }
  // Reached only for a value outside the enum. It yields an empty core::Value.
  return core::Value();
}

// Both bodies hold non-ASCII text, so the body comparison in the wire test shows that the JSON
// goes out byte for byte as given.
const char* kFindBody = R"({"Word":"细胞","PageIndex":1,"PageSize":10})";
const char* kLogBody =
    R"({"UserName":"游客","AppEName":"GKSample","AppVersion":"越狱版1.0","Content":"trace"})";

// One row of the wire table: the operation, the request and clientType to use, and what the
// journal entry must show.
struct WireCase {
  const char* name;
  Op op;
  const char* path;
  const char* json;
  // std::nullopt leaves the property unset on the fresh service.
  std::optional<std::string> clientType;  // the service's clientType property
  const char* method;
  // The expected Client-Type header. Across the table, only an async POST sends the configured
  // clientType; every other operation sends "iphone".
  const char* sentClientType;
  // When true, Content-Type must be exactly "application/json"; when false, the header must be
  // absent altogether.
  bool jsonContentType;
};

// Most operations appear both with clientType unset and with "Entitled_Revised_Wrong", so the
// pairs isolate where the property reaches the wire.
const WireCase kWireCases[] = {
    {"async GET", Op::AsyncGet, "1.0/json/sys/Quote", "", std::nullopt, "GET", "iphone", false},
    {"async GET ignores clientType", Op::AsyncGet, "1.0/json/sys/Quote", "", "Entitled_Revised_Wrong", "GET",
     "iphone", false},
    {"async POST", Op::AsyncPost, "1.0/json/exam/findTest", kFindBody, std::nullopt, "POST", "iphone", true},
    {"async POST sends clientType", Op::AsyncPost, "1.0/json/exam/findTest", kFindBody,
     "Entitled_Revised_Wrong", "POST", "Entitled_Revised_Wrong", true},
    {"sync GET", Op::SyncGet, "1.0/json/sys/Quote", "", "Entitled_Revised_Wrong", "GET", "iphone", false},
    {"sync POST ignores clientType", Op::SyncPost, "1.0/json/sys/Log", kLogBody, "Entitled_Revised_Wrong",
     "POST", "iphone", true},
};

class RequestLayerWire : public RequestLayerSuite {};

// Each row gets a freshly reset journal and a new service, so onlyMainRequest() sees only that
// row's request and nothing carries over from the clientType set on an earlier row.
TEST_F(RequestLayerWire, EachOperationSendsItsMethodHeadersAndBody) {
  for (const WireCase& c : kWireCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    auto service = std::make_shared<AbstractService>(services_);
    service->setClientType(c.clientType);
    core::Value reply = run(service, c.op, api(c.path), c.json);
    EXPECT_TRUE(reply.isDictionary()) << reply.describe();
    EXPECT_TRUE(reply.contains("Body"));

    core::Value entry = onlyMainRequest();
    EXPECT_EQ(entry["method"].toString(), c.method);
    EXPECT_EQ(entry["path"].toString(), std::string("/api/") + c.path);
    EXPECT_EQ(entry["status"].toInt(), 200);
    // User-Agent is "iphone" on every row, whatever clientType holds.
    EXPECT_EQ(headerValues(entry, "User-Agent"), std::vector<std::string>{"iphone"});
    EXPECT_EQ(headerValues(entry, "Client-Type"), std::vector<std::string>{c.sentClientType});
    if (c.jsonContentType)
      EXPECT_EQ(headerValues(entry, "Content-Type"), std::vector<std::string>{"application/json"});
    else
      EXPECT_TRUE(headerValues(entry, "Content-Type").empty());
    // GET rows carry an empty json, so their journal body must be empty too.
    EXPECT_EQ(entry["body"].toString(), c.json);
    EXPECT_TRUE(headerValues(entry, "Cookie").empty()) << "nobody is logged in and no cookie is kept";
  }
}

TEST_F(RequestLayerWire, EveryRequestTimesOutAfter180Seconds) {
  struct Case {
    const char* name;
    std::function<void(AbstractService&)> start;
  };
  const std::string url = api("1.0/json/sys/Quote");
  const Case cases[] = {
      {"async GET", [&](AbstractService& s) { s.doGetRequest(url, false); }},
      {"async POST", [&](AbstractService& s) { s.doPostRequest(url, "{}", false); }},
      {"sync GET", [&](AbstractService& s) { s.doGetSynchronousRequest(url); }},
      {"sync POST", [&](AbstractService& s) { s.doPostSynchronousRequest(url, "{}"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<AbstractService>(services_);
    // The watcher lets the wait below also end on delivery for the async cases.
    auto d = watch(service);
    c.start(*service);
    // For the sync cases this runs after the call has returned, so the service still holds its
    // request object after a synchronous call.
    ASSERT_NE(service->httpRequest(), nullptr);
    EXPECT_EQ(service->httpRequest()->timeOutSeconds(), 180);
    // Lets each request run out before the next case starts. Its result is not checked.
    runUntil([&] { return d->done() || service->httpRequest()->complete(); });
  }
}

// An empty JSON text leaves the request without a body, and the HTTP client sends it as a GET.
TEST_F(RequestLayerWire, PostWithEmptyJsonGoesOutAsGet) {
  auto service = std::make_shared<AbstractService>(services_);
  // An async POST with an empty JSON text. The service's URL and flags are otherwise the same as a
  // normal POST.
  core::Value reply = run(service, Op::AsyncPost, api("1.0/json/exam/findTest"), "");
  core::Value entry = onlyMainRequest();
  EXPECT_EQ(entry["method"].toString(), "GET");
  // No body bytes reached the server.
  EXPECT_EQ(entry["body_length"].toInt(), 0);
  // The server refuses the method; its reply still reaches the caller.
  EXPECT_TRUE(reply.isDictionary());
  // The refusal reply is a dictionary, but its Body is null.
  EXPECT_TRUE(reply["Body"].isNull());
}

// ---- escaping ----

TEST(RequestLayerEscaping, WholeURLIsEscapedOnce) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"http://h/api/a b", "http://h/api/a%20b"},
      {"http://h/api/常识", "http://h/api/%E5%B8%B8%E8%AF%86"},
      {"http://h/api/a%20b", "http://h/api/a%20b"},              // an escape stays one
      {"http://h/api/a%2Fb/c", "http://h/api/a%2Fb/c"},          // an escaped segment stays one segment
      {"http://h/api/100%", "http://h/api/100%25"},              // a lone "%" is escaped
      {"http://h/api/%zz%4", "http://h/api/%25zz%254"},          // so is one without two hex digits
      {"http://h/api/x?a=1&b=2#f", "http://h/api/x?a=1&b=2#f"},  // structure is left alone
      {"http://h/api/\"<{|}>\"", "http://h/api/%22%3C%7B%7C%7D%3E%22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // escapeURLOnce is static and needs no service.
    const std::string once = AbstractService::escapeURLOnce(c.text);
    EXPECT_EQ(once, c.escaped);
    // Escaping is idempotent. For example, "100%" becomes "100%25", and a second pass keeps "%25"
    // because it is a "%" followed by two hex digits.
    EXPECT_EQ(AbstractService::escapeURLOnce(once), once);
  }
}

TEST(RequestLayerEscaping, PathSegmentKeepsItsReservedCharactersInside) {
  // Each reserved character is escaped, including "%" itself, so the segment cannot split the path
  // or start a query or fragment.
  EXPECT_EQ(AbstractService::escapePathSegment("a/b?c#d&e%f"), "a%2Fb%3Fc%23d%26e%25f");
  // Spaces, non-ASCII text and "@" pass through untouched. The whole-URL escape of an async GET
  // deals with those later.
  EXPECT_EQ(AbstractService::escapePathSegment("常识 综合@x.cn"), "常识 综合@x.cn");
  // Empty in, empty out.
  EXPECT_EQ(AbstractService::escapePathSegment(""), "");
}

TEST_F(RequestLayerWire, AsyncGetEscapesSpacesAndChineseOnce) {
  auto service = std::make_shared<AbstractService>(services_);
  // The space and the Chinese text are given unescaped; the async GET must escape them itself.
  core::Value reply = run(service, Op::AsyncGet, api("1.0/json/sys/GetAppENameAndQuoteEName/常识 综合"));
  core::Value entry = onlyMainRequest();
  EXPECT_EQ(entry["path"].toString(),
            "/api/1.0/json/sys/GetAppENameAndQuoteEName/%E5%B8%B8%E8%AF%86%20%E7%BB%BC%E5%90%88");
  // The server's decoding gives back the original text, so the path was escaped exactly once.
  EXPECT_EQ(entry["decoded_path"].toString(), "/api/1.0/json/sys/GetAppENameAndQuoteEName/常识 综合");
  EXPECT_TRUE(reply["Body"].isArray()) << reply.describe();
}

// A user's text with "/", "?", "#", "&" or "%" stays one path segment: escaped by the caller, not escaped
// again by the GET.
TEST_F(RequestLayerWire, EscapedSegmentReachesTheServerAsOneSegment) {
  const std::string text = "a/b?c#d&e%f 名";
  auto service = std::make_shared<AbstractService>(services_);
  core::Value reply =
      run(service, Op::AsyncGet,
          api("1.0/json/user/CheckNewUsername/" + AbstractService::escapePathSegment(text) + "/NickName"));
  core::Value entry = onlyMainRequest();
  EXPECT_EQ(entry["path"].toString(),
            "/api/1.0/json/user/CheckNewUsername/a%2Fb%3Fc%23d%26e%25f%20%E5%90%8D/NickName");
  // The server routed to CheckNewUsername rather than splitting at "/" or stopping at "?" or "#".
  EXPECT_NE(entry["operation"].toString().find("CheckNewUsername"), std::string::npos) << entry.describe();
  EXPECT_EQ(entry["status"].toInt(), 200);
  EXPECT_EQ(entry["decoded_path"].toString(), "/api/1.0/json/user/CheckNewUsername/" + text + "/NickName");
  EXPECT_TRUE(reply.contains("Body"));
}

TEST_F(RequestLayerWire, SynchronousAndPostRequestsTakeTheTextAsItIs) {
  auto service = std::make_shared<AbstractService>(services_);
  const std::string escaped = "1.0/json/sys/GetAppENameAndQuoteEName/%E5%B8%B8%E8%AF%86";
  // An already-escaped path passes through a synchronous GET unchanged.
  EXPECT_TRUE(run(service, Op::SyncGet, api(escaped))["Body"].isArray());
  EXPECT_EQ(onlyMainRequest()["path"].toString(), "/api/" + escaped);

  // Unescaped text is no URL: nothing is sent, and the caller gets no reply.
  ASSERT_TRUE(server().reset());
  // For a sync GET, an async POST and a sync POST, unescaped text yields a nil reply. The async
  // POST still delivers once, since run() expects one call.
  EXPECT_TRUE(run(service, Op::SyncGet, api("1.0/json/sys/GetAppENameAndQuoteEName/常识 综合")).isNil());
  EXPECT_TRUE(run(service, Op::AsyncPost, api("1.0/json/exam/find Test"), kFindBody).isNil());
  EXPECT_TRUE(run(service, Op::SyncPost, api("1.0/json/sys/Lo g"), kLogBody).isNil());
  // None of the three reached the server.
  EXPECT_TRUE(mainRequests().empty());
}

// ---- the session cookie ----

HTTPCookie cookie(const std::string& name, const std::string& value, const std::string& domain,
                  std::optional<double> expires = std::nullopt) {
  // Every cookie from this helper has path "/". No expiry date is set unless one is given.
  HTTPCookie c;
  c.name = name;
  c.value = value;
  c.domain = domain;
  c.path = "/";
  c.expiresDate = expires;
  return c;
}

TEST_F(RequestLayerWire, OnlyALoggedInAsyncGetCarriesTheCookieThatGoesWithTheHost) {
  const HTTPCookie ours = cookie("VDSID", "api-token", "127.0.0.1");
  const HTTPCookie foreign = cookie("OTHER", "foreign-token", "other.example");
  // The "an expired cookie first" case expects the request layer to skip this cookie, which has
  // expiry 1000.0.
  const HTTPCookie expired = cookie("VDSID", "old-token", "127.0.0.1", 1000.0);
  struct Case {
    const char* name;
    bool loggedIn;
    std::vector<HTTPCookie> sessionCookies;
    Op op;
    // The exact cookie header value expected on the wire, or nullopt when none may be sent.
    std::optional<std::string> sent;
  };
  // Only a logged-in async GET sends a cookie. It sends the first host-matching, unexpired one, so
  // a foreign or expired cookie listed first is passed over.
  const Case cases[] = {
      {"logged out", false, {ours}, Op::AsyncGet, std::nullopt},
      {"logged in", true, {ours}, Op::AsyncGet, "VDSID=api-token"},
      {"another host's cookie first", true, {foreign, ours}, Op::AsyncGet, "VDSID=api-token"},
      {"only another host's cookie", true, {foreign}, Op::AsyncGet, std::nullopt},
      {"no cookie at all", true, {}, Op::AsyncGet, std::nullopt},
      {"an expired cookie first",
       true,
       {expired, cookie("SID2", "fresh", "127.0.0.1")},
       Op::AsyncGet,
       "SID2=fresh"},
      {"async POST", true, {ours}, Op::AsyncPost, std::nullopt},
      {"sync GET", true, {ours}, Op::SyncGet, std::nullopt},
      {"sync POST", true, {ours}, Op::SyncPost, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    // Login state and session cookies are set on the shared shell and HTTP client before each
    // case.
    shell_->loggedIn = c.loggedIn;
    http_->setSessionCookies(c.sessionCookies);
    const bool post = c.op == Op::AsyncPost || c.op == Op::SyncPost;
    run(std::make_shared<AbstractService>(services_), c.op,
        api(post ? "1.0/json/exam/findTest" : "1.0/json/sys/Quote"), post ? kFindBody : "");
    core::Value entry = onlyMainRequest();
    // The cookie jar is empty here, so a cookie on the wire can only be the request layer's own header.
    if (c.sent) {
      // The "cookie" header must hold exactly the one expected value.
      EXPECT_EQ(headerValues(entry, "cookie", /*exact=*/true), std::vector<std::string>{*c.sent});
      // The loose lookup shows that no second cookie header of any other spelling went out.
      EXPECT_EQ(headerValues(entry, "cookie").size(), 1u);
    } else {
      EXPECT_TRUE(headerValues(entry, "cookie").empty()) << entry["headers"].describe();
    }
  }
}

// The login reply sets the session cookie; a later GET of the logged-in user carries it as "cookie"
// and the server knows the user by it.
TEST_F(RequestLayerWire, LoginCookieIdentifiesTheUserOnLaterGets) {
  auto login = std::make_shared<AbstractService>(services_);
  // The login reply is what stores the VDSID cookie in the HTTP client's session cookies.
  core::Value reply = run(login, Op::AsyncPost, api("1.0/json/User/login"),
                          R"({"UserName":"user01","Pwd":"secret1","LoginCheckCode":"00:11:22:33:44:55"})");
  ASSERT_TRUE(reply["Body"].isDictionary()) << reply.describe();
  auto cookies = http_->sessionCookies();
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "VDSID");

  shell_->loggedIn = true;
  // Clearing the jar means that any cookie on the GET can only come from the request layer's own
  // header.
  http_->cookieStorage().removeAllCookies();  // only the request layer's header now
  // Clears the journal so that onlyMainRequest() sees the GET and not the login.
  ASSERT_TRUE(server().clearJournal());
  core::Value primary =
      run(std::make_shared<AbstractService>(services_), Op::AsyncGet, api("1.0/json/user/GetPrimary"));
  core::Value entry = onlyMainRequest();
  // The header value is built from the cookie the login stored.
  EXPECT_EQ(headerValues(entry, "cookie", true), std::vector<std::string>{"VDSID=" + cookies[0].value});
  // The server mapped that cookie back to the user who logged in.
  EXPECT_EQ(entry["session_user"].toString(), "user01");
  EXPECT_TRUE(primary["Body"].toBool()) << primary.describe();
  EXPECT_EQ(primary["LoginState"].toInt(), 1);
}

}  // namespace
}  // namespace reqlayer_test
