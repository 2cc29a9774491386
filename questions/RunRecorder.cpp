#include "questions/RunRecorder.h"

#include "questions/LastLearningRecordFile.h"
#include "questions/LearningRecordFile.h"

bool RunRecorder::replyIsEmpty(const Run& run) {
  if (run.mode == AnsweringMode::Reading) return false;
  for (const auto& test : run.tests)
    if (!test->reply.empty()) return true;
  return false;
}

core::Value RunRecorder::createDicLearningRecord(const Run& run) {
  chapterCurrentID_ = run.current ? run.current->AllTestID : std::string();
  return LearningRecordFile::record(run.mode, run.chapterName, run.now, run.tests, run.current,
                                    run.testsJSON);
}

void RunRecorder::saveToLearningRecord(const Run& run) {
  const auto path = LearningRecordFile::pathFor(run.learningRecordDirectory, run.userName);
  if (!path || !replyIsEmpty(run)) return;
  const core::Value record = createDicLearningRecord(run);
  LearningRecordFile(*path).store(run.subjectEName, record);
}

void RunRecorder::saveToLastLearningRecord(const Run& run) {
  if (run.mode == AnsweringMode::Reading || run.unSaveRecord) return;
  const auto path = LearningRecordFile::pathFor(run.lastLearningRecordDirectory, run.userName);
  if (!path) return;
  // Written off the main thread; a newer save replaces one still waiting (the home screen reads what
  // waits through LastLearningRecordFile::read).
  LastLearningRecordFile(*path).save(run.subjectEName, createDicLearningRecord(run), run.currentModule);
}

void RunRecorder::delectLastLearningRecord(const Run& run) const {
  if (const auto path = LearningRecordFile::pathFor(run.lastLearningRecordDirectory, run.userName))
    LastLearningRecordFile(*path).discard();
}
