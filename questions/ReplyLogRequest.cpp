/*
 * Builds the reply log of a run. The constructor counts the whole set and copies the fields of the
 * questions to be logged. document() turns these and the Run into the server's dictionary, and
 * send() writes the JSON and posts it on a worker of the global queue. After the constructor,
 * nothing reads the question records.
 */
#include "questions/ReplyLogRequest.h"

#include "librarys/json/JsonWriter.h"
#include "platform/core/DateFormatter.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "service/SimulationExam.h"

namespace {

constexpr const char* kTimePattern = "yyyy-MM-dd HH:mm:ss";

// Only right and wrong marks make log entries; free-text and unanswered questions do not.
bool isMarked(AnswerState s) { return s == AnswerState::Right || s == AnswerState::Wrong; }

}  // namespace

ReplyLogRequest::ReplyLogRequest(const QuestionsArray& tests, const std::shared_ptr<Questions>& only, Run run)
    : count_(tests.size()), run_(std::move(run)) {
  // The counts cover every question even when `only` is set; only the entries are limited. E.g.
  // ten questions, six answered (one of them free text), four right: TestNum "6", RightTestNum and
  // UserScore "4", Score "10".
  for (const auto& test : tests) {
    const Questions& q = *test;
    if (q.state == AnswerState::Right) ++right_;
    if (q.state != AnswerState::NotAnswered) ++answered_;
    // A question outside the set, when it is the only one: nothing is logged.
    if (only && test != only) continue;
    if (!isMarked(q.state)) continue;
    entries_.push_back({q.type, q.reply, q.AllTest_EplID, q.AllTestID, q.state == AnswerState::Right});
  }
}

std::optional<std::string> ReplyLogRequest::testType(AnsweringMode originalMode, AnsweringMode redoMode) {
  // A run launched in reading mode reports its redo mode: Reading then Exam gives "3", Reading
  // then Reading gives no "TestType".
  const AnsweringMode launch = originalMode == AnsweringMode::Reading ? redoMode : originalMode;
  if (launch == AnsweringMode::Practice) return "1";
  if (launch == AnsweringMode::Exam) return "3";
  return std::nullopt;
}

bool ReplyLogRequest::anyAnswered() const { return answered_ > 0; }

core::Value ReplyLogRequest::document() const {
  core::Value entries = core::Value::newArray();
  for (const Entry& e : entries_) {
    entries.push_back(core::Dictionary{{"UserScore", e.right ? "1" : "0"},
                                       {"ChildTableName", e.type},
                                       {"Score", "1"},
                                       {"Answer", e.reply},
                                       {"IsRight", e.right ? "True" : "False"},
                                       {"ChildTableID", e.eplID},
                                       {"AllTestID", e.id}});
  }
  const core::DateFormatter formatter(kTimePattern);
  const std::string now = formatter.format(run_.now);
  core::Value doc = core::Value::newDictionary();
  doc.set("Caption", run_.caption);
  doc.set("CptID", run_.chapterID.empty() ? std::string("-1") : run_.chapterID);
  doc.set("GUID", "");
  doc.set("ReplyDate", now);
  doc.set("ReplyEndTime", now);
  doc.set("ReplyStartTime", formatter.format(run_.startTime));
  doc.set("RightTestNum", std::to_string(right_));
  doc.set("Score", std::to_string(count_));
  doc.set("TestKind", run_.testKind);
  doc.set("TestNum", std::to_string(answered_));
  if (auto type = testType(run_.originalMode, run_.redoMode)) doc.set("TestType", *type);
  doc.set("UserScore", std::to_string(right_));
  doc.set("ReplyLogArr", entries);
  return doc;
}

// Empty text when the document cannot be written as JSON.
std::string ReplyLogRequest::json() const { return JSONRepresentation(document()).value_or(""); }

void ReplyLogRequest::send(std::shared_ptr<SimulationExam> client) {
  // Without a client nothing is posted. The request must be owned by a std::shared_ptr, as
  // shared_from_this() requires.
  if (!client) return;
  // The request is kept until its document is written (the worker holds it; nothing else changes it).
  rl::DispatchQueue::global().async(
      [client, self = shared_from_this()] { client->replylog(self->run_.bank, self->json()); });
}
