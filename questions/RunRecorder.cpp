/*
 * Turns an answering run into learning records for the record files, asserting the main thread at
 * every entry. recordSource is the shared step. It copies the mode, caption, save time and current
 * id. It reuses the cached question ids and the set's JSON text while the run still holds the same
 * questions and reply. It collects the non-empty replies by position. Both save paths hand that
 * source on, and every record-making call also updates chapterCurrentID_.
 */
#include "questions/RunRecorder.h"

#include "librarys/json/JsonWriter.h"
#include "platform/runloop/ThreadChecker.h"
#include "questions/LastLearningRecordFile.h"
#include "questions/LearningRecordFile.h"

// True only outside reading mode when at least one question has a non-empty reply; an empty test
// list gives false.
bool RunRecorder::replyIsEmpty(const Run& run) {
  if (run.mode == AnsweringMode::Reading) return false;
  for (const auto& test : run.tests)
    if (!test->reply.empty()) return true;
  return false;
}

core::Value RunRecorder::createDicLearningRecord(const Run& run) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Set to empty when no question is on show, so chapterCurrentID never keeps an earlier run's id.
  chapterCurrentID_ = run.current ? run.current->AllTestID : std::string();
  return LearningRecordFile::record(run.mode, run.chapterName, run.now, run.tests, run.current,
                                    run.testsJSON);
}

LearningRecordFile::Source RunRecorder::recordSource(const Run& run) {
  LearningRecordFile::Source source;
  source.mode = run.mode;
  source.chapterName = run.chapterName;
  source.saveTime = run.now;
  source.currentID = run.current ? run.current->AllTestID : std::string();
  chapterCurrentID_ = source.currentID;
  // The ids are the run's as long as it holds the same questions (compared by address, not copied).
  bool same = ids_ && idsOf_.size() == run.tests.size();
  // A null cache or any pointer mismatch rebuilds the ids and their question pointers together, so
  // both vectors stay the same length.
  for (std::size_t i = 0; same && i < run.tests.size(); ++i) same = idsOf_[i] == run.tests[i].get();
  if (!same) {
    auto ids = std::make_shared<std::vector<std::string>>();
    ids->reserve(run.tests.size());
    idsOf_.clear();
    idsOf_.reserve(run.tests.size());
    for (const auto& q : run.tests) {
      ids->push_back(q->AllTestID);
      idsOf_.push_back(q.get());
    }
    // A fresh vector replaces the old one rather than editing it, since sources made earlier still
    // share the old one.
    ids_ = std::move(ids);
  }
  source.ids = ids_;
  for (std::size_t i = 0; i < run.tests.size(); ++i)
    if (!run.tests[i]->reply.empty()) source.replies.emplace_back(i, run.tests[i]->reply);
  // A Nil set is cached as an empty string, and a failed serialization also gives "".
  if (!testsJSONText_ || !testsJSONOf_.sameAs(run.testsJSON)) {
    testsJSONText_ = std::make_shared<const std::string>(
        run.testsJSON.isNil() ? std::string() : JSONRepresentation(run.testsJSON).value_or(""));
    testsJSONOf_ = run.testsJSON;
  }
  source.testsJSONText = testsJSONText_;
  return source;
}

void RunRecorder::saveToLearningRecord(const Run& run) {
  VD_DCHECK_ON_MAIN_THREAD();
  const auto path = LearningRecordFile::pathFor(run.learningRecordDirectory, run.userName);
  // Nothing is stored for a guest (no path) or when replyIsEmpty finds nothing worth storing.
  if (!path || !replyIsEmpty(run)) return;
  LearningRecordFile(*path).storeLater(run.subjectEName, recordSource(run));
}

void RunRecorder::saveToLastLearningRecord(const Run& run) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Reading-mode runs and runs marked unSaveRecord leave the last-learning record untouched.
  if (run.mode == AnsweringMode::Reading || run.unSaveRecord) return;
  const auto path = LearningRecordFile::pathFor(run.lastLearningRecordDirectory, run.userName);
  if (!path) return;
  // Made and written off the main thread; a newer save replaces one still waiting (the home screen reads
  // what waits through LastLearningRecordFile::read).
  LastLearningRecordFile(*path).save(
      run.subjectEName, [source = recordSource(run)] { return LearningRecordFile::record(source); },
      run.currentModule);
}

void RunRecorder::delectLastLearningRecord(const Run& run) const {
  VD_DCHECK_ON_MAIN_THREAD();
  // Skipped for a guest, whose directory gives no path.
  if (const auto path = LearningRecordFile::pathFor(run.lastLearningRecordDirectory, run.userName))
    LastLearningRecordFile(*path).discard();
}
