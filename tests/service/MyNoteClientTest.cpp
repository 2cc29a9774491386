// The notes client (MyNote) against the loopback API server: every operation's request and callback,
// the session values its paths carry and what it does without them, the note-integer rule, paged reads
// from another thread, and a note saved and deleted for a real user.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/runloop/DispatchQueue.h"
#include "service/MyNote.h"
#include "service/User.h"
#include "tests/service/ClientTestSupport.h"

namespace apiclient_test {
namespace {

// Collects every callback of the notes client with its name, ok flag, JSON and whether it came on
// the main thread.
struct NoteRecorder : MyNoteDelegate, Recorder {
  VD_RECORD(didGetAllNoteByAID)
  VD_RECORD(didGetMyNotes)
  VD_RECORD(didGetMyNote)
  VD_RECORD(didSetUserNoteByID)
  VD_RECORD(didDeleteUserNote)
  VD_RECORD(didFTbyAID)
  VD_RECORD(didSetDataSynchroUserNote)
};

// Note body posted by the save calls; the cases expect it unchanged as the POST body.
const std::string kNote = R"([{"Key":0,"Value":"记住这一题"}])";
// List reply used wherever a note call needs a successful answer.
const std::string kNotes =
    R"({"Body":[{"ID":501,"UID":7,"UserName":"考生A","UserNoteContent":"x","AllTestID":1001}]})";

class MyNoteClient : public ClientSuite {
 protected:
  // The paths are built from these session values: "EName" gives GKSample and "ALLTESTID" gives
  // 1001, as in GetMyNote/GKSample/1001.
  void SetUp() override {
    ClientSuite::SetUp();
    setSession("appInfo", JSONValue(R"({"Name":"常识综合（样例）","EName":"GKSample"})"));
    setSession("ALLTESTID", "1001");
    rec = recorder<NoteRecorder>();
    // The client reads the session through this reader; a client built without a reader sees an
    // empty session, as the test further down shows.
    note = std::make_shared<MyNote>(sessionReader());
    note->delegate = rec;
  }
  std::shared_ptr<NoteRecorder> rec;
  std::shared_ptr<MyNote> note;
};

TEST_F(MyNoteClient, EveryOperationSendsItsRequestAndReportsByItsRule) {
  using C = OpCase<MyNote>;
  // setUserNoteByID succeeds on a non-zero number or numeric text ("12"), and fails on 0, null,
  // non-numeric text or a list; deleteUserNote succeeds on 1, 5 or true and fails on false.
  const std::vector<C> cases = {
      {"getAllNoteByAID", [](MyNote& n) { n.getAllNoteByAID(1); }, "GET",
       "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/1", std::nullopt, "iphone", true, false, kNotes,
       "didGetAllNoteByAID", true},
      {"GetMyNotes page 1 shows the overlay", [](MyNote& n) { n.GetMyNotes(1); }, "GET",
       "/api/1.0/json/exam/GetMyNotes/GKSample/1", std::nullopt, "iphone", true, false, kNotes,
       "didGetMyNotes", true},
      {"GetMyNotes page 2 does not", [](MyNote& n) { n.GetMyNotes(2); }, "GET",
       "/api/1.0/json/exam/GetMyNotes/GKSample/2", std::nullopt, "iphone", false, false, R"({"Body":[]})",
       "didGetMyNotes", false},
      {"getMyNote with no note", [](MyNote& n) { n.getMyNote(); }, "GET",
       "/api/1.0/json/exam/GetMyNote/GKSample/1001", std::nullopt, "iphone", true, false,
       R"({"Body":null,"Message":""})", "didGetMyNote", false},
      {"setUserNoteByID", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, "POST",
       "/api/1.0/json/exam/SetUserNoteByID/GKSample/1003", kNote, "iphone", true, false, R"({"Body":1})",
       "didSetUserNoteByID", true},
      {"setUserNoteByID refused with 0", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, "POST",
       "/api/1.0/json/exam/SetUserNoteByID/GKSample/1003", kNote, "iphone", true, false, R"({"Body":0})",
       "didSetUserNoteByID", false},
      {"setUserNoteByID with a null Body", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, "POST",
       "/api/1.0/json/exam/SetUserNoteByID/GKSample/1003", kNote, "iphone", true, false,
       R"({"Body":null,"Message":"请先登录"})", "didSetUserNoteByID", false},
      {"deleteUserNote puts the note id first", [](MyNote& n) { n.deleteUserNote(501, "GKSample"); }, "GET",
       "/api/1.0/json/exam/DeleteUserNote/501/GKSample", std::nullopt, "iphone", true, false, R"({"Body":1})",
       "didDeleteUserNote", true},
      {"deleteUserNote answered 5", [](MyNote& n) { n.deleteUserNote(501, "GKSample"); }, "GET",
       "/api/1.0/json/exam/DeleteUserNote/501/GKSample", std::nullopt, "iphone", true, false, R"({"Body":5})",
       "didDeleteUserNote", true},
      {"deleteUserNote answered true", [](MyNote& n) { n.deleteUserNote(501, "GKSample"); }, "GET",
       "/api/1.0/json/exam/DeleteUserNote/501/GKSample", std::nullopt, "iphone", true, false,
       R"({"Body":true})", "didDeleteUserNote", true},
      {"deleteUserNote refused with false", [](MyNote& n) { n.deleteUserNote(501, "GKSample"); }, "GET",
       "/api/1.0/json/exam/DeleteUserNote/501/GKSample", std::nullopt, "iphone", true, false,
       R"({"Body":false,"Message":"删除失败"})", "didDeleteUserNote", false},
      {"setUserNoteByID with a text of no number", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, "POST",
       "/api/1.0/json/exam/SetUserNoteByID/GKSample/1003", kNote, "iphone", true, false,
       R"({"Body":"保存成功"})", "didSetUserNoteByID", false},
      {"setUserNoteByID with a list", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, "POST",
       "/api/1.0/json/exam/SetUserNoteByID/GKSample/1003", kNote, "iphone", true, false, R"({"Body":[7]})",
       "didSetUserNoteByID", false},
      {"fTbyAID", [](MyNote& n) { n.fTbyAID("1002"); }, "GET", "/api/1.0/json/exam/FTbyAID/GKSample/1002",
       std::nullopt, "iphone", true, false, R"({"Body":{"ID":0,"Name":"x","Sessions":[]}})", "didFTbyAID",
       true},
      {"setDataSynchroUserNote takes the question shown", [](MyNote& n) { n.setDataSynchroUserNote(kNote); },
       "POST", "/api/1.0/json/exam/SetUserNoteByID/GKSample/1001", kNote, "iphone", true, false,
       R"({"Body":"12"})", "didSetDataSynchroUserNote", true},
  };
  // Every case reuses the same client, set up with a full session.
  runCases(cases, *note, *rec);
}

// The Syn reads hand back the whole reply, or nil when there is none, and never call the delegate.
TEST_F(MyNoteClient, SynchronousReadsReturnTheReply) {
  struct Case {
    const char* name;
    std::function<core::Value(MyNote&)> call;
    std::string rawPath;
  };
  const Case cases[] = {
      {"getAllNoteByAIDSyn", [](MyNote& n) { return n.getAllNoteByAIDSyn(2); },
       "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/2"},
      {"getMyNotesSyn", [](MyNote& n) { return n.getMyNotesSyn(1); },
       "/api/1.0/json/exam/GetMyNotes/GKSample/1"},
      {"getDataSynchroUserNoteByAllTestIDSyn",
       [](MyNote& n) { return n.getDataSynchroUserNoteByAllTestIDSyn("1002", "GKSample", 3); },
       "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1002/3"},
      {"getDataSynchroUserNoteSyn",
       [](MyNote& n) { return n.getDataSynchroUserNoteSyn("1002", "GKSample", 1); },
       "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1002/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server().reset());
    // Note that the last two reads send the id and app name they are given rather than the
    // session's values.
    answer(c.rawPath, kNotes);
    EXPECT_EQ(c.call(*note), JSONValue(kNotes));
    auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"].toString(), c.rawPath);
    // With the reply dropped, the same read must come back nil.
    drop(c.rawPath);
    EXPECT_TRUE(c.call(*note).isNil());
  }
  // Running the main loop after the reads would deliver any callback they queued; none may have
  // been queued.
  rl::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(rec->calls.empty());
}

// Without the session's "appInfo" (or its "EName") or "ALLTESTID", a call that needs the missing value
// sends nothing and reports false and null after it returned; a call that does not need it goes.
TEST_F(MyNoteClient, MissingSessionValuesSendNothing) {
  // Which of the two session values each operation needs in order to build its path.
  struct Op {
    const char* callback;
    std::function<void(MyNote&)> call;
    bool needsEName;
    bool needsTestId;
  };
  // deleteUserNote gets the app name as an argument, so it needs no session value and is always
  // sent.
  const Op ops[] = {
      {"didGetAllNoteByAID", [](MyNote& n) { n.getAllNoteByAID(1); }, true, true},
      {"didGetMyNotes", [](MyNote& n) { n.GetMyNotes(1); }, true, false},
      {"didGetMyNote", [](MyNote& n) { n.getMyNote(); }, true, true},
      {"didSetUserNoteByID", [](MyNote& n) { n.setUserNoteByID(kNote, 1003); }, true, false},
      {"didDeleteUserNote", [](MyNote& n) { n.deleteUserNote(501, "GKSample"); }, false, false},
      {"didFTbyAID", [](MyNote& n) { n.fTbyAID("1002"); }, true, false},
      {"didSetDataSynchroUserNote", [](MyNote& n) { n.setDataSynchroUserNote(kNote); }, true, true},
  };
  struct SessionCase {
    const char* name;
    core::Value appInfo;
    core::Value testId;
    bool hasEName;
    bool hasTestId;
  };
  // An empty id text counts as missing, the same as no id at all.
  const SessionCase sessions[] = {
      {"empty session", core::Value(), core::Value(), false, false},
      {"appInfo without EName", JSONValue(R"({"Name":"x","EName":null})"), "1001", false, true},
      {"no question shown", JSONValue(R"({"EName":"GKSample"})"), core::Value(), true, false},
      {"empty question id", JSONValue(R"({"EName":"GKSample"})"), "", true, false},
  };
  for (const SessionCase& s : sessions) {
    setSession("appInfo", s.appInfo);
    setSession("ALLTESTID", s.testId);
    for (const Op& op : ops) {
      SCOPED_TRACE(std::string(s.name) + " / " + op.callback);
      ASSERT_TRUE(server().reset());
      // Any note path is answered with success, so an operation that is sent gets a reply.
      answer("/api/1.0/json/exam*", R"({"Body":1})", 5);
      rec->calls.clear();
      // For example "no question shown" with getMyNote: needsTestId is true and hasTestId false,
      // so the call is refused and no request goes out.
      const bool refused = (op.needsEName && !s.hasEName) || (op.needsTestId && !s.hasTestId);
      op.call(*note);
      // Even a refusal must be reported later, not from inside the call.
      EXPECT_TRUE(rec->calls.empty()) << "reported during the call";
      ASSERT_TRUE(awaitCalls(*rec, 1));
      EXPECT_EQ(rec->calls[0].name, op.callback);
      EXPECT_TRUE(rec->calls[0].onMainThread);
      EXPECT_EQ(requests().size(), refused ? 0u : 1u);
      if (refused) {
        EXPECT_FALSE(rec->calls[0].ok);
        EXPECT_TRUE(rec->calls[0].json.isNil());
      }
      // A missing value must never be pasted into a path as text.
      for (const core::Value& entry : requests())
        EXPECT_EQ(entry["path"].toString().find("(null)"), std::string::npos);
    }
  }
  // The Syn reads also refuse without "appInfo": they return nil and send nothing.
  setSession("appInfo", core::Value());
  EXPECT_TRUE(note->getAllNoteByAIDSyn(1).isNil());
  EXPECT_TRUE(note->getMyNotesSyn(1).isNil());
  EXPECT_TRUE(requests().empty());
  // A client made without a session reader sees an empty session, however full the application's is.
  setSession("appInfo", JSONValue(R"({"EName":"GKSample"})"));
  setSession("ALLTESTID", "1001");
  // Built without a reader, so the full session set just above stays out of its sight.
  auto bare = std::make_shared<MyNote>();
  EXPECT_TRUE(bare->getAllNoteByAIDSyn(1).isNil());
  EXPECT_TRUE(bare->getMyNotesSyn(1).isNil());
  EXPECT_TRUE(requests().empty());
}

// The note screens load further pages on threads of their own; the callback still comes on the main
// thread.
TEST_F(MyNoteClient, PagesRequestedFromAnotherThreadReportOnTheMainThread) {
  // Only these two pages are answered; the requests from the pager thread must match them.
  answer("/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/2", kNotes);
  answer("/api/1.0/json/exam/GetMyNotes/GKSample/3", kNotes);
  // The thread holds its own shared pointer, so the client outlives the thread's calls.
  auto client = note;
  std::thread pager([client] {
    client->getAllNoteByAID(2);
    client->GetMyNotes(3);
  });
  // The callbacks are awaited before joining the thread, since they come on the main loop the test
  // runs.
  ASSERT_TRUE(awaitCalls(*rec, 2));
  pager.join();
  for (const Call& c : rec->calls) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.onMainThread);
    EXPECT_TRUE(c.ok);
  }
  // One request for each page, with nothing sent twice.
  EXPECT_EQ(requests().size(), 2u);
}

// For a real user: a new note comes back as its id (non-zero: success), and deleting it answers 1.
TEST_F(MyNoteClient, ARealUserSavesAndDeletesANote) {
  // Records the login result, so the note calls run only after the login succeeded.
  struct LoginRecorder : UserDelegate, Recorder {
    VD_RECORD(didLogin)
  };
  auto loginRec = recorder<LoginRecorder>();
  auto user = std::make_shared<User>();
  user->delegate = loginRec;
  user->login(
      R"({"UserName":"user01","Pwd":"secret1","AppEName":"","Group":0,"ID":0,"LoginCheckCode":"","LoginCount":0})");
  ASSERT_TRUE(awaitCalls(*loginRec, 1));
  ASSERT_TRUE(loginRec->calls[0].ok);
  shell_->loggedIn = true;

  note->setUserNoteByID(R"([{"Key":0,"Value":"地理常识要多看"}])", 1002);
  ASSERT_TRUE(awaitCalls(*rec, 1));
  ASSERT_TRUE(rec->calls[0].ok) << rec->calls[0].json.describe();
  // The new note's id comes back in "Body"; a positive value means it was saved.
  const std::int64_t id = rec->calls[0].json["Body"].toInt();
  EXPECT_GT(id, 0);

  note->deleteUserNote(static_cast<int>(id), "GKSample");
  ASSERT_TRUE(awaitCalls(*rec, 2));
  EXPECT_EQ(rec->calls[1].name, "didDeleteUserNote");
  EXPECT_TRUE(rec->calls[1].ok) << rec->calls[1].json.describe();

  // Deleting the same id again must fail, since the note is already gone.
  note->deleteUserNote(static_cast<int>(id), "GKSample");
  ASSERT_TRUE(awaitCalls(*rec, 3));
  EXPECT_FALSE(rec->calls[2].ok) << "already gone: " << rec->calls[2].json.describe();
}

}  // namespace
}  // namespace apiclient_test
