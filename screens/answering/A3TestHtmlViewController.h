#pragma once
// A3TestHtmlViewController: the page of a question answered with several letters (A3TEST; XTEST pages
// behave the same): one checkbox per option, and in practice mode the "确认" button that marks the
// choice on the page (QuestionPageBuilder writes them).
// Marking: a reply that is not empty is Right when it equals Answer, else Wrong, and is kept; an empty
// reply puts the question back to not answered, without a reply. A partial choice (a checkbox tap in
// practice mode) is kept with state not answered until "确认".
// Restore scripts: displayCheckboxSelect('R'), displayCheckBoxResult('R'), displayCheckBoxResult() /
// dismissCheckBoxResult() for the explanation.

#include <string>

#include "screens/answering/BaseTestHtmlViewController.h"

class A3TestHtmlViewController : public BaseTestHtmlViewController {
 public:
  void replyClick(const std::string& reply) override;
  void replyClickOK(const std::string& reply) override;
  void displaySelect(const std::string& reply) override;
  void displayResult() override;
  void displayExplain(bool show) override;
};
