/*
 * Runs the practice hub, where each of four buttons leads through enter. enter first requires the
 * chosen bank on the device, and starts the download otherwise. It then stores the entry's module
 * on the shell and asks the home screen, asynchronously, whether a record of that module exists.
 * With a record it offers to resume the stored run; without one it logs the entry's event and
 * pushes its screen. pushEntryScreen later reads the chapter buttons' selected state to set the
 * chapter list's test mode and title. Callbacks hold the screen weakly and do nothing once it is
 * gone.
 */
#include "screens/practice/SimulateExamsViewController.h"

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppShell.h"
#include "app/BankDownload.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/MainInterfaceScreen.h"
#include "screens/practice/ChaptListViewController.h"
#include "screens/practice/PracticeLaunch.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

constexpr const char* kChapterBackTitle = "章节练习";

}  // namespace

SimulateExamsViewController::SimulateExamsViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void SimulateExamsViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::rgb255(238, 238, 238));
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  // Made holds a reference to each button member, so the loop creates and stores all four buttons
  // in place.
  struct Made {
    std::shared_ptr<ui::Button>& button;
    const char* title;
    ui::Color colour;
  };
  const Made buttons[] = {
      {btnExamSetting_, "模拟考试", ui::Color::rgb255(52, 120, 200)},
      {btnChapter_, "章节测试", ui::Color::rgb255(230, 126, 34)},
      {btnChapterPratice_, "章节练习", ui::Color::rgb255(39, 160, 90)},
      {btnFastLearning_, "快速学习", ui::Color::rgb255(142, 68, 173)},
  };
  // Each button is 70 tall and y grows by 90, leaving a 20-point gap, so the buttons start at y
  // 30, 120, 210 and 300.
  double y = 30;
  for (const Made& m : buttons) {
    m.button = std::make_shared<ui::Button>(ui::Rect{30, y, 260, 70});
    m.button->setTitle(m.title);
    m.button->setTitleColor(ui::Color::white());
    m.button->setBackgroundColor(m.colour);
    // Flexible side margins keep the 260-wide buttons at a fixed width while the root view
    // resizes.
    m.button->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin | ui::kAutoresizingFlexibleRightMargin);
    root->addSubview(m.button);
    y += 90;
  }
  btnExamSetting_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](SimulateExamsViewController& s) { s.toExamSetting1(); }));
  btnChapter_->addTarget(ui::ControlEvent::TouchUpInside,
                         ui::whileAlive(*this, [](SimulateExamsViewController& s) { s.toChapter(); }));
  btnChapterPratice_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](SimulateExamsViewController& s) { s.toChapterPratice(); }));
  btnFastLearning_->addTarget(
      ui::ControlEvent::TouchUpInside,
      ui::whileAlive(*this, [](SimulateExamsViewController& s) { s.toFastLearning(); }));
  setView(root);
}

void SimulateExamsViewController::viewDidLoad() {
  setTitle(kTitle);
  // This becomes the back title of every screen pushed from the hub.
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void SimulateExamsViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  // The resume offer follows the latest record.
  if (MainInterfaceScreen* home = homeScreen()) home->getLastLearningRecordByUser();
}

MainInterfaceScreen* SimulateExamsViewController::homeScreen() const {
  AppShell* app = context_->shell();
  // The result is null when there is no shell or its main interface is not a MainInterfaceScreen.
  // Callers then skip the record check.
  return app ? dynamic_cast<MainInterfaceScreen*>(app->mainInterfaceVC().get()) : nullptr;
}

// ---- entries ----

void SimulateExamsViewController::toExamSetting1() {
  // The Entry fields are, in order: module 2, isChapterOnExam 1, the screen identifier and the
  // statistics event.
  enter({2, 1, "examSetting1", VDAppStatistics::kSimulationExam});
}

void SimulateExamsViewController::toChapter() {
  // The selection is marked only when the bank is present, because otherwise enter only starts the
  // download. pushEntryScreen reads this selection later, even when "否" in the resume alert opens
  // the list.
  if (context_->paths().isHavefileName()) {
    btnChapter_->setSelected(true);
    btnChapterPratice_->setSelected(false);
  }
  enter({9, 0, ChaptListViewController::kIdentifier, VDAppStatistics::kChapterExam});
}

void SimulateExamsViewController::toChapterPratice() {
  if (context_->paths().isHavefileName()) {
    btnChapterPratice_->setSelected(true);
    btnChapter_->setSelected(false);
  }
  enter({1, 0, ChaptListViewController::kIdentifier, nullptr});
}

void SimulateExamsViewController::toFastLearning() { enter({10, 0, "fastLearnList", nullptr}); }

void SimulateExamsViewController::enter(const Entry& entry) {
  // Without the bank file the module is not stored and no screen opens.
  if (!context_->paths().isHavefileName()) {
    downLibrary();
    return;
  }
  if (AppShell* app = context_->shell()) app->setCurrentModule(entry.module);
  // This is 1 only after the exam-setting entry and 0 after the other three.
  isChapterOnExam_ = entry.isChapterOnExam;
  MainInterfaceScreen* home = homeScreen();
  // Without a home screen there is no resume question, and the entry opens at once.
  if (!home) {
    openEntry(entry);
    return;
  }
  // The resume question, or the entry, once the home screen knows the last record.
  home->isHaveRecord(entry.module, [weak = ui::weakScreen(*this), entry](bool have) {
    // The home screen may answer after this screen is gone. The weak reference then yields null
    // and nothing opens.
    auto self = weak.lock();
    if (!self) return;
    if (have)
      self->alertViewBlock(entry.identifier);
    else
      self->openEntry(entry);
  });
}

void SimulateExamsViewController::openEntry(const Entry& entry) {
  // Only the exam-setting and chapter-test entries carry an event.
  if (entry.event) VDAppStatistics::logEvent(entry.event);
  pushEntryScreen(entry.identifier);
}

void SimulateExamsViewController::pushEntryScreen(const std::string& identifier) {
  auto made = context_->factory().instantiateViewControllerWithIdentifier(identifier);
  ui::NavigationController* nav = navigationController();
  if (!made || !nav) return;
  // Both chapter entries share one identifier, so the button state tells them apart. With the
  // chapter-test button selected the list gets test mode 1 and "章节测试"; otherwise it gets 0 and
  // "章节练习".
  if (auto* list = dynamic_cast<ChaptListViewController*>(made.get())) {
    const bool test = btnChapter_->isSelected();
    list->setBackButtonTitle(kChapterBackTitle);
    list->setTestMode(test ? 1 : 0);
    list->setNavigationItemTitle(test ? "章节测试" : "章节练习");
  }
  nav->pushViewController(made, true);
}

void SimulateExamsViewController::alertViewBlock(const std::string& identifier) {
  const auto weak = ui::weakScreen(*this);
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kResumeMessage,
      [weak, identifier](bool cancelled, int) {
        auto self = weak.lock();
        if (!self) return;
        if (cancelled) {
          self->pushEntryScreen(identifier);
        } else if (MainInterfaceScreen* home = self->homeScreen()) {
          // This inner callback also holds the screen weakly, so a run restored after the hub is
          // gone is dropped.
          home->processingData([weak](RestoredRun run) {
            if (auto hub = weak.lock()) hub->pushToExamingVC(run);
          });
        }
      },
      "否", std::vector<std::string>{"是"});
  alert->show();
}

// When resume fails, the alert shows run.refusal, or the localized "nodataMessage" when refusal is
// empty.
void SimulateExamsViewController::pushToExamingVC(const RestoredRun& run) {
  // The run's questions may have left the bank since the offer was made.
  if (!AnsweringLauncher::resume(*context_, *this, run, {}))
    FailurePresenter::alert(core::localized("alertTitle"),
                            run.refusal.empty() ? core::localized("nodataMessage") : run.refusal, "OK");
}

void SimulateExamsViewController::downLibrary() {
  AppShell* app = context_->shell();
  // Without a shell no download starts. Otherwise the download is told whether the main interface
  // is being opened for the first time.
  if (!app) return;
  BankDownload::start(context_, {.isFirstOpenMain = app->isFirstOpenMain()});
}
