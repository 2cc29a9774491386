// The notes of one question: the first page and further pages pulled in, the placeholder, the user's
// own note added, edited and deleted in the panel, and the page reloads that follow.

#include <set>

#include "NotesTestSupport.h"
#include "app/VDHelper.h"
#include "screens/notes/AllNoteViewController.h"
#include "screens/notes/MyNoteViewController.h"
#include "screens/notes/NoteLayout.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "ui/ImageView.h"
#include "ui/Utf16.h"

using namespace notes_test;

namespace {

// Builds the text of the n-th numbered note, in the form the rows of question 1001 are compared
// against; only the number changes between notes, so nth(3) and nth(12) differ in that number
// alone.
std::string nth(int n) { return "第" + std::to_string(n) + "条笔记：太平洋是面积最大的大洋。"; }

// Collects the texts of notes from..to with both ends included: notesNumbered(1, 8) yields eight
// texts, and from > to yields an empty vector.
std::vector<std::string> notesNumbered(int from, int to) {
  std::vector<std::string> out;
  for (int n = from; n <= to; ++n) out.push_back(nth(n));
  return out;
}

// Keeps the opened notes screen in screen_; every helper below dereferences it, so open must be
// called before any of them.
class QuestionNotes : public NotesFixture {
 protected:
  // Opens the notes of question aid, then clears the server's journal so that requests() sees only
  // what the test does afterwards. After open(1001), for example, the first pull's page-2 request
  // is the only GetAllNoteByAID in the journal.
  AllNoteViewController& open(int aid) {
    screen_ = openQuestionNotes(*this, aid);
    EXPECT_TRUE(server().clearJournal());
    return *screen_;
  }
  // The user's own-note panel, which is row 0 of the list.
  MyNoteViewController& panel() { return *screen_->myNoteVC(); }
  // Texts of the listed notes in the order the screen's viewArr holds them.
  std::vector<std::string> shown() { return rowTexts(screen_->viewArr()); }
  // NIDs of the notes the screen holds; a set, so a note listed twice counts once, and a size
  // below the row count shows a repeat.
  std::set<std::int32_t> shownIds() {
    std::set<std::int32_t> ids;
    for (const auto& note : screen_->noteArray()) ids.insert(note->NID);
    return ids;
  }
  // Drags the table past its end to start the next page, waits for the screen to report the load
  // finished, then settles so the new rows are laid out.
  void pull() {
    pullPastTheEnd(h(), *screen_->myTabelView());
    EXPECT_TRUE(runUntil([this] { return screen_->isLoadEnd(); }));
    h().settle();
  }
  // Taps a button of the panel (the list is scrolled to the top first, as the panel is row 0).
  void tapInPanel(ui::View& button) {
    // The panel is row 0, so scrolling to the top keeps it on screen; a scrolled-away panel could
    // make the tap miss.
    screen_->myTabelView()->setContentOffset({0, 0});
    ASSERT_TRUE(h().tap(button)) << h().window().describeTree();
    h().settle();
  }
  // Looks the button up by title across the whole window, not only inside the panel.
  ui::Button& panelButton(const char* title) {
    ui::Button* found = h().button(title);
    EXPECT_NE(found, nullptr) << title;
    return *found;
  }
  // Checks that the alert asks the delete question, confirms it, then lets the requests finish so
  // callers can read DeleteUserNote from the journal.
  void confirm() {
    ASSERT_NE(h().alert(), nullptr);
    EXPECT_EQ(alertMessage(), MyNoteViewController::kDeleteQuestion);
    ASSERT_TRUE(h().press("确定"));
    settleRequests();
  }

  // Owning pointer to the screen under test; resetting it lets the screen be destroyed.
  std::shared_ptr<AllNoteViewController> screen_;
};

}  // namespace

TEST_F(QuestionNotes, FurtherPagesArePulledInWithoutRepeats) {
  auto& notes = open(1001);
  // Page 1 holds the two replies (threaded under their note) and the eight newest notes.
  EXPECT_EQ(shown(), notesNumbered(1, 8));
  EXPECT_FALSE(panel().isHaveNote()) << "user01 has no note here: the panel offers to add one";
  // nextPage holds the last page loaded, and a pull asks for the page after it: 1 asks for /2 and
  // becomes 2, then 2 asks for /3.
  EXPECT_EQ(notes.nextPage(), 1);

  pull();
  EXPECT_EQ(shown(), notesNumbered(1, 12));
  EXPECT_EQ(notes.nextPage(), 2);
  const auto asked = requests("GetAllNoteByAID");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["decoded_path"].toString(), "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/2");
  EXPECT_EQ(notes.loadMoreFooterView()->state(), LoadMoreFooterView::kStateNormal);

  // A page that brings nothing new: empty, only notes already listed, or no answer at all.
  const core::Value pageTwo = serverGet("1.0/json/exam/GetAllNoteByAID/GKSample/1001/2");
  // Three pulls of page 3. A nil entry adds no fault, so the server answers page 3 as it stands.
  // The second serves page 2's body again, so every note is a repeat. The third drops the request.
  const core::Value faults[] = {
      core::Value(),
      core::Dictionary{{"path", "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/3"}, {"body", pageTwo}},
      core::Dictionary{
          {"path", "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/3"}, {"drop", true}, {"count", 2}},
  };
  // Each case leaves notes 1 to 12 and nextPage 2, so every iteration asks for page 3 again.
  for (const core::Value& f : faults) {
    SCOPED_TRACE(f.describe());
    if (!f.isNil()) fault(f);
    // Cleared before each pull, so front() below is this pull's own request.
    ASSERT_TRUE(server().clearJournal());
    pull();
    EXPECT_EQ(requests("GetAllNoteByAID").front()["decoded_path"].toString(),
              "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/3");
    // A page that got no reply (dropped) is a failed request; any other, no more notes.
    EXPECT_EQ(toast(), f.isDictionary() && f["drop"].toBool() ? core::Bundle::main().localizedString("requestFaile")
                                                               : std::string(AllNoteViewController::kNoMoreToast));
    // Rows and page count are unchanged whether the page was empty, repeated or lost.
    EXPECT_EQ(shown(), notesNumbered(1, 12));
    EXPECT_EQ(notes.nextPage(), 2) << "the page count advances only with new notes";
    // Lets the toast go, so the next iteration's toast() reads only its own message.
    waitOutToast();
  }
}

TEST_F(QuestionNotes, AQuestionWithoutNotesShowsThePlaceholderUntilTheUsersFirstNote) {
  auto& notes = open(1004);
  // Question 1004 has no notes, so the list holds only the panel and a placeholder row.
  EXPECT_TRUE(notes.hasPlaceholderRow());
  ASSERT_EQ(notes.viewArr().size(), 2u) << "the panel and the placeholder";
  EXPECT_NE(h().find<ui::ImageView>([](const ui::ImageView& v) {
    return v.image() && v.image()->name() == NoteLayout::kPlaceholderImage;
  }),
            nullptr);
  EXPECT_FALSE(panel().addNoteView()->isHidden());
  EXPECT_TRUE(panel().contentView()->isHidden());

  // An add with an empty box is refused on the spot: only a toast, and no request is sent.
  tapInPanel(panelButton(MyNoteViewController::kAddTitle));
  EXPECT_EQ(toast(), MyNoteViewController::kEmptyToast);
  EXPECT_TRUE(requests("SetUserNoteByID").empty());
  waitOutToast();

  ASSERT_TRUE(h().type(*panel().noteTextView(), "海洋面积要记住"));
  tapInPanel(panelButton(MyNoteViewController::kAddTitle));
  settleRequests();
  const auto added = requests("SetUserNoteByID");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]["decoded_path"].toString(), "/api/1.0/json/exam/SetUserNoteByID/GKSample/1004");
  // Parsed as JSON on both sides, so key order and spacing in the sent body don't matter.
  EXPECT_EQ(JSONValue(added[0]["body"].toString()), JSONValue(R"([{"Key":0,"Value":"海洋面积要记住"}])"));
  // A successful add triggers two follow-ups: the panel fetches the note back, and the list
  // reloads page 1.
  EXPECT_EQ(requests("GetMyNote/GKSample/1004").size(), 1u) << "the panel fetches the user's note";
  EXPECT_EQ(requests("GetAllNoteByAID/GKSample/1004/1").size(), 1u) << "and the list reloads page 1";

  EXPECT_TRUE(panel().isHaveNote());
  EXPECT_EQ(panel().noteLabel()->text(), "海洋面积要记住");
  EXPECT_FALSE(notes.hasPlaceholderRow());
  EXPECT_EQ(shown(), std::vector<std::string>{"海洋面积要记住"});
  // The user's own note is listed under the fixed name the screen gives the user, not the account
  // name.
  EXPECT_EQ(notes.noteArray().front()->userName, "我");
}

TEST_F(QuestionNotes, DeletingTheUsersOnlyNoteLeavesTheAddStateAndThePlaceholder) {
  auto& notes = open(1003);
  ASSERT_TRUE(panel().isHaveNote());
  EXPECT_EQ(panel().noteLabel()->text(), "这道题要记住。");
  ASSERT_EQ(shown(), std::vector<std::string>{"这道题要记住。"});
  // The id is read before deleting, as the delete path carries it.
  const std::int32_t id = notes.noteArray().front()->NID;

  tapInPanel(*panel().showOptionButton());
  ASSERT_FALSE(panel().optionsView()->isHidden());
  tapInPanel(panelButton(MyNoteViewController::kDeleteTitle));
  // Cancelling the alert must send nothing.
  ASSERT_TRUE(h().press("取消"));
  h().settle();
  EXPECT_TRUE(requests("DeleteUserNote").empty()) << "cancelled: nothing sent";

  ASSERT_FALSE(panel().optionsView()->isHidden()) << "the options stay open after a cancel";
  tapInPanel(panelButton(MyNoteViewController::kDeleteTitle));
  confirm();
  const auto deleted = requests("DeleteUserNote");
  ASSERT_EQ(deleted.size(), 1u);
  // In this path the note id comes before the exam name, the other way round from the add and list
  // paths.
  EXPECT_EQ(deleted[0]["decoded_path"].toString(),
            "/api/1.0/json/exam/DeleteUserNote/" + std::to_string(id) + "/GKSample");
  EXPECT_EQ(toast(), MyNoteViewController::kDeletedToast);
  EXPECT_FALSE(panel().isHaveNote());
  EXPECT_FALSE(panel().addNoteView()->isHidden());
  EXPECT_TRUE(notes.hasPlaceholderRow()) << "the deleted note is not listed any more";
  EXPECT_TRUE(notes.noteArray().empty());
}

TEST_F(QuestionNotes, ThePanelsEditShowsInThePanelAndTheList) {
  open(1003);
  tapInPanel(*panel().showOptionButton());
  tapInPanel(panelButton(MyNoteViewController::kEditTitle));
  auto sheet = panel().updateNoteVC();
  ASSERT_TRUE(sheet && sheet->isOpen());
  EXPECT_EQ(sheet->noteTextView()->text(), "这道题要记住。");
  ui::TextView& text = *sheet->noteTextView();
  // Counts characters, not bytes: the note's 7 characters take more bytes in UTF-8, so backspacing
  // by byte count would press too many times.
  h().backspace(text, static_cast<int>(ui::utf8Characters(text.text()).size()));
  h().type(text, "重点：第三章");
  ASSERT_TRUE(h().tap(*h().button(UpdateNoteViewController::kSaveTitle)));
  settleRequests();

  EXPECT_FALSE(sheet->isOpen());
  EXPECT_EQ(toast(), MyNoteViewController::kEditedToast);
  EXPECT_EQ(panel().noteLabel()->text(), "重点：第三章");
  EXPECT_EQ(shown(), std::vector<std::string>{"重点：第三章"}) << "the list reloaded the note's page";
}

TEST_F(QuestionNotes, ReloadsReplaceTheirPageInPlaceAndNeverListANoteTwice) {
  // The user's note exists before opening, so the panel starts in its note state and the note
  // heads the list.
  const int mine = addNoteOnServer(1001, "我的太平洋笔记");
  ASSERT_GT(mine, 0);
  auto& notes = open(1001);
  // After one pull the list holds the user's note plus notes 1 to 12, 13 rows in all.
  pull();
  std::vector<std::string> all = {"我的太平洋笔记"};
  for (const auto& t : notesNumbered(1, 12)) all.push_back(t);
  ASSERT_EQ(shown(), all);

  // Editing the user's note reloads page 1: its places take the page's notes again, page 2 stays.
  tapInPanel(*panel().showOptionButton());
  tapInPanel(panelButton(MyNoteViewController::kEditTitle));
  ui::TextView& text = *panel().updateNoteVC()->noteTextView();
  h().type(text, "（已复习）");
  ASSERT_TRUE(h().tap(*h().button(UpdateNoteViewController::kSaveTitle)));
  settleRequests();
  // The edit appends to the existing text, as the box still held the old note.
  all[0] = "我的太平洋笔记（已复习）";
  EXPECT_EQ(shown(), all);
  // 13 distinct ids for 13 rows, so the reload put page 1 in place without repeating anything.
  EXPECT_EQ(shownIds().size(), 13u);
  EXPECT_EQ(requests("SetUserNoteByID").front()["decoded_path"].toString(),
            "/api/1.0/json/exam/SetUserNoteByID/GKSample/1001");
  waitOutToast();

  // Deleting it: it leaves at once, and the reloaded page 1 now reaches into what page 2 showed.
  tapInPanel(*panel().showOptionButton());
  tapInPanel(panelButton(MyNoteViewController::kDeleteTitle));
  confirm();
  EXPECT_EQ(shownIds().count(mine), 0u);
  EXPECT_EQ(shownIds().size(), 12u) << "no note twice";
  std::vector<std::string> texts = shown();
  // Both sides are sorted: once the page boundary shifts the order may change, but the set of
  // texts must not.
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> expected = notesNumbered(1, 12);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
  // The deletion reloads page 1 without advancing the page count.
  EXPECT_EQ(notes.nextPage(), 2);
}

TEST_F(QuestionNotes, RefusedChangesToTheUsersNoteAreToldAndChangeNothing) {
  // Builds a fault that answers the given path with a refusing body in place of the normal reply.
  const auto refusal = [](const char* path, const core::Value& body) {
    return core::Dictionary{
        {"path", std::string("/api/1.0/json/exam/") + path},
        {"body", core::Dictionary{{"Body", body}, {"Message", "失败"}, {"LoginState", 1}}}};
  };
  struct Case {
    const char* name;
    int aid;
    core::Value fault;
    bool remove;  // delete the user's note, else add one
    const char* toast;
  };
  const Case cases[] = {
      {"add refused", 1004, refusal("SetUserNoteByID/*", 0), false, MyNoteViewController::kAddFailedToast},
      // The note is saved, but the panel cannot fetch it back: it says so and keeps its add state.
      {"added, not fetched back", 1004, refusal("GetMyNote/*", core::Value::null()), false,
       MyNoteViewController::kNotRefreshedToast},
      {"delete refused", 1003, refusal("DeleteUserNote/*", false), true,
       MyNoteViewController::kDeleteFailedToast},
  };
  // Each case ends by popping the screen, resetting the server and logging in again, so every case
  // starts from the same server data.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& notes = open(c.aid);
    const std::vector<std::string> before = shown();
    const bool hadNote = panel().isHaveNote();
    const bool hadPlaceholder = notes.hasPlaceholderRow();
    fault(c.fault);
    if (c.remove) {
      tapInPanel(*panel().showOptionButton());
      tapInPanel(panelButton(MyNoteViewController::kDeleteTitle));
      confirm();
    } else {
      ASSERT_TRUE(h().type(*panel().noteTextView(), "要记住"));
      tapInPanel(panelButton(MyNoteViewController::kAddTitle));
      settleRequests();
      // A refused add keeps what the user typed, so it can be sent again.
      EXPECT_EQ(panel().noteTextView()->text(), "要记住") << "the typed note stays";
    }
    EXPECT_EQ(toast(), c.toast);
    EXPECT_EQ(panel().isHaveNote(), hadNote);
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(notes.hasPlaceholderRow(), hadPlaceholder);
    // open cleared the journal, so an empty result means nothing reloaded the list after the
    // refusal.
    EXPECT_TRUE(requests("GetAllNoteByAID").empty()) << "no reload after a refusal";
    waitOutToast();
    navigation().popViewController(false);
    h().settle();
    ASSERT_TRUE(server().reset());
    logIn("user01", "secret1");
  }
}

// A page as long as a page may be: only the rows that show are built, a row measured before it is
// built is as tall as once built, and the last row shows its note when scrolled to.
TEST_F(QuestionNotes, ALongListBuildsOnlyTheRowsItShows) {
  std::string longer;
  for (int i = 0; i < 30; ++i) longer += "很长的笔记";
  std::string body = "[";
  // A full page of JSON notes with ids 9000 and up; the texts cycle through three lengths (short,
  // 40 characters, 150 characters), each with its index appended so every row differs.
  for (std::size_t i = 0; i < MyNote::kMaxNotesPerPage; ++i) {
    const std::string text = i % 3 == 0 ? "短" : i % 3 == 1 ? std::string(40, 'x') : longer;
    body += std::string(i ? "," : "") + R"({"ID":)" + std::to_string(9000 + i) +
            R"(,"UID":5,"UserName":"别人","UserNoteContent":")" + text + std::to_string(i) +
            R"(","NoteTime":"2020-01-01 10:00:00","AllTestID":1001})";
  }
  app().userSession().set("ALLTESTID", "1001");
  screen_ = make<AllNoteViewController>("allNote");
  ASSERT_TRUE(screen_);
  // The page is given to the screen directly, without a server request.
  screen_->setJson(JSONValue(body + "]"));
  push(screen_);
  ASSERT_EQ(screen_->noteArray().size(), MyNote::kMaxNotesPerPage);
  // Right after being shown, only the rows on screen are built, not the whole page.
  EXPECT_LT(screen_->builtRows(), 20u);

  ui::TableView& table = *screen_->myTabelView();
  // Row 0 is the panel, so row r shows note r-1 and the last note sits at row kMaxNotesPerPage.
  const int last = static_cast<int>(MyNote::kMaxNotesPerPage);
  for (int row : {1, 2, 3, 500, last}) {
    SCOPED_TRACE(row);
    // Measured before the row is ever built, then compared once it is built.
    const double measured = screen_->heightForRowAtIndexPath(table, {0, row});
    table.scrollToRowAtIndexPath({0, row}, ui::TableViewScrollPosition::Bottom, false);
    h().settle();
    ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, row});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(screen_->heightForRowAtIndexPath(table, {0, row}), measured);
    const std::size_t i = static_cast<std::size_t>(row) - 1;
    EXPECT_EQ(firstLabelText(cell->contentView()),
              (i % 3 == 0 ? "短" : i % 3 == 1 ? std::string(40, 'x') : longer) + std::to_string(i));
  }
  // Even after five scrolls the built rows stay far fewer than the page.
  EXPECT_LT(screen_->builtRows(), 80u);
}

TEST(NoteTimes, RelativeWhenRecentElseMonthAndDay) {
  ui::test::Harness harness;
  AppServices services;
  // A fixed clock, so relative times are worked out against 12:00 on that day.
  services.clock = [] { return *VDHelper::dateFromString("2024-05-21 12:00:00"); };
  harness.app().setDelegate(std::make_shared<AppDelegate>(std::move(services)));
  struct Case {
    const char* time;
    const char* row;
  };
  // 30 seconds back reads as just now, 3 hours back as hours, 3 days back as days, and more than
  // ten days back as month and day; an unparsable time gives an empty string.
  const Case cases[] = {
      {"2024-05-21 11:59:30", "刚刚"},    {"2024-05-21 09:00:00", "3小时前"},
      {"2024/05/18 12:00:00", "3天前"},   // slashes read as dashes
      {"2024-05-01 08:00:00", "5月1日"},  // more than ten days back
      {"2024/04/30 08:00:00", "4月30日"}, {"不是时间", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(NoteLayout::rowTimeText(c.time, *VDHelper::dateFromString("2024-05-21 12:00:00")), c.row);
  }
  // Removes the delegate before the local harness goes out of scope.
  harness.app().setDelegate(nullptr);
}

TEST_F(QuestionNotes, APageThatArrivesAfterTheScreenHasGoneIsDropped) {
  // Page 2 is answered half a second late, so the screen can be closed while the page is still on
  // its way.
  fault(core::Dictionary{{"path", "/api/1.0/json/exam/GetAllNoteByAID/GKSample/1001/2"}, {"delay", 0.5}});
  open(1001);
  pullPastTheEnd(h(), *screen_->myTabelView());
  ASSERT_FALSE(screen_->isLoadEnd()) << "the page is on its way";

  // A weak pointer lets the test check that the screen was really destroyed, without keeping it
  // alive.
  std::weak_ptr<AllNoteViewController> gone = screen_;
  navigation().popViewController(false);
  screen_.reset();
  h().settle();
  EXPECT_TRUE(gone.expired());

  rl::DispatchQueue::global().waitIdle();  // the worker gets its answer ...
  rl::RunLoop::main().runUntilIdle();      // ... and its reply finds no screen
  // The request was sent exactly once; its late reply must have reached no screen.
  EXPECT_EQ(requests("GetAllNoteByAID/GKSample/1001/2").size(), 1u);
}

// A question the user has no note on opens with the caret in the box for one; one with a note has no box
// to put it in.
TEST_F(QuestionNotes, TheNoteBoxHasTheCaretWhenTheUserHasNoNote) {
  open(1001);
  ASSERT_FALSE(panel().isHaveNote());
  ASSERT_NE(panel().noteTextView(), nullptr);
  EXPECT_TRUE(panel().noteTextView()->isEditing());
  // Opening a second question replaces screen_, so panel() now reads the new screen's panel.
  open(1003);
  ASSERT_TRUE(panel().isHaveNote());
  EXPECT_FALSE(panel().noteTextView()->isEditing());
}
