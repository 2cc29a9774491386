/*
 * Marks multi-letter replies and restores the checkbox page through its scripts. Each override
 * calls the base hook first, so the base's analysis-image update runs before the state changes
 * here.
 */
#include "screens/answering/A3TestHtmlViewController.h"

#include "screens/answering/PageText.h"

void A3TestHtmlViewController::replyClick(const std::string& reply) {
  BaseTestHtmlViewController::replyClick(reply);
  // No question is attached, so nothing is marked.
  if (!currentTest()) return;
  if (!reply.empty()) {
    // The match is exact and in order: with Answer "AC", the reply "CA" is marked Wrong.
    currentTest()->state = currentTest()->Answer == reply ? AnswerState::Right : AnswerState::Wrong;
    currentTest()->reply = reply;
  } else {
    currentTest()->state = AnswerState::NotAnswered;
    currentTest()->reply.clear();
  }
}

void A3TestHtmlViewController::replyClickOK(const std::string& reply) {
  BaseTestHtmlViewController::replyClickOK(reply);
  if (!currentTest()) return;
  // A confirmed partial choice stays NotAnswered but keeps its letters, so restorePage can show
  // them again with displaySelect.
  currentTest()->state = AnswerState::NotAnswered;
  currentTest()->reply = reply;
}

void A3TestHtmlViewController::displaySelect(const std::string& reply) {
  evaluate("displayCheckboxSelect('" + javaScriptEscaped(reply) + "')");
}

void A3TestHtmlViewController::displayResult() {
  BaseTestHtmlViewController::displayResult();
  evaluate("displayCheckBoxResult('" +
           javaScriptEscaped(currentTest() ? currentTest()->reply : std::string()) + "')");
}

void A3TestHtmlViewController::displayExplain(bool show) {
  evaluate(show ? "displayCheckBoxResult()" : "dismissCheckBoxResult()");
}
