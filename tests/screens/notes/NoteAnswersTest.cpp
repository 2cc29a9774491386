// What the note screens make of every answer a server may give to a save or a delete: a "Body" that
// reads as a non-zero integer (the note's id, 1, true, a number in a text, any other non-zero number)
// is done, and the user sees it done; 0, false, null, a list or a text without a number is not, and the
// user sees that. Against fault replies, and against the loopback server answering in each of its
// forms (so the note is really saved or deleted there too).

#include <string>
#include <vector>

#include "NotesTestSupport.h"
#include "screens/notes/MainNoteViewController.h"
#include "screens/notes/MyNoteViewController.h"
#include "screens/notes/UpdateNoteViewController.h"
#include "tests/support/HostileReplies.h"
#include "ui/Utf16.h"

using namespace notes_test;

namespace {

const char* kSeeded = "这道题要记住。";  // user01's note on question 1003

struct Answer {
  const char* body;  // the reply's "Body", as JSON
  bool done;
};

// The replies to a save or a delete, and whether each one says done.
const Answer kAnswers[] = {
    {"1", true},        {"true", true}, {"\"7\"", true},       {"-3", true},    {"2.5", true},
    {"123456", true},   {"0", false},   {"false", false},      {"null", false}, {"0.5", false},
    {"\"abc\"", false}, {"[1]", false}, {"{\"ID\":1}", false},
};

core::Value replyWithBody(const char* body) {
  return core::Dictionary{{"body", std::string(R"({"Body":)") + body + R"(,"Message":"","LoginState":1})"}};
}

class NoteAnswers : public NotesFixture {
 protected:
  void SetUp() override {
    NotesFixture::SetUp();
    const core::Value mine = serverGet("1.0/json/exam/GetMyNote/GKSample/1003")["Body"];
    ASSERT_EQ(mine.size(), 1u);
    noteId_ = static_cast<int>(mine[0]["ID"].toInt());
    navigation();
  }
  void TearDown() override {
    sheet_.reset();
    notes_.reset();
    allNotes_.reset();
    NotesFixture::TearDown();
  }

  // ---- the edit sheet, over user01's note on question 1003 ----
  void edit(const std::string& text) {
    sheet_ = make<UpdateNoteViewController>("updateNote");
    ASSERT_TRUE(sheet_);
    sheet_->setCacelBlock([this] { ++completions_; });
    sheet_->setUnID(noteId_);
    sheet_->setAID(1003);
    sheet_->setNoteStr(kSeeded);
    sheet_->showOnWindow();
    h().settle();
    ui::TextView& view = *sheet_->noteTextView();
    h().backspace(view, static_cast<int>(ui::utf8Characters(view.text()).size()));
    ASSERT_TRUE(h().type(view, text));
    ASSERT_TRUE(h().tap(*h().button(UpdateNoteViewController::kSaveTitle)));
    settleRequests();
  }
  void closeSheet() {
    waitOutToast();
    if (sheet_ && sheet_->isOpen()) {
      ASSERT_TRUE(h().tap(*h().button(UpdateNoteViewController::kCancelTitle)));
    }
    h().settle();
  }

  // ---- the user's notes ----
  MainNoteViewController& openMyNotes() {
    notes_ = make<MainNoteViewController>("mainNote");
    EXPECT_TRUE(notes_);
    notes_->setJson(serverGet("1.0/json/exam/GetMyNotes/GKSample/1")["Body"]);
    push(notes_);
    waitForFirstPage(*this, *notes_);
    return *notes_;
  }
  std::vector<std::string> shown() { return rowTexts(notes_->viewArr()); }
  // Deletes the first row as a person does: its options, the delete button, "确定".
  void deleteFirstRow() {
    notes_->myTableView()->scrollToRowAtIndexPath({0, 1}, ui::TableViewScrollPosition::Top, false);
    const auto* row = notes_->noteRow(0);
    ASSERT_NE(row, nullptr);
    if (row->optionsView->isHidden()) {
      ASSERT_TRUE(h().tap(*row->showOptionButton));
      h().settle();
    }
    ASSERT_TRUE(h().tap(*row->deleteButton));
    h().settle();
    ASSERT_EQ(alertMessage(), MainNoteViewController::kDeleteQuestion);
    ASSERT_TRUE(h().press("确定"));
    settleRequests();
  }

  // ---- a question's notes, with the user's own in the panel ----
  MyNoteViewController& panel() { return *allNotes_->myNoteVC(); }
  void tapPanel(const char* title) {
    allNotes_->myTabelView()->setContentOffset({0, 0});  // the panel is row 0
    ui::Button* button = h().button(title);
    ASSERT_NE(button, nullptr) << title;
    ASSERT_TRUE(h().tap(*button));
    h().settle();
  }

  void answersInForm(const std::string& json) {
    ASSERT_TRUE(server().scenario(R"({"answers":)" + json + "}"));
  }

  int noteId_ = 0;
  int completions_ = 0;
  std::shared_ptr<UpdateNoteViewController> sheet_;
  std::shared_ptr<MainNoteViewController> notes_;
  std::shared_ptr<AllNoteViewController> allNotes_;
};

}  // namespace

TEST_F(NoteAnswers, AnEditIsSavedOnEveryAnswerThatReadsAsANonZeroInteger) {
  for (const Answer& a : kAnswers) {
    SCOPED_TRACE(a.body);
    app().userSession().remove("noteText");
    completions_ = 0;
    fault(testsupport::withPath(replyWithBody(a.body), "/api/1.0/json/exam/SetUserNoteByID/*"));
    const std::string typed = std::string("改过：") + a.body;
    edit(typed);
    EXPECT_EQ(toast(),
              a.done ? UpdateNoteViewController::kSavedToast : UpdateNoteViewController::kFailedToast);
    EXPECT_EQ(sheet_->isOpen(), !a.done);
    EXPECT_EQ(completions_, a.done ? 1 : 0);
    EXPECT_EQ(app().userSession()["noteText"].toString(), a.done ? typed : "");
    if (!a.done) {
      EXPECT_EQ(sheet_->noteTextView()->text(), typed) << "the typed text stays";
    }
    closeSheet();
  }
}

// The loopback server saves the note and says so in each form a server may use: every one is shown as
// saved, and the server holds the new text.
TEST_F(NoteAnswers, AnEditAnsweredOneTrueOrTheIdAsTextIsSavedOnTheServerToo) {
  for (const char* form : {"1", R"("true")", R"("text")", R"("id")"}) {
    SCOPED_TRACE(form);
    answersInForm(std::string(R"({"note_saved":)") + form + "}");
    const std::string typed = std::string("按") + form + "保存";
    edit(typed);
    EXPECT_EQ(toast(), UpdateNoteViewController::kSavedToast);
    EXPECT_FALSE(sheet_->isOpen());
    EXPECT_EQ(serverGet("1.0/json/exam/GetMyNote/GKSample/1003")["Body"][0]["UserNoteContent"].toString(),
              typed);
    closeSheet();
  }
  // A refusal stays a refusal in every form: an empty note is not saved.
  answersInForm(R"({"note_saved":1})");
  edit("\n");
  EXPECT_EQ(toast(), UpdateNoteViewController::kFailedToast);
  EXPECT_TRUE(sheet_->isOpen());
}

TEST_F(NoteAnswers, ADeleteInMyNotesCountsOnEveryAnswerThatReadsAsANonZeroInteger) {
  openMyNotes();
  ASSERT_EQ(shown(), std::vector<std::string>{kSeeded});
  for (const Answer& a : kAnswers) {
    if (a.done) continue;  // a done delete empties the list: the server's own forms below
    SCOPED_TRACE(a.body);
    fault(testsupport::withPath(replyWithBody(a.body), "/api/1.0/json/exam/DeleteUserNote/*"));
    deleteFirstRow();
    EXPECT_EQ(toast(), MainNoteViewController::kDeleteFailedToast);
    EXPECT_EQ(shown(), std::vector<std::string>{kSeeded});
    waitOutToast();
  }
  // The server deletes and answers 5, "1", true, or the number of notes it removed: each is done.
  std::vector<std::string> expected = {kSeeded};
  for (int i = 1; i <= 4; ++i) {
    const std::string text = "新笔记" + std::to_string(i);
    ASSERT_GT(addNoteOnServer(1001, text), 0);
    expected.insert(expected.begin(), text);  // newest first
  }
  navigation().popViewController(false);
  h().settle();
  openMyNotes();
  ASSERT_EQ(shown(), expected);
  for (const char* form : {"5", R"("text")", R"("true")", R"("count")"}) {
    SCOPED_TRACE(form);
    answersInForm(std::string(R"({"note_deleted":)") + form + "}");
    const std::string gone = shown().front();
    deleteFirstRow();
    EXPECT_NE(toast(), MainNoteViewController::kDeleteFailedToast);
    expected.erase(expected.begin());
    EXPECT_EQ(shown(), expected);
    const core::Value left = serverGet("1.0/json/exam/GetMyNotes/GKSample/1")["Body"];
    for (const core::Value& item : left.array()) EXPECT_NE(item["UserNoteContent"].toString(), gone);
  }
  EXPECT_EQ(shown(), std::vector<std::string>{kSeeded});
  EXPECT_FALSE(notes_->hasPlaceholderRow());
}

// The panel of a question's notes: a note added and answered 1 is added (and the panel shows it); the
// user's note deleted and answered true is gone.
TEST_F(NoteAnswers, ThePanelAddsAndDeletesOnTheServersOtherForms) {
  answersInForm(R"({"note_saved":1,"note_deleted":"true"})");
  allNotes_ = openQuestionNotes(*this, 1004);
  ASSERT_FALSE(panel().isHaveNote());
  ui::TextView& text = *panel().noteTextView();
  ASSERT_TRUE(h().type(text, "面板里的笔记"));
  tapPanel(MyNoteViewController::kAddTitle);
  settleRequests();
  EXPECT_EQ(toast(), MyNoteViewController::kAddedToast);
  EXPECT_TRUE(panel().isHaveNote());
  EXPECT_EQ(panel().noteLabel()->text(), "面板里的笔记");
  waitOutToast();

  if (panel().optionsView()->isHidden()) {
    allNotes_->myTabelView()->setContentOffset({0, 0});
    ASSERT_TRUE(h().tap(*panel().showOptionButton()));
    h().settle();
  }
  tapPanel(MyNoteViewController::kDeleteTitle);
  ASSERT_EQ(alertMessage(), MyNoteViewController::kDeleteQuestion);
  ASSERT_TRUE(h().press("确定"));
  settleRequests();
  EXPECT_EQ(toast(), MyNoteViewController::kDeletedToast);
  EXPECT_FALSE(panel().isHaveNote());
  EXPECT_EQ(serverGet("1.0/json/exam/GetMyNote/GKSample/1004")["Body"].size(), 0u);
}
