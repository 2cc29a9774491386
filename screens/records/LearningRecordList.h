#pragma once
// LearningRecordList: what the learning-record screens share: the logged-in user's stored runs of the
// chosen bank, their row texts, and the way back into the answering screen (AnsweringLauncher) through
// the one restore of a stored run (RestoredRun).
//
// A list holds what its rows show (LearningRecordFile::summaries: a record's mode, chapter, save time
// and question left at); a record's replies and question set stay in the file until its row is touched,
// and are read then.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "ui/ViewController.h"

class AppContext;

class LearningRecordList {
 public:
  // The records of a bank ("Value" of a subject) in the user's history file, newest first: empty when no
  // user name is given, the file is missing or unreadable, or it has no entry of the bank. Reads the
  // file: a blocking call (rl::assertBlockingAllowed), for a worker.
  static core::Value getLearningRecordByUser(const std::string& userName, const std::string& bank);
  // The records of the context's logged-in user and chosen bank as the lists show them (their
  // summaries), read on a worker and handed to `done` on the main thread while `owner` lives
  // (platform/runloop/TaskAndReply.h).
  static void loadOfLoggedInUser(const AppContext& context, ui::ViewController& owner,
                                 std::function<void(core::Value records)> done);

  // "yyyy-MM-dd HH:mm:ss" as "yyyy年MM月dd日 HH:mm:ss". A text too short to hold a date comes back as it is.
  static std::string formatDate(const std::string& saveTime);
  // 0 "练习模式", 1 "测验模式", 2 "阅读模式", any other mode "".
  static std::string modeName(int examingMode);
  // A record's row: "【<mode name>】 <chapter name>", and the detail: its save time formatted (of a record
  // or of its summary).
  static std::string rowText(const core::Value& record);
  static std::string detailText(const core::Value& record);

  // Reads the whole record that `summary` (row `position` of loadOfLoggedInUser's list) stands for from
  // the context's logged-in user's file and rebuilds its run from the context's local bank, on a worker;
  // then, back on the main thread and while `from` is still there, pushes the answering screen over it on
  // `from`'s navigation controller, at the question the run was left at (the first when that one is
  // gone), and tells `done` whether it opened and, for a set too large to open, its refusal
  // (RestoredRun::refusal; "" otherwise). Nothing opens when the file no longer holds the record
  // (removed, unreadable, replaced by a later run), when none of its questions are in the bank any more,
  // when its set is past TestBuilder's limits, or when there is no navigation controller or answering
  // screen.
  static void pushToExamingVC(const std::shared_ptr<AppContext>& context, ui::ViewController& from,
                              const core::Value& summary, std::size_t position,
                              std::function<void(bool opened, const std::string& refusal)> done);
};
