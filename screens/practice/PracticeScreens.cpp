/*
 * Registers the six practice screens with the view controller factory, so
 * instantiateViewControllerWithIdentifier can make them from their identifiers. The practice hub
 * and the fast-learning list both make their next screens that way before pushing them.
 */
#include "screens/practice/PracticeScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/practice/ChaptListViewController.h"
#include "screens/practice/ExamSetting1ViewController.h"
#include "screens/practice/ExamSetting2ViewController.h"
#include "screens/practice/FastLearnDetailViewController.h"
#include "screens/practice/FastLearnViewController.h"
#include "screens/practice/SimulateExamsViewController.h"

void registerPracticeScreens() {
  VDViewControllerFactory::registerScreen<SimulateExamsViewController>();
  VDViewControllerFactory::registerScreen<ChaptListViewController>();
  VDViewControllerFactory::registerScreen<ExamSetting1ViewController>();
  VDViewControllerFactory::registerScreen<ExamSetting2ViewController>();
  VDViewControllerFactory::registerScreen<FastLearnViewController>();
  VDViewControllerFactory::registerScreen<FastLearnDetailViewController>();
}
