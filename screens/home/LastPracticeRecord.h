#pragma once
// LastPracticeRecord: the home screen's copy of the logged-in user's last learning record (the run left
// unfinished), from which a function with a practice of its own offers to resume ("回到上次练习的试题").
//
// load() reads the record file (through its reader: a save of the answering screen may still be on its
// way to the disk) on a worker, with whether the record's set still has questions in the bank; until it
// is back the record is not known, and the answers asked meanwhile (isHaveRecord) wait for it. A newer
// load, or forget() (the user logged out), drops the reads still on their way. Main thread only
// (checked) but for the read.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Value.h"

class AppContext;

class LastPracticeRecord : public std::enable_shared_from_this<LastPracticeRecord> {
 public:
  explicit LastPracticeRecord(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

  // Reads the logged-in user's record on a worker; no user: no record, known at once.
  void load();
  // No record, known; a read still on its way is of the user who left.
  void forget();
  // Whether the record is of a run this build wrote, of the chosen bank and of `module`, with questions;
  // `answer` is called once the record is known (at once when it is).
  void isHaveRecord(int module, std::function<void(bool)> answer);

  // Whether the latest read is back (false while a read is on a worker).
  bool isKnown() const { return known_; }
  // The element read from the file (Nil when none).
  const core::Value& element() const { return element_; }
  // The learning record of the element: its "LearningRecordArr", a dictionary (an array holding records
  // is read as its first record); Nil when it holds none.
  static core::Value learningRecord(const core::Value& element);

 private:
  void loaded(core::Value element, bool hasQuestions);
  bool decide(int module) const;

  std::shared_ptr<AppContext> context_;
  core::Value element_;
  bool hasQuestions_ = false;                                       // of element_
  bool known_ = true;                                               // no read is on a worker
  unsigned generation_ = 0;                                         // counts the reads
  std::vector<std::pair<int, std::function<void(bool)>>> waiters_;  // isHaveRecord before it was known
};
