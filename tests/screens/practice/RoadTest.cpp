// The two practice roads end to end with the real answering screen, a logged-in user and the loopback
// server: chapter practice from the hub through the nested chapter tree to a result that colours the
// chapter's row, a chapter as large as ten real subjects, and a simulated exam from its settings to the
// reply log the server receives.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/core/PropertyListWriter.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "questions/TestBuilder.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/ExamScreens.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/QuestionCardViewController.h"
#include "screens/answering/TestResultViewController.h"
#include "screens/practice/ChaptListViewController.h"
#include "screens/practice/ExamSetting1ViewController.h"
#include "screens/practice/ExamSetting2ViewController.h"
#include "screens/practice/SimulateExamsViewController.h"
#include "tests/screens/practice/PracticeFixture.h"
#include "tests/support/LargeBank.h"

namespace practice_test {
namespace {

// Walks the practice screens into the real answering screen. Page builds run on the global
// dispatch queue and their results reach the main loop, so loadPages and run alternate both with
// the test clock before each check.
class Road : public PracticeFixture {
 protected:
  void SetUp() override {
    PracticeFixture::SetUp();
    registerExamScreens();  // the real answering screen in place of the recording one
  }

  bool tapButton(ui::Button* b) {
    if (!b || !h().tap(*b)) return false;
    settleAll();
    return true;
  }
  // Runs the background page builds and the main loop until both are idle.
  void loadPages() {
    // Each round waits for the queue, then drains main-loop work that may queue further builds.
    // Six rounds cover builds that post back and forth a few times.
    for (int i = 0; i < 6; ++i) {
      rl::DispatchQueue::global().waitIdle();
      h().drainMain();
    }
  }
  // Loads, then moves the clock by `seconds` so timers fire, then loads what they started. A
  // further 0.05 step and load cover anything those scheduled.
  void run(double seconds) {
    loadPages();
    h().advance(seconds);
    loadPages();
    h().advance(0.05);
    loadPages();
  }
  // The answering screen once it is on top with its pages loaded and the group banner tapped away.
  ExammingViewController* answeringOnTop() {
    auto* exam = topAs<ExammingViewController>();
    if (!exam) return nullptr;
    run(0.5);
    if (exam->styleHud()) h().tap(ui::Point{20, 400});
    run(0.1);
    return exam;
  }
  ui::WebView* currentPage(ExammingViewController& exam) {
    // The screen holds three page views, and the one on show is the one whose question is the
    // pager's current one. The result is null when none matches, as before the pages are built.
    for (int i = 1; i <= 3; ++i) {
      auto page = exam.basetestVC(i);
      if (page && page->currentTest() == exam.testPager()->currentTest()) return exam.pageWebView(i).get();
    }
    return nullptr;
  }
  // The page on show follows one of its command links.
  bool command(ExammingViewController& exam, const std::string& path) {
    ui::WebView* page = currentPage(exam);
    if (!page) return false;
    // The link is followed as if the page had navigated to it, using the vdprotocol scheme the
    // screen handles; for example, replyclick/B answers B.
    h().web(*page).navigate("vdprotocol://" + path);
    run(0.1);
    return true;
  }
  bool next(ExammingViewController& exam) {
    if (!exam.nextButton() || !h().tap(*exam.nextButton())) return false;
    run(0.4);
    return true;
  }
  // Any letter but the answer: A gives B, and everything else gives A.
  static std::string wrongLetter(const Questions& q) { return q.Answer == "A" ? "B" : "A"; }
  // Submits; "确定" on the question about unanswered ones.
  void submit(ExammingViewController& exam) {
    ASSERT_TRUE(command(exam, "markClick/"));
    // The 确认 alert asks about unanswered questions; when it is absent, the result is checked at
    // once.
    if (h().alert()) {
      EXPECT_EQ(h().alert()->title(), "确认");
      ASSERT_TRUE(h().press("确定"));
      h().settle();
      run(0.5);
    }
    auto result = exam.testResultVC();
    // The result counts as shown only when its view is loaded and added directly to the window.
    ASSERT_TRUE(result && result->isViewLoaded() && result->view().superview() == &h().window());
  }
  std::vector<core::Value> replyLogs() {
    // Waiting for the global queue first lets logs queued by the answering screen be sent before
    // the journal is read. Each /replylog body is parsed from JSON.
    rl::DispatchQueue::global().waitIdle();
    settleRequests();
    std::vector<core::Value> out;
    for (const core::Value& r : requests("/replylog")) out.push_back(JSONValue(r["body"].toString()));
    return out;
  }
};

TEST_F(Road, ChapterPracticeEndsInAResultOnTheChaptersRow) {
  auto* hub = push<SimulateExamsViewController>(SimulateExamsViewController::kIdentifier);
  ASSERT_NE(hub, nullptr);
  ASSERT_TRUE(tapButton(hub->btnChapterPratice()));
  for (const char* name : {"常识综合", "科技常识", "数学常识"}) {
    auto* level = topAs<ChaptListViewController>();
    ASSERT_NE(level, nullptr) << name;
    EXPECT_EQ(level->testMode(), 0);
    ASSERT_TRUE(tapRowNamed(*level->tableView(), name));
  }
  auto* leaves = topAs<ChaptListViewController>();
  ASSERT_NE(leaves, nullptr);
  EXPECT_EQ(leaves->title(), "数学常识");
  // Each row reads title|detail; a chapter without a result shows only its count.
  EXPECT_EQ(rows(*leaves->tableView())[0], "四则运算|共45题");

  // Clearing the journal leaves only the chapter's own request for the path check.
  clearJournal();
  ASSERT_TRUE(tapRowNamed(*leaves->tableView(), "四则运算"));
  EXPECT_EQ(paths("/Chapter/Test/"), (std::vector<std::string>{"exam/GKSample/Chapter/Test/1221"}));
  ExammingViewController* exam = answeringOnTop();
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(exam->currentMode(), AnsweringMode::Practice);
  EXPECT_EQ(exam->chapterID(), "1221");
  ASSERT_EQ(exam->testPager()->testArray().size(), 45u);

  // Right, wrong, right.
  const auto& tests = exam->testPager()->testArray();
  // Question 0 is answered right, 1 wrong and 2 right. next() runs only after the first two, so
  // question 2 is on show when the test submits.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Questions& q = *exam->testPager()->currentTest();
    ASSERT_EQ(&q, tests[static_cast<std::size_t>(i)].get());
    ASSERT_EQ(q.type, "ATEST");
    ASSERT_TRUE(command(*exam, "replyclick/" + (i == 1 ? wrongLetter(q) : q.Answer)));
    EXPECT_EQ(q.state, i == 1 ? AnswerState::Wrong : AnswerState::Right);
    if (i < 2) {
      ASSERT_TRUE(next(*exam));
    }
  }
  EXPECT_EQ(replyLogs().size(), 1u) << "practice logs the wrong answer at once";

  submit(*exam);
  if (HasFatalFailure()) return;
  // Three answered of 45: the count is of answered questions, not of the whole set.
  EXPECT_EQ(exam->testResultVC()->lblYIDACount()->text(), "本次答题数量 : 3题");
  ASSERT_TRUE(h().tap(*exam->testResultVC()->exitButton()));
  run(0.5);
  settleRequests();

  // Back on the chapter's level, which reads the results again.
  ASSERT_EQ(h().topScreen(), leaves);
  // 2 right of 3 answered is 66.7%, shown as 67%; the level re-reads the results when the
  // answering screen is left.
  EXPECT_EQ(rows(*leaves->tableView())[0], "四则运算|共45题(答对：2题，正确率：67%)");
  EXPECT_EQ(cell(*leaves->tableView(), 0)->textLabel()->textColor(), ui::Color::orange());
  EXPECT_EQ(cell(*leaves->tableView(), 1)->textLabel()->textColor(), ui::Color::black());
}

// A chapter's set as large as a subject's whole set, ten times over: built off the main thread, opened at
// its first question, paged, answered, its card shown, and the run kept when the user leaves; one past
// the limit is told with its reason, and nothing opens.
TEST_F(Road, AWholeSubjectsSetOpensInPracticeAndOnePastTheLimitIsTold) {
  // growBank fills the bank with 130,000 questions and returns their IDs as one comma-joined list,
  // used as the session's ATestid.
  constexpr std::size_t kCount = 130000;
  const std::string ids = testsupport::growBank(AppPaths::dbSavePath() + "/" + review_test::kSubject + ".db", kCount);
  ASSERT_FALSE(ids.empty());
  const std::string chapterPath = "/api/1.0/json/exam/GKSample/Chapter/Test/111";
  // Builds a chapter reply with one single-choice session listing `list` as its questions.
  auto chapterReply = [](const std::string& list) {
    return R"({"Body":{"ID":111,"Name":"地理常识","Sessions":[{"Type":"ATEST","StyleID":1,"Style":"单选题",)"
           R"("Description":"每题只有一个正确答案。","ATestid":")" +
           list + R"("}]},"Message":"","LoginState":1})";
  };
  auto* hub = push<SimulateExamsViewController>(SimulateExamsViewController::kIdentifier);
  ASSERT_NE(hub, nullptr);
  ASSERT_TRUE(tapButton(hub->btnChapterPratice()));
  for (const char* name : {"常识综合", "人文常识"}) {
    auto* level = topAs<ChaptListViewController>();
    ASSERT_NE(level, nullptr) << name;
    ASSERT_TRUE(tapRowNamed(*level->tableView(), name));
  }
  auto* leaves = topAs<ChaptListViewController>();
  ASSERT_NE(leaves, nullptr);

  // These are atomics because the hook runs on whichever thread builds the set.
  std::atomic<int> builds = 0, buildsOnMain = 0;
  {
    // The hook is installed only for this block; the restorer puts the previous one back when the
    // block ends.
    const rl::ScopedRestorer hook = TestBuilder::setBuildHookForTesting([&] {
      ++builds;
      if (rl::RunLoop::isMainThread()) ++buildsOnMain;
    });
    fault(core::Dictionary{{"path", chapterPath}, {"body", chapterReply(ids)}});
    ASSERT_TRUE(tapRowNamed(*leaves->tableView(), "地理常识"));
  }
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(buildsOnMain, 0) << "the set is built on a worker";
  EXPECT_EQ(alertText(), "");
  ExammingViewController* exam = answeringOnTop();
  ASSERT_NE(exam, nullptr);
  const QuestionsArray& tests = exam->testPager()->testArray();
  ASSERT_EQ(tests.size(), kCount);
  EXPECT_EQ(exam->currentIndex(), 0);
  ASSERT_NE(currentPage(*exam), nullptr) << "the first question's page is built";
  EXPECT_FALSE(exam->nextButton()->isHidden());

  // Paged and answered as any set.
  ASSERT_TRUE(next(*exam));
  EXPECT_EQ(exam->currentIndex(), 1);
  Questions& second = *exam->testPager()->currentTest();
  ASSERT_EQ(&second, tests[1].get());
  ASSERT_TRUE(command(*exam, "replyclick/" + second.Answer));
  EXPECT_EQ(second.state, AnswerState::Right);

  // The card numbers the whole set; its rows are made as they show.
  exam->hiddenMoreView();
  ASSERT_TRUE(h().tap(*exam->btnCard()));
  run(0.5);
  auto* card = topAs<QuestionCardViewController>();
  ASSERT_NE(card, nullptr);
  // One question is answered, so 全部 shows 130000 and 未答 shows 129999.
  EXPECT_EQ(card->trainSegmented()->titleForSegmentAtIndex(0), "全部(130000)");
  EXPECT_EQ(card->trainSegmented()->titleForSegmentAtIndex(2), "未答(129999)");
  ui::TableView& table = *card->contentTableVC();
  ASSERT_EQ(table.numberOfSections(), 1);
  // The expected row count comes from the card's own helpers, so it follows the table's width
  // rather than a fixed column count.
  const int perLine = QuestionCardViewController::columns(table.bounds().width());
  const int rowCount = table.numberOfRowsInSection(0);
  EXPECT_EQ(rowCount, QuestionCardViewController::rowsOf(static_cast<int>(kCount), perLine));
  // The data source is asked directly for the last row, which is far below the visible ones; its
  // last button must be numbered 130000.
  const std::shared_ptr<ui::TableViewCell> last = table.dataSource()->cellForRowAtIndexPath(table, {0, rowCount - 1});
  ASSERT_NE(last, nullptr);
  std::vector<std::string> lastNumbers;
  for (const auto& v : last->contentView().subviews())
    if (auto* b = dynamic_cast<ui::Button*>(v.get())) lastNumbers.push_back(b->currentTitle());
  ASSERT_FALSE(lastNumbers.empty());
  EXPECT_EQ(lastNumbers.back(), "130000");
  // Button 7 is question seven, so the answering screen returns at index 6.
  ui::Button* seven = h().find<ui::Button>([](const ui::Button& b) { return b.currentTitle() == "7"; });
  ASSERT_NE(seven, nullptr);
  ASSERT_TRUE(h().tap(*seven));
  run(0.5);
  ASSERT_EQ(h().topScreen(), exam);
  EXPECT_EQ(exam->currentIndex(), 6);

  // Leaving keeps the run in the learning history, every question of it.
  ASSERT_TRUE(h().tapBarButton("返回"));
  run(0.5);
  settleAll();
  {
    rl::ScopedAllowBlocking test;
    // Flushing inside the ScopedAllowBlocking scope makes the pending record write reach the file.
    core::PropertyListWriter::shared().flush();
    const auto path = LearningRecordFile::pathFor(AppPaths::learningRecordSavePath(), "user01");
    ASSERT_TRUE(path);
    const core::Value records = LearningRecordFile(*path).records(review_test::kSubject);
    ASSERT_EQ(records.size(), 1u);
    const core::Value replies = records[0]["ReplyRecord"]["TestsRecord"];
    ASSERT_EQ(replies.size(), kCount);
    // Question 1's reply is the answer given; question 2 was never answered, so its reply is
    // empty.
    EXPECT_EQ(replies[1]["Reply"].toString(), second.Answer);
    EXPECT_EQ(replies[2]["Reply"].toString(), "");
  }

  // A set past the limit: told, and the chapter list stays.
  fault(core::Dictionary{{"path", chapterPath}, {"body", chapterReply(ids + "," + ids + "," + ids + "," + ids)}});
  ASSERT_TRUE(tapRowNamed(*leaves->tableView(), "地理常识"));
  EXPECT_EQ(alertText(), "提示|这组题目列出了520,000道题，超过了一次最多能打开的500,000道，无法打开。");
  ASSERT_TRUE(press("确定"));
  EXPECT_EQ(h().topScreen(), leaves);
}

TEST_F(Road, ASimulatedExamIsAskedForAnsweredAndLogged) {
  auto* hub = push<SimulateExamsViewController>(SimulateExamsViewController::kIdentifier);
  ASSERT_NE(hub, nullptr);
  ASSERT_TRUE(tapButton(hub->btnExamSetting()));
  auto* subjects = topAs<ExamSetting1ViewController>();
  ASSERT_NE(subjects, nullptr);
  ASSERT_TRUE(tapButton(subjects->btnNext()));
  auto* styles = topAs<ExamSetting2ViewController>();
  ASSERT_NE(styles, nullptr);
  ASSERT_GE(styles->styleList().size(), 2u);
  ui::TableViewCell* first = styles->mytableview()->cellForRowAtIndexPath({0, 0});
  ASSERT_NE(first, nullptr);
  auto* field = dynamic_cast<ui::TextField*>(first->viewWithTag(ExamSetting2ViewController::kCountFieldTag));
  ASSERT_NE(field, nullptr);
  // Five questions of the first style; the other styles are left without a count.
  ASSERT_TRUE(h().type(*field, "5"));
  clearJournal();
  ASSERT_TRUE(tapButton(styles->btnStart()));

  // The journal was cleared just before, so the only VirtualExam request is the one Start sent.
  const auto asked = requests("VirtualExam");
  ASSERT_EQ(asked.size(), 1u);
  const core::Value body = JSONValue(asked[0]["body"].toString());
  EXPECT_EQ(body["Sbjs"].toString(), "11,12");
  EXPECT_EQ(body["KeyWord"][0]["Value"].toInt(), 5);
  // toInt(-1) makes a missing second value read -1, so the check needs an explicit 0.
  EXPECT_EQ(body["KeyWord"][1]["Value"].toInt(-1), 0);

  ExammingViewController* exam = answeringOnTop();
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(exam->currentMode(), AnsweringMode::Exam);
  EXPECT_EQ(exam->functionState(), FunctionModule::SimulatedExam);
  // The set holds the 5 typed into the first style.
  ASSERT_EQ(exam->testPager()->testArray().size(), 5u);
  Questions& q = *exam->testPager()->currentTest();
  ASSERT_TRUE(command(*exam, "replyclick/" + q.Answer));
  ASSERT_TRUE(next(*exam));
  Questions& q2 = *exam->testPager()->currentTest();
  ASSERT_TRUE(command(*exam, "replyclick/" + wrongLetter(q2)));
  EXPECT_TRUE(replyLogs().empty()) << "an exam logs nothing before it is submitted";

  submit(*exam);
  if (HasFatalFailure()) return;
  const auto logs = replyLogs();
  ASSERT_EQ(logs.size(), 1u);
  // Two of the five were answered, and one of them right.
  EXPECT_EQ(logs[0]["TestNum"].toString(), "2") << "the answered questions";
  EXPECT_EQ(logs[0]["RightTestNum"].toString(), "1");
  EXPECT_EQ(logs[0]["TestKind"].toInt(), 2);
  // rfind at position 0 checks that the caption starts with 模拟考试[.
  EXPECT_EQ(logs[0]["Caption"].toString().rfind("模拟考试[", 0), 0u) << logs[0]["Caption"].toString();
  std::vector<std::string> logged;
  // The IsRight values are in answer order: the right first answer, then the wrong second.
  for (const core::Value& e : logs[0]["ReplyLogArr"].array()) logged.push_back(e["IsRight"].toString());
  EXPECT_EQ(logged, (std::vector<std::string>{"True", "False"}));
}

}  // namespace
}  // namespace practice_test
