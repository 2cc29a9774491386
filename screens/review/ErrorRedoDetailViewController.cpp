/*
 * Supplies the wrong-answer parts of the paged question list: its texts, the title, the page
 * request chosen by grouping, the removal request and the failure alert. Each request makes a new
 * WrongRedo client that reports through the WrongRedoDelegate replies, which the header hands to
 * pageLoaded and removalAnswered. wrongRedoBll_ holds the latest client that sent a request.
 */
#include "screens/review/ErrorRedoDetailViewController.h"

#include "app/AppContext.h"
#include "platform/core/Bundle.h"
#include "screens/common/QuestionListPaging.h"
#include "screens/common/WrongAnswerGrouping.h"

PagedQuestionListViewController::Texts ErrorRedoDetailViewController::texts() const {
  return {kListTitle,       "已经是最后一页了",        "快速翻页", "移除错题",
          "errorTestsCell", FunctionModule::WrongRedo, kListTitle};
}

bool ErrorRedoDetailViewController::beginLoading() {
  setTitle(subject1_);
  return true;
}

// The page number is pageIndex() and the size is the shared page size. The client is stored only
// once a request has gone out, so an unknown grouping leaves the previous client in place.
bool ErrorRedoDetailViewController::getTestSelector() {
  const std::string size = std::to_string(QuestionListPaging::kPageSize);
  const std::string page = std::to_string(pageIndex());
  auto client = std::make_shared<WrongRedo>(context_->services());
  client->delegate = weakAs<WrongRedoDelegate>();
  if (redoCategory_ == WrongAnswerGrouping::kBySubject) {
    client->testToSbjIds(softEName(), size, page, sbjid());
  } else if (redoCategory_ == WrongAnswerGrouping::kByTime) {
    client->testToTime(softEName(), size, page, sbjid());
  } else if (redoCategory_ == WrongAnswerGrouping::kByNumber) {
    client->testToErrorCount(softEName(), size, page, sbjid());
  } else {
    return false;
  }
  wrongRedoBll_ = client;
  return true;
}

void ErrorRedoDetailViewController::requestRemoval(const std::vector<std::string>& ids) {
  core::Value list = core::Value::newArray();
  for (const std::string& id : ids) list.push_back(id);
  wrongRedoBll_ = std::make_shared<WrongRedo>(context_->services());
  wrongRedoBll_->delegate = weakAs<WrongRedoDelegate>();
  wrongRedoBll_->removeToAllTestIDs(softEName(), list);
}

// Browsing is disabled before the alert. replyCame chooses between the no-data message and the
// failed-request message.
void ErrorRedoDetailViewController::showPageFailure(bool replyCame) {
  disableBrowsing();
  showAlert(subject1_, core::localized(replyCame ? "nodataMessage" : "requestFaile"),
            QuestionListPaging::kOKButton);
}
