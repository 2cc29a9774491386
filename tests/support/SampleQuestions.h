#pragma once
// Questions and an answering screen for the tests and the bench that show pages without a bank:
//
//   sampleChoiceQuestion(n, p)   single-choice question n (0-based) of the sample group: p + "第n+1题：下列
//                                哪一项是正确的？", options A to D ("选项A"...), answer A, AllTestID 1000 +
//                                n.
//   sampleChoiceQuestions(k, p)  the first k of them.
//   answeringScreenOver(f, qs, ...) the answering screen as the factory f makes it, over qs in a mode
//                                (practice unless told), on qs's first question, with a chapter name; not
//                                yet pushed (nullptr when the catalogue makes none).

#include <memory>
#include <string>

#include "app/VDViewControllerFactory.h"
#include "model/Questions.h"
#include "model/TestPager.h"
#include "platform/core/Value.h"
#include "questions/AnsweringScreen.h"
#include "screens/answering/ExammingViewController.h"

namespace testsupport {

inline std::shared_ptr<Questions> sampleChoiceQuestion(int n, const std::string& titlePrefix = "") {
  auto q = std::make_shared<Questions>();
  q->type = "ATEST";
  q->styleID = "1";
  q->style = "单选题";
  q->Style_Explain = "每题只有一个正确答案";
  q->MainTitle = titlePrefix + "第" + std::to_string(n + 1) + "题：下列哪一项是正确的？";
  q->Answer = "A";
  q->AllTestID = std::to_string(1000 + n);
  core::Value items = core::Value::newArray();
  for (const char* name : {"A", "B", "C", "D"})
    items.push_back(core::Dictionary{{"Name", name}, {"Text", std::string("选项") + name}});
  q->ChoiceItems = items;
  return q;
}

inline QuestionsArray sampleChoiceQuestions(int count, const std::string& titlePrefix = "") {
  QuestionsArray questions;
  for (int n = 0; n < count; ++n) questions.push_back(sampleChoiceQuestion(n, titlePrefix));
  return questions;
}

inline std::shared_ptr<ExammingViewController> answeringScreenOver(
    const VDViewControllerFactory& factory, const QuestionsArray& questions,
    const std::string& chapterName = "第一章", AnsweringMode mode = AnsweringMode::Practice) {
  auto screen = std::dynamic_pointer_cast<ExammingViewController>(
      factory.instantiateViewControllerWithIdentifier("examming"));
  if (!screen) return nullptr;
  auto pager = std::make_shared<TestPager>(questions);
  if (!questions.empty()) pager->setCurrentTest(questions[0]);
  AnsweringScreen& launch = *screen;
  launch.setTestPager(pager);
  launch.setOriginalMode(mode);
  launch.setRedoMode(mode);
  launch.setChapterName(chapterName);
  return screen;
}

}  // namespace testsupport
