#pragma once
// The screens of the answering engine, registered with the screen factory, and what they give the
// application they run in.

namespace ui {
class Application;
}  // namespace ui

// Registers "imageBrowser" (ImageBrowserViewController), "examming" (ExammingViewController),
// "questionCard" (QuestionCardViewController) and "testResult" (TestResultViewController).
void registerExamScreens();

// Gives `app` the page its window's web process loads once ahead of the first question
// (ATestHtmlViewController::buildWarmUpPage, as Application::webPageWarmUp).
void offerQuestionPageWarmUp(ui::Application& app);
