#pragma once
// MainSidePanelController: the side-panel container of the main screen (SidePanelController with the
// default settings), as the shell makes it (SidePanelContainer, AppDelegate::showMainVC): the home
// screen in a navigation controller in the centre, the "more" menu on the left.
//
// Each load of its view starts the background question-bank check (examineExam) that the shell hands
// in (BankCheck): the container knows neither the application delegate nor where banks are stored.
// Everything runs on the main thread but the file look-up of examineExam, which goes to a worker
// through rl::postTaskAndReply (platform/runloop/TaskAndReply.h: the rules for work off the main
// thread).

#include <memory>

#include "app/SidePanelContainer.h"
#include "widgets/SidePanelController.h"

class MainSidePanelController : public SidePanelController, public SidePanelContainer {
 public:
  using BankCheck = SidePanelContainer::BankCheck;

  explicit MainSidePanelController(BankCheck bankCheck = {});

  void setCenterPanel(std::shared_ptr<ui::ViewController> panel) override {
    SidePanelController::setCenterPanel(std::move(panel));
  }
  void setLeftPanel(std::shared_ptr<ui::ViewController> panel) override {
    SidePanelController::setLeftPanel(std::move(panel));
  }

  // The background question-bank check: whether the chosen subject's database file exists is looked up
  // on a worker; then, on the main thread, the owner's BankCheck::finished gets the answer (the
  // application delegate writes its DownSession flags and runs the library check).
  void examineExam();

  // The container's set-up (SidePanelController::viewDidLoad), then examineExam.
  void viewDidLoad() override;

 private:
  BankCheck bankCheck_;
};
