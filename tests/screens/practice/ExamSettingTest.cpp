// The two steps of a simulated exam as a user works them: the subjects with their checks, the style
// counts (digits only, two at most), the request the loopback server receives, the answering screen in
// exam mode, and what a failed request says.
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "screens/practice/ExamSetting1ViewController.h"
#include "screens/practice/ExamSetting2ViewController.h"
#include "tests/screens/practice/PracticeFixture.h"
#include "ui/Notifications.h"

namespace practice_test {
namespace {

// Fixture for the two exam setup screens; its helpers settle the run loop after each action, so
// requests and worker reads have answered before a test asserts.
class ExamSetting : public PracticeFixture {
 protected:
  ExamSetting1ViewController* openSubjects() {
    return push<ExamSetting1ViewController>(ExamSetting1ViewController::kIdentifier);
  }
  // Returns false for a null button or a refused tap; settleAll afterwards lets any request the
  // tap starts reach the loopback server and its reply come back.
  bool tapButton(ui::Button* b) {
    if (!b || !h().tap(*b)) return false;
    settleAll();
    return true;
  }
  // One flag per entry of sbjArr, true when that row's cell shows a checkmark; cells come from the
  // data source, so rows scrolled out of view still count.
  std::vector<bool> checks(ExamSetting1ViewController& s) {
    std::vector<bool> out;
    for (int r = 0; r < static_cast<int>(s.sbjArr().size()); ++r)
      out.push_back(cell(*s.mytableview(), r)->accessoryType() == ui::TableViewCellAccessoryType::Checkmark);
    return out;
  }
  // Both subjects chosen: the styles' screen.
  ExamSetting2ViewController* openStyles() {
    ExamSetting1ViewController* first = openSubjects();
    if (!first || !tapButton(first->btnNext())) return nullptr;
    return topAs<ExamSetting2ViewController>();
  }
  // Asks the table for the cell it shows, not the data source, so typing reaches the field the
  // user would edit; null when the row has no cell or the tagged view is not a TextField.
  ui::TextField* countField(ExamSetting2ViewController& s, int row) {
    ui::TableViewCell* c = s.mytableview()->cellForRowAtIndexPath({0, row});
    return c ? dynamic_cast<ui::TextField*>(c->viewWithTag(ExamSetting2ViewController::kCountFieldTag)) : nullptr;
  }
  bool typeCount(ExamSetting2ViewController& s, int row, const std::string& text) {
    ui::TextField* field = countField(s, row);
    // On failure the message adds the table's row count, which tells a missing row from a missing
    // field.
    EXPECT_NE(field, nullptr) << "no field in row " << row << " rows " << s.mytableview()->numberOfRowsInSection(0);
    return field && h().type(*field, text);
  }
};

TEST_F(ExamSetting, SubjectsStartCheckedAndTheCheckedOnesAskForTheirStyles) {
  ExamSetting1ViewController* s = openSubjects();
  ASSERT_NE(s, nullptr);
  ui::TableView& table = *s->mytableview();
  EXPECT_EQ(rows(table), (std::vector<std::string>{"(常识综合)人文常识", "(常识综合)科技常识"}));
  EXPECT_EQ(checks(*s), (std::vector<bool>{true, true}));
  EXPECT_EQ(s->btnSelect()->currentTitle(), "取消全选");

  // Each tap toggles one row's check, and the select button's title follows whether every row is
  // checked.
  ASSERT_TRUE(tapRow(table, 0));
  EXPECT_EQ(checks(*s), (std::vector<bool>{false, true}));
  EXPECT_EQ(s->btnSelect()->currentTitle(), "全选");
  ASSERT_TRUE(tapRow(table, 0));
  EXPECT_EQ(s->btnSelect()->currentTitle(), "取消全选") << "every row checked again";

  // None checked: the alert, nothing sent.
  ASSERT_TRUE(tapButton(s->btnSelect()));
  EXPECT_EQ(checks(*s), (std::vector<bool>{false, false}));
  EXPECT_EQ(s->btnSelect()->currentTitle(), "全选");
  ASSERT_TRUE(tapButton(s->btnNext()));
  EXPECT_EQ(alertText(), "提示|您还没有选择科目，请您至少选择一项科目");
  ASSERT_TRUE(press("确定"));
  // The journal holds no SbjsStyle path, so the alert stopped the request before it was sent.
  EXPECT_TRUE(paths("SbjsStyle").empty());
  EXPECT_EQ(h().topScreen(), s);

  // "全选" checks all; one unchecked leaves the other's id.
  ASSERT_TRUE(tapButton(s->btnSelect()));
  EXPECT_EQ(checks(*s), (std::vector<bool>{true, true}));
  ASSERT_TRUE(tapRow(table, 0));
  ASSERT_TRUE(tapButton(s->btnNext()));
  // Row 0 unchecked leaves only subject 12 in the path.
  EXPECT_EQ(paths("SbjsStyle"), (std::vector<std::string>{"exam/SbjsStyle/GKSample/12"}));
  auto* second = topAs<ExamSetting2ViewController>();
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->styleList().size(), 0u);
  EXPECT_EQ(rows(*second->mytableview()).size(), second->styleList().size());

  // Back on the subjects screen, clearJournal drops the earlier request, so the next paths() shows
  // only the one sent after row 0 is checked again.
  navigation().popViewController(false);
  h().settle();
  clearJournal();
  ASSERT_TRUE(tapRow(table, 0));
  ASSERT_TRUE(tapButton(s->btnNext()));
  EXPECT_EQ(paths("SbjsStyle"), (std::vector<std::string>{"exam/SbjsStyle/GKSample/11,12"})) << "in row order";
}

TEST_F(ExamSetting, ALongSubjectNameGetsATallerRow) {
  struct Case {
    std::string name;
    double height;
  };
  // The 20-point system font: 14 wide characters take 280 points, 15 take 300.
  const Case cases[] = {{"", 44}, {"(常识)人文", 44}, {"一二三四五六七八九十一二三四", 44},
                        {"一二三四五六七八九十一二三四五", 60}};
  // A row stays 44 high while the name fits on one line; the empty name also gives 44, and one
  // more wide character pushes the height to 60.
  for (const Case& c : cases) EXPECT_EQ(ExamSetting1ViewController::rowHeightFor(c.name), c.height) << c.name;
}

TEST_F(ExamSetting, ACountTakesTwoDigitsAtMost) {
  ExamSetting2ViewController* s = openStyles();
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->styleList().size(), 2u);
  // "1a2" leaves "12": the letter is dropped and the digits are kept in order.
  ASSERT_TRUE(typeCount(*s, 0, "1a2"));
  EXPECT_EQ(countField(*s, 0)->text(), "12") << "letters are refused";
  // Not asserted, since a refused edit can return false; the field's text is what is checked.
  typeCount(*s, 0, "3");
  EXPECT_EQ(countField(*s, 0)->text(), "12") << "a third digit is refused";
  EXPECT_EQ(s->countAt(0), "12");
  // A row never typed into reads as an empty count, not "0".
  EXPECT_EQ(s->countAt(1), "");
}

// Editing a count moves nothing on its own (the desktop's keyboard is no on-screen one): the edited row
// stays where it was, so the next click lands where the person aims. Only an on-screen keyboard's notices
// move it out of the way and back.
TEST_F(ExamSetting, EditingACountLeavesTheRowWhereItWasUnlessAKeyboardSaysItCovers) {
  ExamSetting2ViewController* s = openStyles();
  ASSERT_NE(s, nullptr);
  ASSERT_GE(s->styleList().size(), 2u);
  ui::TableView& table = *s->mytableview();
  ASSERT_TRUE(typeCount(*s, 1, "5"));
  settleAll();
  EXPECT_EQ(table.contentOffset().y, 0);
  ASSERT_TRUE(typeCount(*s, 0, "3"));
  settleAll();
  EXPECT_EQ(table.contentOffset().y, 0);
  EXPECT_EQ(s->countAt(0), "3");
  EXPECT_EQ(s->countAt(1), "5");

  // The tap makes row 1's field the one being edited, which the keyboard notices then move into
  // view.
  ASSERT_TRUE(h().tap(*countField(*s, 1)));
  const ui::Rect row = table.rectForRowAtIndexPath({0, 1});
  const double height = table.contentSize().height;
  // A 216-point keyboard whose top edge sits at y 264.
  const core::Value info = core::Dictionary{
      {ui::kKeyboardFrameEndUserInfoKey, core::Dictionary{{"x", 0}, {"y", 264}, {"width", 320}, {"height", 216}}}};
  auto& center = core::NotificationCenter::defaultCenter();
  center.post(ui::kKeyboardWillShowNotification, core::Value(), info);
  center.post(ui::kKeyboardDidShowNotification, core::Value(), info);
  settleAll();
  // The offset scrolls row 1 up by its own height above its origin, and the content grows by the
  // keyboard's 216 points so that scroll is reachable.
  EXPECT_EQ(table.contentOffset().y, row.origin.y - row.height());
  EXPECT_EQ(table.contentSize().height, height + 216);
  center.post(ui::kKeyboardWillHideNotification, core::Value(), info);
  center.post(ui::kKeyboardDidHideNotification, core::Value(), info);
  settleAll();
  // The hide notices undo both: offset back to 0 and the content height as measured before.
  EXPECT_EQ(table.contentOffset().y, 0);
  EXPECT_EQ(table.contentSize().height, height);
}

TEST_F(ExamSetting, NoCountAboveZeroAsksForCountsAndSendsNothing) {
  ExamSetting2ViewController* s = openStyles();
  ASSERT_NE(s, nullptr);
  // A single "0" with every other count left empty means no count above zero.
  ASSERT_TRUE(typeCount(*s, 0, "0"));
  ASSERT_TRUE(tapButton(s->btnStart()));
  EXPECT_EQ(alertText(), core::Bundle::main().localizedString("alertTitle") + "|请您设置答题数量，填写完毕后进入考试！");
  ASSERT_TRUE(press("确定"));
  EXPECT_TRUE(paths("VirtualExam").empty());
  EXPECT_EQ(h().topScreen(), s);
}

TEST_F(ExamSetting, TheExamAsksForEveryStyleAndOpensInExamMode) {
  ExamSetting2ViewController* s = openStyles();
  ASSERT_NE(s, nullptr);
  const std::size_t styles = s->styleList().size();
  ASSERT_GE(styles, 2u);
  ASSERT_TRUE(typeCount(*s, 0, "5"));
  ASSERT_TRUE(tapButton(s->btnStart()));

  const auto sent = requests("VirtualExam");
  ASSERT_EQ(sent.size(), 1u);
  // The request body is JSON text, parsed here to check its fields.
  const core::Value body = JSONValue(sent[0]["body"].toString());
  EXPECT_EQ(body["AppEName"].toString(), review_test::kSubject);
  EXPECT_EQ(body["Sbjs"].toString(), "11,12");
  // One KeyWord entry per style, in styleList order, including the untouched rows.
  ASSERT_EQ(body["KeyWord"].size(), styles) << "zero counts are sent too";
  for (std::size_t i = 0; i < styles; ++i) {
    // Key is the StyleID rendered as text; Value falls back to -1 when missing, so an absent count
    // fails the check instead of passing as 0.
    EXPECT_EQ(body["KeyWord"][i]["Key"].toString(), s->styleList()[i]["StyleID"].describe());
    EXPECT_EQ(body["KeyWord"][i]["Value"].toInt(-1), i == 0 ? 5 : 0);
  }

  auto* answering = this->answering();
  ASSERT_NE(answering, nullptr);
  // The pager holds the 5 questions asked for in row 0.
  EXPECT_EQ(answering->pager()->testArray().size(), 5u);
  EXPECT_EQ(answering->calls, (std::vector<std::string>{"setTestPager:", "setOriginalMode:1", "setChapterName:模拟考试",
                                                        "setTestsJSON:", "setFunctionState:2", "setIsAllow:YES"}));
}

TEST_F(ExamSetting, AFailedExamSaysWhy) {
  struct Case {
    const char* name;
    // Sets what the loopback server does with the next VirtualExam request.
    std::function<void()> arrange;
    std::string message;
  };
  const Case cases[] = {
      {"the reply's message", [] { answer("1.0/json/exam/VirtualExam", R"({"Body":null,"Message":"题库维护中"})"); },
       "题库维护中"},
      {"no reply", [] { drop("1.0/json/exam/VirtualExam"); },
       core::Bundle::main().localizedString("requestFaile")},
  };
  // Both cases run on one screen with the same count, so only the server's answer differs between
  // them.
  ExamSetting2ViewController* s = openStyles();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(typeCount(*s, 0, "5"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ASSERT_TRUE(tapButton(s->btnStart()));
    // The alert's title is the exam name; its message is the reply's Message when one is given,
    // else the localized request failure text.
    EXPECT_EQ(alertText(), "模拟考试|" + c.message);
    ASSERT_TRUE(press("确定"));
    // After either failure the settings screen stays on top, so the next case taps the same start
    // button.
    EXPECT_EQ(h().topScreen(), s);
  }
}

}  // namespace
}  // namespace practice_test
