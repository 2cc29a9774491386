/*
 * Toggles a question's favourite flag at once and sends the matching add or cancel request, each
 * through a new MyFavorite whose delegate is a FavouriteReply bound to that question. The reply
 * checks the answer's shape, passes the result to didAddfavour or didCancelToFavIDs, and removes
 * itself from favouriteReplies_. A refusal undoes the flag, with a failure toast, only if no later
 * toggle has changed it since.
 */
#include "screens/answering/FavouriteToggle.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "librarys/json/JsonWriter.h"
#include "screens/common/FailurePresenter.h"

class FavouriteToggle::FavouriteReply : public MyFavoriteDelegate {
 public:
  FavouriteReply(std::weak_ptr<FavouriteToggle> toggle, std::shared_ptr<Questions> test)
      : toggle_(std::move(toggle)), test_(std::move(test)) {}
  // Either request is done only on a reply of its shape: an object whose "Body" is a boolean.
  void didAddfavour(bool ok, const core::Value& json) override {
    // The toggle may be gone by then, and in that case the answer is dropped.
    if (auto t = toggle_.lock()) t->didAddfavour(ok && bodyIsFlag(json), test_);
    forget();
  }
  void didCancelToFavIDs(bool ok, const core::Value& json) override {
    if (auto t = toggle_.lock()) t->didCancelToFavIDs(ok && bodyIsFlag(json), test_);
    forget();
  }

 private:
  static bool bodyIsFlag(const core::Value& json) { return json.isDictionary() && json["Body"].isBool(); }
  void forget() {
    if (auto t = toggle_.lock()) {
      auto& replies = t->favouriteReplies_;
      // favouriteReplies_ owns each reply until its answer arrives; this one is found by its
      // address.
      replies.erase(std::remove_if(replies.begin(), replies.end(), [this](const auto& r) { return r.get() == this; }),
                    replies.end());
    }
  }
  std::weak_ptr<FavouriteToggle> toggle_;
  std::shared_ptr<Questions> test_;
};

FavouriteToggle::FavouriteToggle(std::shared_ptr<const ServiceContext> services, StarChanged starChanged)
    : services_(std::move(services)), starChanged_(std::move(starChanged)) {}

void FavouriteToggle::favClick(const std::shared_ptr<Questions>& test, const std::string& bank) {
  if (!test) return;
  // Each click gets a new client, so an earlier request's answer still reaches its own reply;
  // favoriteBLL() returns only the latest one.
  favoriteBLL_ = std::make_shared<MyFavorite>(services_);
  auto reply = std::make_shared<FavouriteReply>(weak_from_this(), test);
  favouriteReplies_.push_back(reply);
  favoriteBLL_->delegate = reply;
  if (test->IsFav) {
    core::Value ids = core::Value::newArray();
    ids.push_back(core::Value(test->AllTestID));
    favoriteBLL_->cancelToFavIDs(bank, ids);
    favouriteChanged(test, false);
    FailurePresenter::toast(kFavCancelled);
  } else {
    // strtoll gives 0 for an id with no leading digits, and a body that cannot be serialised is
    // sent as "{}".
    core::Value body = core::Dictionary{
        {"AllTestID", core::Value(static_cast<std::int64_t>(std::strtoll(test->AllTestID.c_str(), nullptr, 10)))},
        {"AppEName", core::Value(bank)},
        {"FavTypeID", core::Value("1")},
        {"StarNum", core::Value("3")}};
    favoriteBLL_->addfavour(JSONRepresentation(body).value_or("{}"));
    favouriteChanged(test, true);
    FailurePresenter::toast(kFavAdded);
  }
}

void FavouriteToggle::favouriteChanged(const std::shared_ptr<Questions>& test, bool fav) {
  test->IsFav = fav;
  if (starChanged_) starChanged_(test, fav);
}

void FavouriteToggle::favouriteRefused(const std::shared_ptr<Questions>& test, bool fav) {
  // A later toggle of the same question has its own request; only the latest change is taken back.
  if (!test || test->IsFav != fav) return;
  favouriteChanged(test, !fav);
  FailurePresenter::toast(fav ? kFavAddFailed : kFavCancelFailed);
}

void FavouriteToggle::didAddfavour(bool ok, const std::shared_ptr<Questions>& test) {
  if (!ok) favouriteRefused(test, true);
}

void FavouriteToggle::didCancelToFavIDs(bool ok, const std::shared_ptr<Questions>& test) {
  if (!ok) favouriteRefused(test, false);
}
