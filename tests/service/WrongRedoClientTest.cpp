// The wrong-answer book client (WrongRedo) against the loopback API server: every operation's request
// and callback, the value-sum rule of the synchronous counts against body-non-empty of their
// asynchronous twins, the ranking that fails on a null "Body", and the id list without repeats.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Bundle.h"
#include "service/User.h"
#include "service/WrongRedo.h"
#include "tests/service/ClientTestSupport.h"

namespace apiclient_test {
namespace {

// Records each listed delegate callback under its name; the cases below name the callback they
// expect by that string, and tests read rec->calls in arrival order.
struct WrongRedoRecorder : WrongRedoDelegate, Recorder {
  VD_RECORD(didSubjectInfoList)
  VD_RECORD(didGetListToTime)
  VD_RECORD(didGetListToErrorCount)
  VD_RECORD(didGetTests)
  VD_RECORD(didRemoveToAllTestIDs)
  VD_RECORD(didErrorTestRank)
};

// One subject with a TestNum, returned where a subject list is expected to succeed.
const std::string kSubjects = R"({"Body":[{"Sbjid":11,"Subject1":"人文常识","TestNum":4}]})";
// Both Values are zero, one as a number and one as a string, so the sum is 0: the ForSynchronous
// and InBackground cases below then expect false, while the plain getListToTime still expects
// true.
const std::string kZeroClasses = R"({"Body":[{"Key":"当天","Value":0},{"Key":"三天内","Value":"0"}]})";
// A string "0" and a number 2 add up to 2, so a count using this reply expects true; both forms of
// a value take part in the sum.
const std::string kSomeClasses = R"({"Body":[{"Key":"当天","Value":"0"},{"Key":"三天内","Value":2}]})";

class WrongRedoClient : public ClientSuite {
 protected:
  // The base SetUp runs first because it provides services_; the delegate is set before any call,
  // so no callback is missed.
  void SetUp() override {
    ClientSuite::SetUp();
    rec = recorder<WrongRedoRecorder>();
    book = std::make_shared<WrongRedo>(services_);
    book->delegate = rec;
  }
  std::shared_ptr<WrongRedoRecorder> rec;
  std::shared_ptr<WrongRedo> book;
};

TEST_F(WrongRedoClient, EveryOperationSendsItsRequestAndReportsByItsRule) {
  using C = OpCase<WrongRedo>;
  // Shared prefix of the errortest routes; only errorTestRank uses a route outside it.
  const std::string e = "/api/1.0/json/exam/errortest/";
  // Expected reply for the null-Body ranking: the server's own reply with its Message replaced by
  // the localized "nodataMessage" text, serialized back to text (empty if that fails).
  std::string noData = R"({"Body":null,"Message":"x"})";
  {
    core::Value reply = JSONValue(noData);
    reply.set("Message", core::Bundle::main().localizedString("nodataMessage"));
    noData = JSONRepresentation(reply).value_or("");
  }
  // The two booleans after "iphone" follow the kind of call: ForSynchronous cases pass false,true,
  // InBackground false,false, and the plain calls true,false. The removeToAllTestIDs case passes
  // 1001 twice and expects the path to carry it once.
  const std::vector<C> cases = {
      {"subjectInfoListForSynchronous", [](WrongRedo& w) { w.subjectInfoListForSynchronous("GKSample"); },
       "GET", e + "subjectinfolist/GKSample", std::nullopt, "iphone", false, true, kSubjects,
       "didSubjectInfoList", true},
      {"getListToTimeForSynchronous: values add up",
       [](WrongRedo& w) { w.getListToTimeForSynchronous("GKSample"); }, "GET", e + "GetListToTime/GKSample",
       std::nullopt, "iphone", false, true, kSomeClasses, "didGetListToTime", true},
      {"getListToTimeForSynchronous: all zero",
       [](WrongRedo& w) { w.getListToTimeForSynchronous("GKSample"); }, "GET", e + "GetListToTime/GKSample",
       std::nullopt, "iphone", false, true, kZeroClasses, "didGetListToTime", false},
      {"getListToErrorCountForSynchronous: null Body",
       [](WrongRedo& w) { w.getListToErrorCountForSynchronous("GKSample"); }, "GET",
       e + "GetListToErrorCount/GKSample", std::nullopt, "iphone", false, true, R"({"Body":null})",
       "didGetListToErrorCount", false},
      {"subjectInfoListInBackground", [](WrongRedo& w) { w.subjectInfoListInBackground("GKSample"); }, "GET",
       e + "subjectinfolist/GKSample", std::nullopt, "iphone", false, false, kSubjects, "didSubjectInfoList",
       true},
      {"getListToTimeInBackground: all zero", [](WrongRedo& w) { w.getListToTimeInBackground("GKSample"); },
       "GET", e + "GetListToTime/GKSample", std::nullopt, "iphone", false, false, kZeroClasses,
       "didGetListToTime", false},
      {"getListToErrorCountInBackground: values add up",
       [](WrongRedo& w) { w.getListToErrorCountInBackground("GKSample"); }, "GET",
       e + "GetListToErrorCount/GKSample", std::nullopt, "iphone", false, false, kSomeClasses,
       "didGetListToErrorCount", true},
      {"subjectInfoList", [](WrongRedo& w) { w.subjectInfoList("GKSample"); }, "GET",
       e + "subjectinfolist/GKSample", std::nullopt, "iphone", true, false, R"({"Body":[]})",
       "didSubjectInfoList", false},
      {"getListToTime: all zero is still a list", [](WrongRedo& w) { w.getListToTime("GKSample"); }, "GET",
       e + "GetListToTime/GKSample", std::nullopt, "iphone", true, false, kZeroClasses, "didGetListToTime",
       true},
      {"getListToErrorCount", [](WrongRedo& w) { w.getListToErrorCount("GKSample"); }, "GET",
       e + "GetListToErrorCount/GKSample", std::nullopt, "iphone", true, false, kSomeClasses,
       "didGetListToErrorCount", true},
      {"testToSbjIds", [](WrongRedo& w) { w.testToSbjIds("GKSample", "20", "1", "11"); }, "GET",
       e + "TestToSbjIds/GKSample/20/1/11", std::nullopt, "iphone", true, false,
       R"({"Body":{"Name":"x","Sessions":[]}})", "didGetTests", true},
      {"testToTime with an empty list", [](WrongRedo& w) { w.testToTime("GKSample", "20", "1", "2"); }, "GET",
       e + "TestToTime/GKSample/20/1/2", std::nullopt, "iphone", true, false, R"({"Body":[]})", "didGetTests",
       true},
      {"testToErrorCount with a null Body",
       [](WrongRedo& w) { w.testToErrorCount("GKSample", "20", "2", "3"); }, "GET",
       e + "TestToErrorCount/GKSample/20/2/3", std::nullopt, "iphone", true, false, R"({"Body":null})",
       "didGetTests", false},
      {"removeToAllTestIDs",
       [](WrongRedo& w) { w.removeToAllTestIDs("GKSample", JSONValue("[1001, 1001]")); }, "GET",
       e + "RemoveToAllTestIDs/GKSample/1001", std::nullopt, "iphone", true, false, R"({"Body":true})",
       "didRemoveToAllTestIDs", true},
      {"errorTestRank", [](WrongRedo& w) { w.errorTestRank("GKSample"); }, "GET",
       "/api/1.0/json/exam/GetErrorTestRank/GKSample", std::nullopt, "iphone", true, false,
       R"({"Body":{"Name":"错题排行","Sessions":[]}})", "didErrorTestRank", true},
      {"errorTestRank with a null Body fails with the no-data text",
       [](WrongRedo& w) { w.errorTestRank("GKSample"); }, "GET",
       "/api/1.0/json/exam/GetErrorTestRank/GKSample", std::nullopt, "iphone", true, false,
       R"({"Body":null,"Message":"x"})", "didErrorTestRank", false, noData},
  };
  // Every case runs on the same client and recorder.
  runCases(cases, *book, *rec);
}

TEST_F(WrongRedoClient, RemovedIdsGoOnceEach) {
  // The ids mix numbers and strings with repeats; the string "1001" and the number 1001 count as
  // one id, so two ids remain.
  book->removeToAllTestIDs("GKSample", JSONValue(R"([1003, "1001", 1003, 1001])"));
  // The callback is awaited before the journal is read, so the request has reached the server by
  // then.
  ASSERT_TRUE(awaitCalls(*rec, 1));
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  const std::string path = sent[0]["path"].toString();
  // The order of the two remaining ids is not fixed, so both orders pass.
  EXPECT_TRUE(path == "/api/1.0/json/exam/errortest/RemoveToAllTestIDs/GKSample/1003,1001" ||
              path == "/api/1.0/json/exam/errortest/RemoveToAllTestIDs/GKSample/1001,1003")
      << path;
}

// Against the real book of a logged-in user without wrong answers: the synchronous count adds up to 0
// (false) while its asynchronous twin sees a non-empty list of classes (true).
TEST_F(WrongRedoClient, SynchronousCountsAndTheirTwinsDisagreeOnAnEmptyBook) {
  // A recorder for the login callback alone, separate from the book's.
  struct LoginRecorder : UserDelegate, Recorder {
    VD_RECORD(didLogin)
  };
  auto loginRec = recorder<LoginRecorder>();
  auto user = std::make_shared<User>(services_);
  user->delegate = loginRec;
  // Logs in through User against the same server; the book is read only after didLogin has come
  // back with ok.
  user->login(
      R"({"UserName":"user01","Pwd":"secret1","AppEName":"","Group":0,"ID":0,"LoginCheckCode":"","LoginCount":0})");
  ASSERT_TRUE(awaitCalls(*loginRec, 1));
  ASSERT_TRUE(loginRec->calls[0].ok);
  shell_->loggedIn = true;

  // The synchronous call has reported by the time it returns, so exactly one call is recorded
  // without waiting.
  book->getListToTimeForSynchronous("GKSample");
  ASSERT_EQ(rec->calls.size(), 1u);
  // The plain call reports later; waiting brings the count to two.
  book->getListToTime("GKSample");
  ASSERT_TRUE(awaitCalls(*rec, 2));
  ASSERT_TRUE(rec->calls[0].json["Body"].isArray()) << rec->calls[0].json.describe();
  EXPECT_FALSE(rec->calls[0].json["Body"].array().empty());
  EXPECT_FALSE(rec->calls[0].ok) << rec->calls[0].json.describe();
  EXPECT_TRUE(rec->calls[1].ok) << rec->calls[1].json.describe();
  // Both calls got the same reply, so the differing ok comes from their rules and not from the
  // data.
  EXPECT_EQ(rec->calls[0].json, rec->calls[1].json);
}

// The counts may be anything an int64 holds: the sum stops at the ends of the range instead of
// overflowing, so a book of huge counts still adds up to something.
TEST(WrongRedoCounts, TheValueSumStopsAtTheEndsOfTheRange) {
  // Each case lists comma-separated JSON values, one per Body entry, and the result valuesAddUp
  // must give for them.
  struct Case {
    const char* values;
    bool addsUp;
  };
  // For example, "9223372036854775807,1" would overflow; stopping at the maximum leaves a nonzero
  // sum, so true. "-1,1" sums to exactly 0, so false. Quoted numbers too large for int64 still
  // count as nonzero.
  const Case cases[] = {
      {"9223372036854775807,9223372036854775807", true},
      {"9223372036854775807,1", true},
      {"-9223372036854775808,-9223372036854775808", true},
      {"-9223372036854775808,-1", true},
      {"-1,1", false},
      {"0,0", false},
      {"\"99999999999999999999999\",\"99999999999999999999999\"", true},
      {"\"-99999999999999999999999\",0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    core::Value body = core::Value::newArray();
    // Wrapping the values in brackets and parsing them as JSON keeps quoted values as strings and
    // bare ones as numbers.
    core::Value values = JSONValue(std::string("[") + c.values + "]");
    ASSERT_TRUE(values.isArray());
    for (const core::Value& v : values.array())
      body.push_back(core::Dictionary{{"Key", "当天"}, {"Value", v}});
    // valuesAddUp is called statically on a hand-built reply, with no server or client involved.
    EXPECT_EQ(WrongRedo::valuesAddUp(core::Dictionary{{"Body", body}}), c.addsUp);
  }
}

}  // namespace
}  // namespace apiclient_test
