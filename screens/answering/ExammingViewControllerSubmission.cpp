// ExammingViewController: submission, the reply log and the learning records.
#include <cstdio>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDViewControllerFactory.h"
#include "model/FunctionModule.h"
#include "platform/core/Bundle.h"
#include "platform/core/DateFormatter.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"
#include "questions/ReplyLogRequest.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/PageStrip.h"
#include "screens/answering/TestResultViewController.h"
#include "service/SimulationExam.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

// Builds the confirmation text with the number of unanswered questions placed in it. It is shown
// only when some questions are unanswered, but not all.
std::string unansweredMessage(int count) {
  return "您还有" + std::to_string(count) + "题未作答，请在题卡中查看这些题目，强制交卷请按确定";
}

}  // namespace

// Takes one snapshot of the run for the recorder. With no session the user name is empty, which
// later stops the reply log in markExamPapers. With no shell the module is 0, and without a pager
// current is nullptr.
RunRecorder::Run ExammingViewController::currentRun() const {
  RunRecorder::Run run;
  const Session* session = context_->session();
  run.userName = session ? session->userName() : std::string();
  run.subjectEName = context_->subject().product.value;
  run.learningRecordDirectory = AppPaths::learningRecordSavePath();
  run.lastLearningRecordDirectory = AppPaths::lastLearningRecordSavePath();
  const AppShell* app = context_->shell();
  run.currentModule = app ? app->currentModule() : 0;
  run.mode = currentMode_;
  run.chapterName = chapterName_;
  run.tests = tests();
  run.current = testPager_ ? testPager_->currentTest() : nullptr;
  run.testsJSON = testsJSON_;
  run.now = context_->now();
  run.unSaveRecord = unSaveRecord_;
  return run;
}

void ExammingViewController::markClick(ui::Control* sender) {
  // Outside exam mode, a sender means btnExplain is acting as the error-report button, so this
  // opens error feedback instead of submitting. In exam mode, or with no sender, the submission
  // runs.
  if (sender && currentMode_ != AnsweringMode::Exam) {
    errorFeedback();
    return;
  }
  markClick();
}

void ExammingViewController::markClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  // The unanswered count picks one of three outcomes. Example: with 10 questions, 10 unanswered
  // shows the nothing-answered alert, 0 submits at once, and 3 asks for confirmation.
  int unanswered = 0;
  for (const auto& test : tests())
    if (test->state == AnswerState::NotAnswered) ++unanswered;
  // The alert's callback holds only a weak handle, so it does nothing if the screen is gone before
  // the user taps.
  const auto weak = ui::weakScreen(*this);
  if (unanswered == testCount()) {
    std::make_shared<UIAlertViewBlock>(core::Bundle::main().localizedString("alertTitle"), kNothingAnswered,
                                       nullptr, "确定", std::vector<std::string>{})
        ->show();
    return;
  }
  if (unanswered == 0) {
    // The result screen comes first. Then the run-in-progress record is deleted, because a
    // submitted run is not to be resumed.
    markExamPapers(false);
    recorder_.delectLastLearningRecord(currentRun());
    return;
  }
  std::make_shared<UIAlertViewBlock>(
      kConfirmTitle, unansweredMessage(unanswered),
      [weak](bool, int buttonIndex) {
        auto self = weak.lock();
        // Index 1 is the only extra button. Index 0 is the cancel button, which leaves the run as
        // it stands.
        if (!self || buttonIndex != 1) return;
        self->isMoreViewHidden_ = false;
        self->hiddenMoreView();
        // Only when isAllow_ is set is a forced submission also stored in the learning history.
        if (self->isAllow_) self->recorder_.saveToLearningRecord(self->currentRun());
        self->markExamPapers(false);
        self->recorder_.delectLastLearningRecord(self->currentRun());
      },
      "取消", std::vector<std::string>{"确定"})
      ->show();
}

void ExammingViewController::markExamPapers(bool onlyCurrent) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A full finish builds the result screen and lays its view over the key window.
  if (!onlyCurrent) {
    testResultVC_ = std::dynamic_pointer_cast<TestResultViewController>(
        context_->factory().instantiateViewControllerWithIdentifier(TestResultViewController::kIdentifier));
    if (testResultVC_) {
      testResultVC_->setCurrentMode(currentMode_);
      testResultVC_->setChapterID(chapterID_);
      testResultVC_->setIsChapterTest(isChapterTest_);
      testResultVC_->setDelegate(weakAs<TestResultViewDelegate>());
      if (ui::Application* app = ui::Application::current())
        app->keyWindow().addFrontView(testResultVC_->view().shared_from_this());
    }
    // Outside exam mode a full submission stops here and sends no log. With onlyCurrent true, the
    // log path is reached in any mode.
    if (currentMode_ != AnsweringMode::Exam) return;
  }
  // A guest, whose user name is empty, never sends a log.
  if (currentRun().userName.empty()) return;
  // The log is written from copies taken here; only the post runs on a worker.
  ReplyLogRequest::Run run;
  run.bank = context_->subject().product.value;
  run.caption = getCaption();
  run.chapterID = chapterID_;
  run.now = context_->now();
  // The start time is derived backwards from elapsed run-loop time. Example: if now is 1000 s
  // since 1970 and 300 s have passed since loadMainView set startTime_, the start is 700.
  run.startTime = core::Date{run.now.secondsSince1970 - (rl::RunLoop::main().now() - startTime_)};
  run.testKind = getFunctionModule();
  run.originalMode = originalMode_;
  run.redoMode = redoMode_;
  auto request = std::make_shared<ReplyLogRequest>(
      tests(), onlyCurrent && testPager_ ? testPager_->currentTest() : nullptr, run);
  // Nothing is sent when no question has an answer.
  if (!request->anyAnswered()) return;
  // The screen holds the service object, so it stays alive after this method returns.
  examBll_ = std::make_shared<SimulationExam>(context_->services());
  request->send(examBll_);
}

int ExammingViewController::getFunctionModule() const {
  // With no function state, 0 is passed on.
  return reportedFunctionModule(functionState_ ? static_cast<int>(*functionState_) : 0);
}

std::string ExammingViewController::getCaption() const {
  // Chapter practice uses the chapter name alone. Other modules append the current time, formatted
  // to the minute, in brackets.
  if (functionState_ == FunctionModule::ChapterPractice) return chapterName_;
  return chapterName_ + "[" + core::DateFormatter("yyyy-MM-dd HH:mm").format(context_->now()) + "]";
}

void ExammingViewController::resultBrowseClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Removes the result overlay and reloads the set in reading mode without a reset.
  if (testResultVC_) testResultVC_->view().removeFromSuperview();
  changeExamMode(AnsweringMode::Reading, false);
}

void ExammingViewController::resultViewExitClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Zeroes the strip's pending-load count and removes the result overlay before the screen is
  // popped.
  if (strip_) strip_->setLoadNumber(0);
  isAllow_ = true;
  if (testResultVC_) testResultVC_->view().removeFromSuperview();
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void ExammingViewController::saveToLastLearningRecord() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Rewrites the run-in-progress record from a fresh snapshot of the run.
  recorder_.saveToLastLearningRecord(currentRun());
}
