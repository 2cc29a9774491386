#pragma once
// FavouriteToggle: the favourite tool of the answering screen. favClick on a question that is a favourite
// takes it out of the user's favourites (MyFavorite::cancelToFavIDs with the bank's English name and the
// question's AllTestID); on any other it adds it (MyFavorite::addfavour with {"AllTestID": the id as a
// number, "AppEName": the bank, "FavTypeID": "1", "StarNum": "3"}). The question's IsFav and the star of
// the page that shows it (the screen's starChanged) change at once, with the toast "收藏成功" or
// "取消收藏成功". The request is done only on a reply of its shape (an object whose "Body" is a boolean):
// a refusal, or no answer, takes the change back with "收藏失败" or "取消收藏失败", when the flag still is
// what that request set (a later toggle of the same question has its own request).
//
// Main thread. Made with std::make_shared by the screen that owns it; replies that come after it has gone
// are dropped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Questions.h"
#include "service/MyFavorite.h"

class FavouriteToggle : public std::enable_shared_from_this<FavouriteToggle> {
 public:
  static constexpr const char* kFavAdded = "收藏成功";
  static constexpr const char* kFavCancelled = "取消收藏成功";
  static constexpr const char* kFavAddFailed = "收藏失败";
  static constexpr const char* kFavCancelFailed = "取消收藏失败";

  // Shows `test`'s new flag on the page that shows it.
  using StarChanged = std::function<void(const std::shared_ptr<Questions>& test, bool fav)>;
  explicit FavouriteToggle(StarChanged starChanged);

  // Toggles `test`, a question of the bank whose English name is `bank`.
  void favClick(const std::shared_ptr<Questions>& test, const std::string& bank);
  // The answer to a request for `test`: a refusal (or no answer) takes the change back.
  void didAddfavour(bool ok, const std::shared_ptr<Questions>& test);
  void didCancelToFavIDs(bool ok, const std::shared_ptr<Questions>& test);
  // The client of the request sent last.
  std::shared_ptr<MyFavorite> favoriteBLL() const { return favoriteBLL_; }

 private:
  // The delegate of one request: it knows the question the request is about.
  class FavouriteReply;
  void favouriteChanged(const std::shared_ptr<Questions>& test, bool fav);
  void favouriteRefused(const std::shared_ptr<Questions>& test, bool fav);

  StarChanged starChanged_;
  std::shared_ptr<MyFavorite> favoriteBLL_;
  std::vector<std::shared_ptr<FavouriteReply>> favouriteReplies_;
};
