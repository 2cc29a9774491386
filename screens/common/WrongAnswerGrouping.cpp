/*
 * Names the three wrong-answer groupings, maps them to and from their titles, sends each one's
 * request to a WrongRedo client, and turns a grouping's reply body into uniform rows. groupingRows
 * uses classNumber to give the age and frequency keys their numbers.
 */
#include "screens/common/WrongAnswerGrouping.h"

#include <initializer_list>
#include <string>

namespace {

// The 1-based position of `key` in `keys`, or 0 when it is not there. For example, "三天内" in {"当天",
// "三天内", …} gives 2.
int classNumber(const std::string& key, std::initializer_list<const char*> keys) {
  int n = 1;
  for (const char* k : keys) {
    if (key == k) return n;
    ++n;
  }
  return 0;
}

}  // namespace

const char* WrongAnswerGrouping::groupingTitle(Grouping grouping) {
  switch (grouping) {
    case BySubject:
      return kBySubject;
    case ByTime:
      return kByTime;
    case ByNumber:
      return kByNumber;
  }
  // Reached only by a value outside the enum, which falls back to the subject title.
  return kBySubject;
}

std::optional<WrongAnswerGrouping::Grouping> WrongAnswerGrouping::groupingNamed(const std::string& title) {
  // Matches on the exact title text, so any other string, the empty one included, gives nullopt.
  for (Grouping grouping : {BySubject, ByTime, ByNumber})
    if (title == groupingTitle(grouping)) return grouping;
  return std::nullopt;
}

void WrongAnswerGrouping::request(WrongRedo& client, Grouping grouping, const std::string& bankShortName,
                                  bool inBackground) {
  switch (grouping) {
    // The flag picks only between each request's overlay and background form. The reply still
    // comes to the same delegate method.
    case BySubject:
      inBackground ? client.subjectInfoListInBackground(bankShortName) : client.subjectInfoList(bankShortName);
      break;
    case ByTime:
      inBackground ? client.getListToTimeInBackground(bankShortName) : client.getListToTime(bankShortName);
      break;
    case ByNumber:
      inBackground ? client.getListToErrorCountInBackground(bankShortName)
                   : client.getListToErrorCount(bankShortName);
      break;
  }
}

core::Value WrongAnswerGrouping::groupingRows(Grouping grouping, const core::Value& body) {
  core::Value rows = core::Value::newArray();
  if (!body.isArray()) return rows;
  for (const core::Value& item : body.array()) {
    // Subject replies carry their own ID, so no key lookup is needed.
    if (grouping == BySubject) {
      rows.push_back(core::Dictionary{
          {"ID", item["Sbjid"]}, {"Title", item["Subject1"]}, {"TestsCount", item["TestNum"]}});
      continue;
    }
    const std::string key = item["Key"].toString();
    // The numbers follow each list's order. So "错两次" by frequency gives 2, and a key in neither
    // list gives 0.
    const int id = grouping == ByTime ? classNumber(key, {"当天", "三天内", "一周内", "更久的"})
                                      : classNumber(key, {"错三次或以上", "错两次", "错一次"});
    rows.push_back(core::Dictionary{{"ID", id}, {"Title", item["Key"]}, {"TestsCount", item["Value"]}});
  }
  return rows;
}
