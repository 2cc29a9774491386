#pragma once
// WrongAnswerGrouping: the three groupings of the wrong-answer book, shared by the book
// (ErrorRedoViewController) and the learning-record tab that fetches them: by subject ("按科目显示"), by
// age ("遗忘曲线") and by error frequency ("出错频率"), the request that asks for each and the rows each
// makes of its reply. A screen that asks for groupings derives from it: it is the clients' delegate, and
// each grouping's reply comes to the screen's groupingAnswered.

#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "service/WrongRedo.h"

class WrongAnswerGrouping : public WrongRedoDelegate {
 public:
  static constexpr const char* kBySubject = "按科目显示";
  static constexpr const char* kByTime = "遗忘曲线";
  static constexpr const char* kByNumber = "出错频率";

  enum Grouping { BySubject = 0, ByTime = 1, ByNumber = 2 };

  // The rows {"ID", "Title", "TestsCount"} of a grouping's reply "Body", in its order (rows with a
  // count of 0 kept): by subject from {"Sbjid", "Subject1", "TestNum"}; by age and by frequency from
  // {"Key", "Value"}, the "ID" being the class number of the key (当天 1, 三天内 2, 一周内 3, 更久的 4;
  // 错三次或以上 1, 错两次 2, 错一次 3; any other key 0). A body that is not an array gives no rows.
  static core::Value groupingRows(Grouping grouping, const core::Value& body);
  // The grouping's name (kBySubject, kByTime, kByNumber).
  static const char* groupingTitle(Grouping grouping);
  // The grouping of that name, if any.
  static std::optional<Grouping> groupingNamed(const std::string& title);
  // Asks `client` for the grouping of the bank `bankShortName`: with the waiting overlay, or in the
  // background without it.
  static void request(WrongRedo& client, Grouping grouping, const std::string& bankShortName, bool inBackground);

  // The clients' replies, each handed on as its grouping's.
  void didSubjectInfoList(bool ok, const core::Value& json) final { groupingAnswered(BySubject, ok, json); }
  void didGetListToTime(bool ok, const core::Value& json) final { groupingAnswered(ByTime, ok, json); }
  void didGetListToErrorCount(bool ok, const core::Value& json) final { groupingAnswered(ByNumber, ok, json); }

 protected:
  // A grouping's reply (`ok` as the client judged it).
  virtual void groupingAnswered(Grouping grouping, bool ok, const core::Value& json) = 0;
};
