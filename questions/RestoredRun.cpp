/*
 * Rebuilds a stored run. restoreLearningRecord parses TestsJSON, builds the set through
 * TestBuilder, lays the stored replies onto the questions and picks the current one. applyTo then
 * hands the result to an answering screen.
 */
#include "questions/RestoredRun.h"

#include <optional>
#include <unordered_map>

#include "librarys/json/JsonParser.h"
#include "model/QuestionType.h"
#include "questions/TestBuilder.h"

namespace {

bool isFreeText(const std::string& type) {
  const auto t = questionTypeNamed(type);
  return t == QuestionType::JDTEST || t == QuestionType::TKTEST;
}

AnswerState markOf(const Questions& q) {
  // An empty reply leaves the state the question was built with.
  if (q.reply.empty()) return q.state;
  if (isFreeText(q.type)) return AnswerState::FreeText;
  return q.reply == q.Answer ? AnswerState::Right : AnswerState::Wrong;
}

}  // namespace

RestoredRun restoreLearningRecord(const core::Value& record, const BankLocation& bank) {
  RestoredRun run;
  // A non-dictionary gives the default run: no questions and no current question.
  if (!record.isDictionary()) return run;
  run.testsJSON = JSONValue(record["TestsJSON"].toString());
  TestBuilder::BuiltSet built = TestBuilder::buildQuestionSet(run.testsJSON["Body"], bank);
  run.tests = std::move(built.questions).value_or(QuestionsArray());
  run.refusal = std::move(built.refusal);
  run.replyRecord = record["ReplyRecord"];
  const std::string currentID = run.replyRecord["CurrentID"].toString();
  const core::Value testsRecord = run.replyRecord["TestsRecord"];
  const std::size_t entries = testsRecord.isArray() ? testsRecord.size() : 0;
  // The reply of each id's first entry, made when a question is first found out of place.
  std::optional<std::unordered_map<std::string, std::string>> firstReplies;

  for (std::size_t i = 0; i < run.tests.size() && i < entries; ++i) {
    Questions& q = *run.tests[i];
    const core::Value entry = testsRecord[i];
    if (entry["AllTestID"].toString() == q.AllTestID) {
      q.reply = entry["Reply"].toString();
      q.state = markOf(q);
    } else {
      // Out of place: the entry of this question, wherever it is, gives the reply only.
      if (!firstReplies) {
        // Built once, on the first out-of-place entry; try_emplace keeps the first entry of an id
        // that appears twice.
        firstReplies.emplace();
        for (const core::Value& other : testsRecord.array())
          firstReplies->try_emplace(other["AllTestID"].toString(), other["Reply"].toString());
      }
      if (const auto found = firstReplies->find(q.AllTestID); found != firstReplies->end())
        q.reply = found->second;
    }
    // Checked on every walked question, so when several share the id the last one wins.
    if (q.AllTestID == currentID) run.currentTest = run.tests[i];
  }
  if (!run.currentTest && !run.tests.empty()) run.currentTest = run.tests.front();
  return run;
}

bool RestoredRun::applyTo(AnsweringScreen& screen) const {
  if (tests.empty()) return false;
  auto pager = std::make_shared<TestPager>(tests);
  // The current question is set on the pager before the screen gets the pager.
  pager->setCurrentTest(currentTest);
  screen.setTestPager(pager);
  screen.setOriginalMode(static_cast<AnsweringMode>(replyRecord["ExamingMode"].toInt()));
  // Whatever mode the run was stored in, a reopened run redoes in Exam mode.
  screen.setRedoMode(AnsweringMode::Exam);
  screen.setChapterName(replyRecord["ChapterName"].toString());
  screen.setTestsJSON(testsJSON);
  return true;
}
