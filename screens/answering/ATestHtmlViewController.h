#pragma once
// ATestHtmlViewController: the page of a single-answer question (ATEST; BTEST and PDTEST pages behave
// the same): one radio button per option (QuestionPageBuilder writes them).
// Marking: state Right when the reply equals the question's Answer, else Wrong; the reply is kept; the
// page's explanation button is disabled (userDisAnalysis()).
// Restore scripts: displayRadioSelect('R'), displayRadioResult('R') (R the stored reply, escaped as a
// JavaScript string), displayRadioResult() / dismissRadioResult() for the explanation.

#include <string>

#include "screens/answering/BaseTestHtmlViewController.h"
#include "ui/WebEngine.h"

class ATestHtmlViewController : public BaseTestHtmlViewController {
 public:
  // The page the window's web engine loads once ahead of the first question
  // (ui::Application::webPageWarmUp, given by offerQuestionPageWarmUp): a practice page of a made-up
  // question with four options, in the current font size and night mode, built on the global queue; `done` gets it on the main thread (nothing when the template is missing).
  // Called on the main thread, it first has the instructions banner's font made ready there
  // (StyleExplainBanner::prepareFont).
  static void buildWarmUpPage(ui::WebEngine::WarmUpDone done);

  void replyClick(const std::string& reply) override;
  void displaySelect(const std::string& reply) override;
  void displayResult() override;
  void displayExplain(bool show) override;
};
