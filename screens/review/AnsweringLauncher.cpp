/*
 * Opens the answering screen over one page of questions, starting at a chosen question. open
 * checks its inputs, makes the screen by the "examming" identifier and gives it a pager over the
 * page set to that question, reading mode with practice for redo, then pushes it animated. Any
 * step that fails returns false with nothing pushed.
 */
#include "screens/review/AnsweringLauncher.h"

#include <algorithm>

#include "app/VDViewControllerFactory.h"
#include "model/TestPager.h"
#include "questions/AnsweringScreen.h"
#include "ui/NavigationController.h"

bool AnsweringLauncher::open(ui::ViewController& from, const QuestionsArray& page,
                             const std::shared_ptr<Questions>& current, FunctionModule module,
                             const std::string& chapterName, const std::optional<core::Value>& testsJSON) {
  // The current question is looked for by pointer, so it must be one of the page's own elements.
  if (page.empty() || !current || std::find(page.begin(), page.end(), current) == page.end()) return false;
  ui::NavigationController* nav = from.navigationController();
  if (!nav) return false;
  auto made = VDViewControllerFactory::shareFactory().instantiateViewControllerWithIdentifier("examming");
  auto* screen = dynamic_cast<AnsweringScreen*>(made.get());
  if (!screen) return false;
  auto pager = std::make_shared<TestPager>(page);
  pager->setCurrentTest(current);
  screen->setTestPager(pager);
  screen->setOriginalMode(AnsweringMode::Reading);
  screen->setRedoMode(AnsweringMode::Practice);
  screen->setFunctionState(module);
  screen->setChapterName(chapterName);
  if (testsJSON) screen->setTestsJSON(*testsJSON);
  screen->setIsAllow(false);
  return nav->pushViewController(made, true);
}
