#include "screens/answering/ATestHtmlViewController.h"

#include "app/SettingDefaults.h"
#include "app/VDHelper.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionPageBuilder.h"
#include "screens/answering/StyleExplainBanner.h"

void ATestHtmlViewController::buildWarmUpPage(ui::WebEngine::WarmUpDone done) {
  // The first question's screen finds the font of its group's instructions ready as well.
  StyleExplainBanner::prepareFont();
  QuestionPageInput input;
  input.question.type = "ATEST";
  // Each kind of text a question shows at first: the group's instructions above it are bold, so the
  // page lays out and paints a bold face too, and a first question with instructions finds it ready.
  input.question.IsFirst = true;
  input.question.styleID = "1";
  input.question.Style_Explain = "说明";
  input.question.MainTitle = "题目";
  input.question.ItemNum = "4";
  input.question.Answer = "A";
  core::Value items = core::Value::newArray();
  for (const char* name : {"A", "B", "C", "D"})
    items.push_back(core::Dictionary{{"Name", name}, {"Text", "选项"}});
  input.question.ChoiceItems = items;
  input.number = 1;
  input.count = 2;
  input.fontSize = SettingDefaults().fontSize();
  input.nightMode = SettingDefaults().isNightMode();
  static const auto owner = std::make_shared<int>(0);  // lives as long as the process
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), std::weak_ptr<int>(owner),
      [input = std::move(input)] {
        QuestionImageStep images("", "");  // no image folder: nothing is fetched
        return QuestionPageBuilder(input, images)
            .loadWebViewHtml(QuestionPageBuilder::questionPageTemplate());
      },
      [done = std::move(done)](int&, std::string html) {
        if (html.empty()) return;
        QuestionPageBuilder::trustPageHandlers();
        done(std::move(html), bundleBaseURL());
      });
}

void ATestHtmlViewController::replyClick(const std::string& reply) {
  BaseTestHtmlViewController::replyClick(reply);
  if (!currentTest()) return;
  currentTest()->state = currentTest()->Answer == reply ? AnswerState::Right : AnswerState::Wrong;
  currentTest()->reply = reply;
  jsClickType(VDHelper::kUserDisAnalysis);
}

void ATestHtmlViewController::displaySelect(const std::string& reply) {
  evaluate("displayRadioSelect('" + javaScriptEscaped(reply) + "')");
}

void ATestHtmlViewController::displayResult() {
  BaseTestHtmlViewController::displayResult();
  evaluate("displayRadioResult('" + javaScriptEscaped(currentTest() ? currentTest()->reply : std::string()) +
           "')");
}

void ATestHtmlViewController::displayExplain(bool show) {
  if (show) {
    evaluate("displayRadioResult()");
    jsClickType(VDHelper::kUpdateAnalysisImage);
  } else {
    evaluate("dismissRadioResult()");
    jsClickType(VDHelper::kUpdateAnalysisImageR);
  }
}
