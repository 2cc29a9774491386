/*
 * Keeps a non-empty short-answer reply on the current question as free text.
 */
#include "screens/answering/JDTestHtmlViewController.h"

void JDTestHtmlViewController::replyClick(const std::string& reply) {
  if (reply.empty() || !currentTest()) return;
  currentTest()->state = AnswerState::FreeText;
  currentTest()->reply = reply;
}
