/*
 * Reads a user's learning-record file for one bank and turns the stored records into row texts and
 * reopened runs. Everything that needs the AppContext is worked out on the calling thread into a
 * RecordSource. Only the file reading and the rebuilding of a run happen on a global worker queue.
 * The results come back through rl::postTaskAndReply to a callback on the main thread.
 */
#include "screens/records/LearningRecordList.h"

#include <optional>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/Session.h"
#include "platform/core/Saturating.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "questions/LearningRecordFile.h"
#include "questions/RestoredRun.h"
#include "screens/common/AnsweringLauncher.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"

core::Value LearningRecordList::getLearningRecordByUser(const std::string& userName,
                                                        const std::string& bank) {
  const auto path = LearningRecordFile::pathFor(AppPaths::learningRecordSavePath(), userName);
  // No file path means no readable history, which is reported as an empty list.
  if (!path) return core::Value::newArray();
  return LearningRecordFile(*path).records(bank);
}

namespace {

// Where the lists read: the logged-in user's file (none when nobody is) and the chosen bank, worked out
// on the main thread; only the file is read on a worker.
struct RecordSource {
  std::optional<std::string> path;
  std::string bank;
};

RecordSource recordSourceOf(const AppContext& context) {
  const Session* session = context.session();
  // With nobody logged in, the user name is empty and the path lookup receives that empty name.
  const std::string user = session ? session->userName() : std::string();
  return {LearningRecordFile::pathFor(AppPaths::learningRecordSavePath(), user),
          context.subject().product.value};
}

}  // namespace

void LearningRecordList::loadOfLoggedInUser(const AppContext& context, ui::ViewController& owner,
                                            std::function<void(core::Value records)> done) {
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), owner.weak_from_this(),
      [source = recordSourceOf(context)] {
        return source.path ? LearningRecordFile(*source.path).summaries(source.bank)
                           : core::Value::newArray();
      },
      [done = std::move(done)](ui::ViewController&, core::Value records) {
        // A caller may pass an empty callback; the read then still happens, with nobody told.
        if (done) done(std::move(records));
      });
}

std::string LearningRecordList::formatDate(const std::string& saveTime) {
  // Fewer than 11 characters cannot reach the time part at index 11. Otherwise the year is
  // characters 0–3, the month 5–6 and the day 8–9; the separators at 4, 7 and 10 are dropped, and
  // everything from index 11 on is kept as the time. A text of exactly 11 characters gives an
  // empty time after "日 ".
  if (saveTime.size() < 11) return saveTime;
  return saveTime.substr(0, 4) + "年" + saveTime.substr(5, 2) + "月" + saveTime.substr(8, 2) + "日 " +
         saveTime.substr(11);
}

std::string LearningRecordList::modeName(int examingMode) {
  switch (examingMode) {
    case 0:
      return "练习模式";
    case 1:
      return "测验模式";
    case 2:
      return "阅读模式";
    default:
      return "";
  }
}

std::string LearningRecordList::rowText(const core::Value& record) {
  const core::Value reply = record["ReplyRecord"];
  // Any stored mode outside 0 to 2 gives an empty name, so the row then starts with "【】 ".
  return "【" + modeName(core::satInt(reply["ExamingMode"].toInt())) + "】 " +
         reply["ChapterName"].toString();
}

std::string LearningRecordList::detailText(const core::Value& record) {
  return formatDate(record["ReplyRecord"]["SaveTime"].toString());
}

void LearningRecordList::pushToExamingVC(const std::shared_ptr<AppContext>& context, ui::ViewController& from,
                                         const core::Value& summary, std::size_t position,
                                         std::function<void(bool opened, const std::string& refusal)> done) {
  // The summary is deep-copied so the worker holds its own copy, apart from the list the main
  // thread still shows; the bank location is taken here for the same reason.
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(from),
      [source = recordSourceOf(*context), bank = context->bankLocation(), position,
       summary = summary.deepCopy()] {
        // A record the file no longer holds restores as a run without questions, which opens nothing.
        const core::Value record =
            source.path ? LearningRecordFile(*source.path).recordFor(source.bank, position, summary)
                        : core::Value();
        return restoreLearningRecord(record, bank);
      },
      [context, done = std::move(done)](ui::ViewController& self, RestoredRun run) {
        // Whether anything opened comes from AnsweringLauncher; the refusal text goes to done
        // whether or not it opened.
        const bool opened = AnsweringLauncher::resume(*context, self, run, {});
        if (done) done(opened, run.refusal);
      });
}
