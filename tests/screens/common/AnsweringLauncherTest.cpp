// The one way into the answering screen: what every screen's launch hands the screen it opens, and when
// nothing opens. The screen made under "examming" is a recording stand-in.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/AnsweringLauncher.h"
#include "tests/app/pagehelper/AnsweringScreenDouble.h"
#include "ui/NavigationController.h"
#include "ui/test/Harness.h"

using answering_double::RecordingAnsweringScreen;

namespace {

// Builds a question with only its AllTestID set. A fresh question with an id already in tests_
// still counts as not in the set (see "a question not in the set"), so the launcher matches the
// chosen question by object, not by id.
std::shared_ptr<Questions> question(const std::string& aid) {
  auto q = std::make_shared<Questions>();
  q->AllTestID = aid;
  return q;
}

class AnsweringLauncherTest : public ::testing::Test {
 protected:
  // The recorder is registered before the harness shows nav_, so each launch in a test finds a
  // RecordingAnsweringScreen under AnsweringLauncher::kIdentifier.
  void SetUp() override {
    registerRecorder();
    h_.setRoot(nav_);
    h_.settle();
  }
  // Called again at the start of each case of OpensNothingItCannotOpen, because a case's before
  // step may have replaced or removed this registration.
  static void registerRecorder() {
    VDViewControllerFactory::registerScreen(AnsweringLauncher::kIdentifier, [](const std::string&) {
      return std::make_shared<RecordingAnsweringScreen>();
    });
  }
  // Removes the registration so that no later test gets the recording screen under the launcher's
  // identifier.
  void TearDown() override { VDViewControllerFactory::unregisterScreen(AnsweringLauncher::kIdentifier); }

  // The answering screen on top of the list's navigation, or nullptr when the list is still on top.
  RecordingAnsweringScreen* opened() {
    // Settles first so that a push has finished. The cast yields nullptr while list_ is still on
    // top, or when the top screen is of any other class.
    h_.settle();
    return dynamic_cast<RecordingAnsweringScreen*>(nav_->topViewController());
  }
  // Keeps the pager's order, so a comparison checks both which questions were handed over and
  // their order.
  std::vector<std::string> aids(const TestPager& pager) {
    std::vector<std::string> out;
    for (const auto& q : pager.testArray()) out.push_back(q->AllTestID);
    return out;
  }

  ui::test::Harness h_;
  // The list's own context: its factory makes the answering screen.
  std::shared_ptr<AppContext> context_ = AppContext::make({});
  // list_ is the root of nav_, so a launch from list_ pushes onto nav_ and anything pushed shows
  // as nav_'s top.
  std::shared_ptr<ui::ViewController> list_ = std::make_shared<ui::ViewController>();
  std::shared_ptr<ui::NavigationController> nav_ = std::make_shared<ui::NavigationController>(list_);
  // Const and shared by every case, so tests_[1] and tests_[2] are the very objects held in the
  // set and count as members of it.
  const QuestionsArray tests_ = {question("1001"), question("1002"), question("1003")};
};

TEST_F(AnsweringLauncherTest, OpensAtTheChosenQuestionThenTheCallersProperties) {
  struct Case {
    const char* name;
    std::shared_ptr<Questions> current;
    const char* shownFirst;
  };
  // With nullptr as the current question the pager starts at the first one (1001); with tests_[2]
  // it starts at 1003. In both cases the pager holds all three questions.
  const Case cases[] = {{"no choice: the first", nullptr, "1001"}, {"the chosen one", tests_[2], "1003"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pops back to list_ so that each case starts with a single screen on the stack.
    nav_->popToRootViewController(false);
    // The callback runs after the launcher's setTestPager:, so its calls come after that one in
    // `calls`. AnsweringMode::Exam is recorded as setOriginalMode:1.
    ASSERT_TRUE(AnsweringLauncher::open(*context_, *list_, tests_, c.current, [](AnsweringScreen& screen) {
      screen.setOriginalMode(AnsweringMode::Exam);
      screen.setIsAllow(false);
    }));
    RecordingAnsweringScreen* shown = opened();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->pager(), nullptr);
    EXPECT_EQ(aids(*shown->pager()), (std::vector<std::string>{"1001", "1002", "1003"}));
    EXPECT_EQ(shown->pager()->currentTest()->AllTestID, c.shownFirst);
    // The pager first: the screen's properties may read it.
    EXPECT_EQ(shown->calls,
              (std::vector<std::string>{"setTestPager:", "setOriginalMode:1", "setIsAllow:NO"}));
  }
}

TEST_F(AnsweringLauncherTest, OpensNothingItCannotOpen) {
  // elsewhere has no navigation controller, so open has nothing to push onto and must return
  // false.
  auto elsewhere = std::make_shared<ui::ViewController>();  // on no navigation controller
  struct Case {
    const char* name;
    std::function<bool()> launch;
    std::function<void()> before;
  };
  // Every case must return false and leave nav_ holding list_ alone.
  const Case cases[] = {
      {"no questions", [&] { return AnsweringLauncher::open(*context_, *list_, {}, nullptr, {}); }, {}},
      {"a question not in the set",
       [&] { return AnsweringLauncher::open(*context_, *list_, tests_, question("1001"), {}); },
       {}},
      {"no navigation controller",
       [&] { return AnsweringLauncher::open(*context_, *elsewhere, tests_, nullptr, {}); },
       {}},
      {"a screen that is no answering screen",
       [&] { return AnsweringLauncher::open(*context_, *list_, tests_, nullptr, {}); },
       [] {
         // The factory succeeds here, but what it makes is not an AnsweringScreen, so the launcher
         // has to refuse it.
         VDViewControllerFactory::registerScreen(AnsweringLauncher::kIdentifier, [](const std::string&) {
           return std::make_shared<ui::ViewController>();
         });
       }},
      {"no screen under the identifier",
       [&] { return AnsweringLauncher::open(*context_, *list_, tests_, nullptr, {}); },
       [] { VDViewControllerFactory::unregisterScreen(AnsweringLauncher::kIdentifier); }},
      {"a stored run without questions",
       [&] { return AnsweringLauncher::resume(*context_, *list_, RestoredRun{}, {}); },
       {}},
      {"reading without a chosen question",
       [&] {
         // The set is not empty; the only thing missing is the chosen question, and that alone
         // makes openReading refuse.
         return AnsweringLauncher::openReading(*context_, *list_, tests_, nullptr, FunctionModule::FindTest,
                                               "搜索", {});
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registerRecorder();
    if (c.before) c.before();
    // Keeps the factory's log out of the test output; what was captured is not checked.
    testing::internal::CaptureStderr();  // the factory logs a missing screen
    EXPECT_FALSE(c.launch());
    testing::internal::GetCapturedStderr();
    h_.settle();
    EXPECT_EQ(nav_->topViewController(), list_.get());
    EXPECT_EQ(nav_->viewControllers().size(), 1u);
  }
}

TEST_F(AnsweringLauncherTest, ResumesAStoredRunAtItsQuestion) {
  RestoredRun run;
  run.tests = tests_;
  run.currentTest = tests_[1];
  // The stored run's reply record reaches the screen, as the setChapterName:第一章 call checked below
  // shows.
  run.replyRecord = core::Dictionary{{"ExamingMode", 2}, {"ChapterName", "第一章"}};
  ASSERT_TRUE(AnsweringLauncher::resume(*context_, *list_, run,
                                        [](AnsweringScreen& screen) { screen.setIsAllow(true); }));
  RecordingAnsweringScreen* shown = opened();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->pager()->currentTest()->AllTestID, "1002");
  ASSERT_FALSE(shown->calls.empty());
  EXPECT_EQ(shown->calls.front(), "setTestPager:");
  EXPECT_EQ(shown->calls.back(), "setIsAllow:YES") << "the caller's properties come after the run's";
  EXPECT_NE(std::find(shown->calls.begin(), shown->calls.end(), "setChapterName:第一章"), shown->calls.end());
}

TEST_F(AnsweringLauncherTest, ReadsAListPageFromTheChosenQuestion) {
  // openReading takes no callback. The expected calls show that it sets the mode, redo mode,
  // function state, chapter name and JSON between the pager and a setIsAllow:NO of its own.
  ASSERT_TRUE(AnsweringLauncher::openReading(*context_, *list_, tests_, tests_[1], FunctionModule::Favourites,
                                             "我的收藏", core::Dictionary{{"Body", core::Array{}}}));
  RecordingAnsweringScreen* shown = opened();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->pager()->currentTest()->AllTestID, "1002");
  EXPECT_EQ(shown->calls, (std::vector<std::string>{"setTestPager:", "setOriginalMode:2", "setRedoMode:0",
                                                    "setFunctionState:4", "setChapterName:我的收藏",
                                                    "setTestsJSON:", "setIsAllow:NO"}));
  // The dictionary passed in reaches the screen as testsJSON, with its Body still an array.
  EXPECT_TRUE(shown->testsJSON["Body"].isArray());
}

}  // namespace
