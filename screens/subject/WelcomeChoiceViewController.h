#pragma once
// WelcomeChoiceViewController: a choice that can be the first screen of the application, with the
// welcome pages over it on the first start (SelectSortViewController; SelectSubjectViewController in a
// single-series build).
//
// At load (welcomeOrLoad): on a later start (user default "isFirstOpen" set) the screen asks for its
// rows at once (askForRows) and the first-use defaults become NO; on the first start the welcome pages
// lie over the window (experienceAnimation, through showWelcomePages, which holds the list still) and the
// defaults become YES. When the pages end (the screen's start, endWelcomePages), "isFirstOpen" is set
// and kept and the pages go; what comes next is each screen's own. Main thread.

#include <memory>

#include "screens/subject/SearchChoiceViewController.h"
#include "ui/ScrollView.h"

class WelcomeChoiceViewController : public SearchChoiceViewController {
 public:
  using SearchChoiceViewController::SearchChoiceViewController;

  // Lays the welcome pages over the window.
  virtual void experienceAnimation() = 0;

 protected:
  // What a later start asks for at load.
  virtual void askForRows() = 0;

  // The last step of viewDidLoad: the rows asked for, or the welcome pages shown (see above).
  void welcomeOrLoad();
  // The welcome pages, laid over the window with this screen as their delegate, and the list held still
  // under them; nullptr without a window.
  std::shared_ptr<ui::ScrollView> showWelcomePages();
  // The first start done with: "isFirstOpen" set and kept, and `pages` taken away.
  void endWelcomePages(const std::shared_ptr<ui::ScrollView>& pages);
};
