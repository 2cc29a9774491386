/*
 * Computes page counts, page clamps and page jumps for the paged question lists, and formats their
 * page texts. It also turns a page reply's body into the questions and rows a list shows.
 * mayHoldQuestions and refusedPage screen a body before it is copied for a worker, and buildPage
 * does the bank reads.
 */
#include "screens/common/QuestionListPaging.h"

#include <algorithm>

#include "platform/core/Saturating.h"
#include "platform/core/Text.h"
#include "questions/CreateTestsList.h"
#include "questions/TestBuilder.h"

int QuestionListPaging::pageCountFor(std::int64_t total) {
  if (total <= 0) return 0;
  // A total from the server may be any count: the pages stop at the largest int.
  return core::satInt(total / kPageSize + (total % kPageSize ? 1 : 0));
}

int QuestionListPaging::clampPage(int page, int pageCount) {
  // max(1, pageCount) keeps the upper bound at or above the lower one, which std::clamp requires;
  // page 0 of 0 pages gives 1, and page 7 of 3 gives 3.
  return std::clamp(page, 1, std::max(1, pageCount));
}

QuestionListPaging::JumpResult QuestionListPaging::jump(const std::string& typed, int currentPage,
                                                        int pageCount) {
  const int n = core::intValue(typed);
  // Anything below 1 or past the last page is out of range, including the 0 read from unreadable
  // text; the number read is still returned.
  if (n < 1 || n > pageCount) return {Jump::OutOfRange, n};
  return {n == currentPage ? Jump::SamePage : Jump::OtherPage, n};
}

std::string QuestionListPaging::pageButtonTitle(int pageIndex, int pageCount) {
  return std::to_string(pageIndex) + "/" + std::to_string(pageCount) + "页";
}

std::string QuestionListPaging::rangeMessage(int pageCount) {
  return "请输入1~" + std::to_string(pageCount) + "之间的数字！";
}

std::optional<QuestionListPaging::Page> QuestionListPaging::buildPage(const core::Value& body,
                                                                      const BankLocation& bank) {
  TestBuilder::BuiltSet built = TestBuilder::buildQuestionSet(body, bank);
  // A refusal wins over any questions: the page then has no questions or rows, only the text.
  if (!built.refusal.empty()) return Page{{}, {}, std::move(built.refusal)};
  std::optional<QuestionsArray>& questions = built.questions;
  // No questions and an empty set mean the same to the caller: nothing to show.
  if (!questions || questions->empty()) return std::nullopt;
  Page page;
  page.rows.reserve(questions->size());
  // Rows are built before the questions are moved out, and in the same order, so row i stays the
  // row of question i.
  for (const auto& q : *questions) page.rows.push_back(CreateTestsList::analysisListItem(*q));
  page.questions = std::move(*questions);
  return page;
}

bool QuestionListPaging::mayHoldQuestions(const core::Value& body) {
  if (!body.isDictionary()) return false;
  const core::Value sessions = body["Sessions"];
  // Non-dictionaries and a missing or non-array "Sessions" are refused here as well as a set that
  // is too large.
  return sessions.isArray() && sessions.size() <= TestBuilder::kMaxSessions;
}

std::optional<QuestionListPaging::Page> QuestionListPaging::refusedPage(const core::Value& body) {
  const core::Value sessions = body.isDictionary() ? body["Sessions"] : core::Value();
  // Only a "Sessions" array past the limit gets a refusal text; any other body that
  // mayHoldQuestions turns down yields nothing.
  if (!sessions.isArray() || sessions.size() <= TestBuilder::kMaxSessions) return std::nullopt;
  return Page{{}, {}, TestBuilder::tooManySessionsText(sessions.size())};
}
