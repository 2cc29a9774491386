// Bandwidth measurement and throttling on a manual clock, a context's throttle on the mobile network and
// under the request body stream, and the network-activity indicator timeline.

#include <gtest/gtest.h>

#include "librarys/http/BandwidthThrottle.h"
#include "librarys/http/HTTPInputStream.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/NotificationCenter.h"
#include "platform/runloop/Clock.h"
#include "tests/librarys/http/HTTPTestSupport.h"
#include "tests/support/ScopedMainClock.h"

namespace {

using namespace httptest;

// The measure and the throttle on a manual clock, with the first window open.
class Throttle : public ::testing::Test {
 protected:
  void SetUp() override { throttle.measureBandwidthUsage(); }
  std::shared_ptr<rl::ManualClock> clock = std::make_shared<rl::ManualClock>(5000);
  BandwidthThrottle throttle{clock};
};

TEST_F(Throttle, AnOvershootSleepsPastTheWindow) {
  throttle.setMaxBandwidthPerSecond(14800);
  ASSERT_TRUE(throttle.isBandwidthThrottled());
  // The window now ends at t+1; a burst of twice the maximum inside it.
  double windowEnd = clock->now() + 1;
  clock->advance(0.5);
  throttle.incrementBandwidthUsedInLastSecond(29600);
  throttle.measureBandwidthUsage();
  ASSERT_TRUE(throttle.throttleWakeUpTime());
  EXPECT_DOUBLE_EQ(*throttle.throttleWakeUpTime(), windowEnd + 1);
  EXPECT_TRUE(throttle.isAsleep());
  clock->advance(1.4);
  EXPECT_TRUE(throttle.isAsleep());
  clock->advance(0.2);  // past the wake-up time
  EXPECT_FALSE(throttle.isAsleep());
}

TEST_F(Throttle, StaleSamplesAreDroppedAndTheAverageFollowsRecentSeconds) {
  for (unsigned long bytes : {1000ul, 2000ul, 3000ul}) {
    throttle.incrementBandwidthUsedInLastSecond(bytes);
    clock->advance(1.01);
    throttle.measureBandwidthUsage();
  }
  // Each measure after a window has passed drops the oldest sample: the average is the last second's.
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 3000u);
  EXPECT_EQ(throttle.bandwidthUsageSampleCount(), 1u);
  // A long pause: the next measure drops the old samples.
  clock->advance(30);
  throttle.incrementBandwidthUsedInLastSecond(600);
  throttle.measureBandwidthUsage();
  EXPECT_EQ(throttle.bandwidthUsageSampleCount(), 1u);
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 600u);
  // A second without traffic clears them all.
  clock->advance(1.5);
  throttle.measureBandwidthUsage();
  EXPECT_EQ(throttle.averageBandwidthUsedPerSecond(), 0u);
  EXPECT_EQ(throttle.bandwidthUsageSampleCount(), 1u);
}

TEST_F(Throttle, ReadAllowances) {
  EXPECT_EQ(throttle.maxUploadReadLength(), 0u);  // no maximum set
  EXPECT_EQ(throttle.responseReadLength(16384), 16384u);
  throttle.setMaxBandwidthPerSecond(4000);
  EXPECT_EQ(throttle.maxUploadReadLength(), 1000u);  // a quarter
  EXPECT_EQ(throttle.responseReadLength(16384), 1000u);
  EXPECT_EQ(throttle.responseReadLength(300), 300u);  // never more than the buffer
  throttle.incrementBandwidthUsedInLastSecond(3500);
  EXPECT_EQ(throttle.maxUploadReadLength(), 500u);  // what is left
  EXPECT_EQ(throttle.responseReadLength(16384), 125u);
  throttle.incrementBandwidthUsedInLastSecond(1000);
  EXPECT_EQ(throttle.maxUploadReadLength(), 0u);
  EXPECT_EQ(throttle.responseReadLength(16384), 1u);  // over the maximum: one byte at a time
  // With nothing left the reads sleep until the window's end.
  ASSERT_TRUE(throttle.throttleWakeUpTime());
  EXPECT_TRUE(throttle.isAsleep());
}

TEST_F(Throttle, MobileNetworkOnly) {
  throttle.throttleForWWANOnlyUsingLimit(14800);
  EXPECT_EQ(throttle.maxBandwidthPerSecond(), 14800u);
  EXPECT_FALSE(throttle.isBandwidthThrottled());  // not on the mobile network
  throttle.setNetworkThrottled(true);
  EXPECT_TRUE(throttle.isBandwidthThrottled());
  throttle.stopThrottling();
  EXPECT_EQ(throttle.maxBandwidthPerSecond(), 0u);
  EXPECT_FALSE(throttle.isBandwidthThrottled());
}

// The throttle of a context's requests, on the real clock.
class Throttling : public ::testing::Test {
 protected:
  std::shared_ptr<HTTPRequestContext> context = std::make_shared<HTTPRequestContext>();
};

TEST_F(Throttling, WWANOnlyThrottlingFollowsTheNetwork) {
  int status = 2;  // Wi-Fi
  context->setInternetConnectionStatusHook([&] { return status; });
  context->setShouldThrottleBandwidthForWWAN(true);
  EXPECT_EQ(context->maxBandwidthPerSecond(), 14800u);
  EXPECT_FALSE(context->isBandwidthThrottled());

  status = 1;  // the mobile network: the change notice turns throttling on
  core::NotificationCenter::defaultCenter().post("NetworkReachabilityChangedNotification");
  EXPECT_TRUE(context->isBandwidthThrottled());
  EXPECT_TRUE(context->isNetworkReachableViaWWAN());

  // Turning it off clears the maximum: no throttling on any network.
  context->setShouldThrottleBandwidthForWWAN(false);
  EXPECT_EQ(context->maxBandwidthPerSecond(), 0u);
  EXPECT_FALSE(context->isBandwidthThrottled());
  core::NotificationCenter::defaultCenter().post("NetworkReachabilityChangedNotification");
  EXPECT_FALSE(context->isBandwidthThrottled());
  // A maximum set then holds on any network.
  context->setMaxBandwidthPerSecond(500);
  EXPECT_TRUE(context->isBandwidthThrottled());
}

TEST_F(Throttling, BodyStreamReadsOneByteWithoutAllowanceAndCountsWhatItReadInItsRequestsContext) {
  // Counts are taken from what this second held before: the window runs on the real clock.
  const unsigned long before = context->bandwidthUsedInLastSecond();
  const unsigned long defaultBefore = HTTPRequestContext::defaultContext()->bandwidthUsedInLastSecond();
  auto request = HTTPRequest::requestWithURL(parse("http://127.0.0.1:9/upload"), context);
  auto stream = HTTPInputStream::inputStreamWithData("abcdef", request);
  std::uint8_t buf[16];
  // Unthrottled: what is asked.
  EXPECT_EQ(stream->read(buf, 4), 4);
  EXPECT_EQ(context->bandwidthUsedInLastSecond(), before + 4);
  // Throttled with the second's allowance used up: one byte per read.
  context->setMaxBandwidthPerSecond(4);
  EXPECT_EQ(stream->read(buf, 16), 1);
  EXPECT_EQ(context->bandwidthUsedInLastSecond(), before + 5);
  EXPECT_EQ(stream->read(buf, 16), 1);
  // The end adds nothing.
  EXPECT_EQ(stream->read(buf, 16), 0);
  EXPECT_EQ(context->bandwidthUsedInLastSecond(), before + 6);
  // The default context neither counted these bytes nor held the reads back.
  EXPECT_LE(HTTPRequestContext::defaultContext()->bandwidthUsedInLastSecond(), defaultBefore);
  // An unreadable file: an error, and nothing counted.
  auto missing = HTTPInputStream::inputStreamWithFileAtPath("/nonexistent/file", request);
  EXPECT_EQ(missing->read(buf, 16), -1);
  EXPECT_EQ(context->bandwidthUsedInLastSecond(), before + 6);
  EXPECT_EQ(missing->streamStatus(), HTTPInputStream::Status::Error);
}

class ThrottledDownload : public LoopbackSuite {};

TEST_F(ThrottledDownload, AThrottledDownloadStillArrivesWhole) {
  // Real clock: 400 KB/s for 600 KB: the reads pause at least once until the next second.
  auto context = std::make_shared<HTTPRequestContext>();
  context->setMaxBandwidthPerSecond(400000);
  auto r = makeRequest("/bytes?n=600000", context);
  runAsync(r);
  ASSERT_FALSE(r->error());
  EXPECT_TRUE(r->responseData() == pattern(600000));
}

class Indicator : public LoopbackSuite {};

TEST_F(Indicator, GoesOffHalfASecondAfterTheLastStream) {
  auto mainClock = std::make_shared<rl::ManualClock>(100);
  testsupport::ScopedMainClock clock{mainClock};
  std::vector<bool> changes;
  auto context = std::make_shared<HTTPRequestContext>();
  context->setNetworkActivityIndicatorHook([&](bool visible) { changes.push_back(visible); });

  auto r = makeRequest("/bytes?n=10", context);
  auto record = runAsync(r);
  ASSERT_FALSE(r->error());
  EXPECT_FALSE(context->isNetworkInUse());
  EXPECT_TRUE(context->isNetworkActivityIndicatorVisible());  // still on: the delay has not passed
  rl::RunLoop::main().advance(0.4);
  EXPECT_TRUE(context->isNetworkActivityIndicatorVisible());
  rl::RunLoop::main().advance(0.2);
  EXPECT_FALSE(context->isNetworkActivityIndicatorVisible());
  ASSERT_FALSE(changes.empty());
  EXPECT_TRUE(changes.front());
  EXPECT_FALSE(changes.back());

  // A stream scheduled within the delay keeps it on.
  auto a = makeRequest("/bytes?n=10", context);
  runAsync(a);
  auto b = makeRequest("/stall?head=0.3&n=10", context);
  auto rb = watch(b);
  b->startAsynchronous();
  ASSERT_TRUE(runUntil([&] { return context->isNetworkInUse(); }, 5));
  rl::RunLoop::main().advance(0.6);
  EXPECT_TRUE(context->isNetworkActivityIndicatorVisible());
  ASSERT_TRUE(runUntil([&] { return rb->done(); }));
  runUntil([&] { return !context->isNetworkInUse(); }, 2);
  rl::RunLoop::main().advance(0.6);
  EXPECT_FALSE(context->isNetworkActivityIndicatorVisible());
}

}  // namespace
