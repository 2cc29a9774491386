#include "screens/home/LastPracticeRecord.h"

#include <optional>
#include <string>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "librarys/json/JsonParser.h"
#include "model/Questions.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "platform/runloop/ThreadChecker.h"
#include "questions/LastLearningRecordFile.h"
#include "questions/TestBuilder.h"
#include "util/MD5Digest.h"

namespace {

// Whether the stored record's set still has a question in the bank (it reads the bank).
bool recordHasQuestions(const core::Value& element, const BankLocation& bank) {
  const core::Value json = JSONValue(LastPracticeRecord::learningRecord(element)["TestsJSON"].toString());
  return TestBuilder::namesAQuestion(json["Body"], bank);
}

}  // namespace

core::Value LastPracticeRecord::learningRecord(const core::Value& element) {
  core::Value record = element["LearningRecordArr"];
  if (record.isArray()) record = record[0];
  return record.isDictionary() ? record : core::Value();
}

void LastPracticeRecord::load() {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::optional<SessionUser> user = context_->user();
  const auto name = stringFromMD5(user ? user->userName : std::string());
  const unsigned generation = ++generation_;
  if (!name) {
    loaded(core::Value(), false);
    return;
  }
  element_ = core::Value();
  hasQuestions_ = false;
  known_ = false;
  struct Read {
    core::Value element;
    bool hasQuestions = false;
  };
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), weak_from_this(),
      [path = AppPaths::lastLearningRecordSavePath() + "/" + *name, bank = context_->bankLocation()] {
        Read read;
        read.element = LastLearningRecordFile(path).read();
        if (read.element.isDictionary()) read.hasQuestions = recordHasQuestions(read.element, bank);
        return read;
      },
      [generation](LastPracticeRecord& self, Read read) {
        if (generation != self.generation_) return;  // a newer read (or a logout) came since
        self.loaded(std::move(read.element), read.hasQuestions);
      });
}

void LastPracticeRecord::forget() {
  VD_DCHECK_ON_MAIN_THREAD();
  ++generation_;
  loaded(core::Value(), false);
}

void LastPracticeRecord::loaded(core::Value element, bool hasQuestions) {
  VD_DCHECK_ON_MAIN_THREAD();
  element_ = std::move(element);
  hasQuestions_ = hasQuestions;
  known_ = true;
  // An answer may tap again or read again: the list is taken out first.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& [module, answer] : waiters) answer(decide(module));
}

bool LastPracticeRecord::decide(int module) const {
  if (!element_.isDictionary()) return false;
  // Only a record this build wrote, of the chosen bank and of this module, whose set has questions.
  return LastLearningRecordFile::matches(element_, context_->subject().product.value, module) &&
         hasQuestions_;
}

void LastPracticeRecord::isHaveRecord(int module, std::function<void(bool)> answer) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!answer) return;
  if (!known_) {
    waiters_.emplace_back(module, std::move(answer));
    return;
  }
  answer(decide(module));
}
