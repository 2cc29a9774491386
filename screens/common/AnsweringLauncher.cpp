/*
 * Opens the answering screen for a list of questions, for a restored run, or for a review list's
 * page in reading mode. Each path makes the screen through the context's factory under kIdentifier
 * and keeps it only when it is an AnsweringScreen. It then requires a navigation controller on
 * `from`, prepares the screen (a new TestPager at the chosen question, or the restored run), lets
 * the caller's Configure set the rest, and pushes it animated. Every refusal returns false before
 * anything is pushed, and openReading is open with a fixed Configure.
 */
#include "screens/common/AnsweringLauncher.h"

#include <algorithm>

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "model/TestPager.h"
#include "ui/NavigationController.h"

namespace {

// The answering screen, made and typed; nullptr when the factory has none.
std::shared_ptr<ui::ViewController> makeAnswering(const AppContext& context, AnsweringScreen*& screen) {
  auto made = context.factory().instantiateViewControllerWithIdentifier(AnsweringLauncher::kIdentifier);
  // The cast both types and filters the made screen: a factory entry that is not an
  // AnsweringScreen yields nullptr, so the callers refuse rather than push a screen they cannot
  // set up.
  screen = dynamic_cast<AnsweringScreen*>(made.get());
  return screen ? made : nullptr;
}

}  // namespace

bool AnsweringLauncher::open(const AppContext& context, ui::ViewController& from, const QuestionsArray& tests,
                             std::shared_ptr<Questions> current, const Configure& configure) {
  if (tests.empty()) return false;
  // An absent current falls back to the first question; a given one must be the same pointer as an
  // entry in the list, since find compares shared_ptrs, not question contents.
  if (!current) current = tests.front();
  if (std::find(tests.begin(), tests.end(), current) == tests.end()) return false;
  ui::NavigationController* nav = from.navigationController();
  if (!nav) return false;
  AnsweringScreen* screen = nullptr;
  auto made = makeAnswering(context, screen);
  if (!made) return false;
  auto pager = std::make_shared<TestPager>(tests);
  // The pager is positioned before it is handed over and before configure runs, so the caller's
  // settings already see the chosen question as current.
  pager->setCurrentTest(current);
  screen->setTestPager(pager);
  if (configure) configure(*screen);
  return nav->pushViewController(made, true);
}

bool AnsweringLauncher::resume(const AppContext& context, ui::ViewController& from, const RestoredRun& run,
                               const Configure& configure) {
  if (run.tests.empty()) return false;
  ui::NavigationController* nav = from.navigationController();
  if (!nav) return false;
  AnsweringScreen* screen = nullptr;
  auto made = makeAnswering(context, screen);
  // applyTo runs only once the screen exists; if it fails, the made screen is dropped unpushed.
  if (!made || !run.applyTo(*screen)) return false;
  if (configure) configure(*screen);
  return nav->pushViewController(made, true);
}

bool AnsweringLauncher::openReading(const AppContext& context, ui::ViewController& from,
                                    const QuestionsArray& page, const std::shared_ptr<Questions>& current,
                                    FunctionModule module, const std::string& chapterName,
                                    const std::optional<core::Value>& testsJSON) {
  // Checked here because open would otherwise take nullptr as the first question.
  if (!current) return false;
  // The lambda captures module, chapterName and testsJSON by reference; open calls it before it
  // returns, while they still live.
  return open(context, from, page, current, [&](AnsweringScreen& screen) {
    screen.setOriginalMode(AnsweringMode::Reading);
    screen.setRedoMode(AnsweringMode::Practice);
    screen.setFunctionState(module);
    screen.setChapterName(chapterName);
    if (testsJSON) screen.setTestsJSON(*testsJSON);
    screen.setIsAllow(false);
  });
}
