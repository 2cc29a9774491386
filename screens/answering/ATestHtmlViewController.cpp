#include "screens/answering/ATestHtmlViewController.h"

#include "app/SettingDefaults.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionChoices.h"

std::string ATestHtmlViewController::loadReplyAreaHtml(const QuestionPageInput& input,
                                                       QuestionImageStep& images) {
  const char* handler = nullptr;
  if (input.mode == static_cast<int>(AnsweringMode::Practice) ||
      input.mode == static_cast<int>(AnsweringMode::Reading))
    handler = "radioReplyClick(this)";
  else if (input.mode == static_cast<int>(AnsweringMode::Exam))
    handler = "radioReplyClickForTest(this)";
  const std::string mark = ownMark(input);
  std::string paragraphs;
  if (handler) {
    for (const QuestionChoice& choice : questionChoices(input.question)) {
      const std::string n = htmlEscaped(choice.name);
      paragraphs += "<p><input" + mark + " type=\"radio\" id=\"radio_" + n + "\" name=\"radiogroup\" value=\"" + n +
                    "\" onclick='" + handler + "'/><label" + mark + " for=\"radio_" + n +
                    "\" onclick='javascript:void(0)'> " + n + "." + images.imageTextHtml(choice.text) +
                    " </label><img" + mark + " name=\"right_" + n +
                    "\" src=\"right.png\" style='display:none;'/><img" + mark + " name=\"wrong_" + n +
                    "\" src=\"wrong.png\" style='display:none;'/></p>";
    }
  }
  return choiceTable(paragraphs);
}

BaseTestHtmlViewController::PageAreas ATestHtmlViewController::pageAreas() const {
  return {&ATestHtmlViewController::loadReplyAreaHtml, &BaseTestHtmlViewController::loadHiddenAnswerHtml};
}

void ATestHtmlViewController::buildWarmUpPage(ui::WebEngine::WarmUpDone done) {
  QuestionPageInput input;
  input.question.type = "ATEST";
  input.question.MainTitle = "题目";
  input.question.ItemNum = "4";
  input.question.Answer = "A";
  core::Value items = core::Value::newArray();
  for (const char* name : {"A", "B", "C", "D"}) items.push_back(core::Dictionary{{"Name", name}, {"Text", "选项"}});
  input.question.ChoiceItems = items;
  input.number = 1;
  input.count = 2;
  input.fontSize = SettingDefaults::fontSize();
  input.nightMode = SettingDefaults::isNightMode();
  static const auto owner = std::make_shared<int>(0);  // lives as long as the process
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), std::weak_ptr<int>(owner),
      [input = std::move(input)] {
        QuestionImageStep images("", "");  // no image folder: nothing is fetched
        return loadWebViewHtml(questionPageTemplate(), input,
                               {&ATestHtmlViewController::loadReplyAreaHtml,
                                &BaseTestHtmlViewController::loadHiddenAnswerHtml},
                               images);
      },
      [done = std::move(done)](int&, std::string html) {
        if (html.empty()) return;
        trustPageHandlers();
        done(std::move(html), bundleBaseURL());
      });
}

void ATestHtmlViewController::replyClick(const std::string& reply) {
  BaseTestHtmlViewController::replyClick(reply);
  if (!currentTest()) return;
  currentTest()->state = currentTest()->Answer == reply ? AnswerState::Right : AnswerState::Wrong;
  currentTest()->reply = reply;
  jsClickType(1);  // userDisAnalysis()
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
    jsClickType(2);  // updateAnalysisImage()
  } else {
    evaluate("dismissRadioResult()");
    jsClickType(3);  // updateAnalysisImageR()
  }
}
