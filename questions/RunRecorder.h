#pragma once
// RunRecorder: what an answering run leaves behind for its user, from the run it is given (Run: the
// questions with their replies, the mode, the caption, the set it was built from, and whose run it is and
// where that user's records go).
//
// - saveToLearningRecord: the run into the user's learning history (LearningRecordFile), when a user is
//   logged in and there is something worth storing (replyIsEmpty: not reading mode, a reply given);
//   the file is read, changed and written off the main thread.
// - saveToLastLearningRecord: the run in progress (LastLearningRecordFile), rewritten off the main thread;
//   nothing in reading mode, for a run that keeps no such record (unSaveRecord), or for a guest.
//   Both take on the main thread only what the record cannot be made without (the replies given, by
//   place) and make the record itself, which grows with the set, on a worker; the questions' ids and the
//   JSON text of the set's reply are taken once per run and shared with every save.
// - delectLastLearningRecord: the run in progress is gone (a submission); nothing for a guest.
// - createDicLearningRecord: the learning record of the run (LearningRecordFile::record); it keeps the
//   current question's id as chapterCurrentID.
//
// Main thread (checked); the files are written as LearningRecordFile and LastLearningRecordFile say.

#include <memory>
#include <string>

#include "model/AnsweringMode.h"
#include "model/Questions.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "questions/LearningRecordFile.h"

class RunRecorder {
 public:
  struct Run {
    // Whose run it is and where that user's records go.
    std::string userName;                     // the logged-in user's name; "" for a guest
    std::string subjectEName;                 // the chosen bank's English name ("SoftEName")
    std::string learningRecordDirectory;      // the documents folder's "lr"
    std::string lastLearningRecordDirectory;  // the documents folder's "la"
    int currentModule = 0;                    // the module the run was opened in ("CurrentModule")
    // The run.
    AnsweringMode mode = AnsweringMode::Practice;  // the screen's currentMode
    std::string chapterName;
    QuestionsArray tests;
    std::shared_ptr<Questions> current;  // the question on show; may be null
    core::Value testsJSON;               // the server reply the set was built from (never changed)
    core::Date now;                      // the time of saving
    bool unSaveRecord = false;           // the run keeps no last-learning record
  };

  // Something worth storing: not reading mode, and at least one question with a reply.
  static bool replyIsEmpty(const Run& run);

  core::Value createDicLearningRecord(const Run& run);
  // What a record of the run is made of (LearningRecordFile::Source); keeps chapterCurrentID as
  // createDicLearningRecord does.
  LearningRecordFile::Source recordSource(const Run& run);
  void saveToLearningRecord(const Run& run);
  void saveToLastLearningRecord(const Run& run);
  void delectLastLearningRecord(const Run& run) const;
  // The AllTestID of the current question of the record made last ("" before one is made).
  const std::string& chapterCurrentID() const { return chapterCurrentID_; }

 private:
  std::string chapterCurrentID_;
  // Taken once per run: the ids of its questions (and the questions they were taken from), the JSON text
  // of the set's reply (and the reply it was written from).
  std::shared_ptr<const std::vector<std::string>> ids_;
  std::vector<const Questions*> idsOf_;
  std::shared_ptr<const std::string> testsJSONText_;
  core::Value testsJSONOf_;
};
