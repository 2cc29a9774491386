/*
 * Fills the hooks of PagedQuestionListViewController for one subject's favourites. On each
 * appearance the base calls beginLoading and then requestPage, and it calls requestRemoval to
 * remove questions. MyFavorite's replies arrive as didGetTests and didCancelToFavIDs, which pass
 * them to pageLoaded and removalAnswered.
 */
#include "screens/review/MyFavoritesDetailViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/VDHelper.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/QuestionListPaging.h"

PagedQuestionListViewController::Texts MyFavoritesDetailViewController::texts() const {
  return {kListTitle,           "已经是最后一页了",         kListTitle, "移除收藏",
          "favoriteDetailCell", FunctionModule::Favourites, kListTitle};
}

bool MyFavoritesDetailViewController::beginLoading() {
  AppShell* app = context_->shell();
  // Returning false stops the base from asking for a page.
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return false;
  }
  return true;
}

void MyFavoritesDetailViewController::requestPage() {
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  // For bank B, subject 7 and page 2, the path is "B/7/<kPageSize>/2/0".
  myFavoriteBll_->getFavourInfo(softEName() + "/" + sbjid() + "/" +
                                std::to_string(QuestionListPaging::kPageSize) + "/" +
                                std::to_string(pageIndex()) + "/" + std::to_string(kTimeOrder));
}

void MyFavoritesDetailViewController::requestRemoval(const std::vector<std::string>& ids) {
  // The ids are sent as one list value, in the order the base gave them.
  core::Value list = core::Value::newArray();
  for (const std::string& id : ids) list.push_back(id);
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  myFavoriteBll_->cancelToFavIDs(softEName(), list);
}

void MyFavoritesDetailViewController::showPageFailure(bool replyCame) {
  // replyCame is false only when the reply value was nil, so a request that got no answer is told
  // apart from an empty one.
  showAlert(core::localized("alertTitle"), core::localized(replyCame ? "nodataMessage" : "requestFaile"),
            QuestionListPaging::kOKButton);
}
