#pragma once
// JDTestHtmlViewController: the page of a short-answer question (JDTEST; TKTEST pages behave the same):
// a text box (QuestionPageBuilder writes it), never marked.
// Leaving the box sends "vdprotocol://replyclick"; the bridge reads the box's text and hands it here:
// a text that is not empty is kept with state FreeText; an empty one changes nothing.

#include <string>

#include "screens/answering/BaseTestHtmlViewController.h"

class JDTestHtmlViewController : public BaseTestHtmlViewController {
 public:
  void replyClick(const std::string& reply) override;
};
