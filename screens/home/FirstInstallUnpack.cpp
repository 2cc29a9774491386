#include "screens/home/FirstInstallUnpack.h"

#include <atomic>
#include <utility>

#include "app/BankUpdateCheck.h"
#include "app/VDHelper.h"
#include "bank/QuestionBank.h"
#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"

namespace {

// The one unpack of the process: busy from its start on the main thread until its end is back there.
struct UnpackState {
  std::atomic<bool> busy{false};
  std::atomic<int> finished{0};
};

// Lives for the whole process, so the end of an unpack always reaches the main thread, whether or not
// the screen that started it is still there.
const std::shared_ptr<UnpackState>& unpackStateHolder() {
  static const auto state = std::make_shared<UnpackState>();
  return state;
}

UnpackState& unpackState() { return *unpackStateHolder(); }

}  // namespace

std::optional<FirstInstallUnpack::Paths> FirstInstallUnpack::paths(
    const AppPaths& paths, std::shared_ptr<const ServiceContext> services) {
  Paths p;
  p.bank = paths.bankPaths();
  p.services = std::move(services);
  if (!p.bank.usable()) return std::nullopt;
  p.subject = p.bank.subject;
  p.documentsZip = core::Paths::documents() + "/" + p.subject + ".zip";
  // The directories are named here and made only when the unpack needs them.
  p.cacheDirectory = p.bank.cacheDirectory;
  p.dbDirectory = p.bank.dbDirectory;
  p.imageDirectory = p.bank.imageDirectory;
  return p;
}

bool FirstInstallUnpack::moveZipFile(const Paths& p) {
  return QuestionBank::moveArchiveIn(p.bank, p.documentsZip);
}

bool FirstInstallUnpack::operateZipFile(const Paths& p) {
  // The unpacked bank takes the place of any earlier one; a failure before that leaves the earlier one.
  const std::string zip = p.cacheDirectory + "/" + p.subject + ".zip";
  if (!QuestionBank::installArchive(p.bank, zip, p.cacheDirectory, true)) return false;
  if (!VDHelper::removeFile(p.cacheDirectory)) return false;
  // The reply only sets the "more" tab's image, and no tab bar is passed: it is asked and dropped.
  BankUpdateCheck::getLibrarySyn(p.services, p.bank);
  return true;
}

void FirstInstallUnpack::start(Paths paths, std::function<void()> gate) {
  UnpackState& state = unpackState();
  if (state.busy.exchange(true)) return;
  // The files go on a worker; the end is counted back here.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), std::weak_ptr<UnpackState>(unpackStateHolder()),
      [p = std::move(paths), gate = std::move(gate)] {
        if (gate) gate();
        if (moveZipFile(p)) operateZipFile(p);
      },
      [](UnpackState& done) {
        ++done.finished;
        done.busy = false;
      });
}

bool FirstInstallUnpack::isUnpacking() { return unpackState().busy; }
int FirstInstallUnpack::finishedUnpacks() { return unpackState().finished; }
