// The exam, search and random-test clients (SimulationExam, SearchTest, RandomTest) against the
// loopback API server: their requests and answers, the reply log posted from a worker thread that
// reports nothing even when it fails, and what happens with no subject chosen.
#include <memory>
#include <string>
#include <vector>

#include "platform/runloop/DispatchQueue.h"
#include "service/RandomTest.h"
#include "service/ApiClientSupport.h"
#include "service/SearchTest.h"
#include "service/SimulationExam.h"
#include "tests/service/ClientTestSupport.h"
#include "tests/support/RequestsIdle.h"

namespace apiclient_test {
namespace {

// Collects the exam client's didGetSbjsStyle callbacks so the tests can check how many came and
// the ok flag and JSON each carried.
struct ExamRecorder : SimulationExamDelegate, Recorder {
  VD_RECORD(didGetSbjsStyle)
};
struct RandomRecorder : RandomTestDelegate, Recorder {
  VD_RECORD(didGetRandomTest)
};

// Request body for findTest; every search case expects the POST to carry exactly this text.
const std::string kSearch =
    R"({"AppEName":"GKSample","SbjIDs":"","Word":"长城","PageIndex":"1","PageSize":"20"})";
// Body handed to replylog; the test compares the posted body with it character for character, so
// it must stay valid as sent.
const std::string kReplyLog =
    R"({"Caption":"地理常识","CptID":"111","GUID":"","ReplyDate":"2024-01-02 10:00:00","ReplyEndTime":"2024-01-02 10:05:00","ReplyStartTime":"2024-01-02 10:00:00","RightTestNum":"1","Score":"1","TestKind":1,"TestNum":"1","TestType":"3","UserScore":"1","ReplyLogArr":[{"UserScore":"1","ChildTableName":"ATEST","Score":"1","Answer":"A","IsRight":"True","ChildTableID":"1001","AllTestID":"1001"}]})";

class ExamSearchRandomClient : public ClientSuite {
 protected:
  // Drives the main loop until the HTTP client has nothing left in flight.
  static bool awaitQuiet() {
    // Returns false if the loop gives up before the requests go idle, which the callers turn into
    // a failed assertion.
    return runUntil([] { return testsupport::requestsIdle(); });
  }
};

// Each case names the call, the method, path and body it must send, the reply the loopback server
// gives, and the callback with the ok value it must report.
TEST_F(ExamSearchRandomClient, EveryOperationSendsItsRequestAndReportsByItsRule) {
  auto examRec = recorder<ExamRecorder>();
  auto exam = std::make_shared<SimulationExam>(services_);
  exam->delegate = examRec;
  using EC = OpCase<SimulationExam>;
  // A non-empty style list succeeds, while an empty "Body" list is reported as not ok even though
  // the request itself succeeded.
  const std::vector<EC> examCases = {
      {"getSbjsStyle", [](SimulationExam& e) { e.getSbjsStyle("GKSample", "11,12"); }, "GET",
       "/api/1.0/json/exam/SbjsStyle/GKSample/11,12", std::nullopt, "iphone", true, false,
       R"({"Body":[{"StyleID":1,"Style1":"单项选择题","Style":"ATEST","TestCount":5}]})", "didGetSbjsStyle",
       true},
      {"getSbjsStyle with no styles", [](SimulationExam& e) { e.getSbjsStyle("GKSample", "99"); }, "GET",
       "/api/1.0/json/exam/SbjsStyle/GKSample/99", std::nullopt, "iphone", true, false, R"({"Body":[]})",
       "didGetSbjsStyle", false},
  };
  // The cases share one client and recorder, so one client object can serve several calls in a
  // row.
  runCases(examCases, *exam, *examRec);

  // The search answers through the block given with the call.
  auto searchRec = std::make_shared<Recorder>();
  // A bare Recorder has no overlay probe of its own, so it borrows the one the suite's recorder
  // factory sets up; the overlay flag of each search case can then still be checked.
  searchRec->overlayProbe = recorder<ExamRecorder>()->overlayProbe;
  auto search = std::make_shared<SearchTest>(services_);
  // The block notes its answer under the name "block", which is the callback name the search cases
  // expect.
  auto find = [searchRec](SearchTest& s) {
    s.findTest(kSearch,
               [searchRec](bool ok, const core::Value& json) { searchRec->note("block", ok, json); });
  };
  // Builds a "Body" with kMaxListEntries + 1 empty objects: the loop runs for i = 0 through the
  // limit inclusive, writing "{}" first and ",{}" after; with a limit of 2 it would give
  // [{},{},{}].
  std::string pastTheLimit = R"({"Body":[)";
  for (std::size_t i = 0; i <= apiclient::kMaxListEntries; ++i) pastTheLimit += i ? ",{}" : "{}";
  pastTheLimit += R"(],"Message":"1"})";
  using SC = OpCase<SearchTest>;
  // A list one past the limit fails, an empty page with an empty Message succeeds, and a null
  // "Body" fails.
  const std::vector<SC> searchCases = {
      {"findTest with a list past the clients' limit", find, "POST", "/api/1.0/json/exam/findTest", kSearch,
       "iphone", true, false, pastTheLimit, "block", false},
      {"findTest with an empty page", find, "POST", "/api/1.0/json/exam/findTest", kSearch, "iphone", true,
       false, R"({"Body":[],"Message":""})", "block", true},
      {"findTest with a null Body", find, "POST", "/api/1.0/json/exam/findTest", kSearch, "iphone", true,
       false, R"({"Body":null,"Message":"0"})", "block", false},
  };
  // Runs the search cases against the plain recorder, which matches on the "block" name the search
  // block notes.
  runCases(searchCases, *search, *searchRec);

  auto randomRec = recorder<RandomRecorder>();
  auto random = std::make_shared<RandomTest>(services_);
  random->delegate = randomRec;
  using RC = OpCase<RandomTest>;
  const std::vector<RC> randomCases = {
      {"getRandomTest", [](RandomTest& r) { r.getRandomTest("GKSample", "20"); }, "GET",
       "/api/1.0/json/exam/GetRandomTest/GKSample/20", std::nullopt, "iphone", true, false,
       R"({"Body":{"ID":0,"Name":"随机测试","Sessions":[]}})", "didGetRandomTest", true},
  };
  // An empty "Sessions" list still counts as a successful random test.
  runCases(randomCases, *random, *randomRec);
}

TEST_F(ExamSearchRandomClient, RealSearchAndRandomTest) {
  auto randomRec = recorder<RandomRecorder>();
  auto random = std::make_shared<RandomTest>(services_);
  random->delegate = randomRec;
  // The random test is started before the search, so both requests are in flight together and
  // neither reply may hold back the other.
  random->getRandomTest("GKSample", "20");

  bool called = false;
  core::Value found;
  bool foundOk = false;
  SearchTest search(services_);
  search.findTest(kSearch, [&](bool ok, const core::Value& json) {
    called = true;
    foundOk = ok;
    found = json;
  });
  // Both waits must finish; the delegate callback and the search block arrive independently of
  // each other.
  ASSERT_TRUE(awaitCalls(*randomRec, 1));
  ASSERT_TRUE(runUntil([&] { return called; }));
  EXPECT_TRUE(randomRec->calls[0].ok);
  // Only the shape of the live answer is checked, because its content depends on the server's
  // data.
  EXPECT_TRUE(randomRec->calls[0].json["Body"]["Sessions"].isArray()) << randomRec->calls[0].json.describe();
  EXPECT_TRUE(foundOk) << found.describe();
  EXPECT_TRUE(found["Message"].isString()) << found.describe();
}

TEST_F(ExamSearchRandomClient, NoReplyAndNoBlock) {
  // The server drops this path, so the search gets no reply.
  drop("/api/1.0/json/exam/findTest");
  bool called = false;
  bool ok = true;
  // Starts non-nil (and ok starts true) so that the checks below prove the block overwrote both
  // values.
  core::Value json = JSONValue("{}");
  SearchTest search(services_);
  search.findTest(kSearch, [&](bool o, const core::Value& j) {
    called = true;
    ok = o;
    json = j;
  });
  ASSERT_TRUE(runUntil([&] { return called; }));
  EXPECT_FALSE(ok);
  EXPECT_TRUE(json.isNil());

  // Without a block the search still goes out; nothing is called.
  ASSERT_TRUE(server().reset());
  // A null block is accepted; awaitQuiet plus exactly one recorded request since the reset show
  // the search was still sent.
  search.findTest(kSearch, nullptr);
  ASSERT_TRUE(awaitQuiet());
  EXPECT_EQ(requests().size(), 1u);
}

// The reply log is posted from a worker of the global queue, without an overlay, and reports nothing to
// anybody, also when the post fails.
TEST_F(ExamSearchRandomClient, TheReplyLogReportsNothing) {
  // The log is posted twice: once from a worker thread with a delayed answer, once from the main
  // thread with the reply dropped.
  auto examRec = recorder<ExamRecorder>();
  auto exam = std::make_shared<SimulationExam>(services_);
  exam->delegate = examRec;
  // The server holds the answer back a moment, so the request is seen in flight.
  ASSERT_TRUE(server().fault(R"({"path":"/api/1.0/json/exam/GKSample/replylog","delay":0.3})"));
  // The lambda keeps the exam alive through its shared pointer, and subject() is read on the test
  // thread when the lambda is built.
  rl::DispatchQueue::global().async([exam, bank = subject()] { exam->replylog(bank, kReplyLog); });
  // The answer is delayed by 0.3 s, so at this point the request is seen and still waiting for its
  // reply.
  ASSERT_TRUE(runUntil([&] { return requests().size() == 1; }));
  // Drains anything queued to the main loop, so an overlay the post had requested would already be
  // showing.
  rl::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(examRec->overlayProbe()) << "no overlay while the log is posted";
  ASSERT_TRUE(awaitQuiet());
  auto sent = requests();
  EXPECT_EQ(sent[0]["method"].toString(), "POST");
  EXPECT_EQ(sent[0]["path"].toString(), "/api/1.0/json/exam/GKSample/replylog");
  EXPECT_EQ(sent[0]["body"].toString(), kReplyLog);
  EXPECT_EQ(headerValues(sent[0], "Client-Type"), std::vector<std::string>{"iphone"});

  // This time the server gives no reply, so the failure path runs; it must also stay silent.
  drop("/api/1.0/json/exam/GKSample/replylog");
  exam->replylog(subject(), kReplyLog);
  // Uses >= 2 because the first post is already counted among the requests.
  ASSERT_TRUE(runUntil([&] { return requests().size() >= 2; }));
  ASSERT_TRUE(awaitQuiet());
  // Lets any alert or callback the failure might post come through before the checks.
  h().settle();
  EXPECT_TRUE(examRec->calls.empty());
  EXPECT_EQ(h().alert(), nullptr);
}

TEST_F(ExamSearchRandomClient, NoSubjectChosenSendsNothing) {
  // An empty subject stands for no subject chosen.
  setSubject("");
  auto examRec = recorder<ExamRecorder>();
  auto exam = std::make_shared<SimulationExam>(services_);
  exam->delegate = examRec;
  exam->getSbjsStyle(subject(), "11");
  exam->replylog(subject(), kReplyLog);
  // Nothing may be reported while the calls are still running.
  EXPECT_TRUE(examRec->calls.empty());
  // Only getSbjsStyle has a callback; it arrives later with false and null, while replylog reports
  // nothing at all.
  ASSERT_TRUE(awaitCalls(*examRec, 1));
  EXPECT_FALSE(examRec->calls[0].ok);
  EXPECT_TRUE(examRec->calls[0].json.isNil());
  ASSERT_TRUE(awaitQuiet());
  // Neither call reaches the server.
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace apiclient_test
