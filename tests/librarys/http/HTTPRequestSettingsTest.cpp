// The switches of the HTTP client are a context's: the mobile-network throttle and the authentication
// dialog's presenter set on one context leave every other one (the default one among them) as it was.
// (What a request takes from its context's switches: HTTPRequestContextTest.)

#include <gtest/gtest.h>

#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestSettings.h"
#include "tests/librarys/http/HTTPTestSupport.h"

namespace {

TEST(HTTPRequestSettings, TheThrottleAndTheDialogPresenterStayWithTheContextTheyWereSetOn) {
  auto changed = std::make_shared<HTTPRequestContext>();
  changed->setInternetConnectionStatusHook([] { return 1; });  // the mobile network
  changed->setShouldThrottleBandwidthForWWAN(true);
  changed->setAuthenticationDialogPresenter([](const std::shared_ptr<HTTPRequest>&) {});
  EXPECT_TRUE(changed->isBandwidthThrottled());
  EXPECT_EQ(changed->maxBandwidthPerSecond(), HTTPRequestContext::kWWANBandwidthLimit);
  EXPECT_TRUE(static_cast<bool>(changed->settings().authenticationDialogPresenter()));

  auto other = std::make_shared<HTTPRequestContext>();
  for (const auto& context : {other, HTTPRequestContext::defaultContext()}) {
    SCOPED_TRACE(context == other ? "another context" : "the default context");
    EXPECT_FALSE(context->isBandwidthThrottled());
    EXPECT_EQ(context->maxBandwidthPerSecond(), 0u);
    EXPECT_FALSE(static_cast<bool>(context->settings().authenticationDialogPresenter()));
  }
}

}  // namespace
