#pragma once
// ExammingViewController ("examming"): the one screen on which every question set is answered, read or
// redone. A launcher makes it with the screen factory, sets the launch properties (AnsweringScreen) and
// pushes it; the pager must hold at least one question (with none, nothing is built).
//
// Pages: the strip of three pages (PageStrip) holds the paging scroll view, the three page views and
// their page controllers; a full build (on entry, from the card, refreshView and redo) loads the question
// and its neighbours behind the progress overlay, and once it has loaded the group instructions of the
// question show and the previous and next buttons appear.
//
// Moves (PageMove): the buttons and the swipes move between the pages, re-using the view left behind.
// While a move or any page load runs, the screen takes no touches (and the keys wait). After each move
// the pager's currentTest is the question on show, its group instructions show once per screen, and the
// last-learning record is saved.
//
// The keyboard: after every move and every full build the focus goes to the question on show (its page:
// kAccessibilityLayoutChangedNotification), wherever it was; Escape does what the back button does
// (accessibilityPerformEscape); while the keyboard's focus ring shows, the navigation bar stays where it
// is (it does not follow a page scrolled up, and comes back when the ring comes), so the keys always
// reach its buttons.
//
// Tools (the page's commands and the options panel): favourite toggle (favClick), redo (againTest),
// explanations (analysisClick), the question's notes (openMyNote, "allNote"), error feedback
// ("errorFeedback"), settings ("softSetting"), the answer card ("questionCard"); the keep-screen-lit
// setting; the group-instructions banner (StyleExplainBanner). A favourite (FavouriteToggle) changes the
// question's flag and the page's star at once and is taken back when the server refuses it or does not
// answer. The notes screen (QuestionNotesOpener) is pushed once, when both note requests have answered
// (their own counter, not the page counter).
//
// Submission and records (ExammingViewControllerSubmission.cpp): markClick checks what is unanswered
// and submits; markExamPapers opens the result screen over the window (TestResultViewController) and,
// in exam mode or for one wrong practice answer, sends the reply log (ReplyLogRequest). The run's
// recorder (RunRecorder) stores a run the user leaves in the learning history and rewrites the run in
// progress after every move and answer, which a submission deletes; the screen hands it the run as it
// stands (currentRun). Nothing is stored or sent for a guest.
//
// Main thread only (checked). Page completions and server replies that arrive after the screen is gone are
// dropped (the parts that wait for them go with it).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "questions/AnsweringScreen.h"
#include "questions/RunRecorder.h"
#include "screens/answering/AnsweringSettingsDelegate.h"
#include "screens/answering/QuestionCardHost.h"
#include "screens/answering/TestHtmlPageOwner.h"
#include "screens/answering/TestResultViewDelegate.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"

class BaseTestHtmlViewController;
class FavouriteToggle;
class PageMove;
class PageStrip;
class ProgressHUD;
class QuestionNotesOpener;
class SimulationExam;
class StyleExplainBanner;
class TestResultViewController;
namespace ui {
class NavigationBar;
}

class AppContext;

class ExammingViewController : public ui::ViewController,
                               public AnsweringScreen,
                               public TestHtmlPageOwner,
                               public TestResultViewDelegate,
                               public AnsweringSettingsDelegate,
                               public ui::ScrollViewDelegate,
                               public QuestionCardHost {
 public:
  static constexpr const char* kIdentifier = "examming";
  static constexpr double kBarHeight = 44;
  static constexpr const char* kPreviousTitle = "上一题";
  static constexpr const char* kNextTitle = "下一题";
  static constexpr const char* kCardTitle = "答题卡";
  static constexpr const char* kSettingTitle = "设置";

  explicit ExammingViewController(std::shared_ptr<AppContext> context);
  ~ExammingViewController() override;
  std::shared_ptr<AppContext> appContext() const override { return context_; }
  std::string className() const override { return "ExammingViewController"; }

  // ---- launch properties ----
  void setTestPager(std::shared_ptr<TestPager> pager) override { testPager_ = std::move(pager); }
  void setOriginalMode(AnsweringMode mode) override { originalMode_ = mode; }
  void setRedoMode(AnsweringMode mode) override { redoMode_ = mode; }
  void setFunctionState(FunctionModule module) override { functionState_ = module; }
  void setChapterName(const std::string& name) override { chapterName_ = name; }
  void setChapterID(const std::string& id) override { chapterID_ = id; }
  void setTestsJSON(const core::Value& json) override { testsJSON_ = json; }
  void setIsAllow(bool v) override { isAllow_ = v; }
  void setIsChapterTest(bool v) override { isChapterTest_ = v; }
  void setUnSaveRecord(bool v) override { unSaveRecord_ = v; }
  AnsweringMode originalMode() const { return originalMode_; }
  AnsweringMode redoMode() const { return redoMode_; }
  std::optional<FunctionModule> functionState() const { return functionState_; }
  const std::string& chapterName() const { return chapterName_; }
  const std::string& chapterID() const { return chapterID_; }
  const core::Value& testsJSON() const { return testsJSON_; }
  bool isAllow() const { return isAllow_; }
  bool isChapterTest() const { return isChapterTest_; }
  bool unSaveRecord() const { return unSaveRecord_; }

  // ---- what the pages read (TestHtmlPageOwner) ----
  std::shared_ptr<TestPager> testPager() const override { return testPager_; }
  AnsweringMode currentMode() const override { return currentMode_; }
  bool isShowExplain() const override { return isShowExplain_; }
  bool isFirstHud() const override;
  std::shared_ptr<ui::WebView> pageWebView(int index) const override;
  std::shared_ptr<ui::ScrollView> pageScrollView() const override;

  // ---- screen state ----
  double startTime() const { return startTime_; }  // clock time of the last loadMainView
  // The strip's pages still loading, and its page controllers (index 1 to 3; nullptr before a page was
  // made in that view).
  int loadNumber() const;
  std::shared_ptr<BaseTestHtmlViewController> basetestVC(int index) const;
  // The move's: swipes ignored until the next move; points moved so far by a button move.
  bool isTouch() const;
  int scrollSlide() const;
  // The group instructions shown so far (StyleExplainBanner).
  const std::vector<std::string>& style_ExplainArr() const;
  // The index of the question at the scroll view's offset.
  int currentIndex() const;
  ui::Button* previousButton() const { return previousButton_.get(); }
  ui::Button* nextButton() const { return nextButton_.get(); }
  // The foot's middle button: its picture follows the mode ("ic_t_submit" in exam mode, "ic_t_wrongredo"
  // otherwise) and it sends markClick with itself as the sender (the submission in exam mode, an error
  // report otherwise).
  ui::Button* btnExplain() const { return btnExplain_.get(); }
  // The mark button (picture "ic_t_submit2", left of btnExplain): the submission as the page's own mark
  // tool sends it. It shows in practice mode, the mode in which the page offers marking from every
  // question (exam mode submits through btnExplain; reading mode has nothing to mark).
  ui::Button* btnMark() const { return btnMark_.get(); }
  ui::Button* btnCard() const { return btnCard_.get(); }
  ui::Button* btnSetting() const { return btnSetting_.get(); }
  ui::View* optionsView() const { return optionsView_.get(); }
  bool isMoreViewHidden() const { return isMoreViewHidden_; }
  // The group-instructions banner on show (nullptr when none).
  ProgressHUD* styleHud() const;

  // ---- life cycle ----
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- modes and building ----
  void loadMainView(AnsweringMode mode);
  void changeExamMode(AnsweringMode mode, bool reset);
  void skipTestWithIndex(int index) override;
  void refreshView() override;
  // A full build at the question of `index`: initialize makes the strip's three page views first.
  void initialize(int index);
  void resetScrollView(int index);

  // ---- moves (the buttons' actions) ----
  void nextClick();
  void previousClick();

  // ---- bars and panels ----
  void setNavigationBarHidden();
  // Escape: back, as the back button.
  bool accessibilityPerformEscape() override;
  // Where the navigation bar goes when a page scrolls vertically from lastOffsetY to offsetY: the bar
  // follows the page up (not above -(barHeight + statusBar)) while the reader moves down, and comes back
  // (not below min(statusBar, topInsetY)) when the reader moves up, unless the page is at its bottom end.
  // `tall`: the page's content is taller than the page less the bar and the status bar.
  struct BarInput {
    double barY, barHeight, statusBarHeight, topInsetY, lastOffsetY, offsetY;
    bool tall, atBottom;
  };
  static double followingBarY(const BarInput& in);
  void hiddenMoreView();
  void hideView();
  // The foot buttons' actions: markClick with btnExplain as the sender; the submission (no sender).
  void explainButtonClick();
  void markButtonClick();
  void backClick();

  // ---- tools ----
  void favClick() override;
  void againTest() override;
  void analysisClick() override;
  void openMyNote() override;
  void errorFeedback() override;
  void settingClick();
  void cardClick();
  void enableScreenLight(bool enable) override;
  // The group instructions of the question at `index` (StyleExplainBanner), while the screen is up.
  void showStyle_Explain(int index);
  void hideStyleHud();

  // ---- submission and records (ExammingViewControllerSubmission.cpp) ----
  static constexpr const char* kNothingAnswered = "您还没有对任何一题作答，请答题后再提交。";
  static constexpr const char* kConfirmTitle = "确认";
  // The submission from the page (no sender).
  void markClick() override;
  // A submission sent by a button of the screen (btnExplain): outside exam mode it is no submission but an
  // error report on the question shown; nullptr is the page's submission.
  void markClick(ui::Control* sender);
  // false: finish the run (result screen; the reply log in exam mode); true: log only the current
  // question (a wrong practice answer), no result screen.
  void markExamPapers(bool onlyCurrent) override;
  int getFunctionModule() const;
  std::string getCaption() const;
  void resultBrowseClick() override;
  void resultViewExitClick() override;
  // The run in progress, rewritten (RunRecorder) unless the screen keeps no such record.
  void saveToLastLearningRecord() override;
  // The current question's id in the learning record made last.
  const std::string& chapterCurrentID() const { return recorder_.chapterCurrentID(); }
  std::shared_ptr<TestResultViewController> testResultVC() const { return testResultVC_; }
  std::shared_ptr<SimulationExam> examBll() const { return examBll_; }
  void presentImageBrowser(std::shared_ptr<ui::ViewController> browser) override;

  // ---- scroll views: the strip's swipes (the move's), the pages' own vertical scrolling for the bar ----
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 private:
  std::shared_ptr<TestHtmlPageOwner> asOwner();
  const QuestionsArray& tests() const;
  int testCount() const;
  int indexOf(const std::shared_ptr<Questions>& test) const;  // 0 when not in the set
  void setInteraction(bool enabled);  // the strip scrolls and the screen takes touches, or neither
  void pagesLoaded();                 // every page of the strip has loaded
  void pagesBuilt(int index);         // a full build has loaded
  void moveFinished();                // a move has ended
  void focusOnQuestion();             // the keyboard's focus to the question on show
  bool keysInUse() const;             // the keyboard's focus ring shows
  void keepBarInPlace();              // the navigation bar back where it stands (the keys reach it)
  void runVisiblePageScript(int jsType);
  void showFavourite(const std::shared_ptr<Questions>& test, bool fav);  // the page's star
  void pushScreen(const std::shared_ptr<ui::ViewController>& screen);
  ui::NavigationBar* navigationBar() const;

  // launch properties
  std::shared_ptr<TestPager> testPager_;
  AnsweringMode originalMode_ = AnsweringMode::Practice;
  AnsweringMode redoMode_ = AnsweringMode::Practice;
  std::optional<FunctionModule> functionState_;
  std::string chapterName_;
  std::string chapterID_;
  core::Value testsJSON_;
  bool isAllow_ = false;
  bool isChapterTest_ = false;
  bool unSaveRecord_ = false;

  // state
  AnsweringMode currentMode_ = AnsweringMode::Practice;
  bool isShowExplain_ = false;
  double startTime_ = 0;
  // The strip of pages and the move between them, made with the view.
  std::shared_ptr<PageStrip> strip_;
  std::shared_ptr<PageMove> move_;
  // The window keeps its status strip outside the screens: nothing stands above the bar, from the
  // first layout (which runs before the screen appears) on.
  double statusBarHeight_ = 0;
  double topInset_Y_ = 0;
  bool isFirstEnter_ = true;
  double lastOffsetY_ = 0;
  std::shared_ptr<StyleExplainBanner> banner_;

  // buttons and panels
  std::shared_ptr<ui::Button> previousButton_, nextButton_, btnExplain_, btnMark_, btnCard_, btnSetting_,
      bgBtn_;
  std::shared_ptr<ui::View> bg_moreView_, optionsView_;
  bool isMoreViewHidden_ = true;

  // tools
  std::shared_ptr<FavouriteToggle> favourite_;
  std::shared_ptr<QuestionNotesOpener> notes_;

  // submission and records
  // The run as it stands and whose it is: the one place the screen reads the logged-in user, the chosen
  // subject, the module and the record folders.
  RunRecorder::Run currentRun() const;
  RunRecorder recorder_;
  std::shared_ptr<TestResultViewController> testResultVC_;
  std::shared_ptr<SimulationExam> examBll_;
  std::shared_ptr<AppContext> context_;
};
