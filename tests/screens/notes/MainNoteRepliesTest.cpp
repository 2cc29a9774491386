// Further pages of the user's notes of the wrong shape: the list says there is no more (a request that got
// no reply: that it failed), keeps what it shows and still pulls in a good page. A server stopped in the
// middle of the session is a failed request too, and once it is back the list pulls in its page.

#include <set>

#include "NotesTestSupport.h"
#include "screens/notes/MainNoteViewController.h"
#include "tests/support/HostileReplies.h"

using namespace notes_test;

namespace {

using MyNotesReplies = NotesFixture;

TEST_F(MyNotesReplies, FurtherPagesOfTheWrongShapeSayThereIsNoMore) {
  for (int i = 1; i <= 10; ++i) ASSERT_GT(addNoteOnServer(1000 + i, "笔记" + std::to_string(i)), 0);
  auto notes = make<MainNoteViewController>("mainNote");
  ASSERT_TRUE(notes);
  notes->setJson(serverGet("1.0/json/exam/GetMyNotes/GKSample/1")["Body"]);
  push(notes);
  waitForFirstPage(*this, *notes);
  ASSERT_EQ(notes->noteArray()->size(), 10u);

  std::vector<testsupport::HostileReply> replies = testsupport::hostileReplies();
  std::string longPage = "[";
  for (std::size_t i = 0; i <= MyNote::kMaxNotesPerPage; ++i)
    longPage += std::string(i ? "," : "") + R"({"ID":)" + std::to_string(5000 + i) +
                R"(,"UID":1,"UserNoteContent":"多","NoteTime":"2020-01-01 10:00:00","AllTestID":1001})";
  replies.push_back(
      {"a page past the limit", core::Dictionary{{"body", testsupport::replyWithBody(longPage + "]")}}});
  const std::set<std::string> noReply = {"truncated", "not UTF-8", "HTTP 500", "HTML with 200", "5,000 deep"};
  const std::string failed = core::Bundle::main().localizedString("requestFaile");
  for (const testsupport::HostileReply& r : replies) {
    SCOPED_TRACE(r.name);
    fault(testsupport::withPath(r.fault, "/api/1.0/json/exam/GetMyNotes/GKSample/2"));
    pullPastTheEnd(h(), *notes->myTableView());
    ASSERT_TRUE(runUntil([&] { return notes->isLoadEnd(); }));
    h().settle();
    EXPECT_EQ(toast(), noReply.count(r.name) ? failed : std::string(MainNoteViewController::kNoMoreToast));
    EXPECT_EQ(notes->noteArray()->size(), 10u);
    EXPECT_EQ(notes->nextPage(), 1);
    waitOutToast();
  }
  pullPastTheEnd(h(), *notes->myTableView());
  ASSERT_TRUE(runUntil([&] { return notes->isLoadEnd(); }));
  h().settle();
  EXPECT_EQ(notes->noteArray()->size(), 11u);
  EXPECT_EQ(notes->nextPage(), 2);
}

TEST_F(MyNotesReplies, AStoppedServerIsAFailedRequestAndTheListPullsWhenItIsBack) {
  auto addTen = [] {
    for (int i = 1; i <= 10; ++i) ASSERT_GT(addNoteOnServer(1000 + i, "笔记" + std::to_string(i)), 0);
  };
  addTen();
  auto notes = make<MainNoteViewController>("mainNote");
  ASSERT_TRUE(notes);
  notes->setJson(serverGet("1.0/json/exam/GetMyNotes/GKSample/1")["Body"]);
  push(notes);
  waitForFirstPage(*this, *notes);
  ASSERT_EQ(notes->noteArray()->size(), 10u);

  testsupport::LoopbackApp::stopServer();
  pullPastTheEnd(h(), *notes->myTableView());
  ASSERT_TRUE(runUntil([&] { return notes->isLoadEnd(); }));
  h().settle();
  EXPECT_EQ(toast(), core::Bundle::main().localizedString("requestFaile"));
  EXPECT_EQ(notes->noteArray()->size(), 10u);
  EXPECT_EQ(notes->nextPage(), 1);
  waitOutToast();

  // Started again, the server has its seeded notes: the user logs in and writes the ten again.
  ASSERT_TRUE(testsupport::LoopbackApp::restartServer()) << server().failure();
  logIn("user01", "secret1");
  addTen();
  pullPastTheEnd(h(), *notes->myTableView());
  ASSERT_TRUE(runUntil([&] { return notes->isLoadEnd(); }));
  h().settle();
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(notes->noteArray()->size(), 11u);
  EXPECT_EQ(notes->nextPage(), 2);
}

}  // namespace
