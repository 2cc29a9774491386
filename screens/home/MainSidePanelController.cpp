#include "screens/home/MainSidePanelController.h"

#include <string>
#include <utility>

#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "ui/WeakScreen.h"

MainSidePanelController::MainSidePanelController(BankCheck bankCheck) : bankCheck_(std::move(bankCheck)) {}

void MainSidePanelController::viewDidLoad() {
  SidePanelController::viewDidLoad();
  examineExam();
}

void MainSidePanelController::examineExam() {
  // The path is worked out here, on the main thread (it reads the subject choice); only the file-system
  // look-up goes to a worker. The answer comes back to the owner on this thread.
  if (!bankCheck_.finished) return;
  const std::string path = bankCheck_.bankFile ? bankCheck_.bankFile() : std::string();
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [path] { return !path.empty() && core::Paths::fileExists(path); },
      [](MainSidePanelController& self, bool exists) {
        if (self.bankCheck_.finished) self.bankCheck_.finished(exists);
      });
}
