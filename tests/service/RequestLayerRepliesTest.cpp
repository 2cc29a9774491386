// What callers get back (usable replies, and null for everything else), the progress overlay, the
// traffic count, and the forced-logout check as the request layer applies it (with a recording shell).
#include <functional>
#include <string>
#include <vector>

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/Semaphore.h"
#include "service/ExamService.h"
#include "service/ExerciseService.h"
#include "service/FavoriteService.h"
#include "service/FindTestService.h"
#include "service/RandomTestService.h"
#include "service/SystemService.h"
#include "service/UserService.h"
#include "service/WrongRedoService.h"
#include "tests/service/RequestLayerSupport.h"
#include "tests/support/ServerJournal.h"

namespace reqlayer_test {
namespace {

class RequestLayerReplies : public RequestLayerSuite {};

// ---- replies ----

struct ReplyCase {
  const char* name;
  const char* fault;      // the fault object, without "path" and "count"
  bool delivered;         // a reply (not null) reaches the caller
  const char* expectKey;  // a key the delivered reply holds
};

// Non-JSON, empty, scalar, cut-off, dropped and text-error replies give nil. A JSON object or
// array is delivered even with no Body or with an error status.
const ReplyCase kReplyCases[] = {
    {"not JSON", R"("body": "<html>busy</html>", "content_type": "text/html")", false, nullptr},
    {"empty", R"("body": "")", false, nullptr},
    {"a JSON scalar", R"("body": "42")", false, nullptr},
    {"cut-off JSON", R"("body": "{\"Body\": [1, 2")", false, nullptr},
    {"connection dropped", R"("drop": true)", false, nullptr},
    {"server error page", R"("status": 500, "body": "Internal Server Error", "content_type": "text/plain")",
     false, nullptr},
    {"no Body", R"("body": {"Message": "缺少数据"})", true, "Message"},
    {"an array", R"("body": [1, 2, 3])", true, nullptr},
    {"error status with a JSON reply", R"("status": 404, "body": {"Body": null, "Message": "接口不存在"})",
     true, "Body"},
};

TEST_F(RequestLayerReplies, OnlyJsonObjectsAndArraysReachTheCaller) {
  const std::string path = "/api/1.0/json/sys/Quote";
  for (const ReplyCase& c : kReplyCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    // The fault is built as {"path": ..., "count": 4, <fault>}, which covers both the async and
    // the sync request of this case and leaves room for retries.
    ASSERT_TRUE(server().fault(std::string(R"({"path": ")") + path + R"(", "count": 4, )" + c.fault + "}"));

    auto async = std::make_shared<AbstractService>(services_);
    auto d = watch(async);
    // The overlay is requested so the checks below can show it is gone again, whether or not the
    // reply was usable.
    async->doGetRequest(api("1.0/json/sys/Quote"), true);
    await(d);
    EXPECT_EQ(d->calls, 1);
    EXPECT_EQ(!d->reply.isNil(), c.delivered) << d->reply.describe();
    if (c.expectKey) {
      EXPECT_TRUE(d->reply.contains(c.expectKey));
    }
    // After delivery the service has released its request and its overlay.
    EXPECT_EQ(async->httpRequest(), nullptr);
    EXPECT_EQ(async->hudView(), nullptr);
    EXPECT_TRUE(overlays().empty());

    core::Value sync =
        std::make_shared<AbstractService>(services_)->doGetSynchronousRequest(api("1.0/json/sys/Quote"));
    EXPECT_EQ(!sync.isNil(), c.delivered) << sync.describe();
    // The sync and async paths turn the same fault into the same value.
    EXPECT_EQ(sync.describe(), d->reply.describe());
  }
}

// A reply past the size limit is no reply, asynchronous or not; one just under it arrives whole.
TEST_F(RequestLayerReplies, RepliesPastTheSizeLimitAreNoReply) {
  const std::string path = "/api/1.0/json/sys/Quote";
  struct SizeCase {
    const char* name;
    std::uint64_t bytes;
    bool delivered;
  };
  // One size just under kMaxReplyBytes and one just past it.
  const SizeCase cases[] = {
      {"just under the limit", AbstractService::kMaxReplyBytes - 64, true},
      {"past the limit", AbstractService::kMaxReplyBytes + 1, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The 9-character prefix {"Body":" and the 2-character suffix "} add up to 11, so c.bytes - 11
    // filler characters make body exactly c.bytes long.
    const std::string body = R"({"Body":")" + std::string(c.bytes - 11, 'x') + R"("})";
    ASSERT_EQ(body.size(), c.bytes);
    ASSERT_TRUE(server().reset());
    // A count of 2 covers the async request and then the sync one.
    testsupport::armFault(server(), core::Dictionary{{"path", path}, {"count", 2}, {"body", body}});
    auto async = std::make_shared<AbstractService>(services_);
    auto d = watch(async);
    async->doGetRequest(api("1.0/json/sys/Quote"), false);
    await(d);
    EXPECT_EQ(d->calls, 1);
    // An undelivered reply is nil, so its Body reads as an empty string and the expected size is
    // 0.
    EXPECT_EQ(d->reply["Body"].toString().size(), c.delivered ? c.bytes - 11 : 0u);
    const core::Value sync =
        std::make_shared<AbstractService>(services_)->doGetSynchronousRequest(api("1.0/json/sys/Quote"));
    EXPECT_EQ(!sync.isNil(), c.delivered);
  }
}

TEST_F(RequestLayerReplies, NoServerMeansNoReply) {
  // Starting and then stopping a server gives a base URL that nothing listens on.
  testserver::ApiServer gone;
  ASSERT_TRUE(gone.start());
  const std::string base = gone.mainBase();
  gone.stop();  // nothing listens on its port now

  auto service = std::make_shared<AbstractService>(services_);
  auto d = watch(service);
  // With the overlay on, the check below shows that a failed connection also takes the overlay
  // down.
  service->doPostRequest(base + "1.0/json/exam/findTest", "{}", true);
  await(d);
  EXPECT_TRUE(d->reply.isNil());
  EXPECT_TRUE(overlays().empty());
  EXPECT_TRUE(std::make_shared<AbstractService>(services_)
                  ->doGetSynchronousRequest(base + "1.0/json/sys/Quote")
                  .isNil());
}

TEST_F(RequestLayerReplies, DatabaseVersionReadsTheBody) {
  struct Case {
    const char* name;
    const char* fault;
    double version;
  };
  // getDBVersion returns a number as is and parses a decimal text. A null Body becomes 1.0. A
  // missing Body, a dropped connection or a scalar reply that is never delivered all give 0.0.
  const Case cases[] = {
      {"a number", R"("body": {"Body": 3, "Message": ""})", 3.0},
      {"a decimal text", R"("body": {"Body": "2.5"})", 2.5},
      {"null", R"("body": {"Body": null, "Message": ""})", 1.0},
      {"no Body", R"("body": {"Message": "x"})", 0.0},
      {"no reply", R"("drop": true)", 0.0},
      {"not JSON", R"("body": "3")", 0.0},
  };
  const std::string path = "1.0/json/sys/GetTestLibraryVersion_Android/x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    // Enough for a retry of a dropped kept-alive connection as well.
    ASSERT_TRUE(
        server().fault(std::string(R"({"path": "/api/)") + path + R"(", "count": 4, )" + c.fault + "}"));
    // Each case uses a fresh SystemService against the fault armed just above.
    EXPECT_DOUBLE_EQ(std::make_shared<SystemService>(services_)->getDBVersion(api(path)), c.version);
  }
  ASSERT_TRUE(server().reset());
  // With the fault cleared, the server's normal reply gives a positive version.
  EXPECT_GT(std::make_shared<SystemService>(services_)->getDBVersion(api(path)),
            0.0);  // the sample bank's batch
}

TEST_F(RequestLayerReplies, ServicesInFlightTogetherEachDeliverTheirOwnReply) {
  auto quote = std::make_shared<AbstractService>(services_);
  auto info = std::make_shared<AbstractService>(services_);
  auto dq = watch(quote);
  auto di = watch(info);
  quote->doGetRequest(api("1.0/json/sys/Quote"), true);
  // Both requests are in flight at the same time, each with its own overlay.
  info->doGetRequest(api("1.0/json/user/AppInfo/GKSample"), true);
  quote.reset();  // the request keeps its service until the reply has been delivered
  info.reset();
  ASSERT_TRUE(runUntil([&] { return dq->done() && di->done(); }));
  EXPECT_EQ(dq->calls, 1);
  EXPECT_EQ(di->calls, 1);
  // Each reply matches its own request: Quote gives an array, and AppInfo gives GKSample's record.
  EXPECT_TRUE(dq->reply["Body"].isArray());
  EXPECT_EQ(di->reply["Body"]["EName"].toString(), "GKSample");
  EXPECT_TRUE(overlays().empty());
}

// A reply is parsed on a worker after its request ended: a cancel once the request has ended delivers
// nothing, closes the overlay and lets the service go.
TEST_F(RequestLayerReplies, ACancelAfterTheRequestEndedDeliversNothing) {
  // A 4 MiB body (4 << 20 bytes) means a long parse on the reply queue, which widens the gap
  // between the request's end and the delivery.
  const std::string body = R"({"Body":")" + std::string(std::size_t{4} << 20, 'x') + R"("})";
  testsupport::armFault(server(), core::Dictionary{{"path", "/api/1.0/json/sys/Quote"}, {"count", 2}, {"body", body}});
  auto service = std::make_shared<AbstractService>(services_);
  auto d = watch(service);
  service->doGetRequest(api("1.0/json/sys/Quote"), true);
  // callsInFlight() counts calls that have started but not finished, across all services.
  EXPECT_EQ(AbstractService::callsInFlight(), 1);
  // An empty HTTP operation queue means the request has ended.
  ASSERT_TRUE(runUntil([&] { return HTTPRequest::sharedQueue().operationCount() == 0 || d->done(); }));
  ASSERT_FALSE(d->done()) << "the reply was delivered by the pass that ended its request";
  service->cancelRequest();
  EXPECT_TRUE(overlays().empty());
  EXPECT_EQ(AbstractService::callsInFlight(), 0);
  // A weak pointer shows below whether anything still holds the service.
  std::weak_ptr<AbstractService> gone = service;
  service.reset();
  // Running the loop, waiting for the reply queue and running the loop again lets any delivery
  // still queued after the cancel run before the checks.
  rl::RunLoop::main().runUntilIdle();
  AbstractService::replyQueue().waitIdle();
  rl::RunLoop::main().runUntilIdle();
  EXPECT_EQ(d->calls, 0);
  EXPECT_TRUE(gone.expired());
}

// An end on its way to the main thread can be dropped there unrun (the loop's tasks cleared, as a window
// session does when it closes): the request's report of its end, or the reply parsed after it. The call
// is counted out all the same, and a service its user let go goes too; one still held stays usable.
TEST_F(RequestLayerReplies, AnEndDroppedOnItsWayCountsTheCallOutAndLetsTheServiceGo) {
  struct Case {
    const char* name;
    bool parsed;     // dropped once the reply was parsed, else as the request's report of its end
    bool userKeeps;  // the service's user still holds it
    const char* fault;
  };
  // "parsed" picks which pending task gets dropped; "fault" decides whether that task carries a
  // reply or a failure.
  const Case cases[] = {
      {"report of a reply", false, false, nullptr},
      {"report of a failure", false, false, R"("drop": true)"},
      {"parsed reply", true, false, nullptr},
      {"parsed failure", true, false, R"("drop": true)"},
      {"report, service kept", false, true, nullptr},
      {"parsed reply, service kept", true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    if (c.fault) {
      ASSERT_TRUE(server().fault(std::string(R"({"path": "/api/1.0/json/sys/Quote", )") + c.fault + "}"));
    }
    auto service = std::make_shared<AbstractService>(services_);
    auto d = watch(service);
    std::weak_ptr<AbstractService> gone = service;
    service->doGetRequest(api("1.0/json/sys/Quote"), false);
    // Drops the user's only reference, so only pending work keeps the service alive.
    if (!c.userKeeps) service.reset();
    // The request ends on the network thread; its report waits in the main loop.
    HTTPRequest::sharedQueue().waitUntilAllOperationsAreFinished();
    if (c.parsed) {
      // The report runs, the reply is parsed behind a gate (so no pass of the loop delivers it), then
      // waits in the main loop.
      rl::Semaphore gate;
      // Blocks the reply queue first, so the parse queued by the report cannot finish within the
      // same loop pass and deliver.
      AbstractService::replyQueue().async([&gate] { gate.wait(); });
      // Runs the report, which queues the parse behind the gate.
      rl::RunLoop::main().runUntilIdle();
      gate.signal();
      // Once the gate opens and the parse finishes, its delivery waits in the main loop.
      AbstractService::replyQueue().waitIdle();
    }
    ASSERT_EQ(d->calls, 0);
    // Drops every pending main-loop task unrun.
    rl::RunLoop::main().clear();
    // The call is counted out and no HTTP operation remains, though no callback ran.
    EXPECT_EQ(AbstractService::callsInFlight(), 0);
    EXPECT_EQ(HTTPRequest::sharedQueue().operationCount(), 0u);
    EXPECT_EQ(d->calls, 0);
    // The service is freed exactly when its user had let it go.
    EXPECT_EQ(gone.expired(), !c.userKeeps);
    if (!service) continue;
    // The service kept serves its next call.
    service->doGetRequest(api("1.0/json/sys/Quote"), false);
    await(d);
    EXPECT_TRUE(d->reply["Body"].isArray());
    EXPECT_EQ(AbstractService::callsInFlight(), 0);
  }
}

// ---- overlay ----

TEST_F(RequestLayerReplies, OverlayShowsFromTheStartUntilTheReplyHasBeenDelivered) {
  // The 0.3 s delay keeps the reply away long enough for the overlay to be seen.
  ASSERT_TRUE(server().fault(R"({"path": "/api/1.0/json/sys/Quote", "delay": 0.3})"));
  auto service = std::make_shared<AbstractService>(services_);
  auto d = watch(service);
  service->doGetRequest(api("1.0/json/sys/Quote"), true);
  ASSERT_TRUE(runUntil([&] { return service->hudView() != nullptr || d->done(); }));
  ASSERT_FALSE(d->done()) << "the overlay came no earlier than the reply";
  auto shown = overlays();
  ASSERT_EQ(shown.size(), 1u);
  // hudOf turns the service's hudView into the overlay object that overlays() lists.
  EXPECT_EQ(shown[0], ServiceShellUI::hudOf(service->hudView()));
  EXPECT_EQ(shown[0]->labelText(), core::Bundle::main().localizedString("alertMessage"));
  EXPECT_EQ(shown[0]->labelText(), "正在加载...");
  // The overlay is placed in the harness's window.
  EXPECT_EQ(shown[0]->superview(), &h().window());

  await(d);
  // Set by the watcher: the overlay was still in a window while the finished block ran.
  EXPECT_TRUE(d->hudShownInBlock);
  EXPECT_TRUE(overlays().empty());
  EXPECT_EQ(service->hudView(), nullptr);
}

// Each named operation of the thin subclasses: its method and whether it shows the overlay.
TEST_F(RequestLayerReplies, NamedOperationsUseTheirMethodAndOverlay) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<AbstractService>(const std::string& url)> start;
    const char* path;
    const char* method;
    bool overlay;
  };
  // One JSON text serves every POST operation; the checks below look only at method, path and
  // overlay.
  const std::string json = R"({"AllTestID":1001,"AppEName":"GKSample","FavTypeID":1,"StarNum":"3"})";
  const Case cases[] = {
      {"UserService login",
       [this](auto& u) {
         auto s = std::make_shared<UserService>(services_);
         s->login(u);
         return s;
       },
       "1.0/json/user/CheckNewUsername/x/NickName", "GET", true},
      {"UserService doPostAddUserSuggestion",
       [&](auto& u) {
         auto s = std::make_shared<UserService>(services_);
         s->doPostAddUserSuggestion(u, json);
         return s;
       },
       "1.0/json/user/UserSuggestion", "POST", true},
      {"ExerciseService getNavigation",
       [this](auto& u) {
         auto s = std::make_shared<ExerciseService>(services_);
         s->getNavigation(u);
         return s;
       },
       "1.0/json/exam/GKSample/Navigation", "GET", true},
      {"WrongRedoService getErrorTestRank",
       [this](auto& u) {
         auto s = std::make_shared<WrongRedoService>(services_);
         s->getErrorTestRank(u);
         return s;
       },
       "1.0/json/exam/GetErrorTestRank/GKSample", "GET", true},
      {"FindTestService doPostFindTest",
       [&](auto& u) {
         auto s = std::make_shared<FindTestService>(services_);
         s->doPostFindTest(u, json);
         return s;
       },
       "1.0/json/exam/findTest", "POST", true},
      {"ExamService getSbjsStyle",
       [this](auto& u) {
         auto s = std::make_shared<ExamService>(services_);
         s->getSbjsStyle(u);
         return s;
       },
       "1.0/json/exam/SbjsStyle/GKSample/11", "GET", true},
      {"ExamService doPostReplylog",
       [&](auto& u) {
         auto s = std::make_shared<ExamService>(services_);
         s->doPostReplylog(u, json);
         return s;
       },
       "1.0/json/exam/GKSample/replylog", "POST", false},
      {"FavoriteService getFavourRank",
       [this](auto& u) {
         auto s = std::make_shared<FavoriteService>(services_);
         s->getFavourRank(u);
         return s;
       },
       "1.0/json/favour/GetFavourRank/GKSample", "GET", true},
      {"FavoriteService getCancelToFavIDs",
       [this](auto& u) {
         auto s = std::make_shared<FavoriteService>(services_);
         s->getCancelToFavIDs(u);
         return s;
       },
       "1.0/json/favour/CancelToFavIDs/GKSample/1001", "GET", false},
      {"FavoriteService doPostAddfavour",
       [&](auto& u) {
         auto s = std::make_shared<FavoriteService>(services_);
         s->doPostAddfavour(u, json);
         return s;
       },
       "1.0/json/favour/addfavour", "POST", false},
      {"SystemService doPostQuery",
       [&](auto& u) {
         auto s = std::make_shared<SystemService>(services_);
         s->doPostQuery(u, json);
         return s;
       },
       "1.0/json/sys/Log", "POST", true},
      {"RandomTestService getRandomTest",
       [this](auto& u) {
         auto s = std::make_shared<RandomTestService>(services_);
         s->getRandomTest(u);
         return s;
       },
       "1.0/json/exam/GetRandomTest/GKSample/5", "GET", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    // A Delivery is built by hand here, because the service only exists once start() has run.
    auto d = std::make_shared<Delivery>();
    auto service = c.start(api(c.path));
    // Set after the start: the finished block is read when the reply arrives.
    service->setFinishedBlock([d](const std::shared_ptr<AbstractService>& s, const core::Value& reply) {
      ++d->calls;
      d->reply = reply;
      // True only when the service exists, has an overlay, and that overlay is in a window at
      // callback time.
      d->hudShownInBlock = s && ServiceShellUI::hudOf(s->hudView()) &&
                           ServiceShellUI::hudOf(s->hudView())->window() != nullptr;
    });
    await(d);
    EXPECT_FALSE(d->reply.isNil());
    EXPECT_EQ(d->hudShownInBlock, c.overlay);
    EXPECT_TRUE(overlays().empty());
    core::Value entry = onlyMainRequest();
    EXPECT_EQ(entry["method"].toString(), c.method);
    EXPECT_EQ(entry["path"].toString(), std::string("/api/") + c.path);
  }
}

TEST_F(RequestLayerReplies, SynchronousCallsReturnTheReplyWithoutOverlayTrafficOrCallback) {
  // A finished block is set on purpose, to show that synchronous calls never invoke it.
  auto system = std::make_shared<SystemService>(services_);
  int callbacks = 0;
  system->setFinishedBlock([&](const std::shared_ptr<AbstractService>&, const core::Value&) { ++callbacks; });
  core::Value quote = system->getQuote(api("1.0/json/sys/Quote"));
  EXPECT_TRUE(quote["Body"].isArray()) << quote.describe();
  core::Value query = system->doPostSynchronousQuery(
      server().updateBase() + "1.0/json/query",
      R"({"app_ename":"GKSample","app_version":10,"client_type":3,"max_batchid":-1})");
  EXPECT_EQ(query["status"].toInt(), 0) << query.describe();
  EXPECT_TRUE(query["update_list"].isArray());
  core::Value rows = std::make_shared<WrongRedoService>(services_)->getListToTimeForSynchronous(
      api("1.0/json/exam/errortest/GetListToTime/GKSample"));
  EXPECT_TRUE(rows.isDictionary());

  EXPECT_EQ(system->hudView(), nullptr);
  // Running everything still queued shows that the synchronous calls left no callback, overlay or
  // traffic work behind.
  h().drainMain();  // nothing was left to run afterwards either
  EXPECT_TRUE(overlays().empty());
  EXPECT_EQ(callbacks, 0);
  // Synchronous calls add nothing to the traffic count or its chunk count.
  EXPECT_EQ(shell_->traffic, 0);
  EXPECT_EQ(shell_->trafficChunks, 0);
}

// ---- traffic ----

TEST_F(RequestLayerReplies, AsyncRequestsCountEveryByteSentAndReceived) {
  // With gzip off, the bytes on the wire equal the body sizes, so the counts can be compared
  // directly.
  ASSERT_TRUE(server().scenario(R"({"gzip": "never"})"));
  const std::string getPath = "/api/1.0/json/user/AppInfo/GKSample";
  // Fetches the same reply straight from the server to learn its size.
  auto expected = server().request("GET", getPath);
  ASSERT_TRUE(expected);
  ASSERT_GT(expected->body.size(), 0u);

  auto service = std::make_shared<AbstractService>(services_);
  auto d = watch(service);
  service->doGetRequest(api("1.0/json/user/AppInfo/GKSample"), false);
  await(d);
  // The GET sends no body, so the count is just the reply body.
  EXPECT_EQ(shell_->traffic, static_cast<std::int64_t>(expected->body.size()));

  shell_->traffic = 0;
  const std::string body = R"({"Word":"细胞","PageIndex":1,"PageSize":1})";
  auto post = std::make_shared<AbstractService>(services_);
  auto dp = watch(post);
  post->doPostRequest(api("1.0/json/exam/findTest"), body, false);
  await(dp);
  auto reply =
      server().request("POST", "/api/1.0/json/exam/findTest", body, {{"Content-Type", "application/json"}});
  ASSERT_TRUE(reply);
  // For a POST, the count is the JSON sent plus the reply body received.
  EXPECT_EQ(shell_->traffic, static_cast<std::int64_t>(body.size() + reply->body.size()));
}

// ---- forced logout (the request layer's part) ----

TEST_F(RequestLayerReplies, LoginStateTwoOnAnAsyncReplyForcesTheLogoutAndStillDelivers) {
  shell_->loggedIn = true;
  ASSERT_TRUE(server().fault(R"({"path": "/api/1.0/json/sys/Quote", "login_state": 2})"));
  auto service = std::make_shared<AbstractService>(services_);
  int alertsDuringBlock = -1;
  core::Value reply;
  service->setFinishedBlock([&](const std::shared_ptr<AbstractService>&, const core::Value& r) {
    reply = r;
    // Records how many alerts are open at the moment the block runs.
    alertsDuringBlock = static_cast<int>(h().alerts().size());
  });
  service->doGetRequest(api("1.0/json/sys/Quote"), true);
  ASSERT_TRUE(runUntil([&] { return !reply.isNil(); }));
  EXPECT_EQ(reply["LoginState"].toInt(), 2);
  EXPECT_TRUE(reply["Body"].isArray());
  EXPECT_EQ(alertsDuringBlock, 1);  // the alert came first and does not wait for the block
  // The user info was removed and the shell is logged out, while the reply was still delivered.
  EXPECT_EQ(shell_->userInfoRemoved, 1);
  EXPECT_FALSE(shell_->loggedIn);

  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "警告");
  EXPECT_EQ(h().alert()->message(), "您的帐号已被抢登！请重新登录");
  ASSERT_EQ(h().alert()->numberOfButtons(), 1);
  EXPECT_EQ(h().alert()->buttonTitleAtIndex(0), "确定");
  EXPECT_EQ(h().alert()->cancelButtonIndex(), -1);
  // Until the button is pressed, the shell's confirmation is not called.
  EXPECT_EQ(shell_->confirmed, 0);  // only the button leads on

  // A second reply that says the same while the alert is open adds no second alert.
  ASSERT_TRUE(server().fault(R"({"path": "/api/1.0/json/sys/Quote", "login_state": 2})"));
  auto again = std::make_shared<AbstractService>(services_);
  auto d = watch(again);
  again->doGetRequest(api("1.0/json/sys/Quote"), false);
  await(d);
  EXPECT_EQ(h().alerts().size(), 1u);
  // The user info is removed again on the second reply, even though no second alert opens.
  EXPECT_EQ(shell_->userInfoRemoved, 2);

  // Pressing the only button confirms once, closes the alert and clears the open-alert flag.
  ASSERT_TRUE(h().press("确定"));
  h().settle();
  EXPECT_EQ(shell_->confirmed, 1);
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_FALSE(AbstractService::isForcedLogoutAlertOpen());
}

TEST_F(RequestLayerReplies, OtherLoginStatesAndSynchronousRepliesChangeNothing) {
  struct Case {
    const char* name;
    const char* fault;
    bool sync;
  };
  // LoginState values other than 2 (or none at all) change nothing, and neither does a 2 on a
  // synchronous reply.
  const Case cases[] = {
      {"LoginState 1", R"("login_state": 1)", false},
      {"LoginState 0", R"("login_state": 0)", false},
      {"no LoginState", R"("body": {"Body": []})", false},
      {"LoginState null", R"("body": {"Body": [], "LoginState": null})", false},
      {"LoginState 2 on a synchronous reply", R"("login_state": 2)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell_->loggedIn = true;
    ASSERT_TRUE(server().fault(std::string(R"({"path": "/api/1.0/json/sys/Quote", )") + c.fault + "}"));
    auto service = std::make_shared<AbstractService>(services_);
    core::Value reply;
    if (c.sync) {
      reply = service->doGetSynchronousRequest(api("1.0/json/sys/Quote"));
    } else {
      auto d = watch(service);
      service->doGetRequest(api("1.0/json/sys/Quote"), false);
      await(d);
      reply = d->reply;
    }
    EXPECT_TRUE(reply.isDictionary());
    // Runs pending main-loop work, so any deferred logout would show up in the checks below.
    h().drainMain();
    EXPECT_TRUE(shell_->loggedIn);
    EXPECT_EQ(shell_->userInfoRemoved, 0);
    EXPECT_TRUE(h().alerts().empty());
  }
}

// ---- cancelling ----

TEST_F(RequestLayerReplies, CancelledRequestDeliversNothingAndTakesItsOverlay) {
  // The 0.5 s delay keeps the request in flight while it is cancelled.
  ASSERT_TRUE(server().fault(R"({"path": "/api/1.0/json/sys/Quote", "delay": 0.5})"));
  auto service = std::make_shared<AbstractService>(services_);
  auto d = watch(service);
  service->doGetRequest(api("1.0/json/sys/Quote"), true);
  ASSERT_TRUE(runUntil([&] { return service->hudView() != nullptr; }));
  // Keeps its own pointer, since the service drops its request on cancel.
  auto request = service->httpRequest();
  service->cancelRequest();
  EXPECT_EQ(service->httpRequest(), nullptr);
  EXPECT_EQ(service->hudView(), nullptr);
  EXPECT_TRUE(overlays().empty());
  // The HTTP request itself ends as cancelled.
  ASSERT_TRUE(runUntil([&] { return request->isCancelled() && request->complete(); }, 5));
  // Lets any end that was already queued run, to show it delivers nothing.
  h().drainMain();
  EXPECT_EQ(d->calls, 0);
  service->cancelRequest();  // nothing held: nothing happens
}

}  // namespace
}  // namespace reqlayer_test
