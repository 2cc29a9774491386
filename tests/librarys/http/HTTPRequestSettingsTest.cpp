// The class-wide switches of the HTTP client: what a new request takes from them, and the Override that
// puts every one of them (and the session cookies) back when a test is done with it.

#include <gtest/gtest.h>

#include "librarys/http/HTTPCookie.h"
#include "librarys/http/HTTPCookieStorage.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestSettings.h"
#include "platform/core/NotificationCenter.h"
#include "tests/librarys/http/HTTPTestSupport.h"

namespace {

const core::URL kURL = *core::URL::parse("http://settings.example/");

bool hasCookieNamed(const std::vector<HTTPCookie>& cookies, const std::string& name) {
  for (const HTTPCookie& c : cookies)
    if (c.name == name) return true;
  return false;
}

TEST(HTTPRequestSettings, AnOverridePutsBackEverySwitchAndTheSessionCookies) {
  const HTTPRequestSettings::Values before = HTTPRequestContext::defaultContext()->settings().values();
  const std::optional<std::string> agentBefore = HTTPRequest::defaultUserAgentString();
  const unsigned long maxBefore = HTTPRequest::maxBandwidthPerSecond();
  const bool throttledBefore = HTTPRequest::isBandwidthThrottled();
  HTTPCookie probe{"settingsProbe", "1", "settings.example", "/", std::nullopt, false, false};
  {
    HTTPRequestSettings::Override settings;
    HTTPRequest::setDefaultTimeOutSeconds(3);
    HTTPRequest::setShouldUpdateNetworkActivityIndicator(!before.shouldUpdateNetworkActivityIndicator);
    HTTPRequest::setInternetConnectionStatusHook([] { return 1; });  // the mobile network
    HTTPRequest::setShouldThrottleBandwidthForWWAN(true);
    HTTPRequest::setDefaultUserAgentString("Probe/1");
    HTTPRequest::setAuthenticationDialogPresenter([](const std::shared_ptr<HTTPRequest>&) {});
    HTTPCookieStorage::sharedHTTPCookieStorage().setCookie(probe);
    HTTPRequest::addSessionCookie(probe);

    // A new request takes the switches as they are now.
    EXPECT_EQ(HTTPRequest::requestWithURL(kURL)->timeOutSeconds(), 3);
    EXPECT_EQ(HTTPRequest::defaultUserAgentString(), "Probe/1");
    EXPECT_TRUE(HTTPRequest::isBandwidthThrottled());
    EXPECT_EQ(HTTPRequest::maxBandwidthPerSecond(), 14800u);
  }
  const HTTPRequestSettings::Values after = HTTPRequestContext::defaultContext()->settings().values();
  EXPECT_EQ(HTTPRequest::requestWithURL(kURL)->timeOutSeconds(), before.defaultTimeOutSeconds);
  EXPECT_EQ(after.shouldUpdateNetworkActivityIndicator, before.shouldUpdateNetworkActivityIndicator);
  EXPECT_EQ(static_cast<bool>(after.internetConnectionStatusHook),
            static_cast<bool>(before.internetConnectionStatusHook));
  EXPECT_EQ(static_cast<bool>(after.authenticationDialogPresenter),
            static_cast<bool>(before.authenticationDialogPresenter));
  EXPECT_EQ(HTTPRequest::defaultUserAgentString(), agentBefore);
  EXPECT_EQ(HTTPRequest::maxBandwidthPerSecond(), maxBefore);
  EXPECT_EQ(HTTPRequest::isBandwidthThrottled(), throttledBefore);
  // The scope's cookie leaves the session and the cookie storage.
  EXPECT_FALSE(hasCookieNamed(HTTPRequest::sessionCookies(), "settingsProbe"));
  EXPECT_FALSE(
      hasCookieNamed(HTTPCookieStorage::sharedHTTPCookieStorage().cookiesForURL(kURL), "settingsProbe"));
}

TEST(HTTPRequestSettings, AnInnerOverrideGivesBackTheMobileOnlyThrottleItTurnedOff) {
  HTTPRequestSettings::Override outer;
  int status = 1;  // the mobile network
  HTTPRequest::setInternetConnectionStatusHook([&] { return status; });
  HTTPRequest::setShouldThrottleBandwidthForWWAN(true);
  {
    HTTPRequestSettings::Override inner;
    HTTPRequest::setShouldThrottleBandwidthForWWAN(false);
    HTTPRequest::setMaxBandwidthPerSecond(500);
    EXPECT_EQ(HTTPRequest::maxBandwidthPerSecond(), 500u);
  }
  // Back to the mobile-only throttle at its limit, still following the network.
  EXPECT_EQ(HTTPRequest::maxBandwidthPerSecond(), 14800u);
  EXPECT_TRUE(HTTPRequest::isBandwidthThrottled());
  status = 2;  // Wi-Fi
  core::NotificationCenter::defaultCenter().post("NetworkReachabilityChangedNotification");
  EXPECT_FALSE(HTTPRequest::isBandwidthThrottled());
}

}  // namespace
