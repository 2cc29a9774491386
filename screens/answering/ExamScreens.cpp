/*
 * Registers the answering engine's four screens with the screen factory and gives the application
 * the question warm-up page builder. Two screens are registered with a maker keyed by their
 * identifier, which ignores the string it is given, and two through the factory's own registration
 * for the type.
 */
#include "screens/answering/ExamScreens.h"

#include "app/VDViewControllerFactory.h"
#include "screens/answering/ATestHtmlViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/ImageBrowserViewController.h"
#include "screens/answering/QuestionCardViewController.h"
#include "screens/answering/TestResultViewController.h"
#include "ui/Application.h"

void registerExamScreens() {
  VDViewControllerFactory::registerScreen(ImageBrowserViewController::kIdentifier, [](const std::string&) {
    return std::make_shared<ImageBrowserViewController>();
  });
  VDViewControllerFactory::registerScreen<ExammingViewController>();
  VDViewControllerFactory::registerScreen(QuestionCardViewController::kIdentifier, [](const std::string&) {
    return std::make_shared<QuestionCardViewController>();
  });
  VDViewControllerFactory::registerScreen<TestResultViewController>();
}

void offerQuestionPageWarmUp(ui::Application& app) {
  app.setWebPageWarmUp(&ATestHtmlViewController::buildWarmUpPage);
}
