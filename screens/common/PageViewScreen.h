#pragma once
// PageViewScreen: a screen whose page views the usage statistics record (VDAppStatistics, under the
// screen's page name): the view begins when the screen is about to appear and ends, the keyboard put
// away, when it is about to disappear. A screen that does more at those moments overrides them and
// calls these too. Main thread.

#include "ui/ViewController.h"

class PageViewScreen : public ui::ViewController {
 public:
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
};
