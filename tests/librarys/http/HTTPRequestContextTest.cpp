// A context of the HTTP client of its own: its requests take its switches and keep their cookies in its
// session, and neither the default context (the class methods') nor another context sees them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/json/JsonParser.h"
#include "tests/librarys/http/HTTPTestSupport.h"

namespace {

using namespace httptest;

// Reads the user agent the /echo endpoint reports: the response body is parsed as JSON whose
// "headers" member is an array of [name, value] pairs. An absent body parses as an empty string,
// and a missing header yields nullopt.
std::optional<std::string> sentUserAgent(const std::shared_ptr<HTTPRequest>& request) {
  const core::Value echo = JSONValue(request->responseString().value_or(""));
  for (const core::Value& pair : echo["headers"].array())
    if (core::Value(pair[0]).toString() == "User-Agent") return pair[1].toString();
  return std::nullopt;
}

bool cookiesHoldName(const std::vector<HTTPCookie>& cookies, const std::string& name) {
  for (const HTTPCookie& c : cookies)
    if (c.name == name) return true;
  return false;
}

// Only the default context's cookie storage is cleared after each test, since the default context
// outlives the test while contexts made inside a test are dropped with it.
class Contexts : public LoopbackSuite {
 protected:
  void TearDown() override {
    HTTPRequestContext::defaultContext()->cookieStorage().removeAllCookies();
    LoopbackSuite::TearDown();
  }
};

TEST_F(Contexts, ARequestTakesTheSwitchesOfItsOwnContext) {
  // The default context's switches are read before any other context is set up, so the end of the
  // test can show they did not move.
  HTTPRequestContext& defaults = *HTTPRequestContext::defaultContext();
  const double defaultTimeOut = defaults.defaultTimeOutSeconds();
  const std::optional<std::string> defaultAgent = defaults.defaultUserAgentString();
  const unsigned long defaultLimit = defaults.maxBandwidthPerSecond();

  // The second case sets a limit of 0, which the check on isBandwidthThrottled expects to leave
  // that context unthrottled.
  struct Case {
    const char* agent;
    double timeOut;
    unsigned long limit;
  } cases[] = {
      {"Alpha/1", 4, 500},
      {"Beta/2", 7, 0},
  };
  std::vector<std::shared_ptr<HTTPRequestContext>> contexts;
  for (const Case& c : cases) {
    auto context = std::make_shared<HTTPRequestContext>();
    context->setDefaultUserAgentString(std::string(c.agent));
    context->setDefaultTimeOutSeconds(c.timeOut);
    context->setMaxBandwidthPerSecond(c.limit);
    contexts.push_back(context);
  }
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.agent);
    auto request = HTTPRequest::requestWithURL(url("/echo"), contexts[i]);
    EXPECT_EQ(request->context(), contexts[i]);
    // The time-out is checked before the request starts, and it already equals the value set on
    // the context.
    EXPECT_EQ(request->timeOutSeconds(), c.timeOut);
    request->startSynchronous();
    ASSERT_FALSE(request->error());
    EXPECT_EQ(sentUserAgent(request), c.agent);
    EXPECT_EQ(contexts[i]->isBandwidthThrottled(), c.limit > 0);
  }

  // The default context, and its requests, saw none of it.
  EXPECT_EQ(defaults.defaultTimeOutSeconds(), defaultTimeOut);
  EXPECT_EQ(defaults.defaultUserAgentString(), defaultAgent);
  EXPECT_EQ(defaults.maxBandwidthPerSecond(), defaultLimit);
  auto plain = makeRequest("/echo");
  EXPECT_EQ(plain->context(), HTTPRequestContext::defaultContext());
  EXPECT_EQ(plain->timeOutSeconds(), defaultTimeOut);
  plain->startSynchronous();
  ASSERT_FALSE(plain->error());
  // With no default user agent, the header is expected to read as an empty string.
  EXPECT_EQ(plain->requestHeaders()["User-Agent"].toString(), defaultAgent.value_or(""));
}

TEST_F(Contexts, CookiesAResponseSetsJoinTheSessionOfTheRequestsContextOnly) {
  auto mine = std::make_shared<HTTPRequestContext>();
  auto other = std::make_shared<HTTPRequestContext>();
  // The default context is shared by every test in the process, so its state is recorded first and
  // compared later rather than assumed empty.
  const bool defaultHadIt = cookiesHoldName(HTTPRequestContext::defaultContext()->sessionCookies(), "contextProbe");

  // %3D is the URL-encoded '=', so the endpoint is asked to set contextProbe=1, which should land
  // in this request's context alone.
  auto set = HTTPRequest::requestWithURL(url("/cookie?set=contextProbe%3D1"), mine);
  set->startSynchronous();
  ASSERT_FALSE(set->error());

  EXPECT_TRUE(cookiesHoldName(mine->sessionCookies(), "contextProbe"));
  EXPECT_FALSE(cookiesHoldName(other->sessionCookies(), "contextProbe"));
  EXPECT_EQ(cookiesHoldName(HTTPRequestContext::defaultContext()->sessionCookies(), "contextProbe"), defaultHadIt);

  // Clearing one context's session leaves the other's as it was.
  other->addSessionCookie(HTTPCookie{"otherProbe", "2", "settings.example", "/", std::nullopt, false, false});
  mine->clearSession();
  EXPECT_TRUE(mine->sessionCookies().empty());
  EXPECT_TRUE(cookiesHoldName(other->sessionCookies(), "otherProbe"));
}

}  // namespace
