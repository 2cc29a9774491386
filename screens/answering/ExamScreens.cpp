#include "screens/answering/ExamScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/answering/ATestHtmlViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/ImageBrowserViewController.h"
#include "screens/answering/QuestionCardViewController.h"
#include "screens/answering/TestResultViewController.h"
#include "ui/WebEngine.h"

void registerExamScreens() {
  // The window's web engine loads a question page once ahead of the first one.
  ui::WebEngine::setWarmUpPage(&ATestHtmlViewController::buildWarmUpPage);
  VDViewControllerFactory::registerScreen(ImageBrowserViewController::kIdentifier, [](const std::string&) {
    return std::make_shared<ImageBrowserViewController>();
  });
  VDViewControllerFactory::registerScreen<ExammingViewController>();
  VDViewControllerFactory::registerScreen(QuestionCardViewController::kIdentifier, [](const std::string&) {
    return std::make_shared<QuestionCardViewController>();
  });
  VDViewControllerFactory::registerScreen<TestResultViewController>();
}
