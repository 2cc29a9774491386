/*
 * Builds the learning records of runs and keeps them per bank in one property-list file per user.
 * A record is made either at once from the live questions, or from a Source taken on the main
 * thread and turned into the record on a worker. merged() alone decides where a new record goes.
 * store() uses it to read, change and write on the calling thread, and storeLater() uses it to
 * hand that whole step to core::PropertyListWriter. Reads go through RecordArrayFile, so a write
 * still waiting counts as the file's content. summaries() and recordFor() let a list show light
 * entries and fetch the whole record only when one is reopened.
 */
#include "questions/LearningRecordFile.h"

#include "librarys/json/JsonWriter.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/runloop/BlockingCall.h"
#include "questions/RecordArrayFile.h"
#include "util/MD5Digest.h"

// The file name is the MD5 text of the user name; when stringFromMD5 gives nothing, no path is
// made.
std::optional<std::string> LearningRecordFile::pathFor(const std::string& directory,
                                                       const std::string& userName) {
  const auto name = stringFromMD5(userName);
  if (!name) return std::nullopt;
  return core::Paths::join(directory, *name);
}

core::Value LearningRecordFile::record(AnsweringMode mode, const std::string& chapterName,
                                       core::Date saveTime, const QuestionsArray& tests,
                                       const std::shared_ptr<Questions>& current,
                                       const core::Value& testsJSON) {
  core::Value replies = core::Value::newArray();
  for (const auto& q : tests)
    replies.push_back(core::Dictionary{{"AllTestID", q->AllTestID}, {"Reply", q->reply}});
  core::Value replyRecord =
      core::Dictionary{{"ExamingMode", static_cast<int>(mode)},
                       {"ChapterName", chapterName},
                       {"SaveTime", core::DateFormatter("yyyy-MM-dd HH:mm:ss").format(saveTime)},
                       {"TestsRecord", replies},
                       {"CurrentID", current ? current->AllTestID : std::string()}};
  // A Nil testsJSON, or one JSONRepresentation cannot write, is stored as the empty text.
  const std::string json = testsJSON.isNil() ? std::string() : JSONRepresentation(testsJSON).value_or("");
  return core::Dictionary{{"ReplyRecord", replyRecord}, {"TestsJSON", json}};
}

core::Value LearningRecordFile::record(const Source& source) {
  static const std::vector<std::string> kNone;
  const std::vector<std::string>& ids = source.ids ? *source.ids : kNone;
  // Every place starts with the empty reply, so a question without one is stored as "". A place
  // past the last id is dropped, and a later pair for the same place overwrites an earlier one.
  // E.g. ids {a, b, c} with replies {(1, "B"), (5, "X")} give [a: "", b: "B", c: ""].
  std::vector<core::Value> replies(ids.size(), core::Value(std::string()));
  for (const auto& [place, reply] : source.replies)
    if (place < replies.size()) replies[place] = reply;
  core::Value list = core::Value::newArray();
  list.array().items().reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    list.push_back(core::Dictionary{{"AllTestID", ids[i]}, {"Reply", std::move(replies[i])}});
  core::Value replyRecord =
      core::Dictionary{{"ExamingMode", static_cast<int>(source.mode)},
                       {"ChapterName", source.chapterName},
                       {"SaveTime", core::DateFormatter("yyyy-MM-dd HH:mm:ss").format(source.saveTime)},
                       {"TestsRecord", list},
                       {"CurrentID", source.currentID}};
  return core::Dictionary{{"ReplyRecord", replyRecord},
                          {"TestsJSON", source.testsJSONText ? *source.testsJSONText : std::string()}};
}

core::Value LearningRecordFile::read() const { return RecordArrayFile::readArray(path_); }

core::Value LearningRecordFile::records(const std::string& bank) const {
  rl::assertBlockingAllowed("a read of the learning records (LearningRecordFile::records)");
  // Only the first entry with this bank's name counts, and it must hold an array under
  // "LearningRecordArr"; otherwise the walk goes on.
  for (const core::Value& entry : read().array())
    if (entry["SoftEName"].toString() == bank && entry["LearningRecordArr"].isArray())
      return entry["LearningRecordArr"];
  return core::Value::newArray();
}

namespace {

// The fields a summary keeps and that standsFor() compares; the replies and TestsJSON stay out so
// a list stays small.
constexpr const char* kSummaryFields[] = {"ExamingMode", "ChapterName", "SaveTime", "CurrentID"};

core::Value summaryOf(const core::Value& record) {
  const core::Value reply = record["ReplyRecord"];
  core::Value fields = core::Value::newDictionary();
  for (const char* key : kSummaryFields)
    if (reply.isDictionary() && reply.contains(key)) fields.set(key, reply[key].deepCopy());
  return core::Dictionary{{"ReplyRecord", fields}};
}

bool standsFor(const core::Value& summary, const core::Value& record) {
  const core::Value reply = record["ReplyRecord"];
  const core::Value fields = summary["ReplyRecord"];
  for (const char* key : kSummaryFields)
    if (reply[key] != fields[key]) return false;
  return true;
}

}  // namespace

core::Value LearningRecordFile::summaries(const std::string& bank) const {
  core::Value list = core::Value::newArray();
  for (const core::Value& record : records(bank).array()) list.push_back(summaryOf(record));
  return list;
}

core::Value LearningRecordFile::recordFor(const std::string& bank, std::size_t position,
                                          const core::Value& summary) const {
  const core::Value list = records(bank);
  // The record at `position` is tried first. When the file changed since the list was read (a
  // newer record pushed this one down), the first matching record anywhere is taken, and a Nil
  // Value when none matches.
  if (position < list.size() && standsFor(summary, list[position])) return list[position];
  for (const core::Value& record : list.array())
    if (standsFor(summary, record)) return record;
  return core::Value();
}

bool LearningRecordFile::store(const std::string& bank, const core::Value& record) const {
  // Off the main thread of the running application (core::PropertyListWriter).
  return core::PropertyListWriter::shared().writeFile(path_, merged(read(), bank, record));
}

void LearningRecordFile::storeLater(const std::string& bank, Source source) const {
  core::PropertyListWriter::shared().update(
      path_, [path = path_, bank, source = std::move(source)](std::optional<core::Value> waiting) {
        // The change runs on the writer, so the waiting value is handed in and the disk is read
        // only when nothing waits; anything but an array starts over from an empty one. The record
        // itself is built here, on the worker, from the moved Source.
        core::Value banks = waiting ? *waiting : RecordArrayFile::readStoredArray(path);
        if (!banks.isArray()) banks = core::Value::newArray();
        return merged(std::move(banks), bank, record(source));
      });
}

core::Value LearningRecordFile::merged(core::Value banks, const std::string& bank, const core::Value& record) {
  // Chapter and current question together pick the old record that the new one replaces.
  const std::string chapter = record["ReplyRecord"]["ChapterName"].toString();
  const std::string currentID = record["ReplyRecord"]["CurrentID"].toString();

  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    if (banks[i]["SoftEName"].toString() == bank) {
      found = i;
      break;
    }
  }
  // kept starts with the new record and takes old ones up to kMaxRecords in all, skipping the
  // first old record of the same chapter and question. E.g. five old records, none matching: the
  // new one plus the first four, the oldest lost; with the third one matching: new, 1st, 2nd, 4th,
  // 5th.
  if (found) {
    core::Value old = banks[*found]["LearningRecordArr"];
    core::Array kept;
    kept.push_back(record);
    bool replaced = false;
    for (const core::Value& r : old.array()) {
      const core::Value reply = r["ReplyRecord"];
      if (!replaced && reply["ChapterName"].toString() == chapter &&
          reply["CurrentID"].toString() == currentID) {
        replaced = true;  // the same chapter left at the same question: the new record takes its place
        continue;
      }
      if (kept.size() < kMaxRecords) kept.push_back(r);
    }
    // The bank's entry is taken out and put back at the front; the other entries keep their order.
    banks.array().erase(*found);
    banks.array().insert(0, core::Dictionary{{"SoftEName", bank}, {"LearningRecordArr", kept}});
  } else {
    banks.array().insert(0,
                         core::Dictionary{{"SoftEName", bank}, {"LearningRecordArr", core::Array{record}}});
  }
  return banks;
}
