/*
 * MyFavorite runs the favourites requests. Each call makes a FavoriteService through newService,
 * which replaces favoriteService_, attaches a finished block, and calls one FavoriteService
 * request on a path under services_->server.mainURL. Most calls build their block with
 * apiclient::reporting and a success rule. The two page requests share pageOfTests, and favourRank
 * has its own block that turns a null "Body" into success. Both of those blocks go through
 * apiclient::holding, which hands the lambda the client.
 */
#include "service/MyFavorite.h"

#include "platform/core/Bundle.h"
#include "service/ApiClientSupport.h"
#include "service/FavoriteService.h"
#include "service/ServerConfig.h"

namespace {

using apiclient::reporting;

// An added favourite (also one that was there already) is answered with "Body" false.
bool bodyIsFalse(const core::Value& reply) {
  // For example, {"Body": false} gives true and {"Body": true} gives false. A reply with no
  // "Body", or a null one, gives false.
  core::Value body = reply["Body"];
  return !body.isNilOrNull() && !body.toBool(false);
}

// A page of favourites: a null "Body" is no page at all (false, with the reply, so that the screen tells
// it from no reply, false and nothing); else it needs its "Name".
AbstractService::FinishedBlock pageOfTests(std::shared_ptr<MyFavorite> client) {
  return apiclient::holding<MyFavorite>(std::move(client), [](MyFavorite& self, const core::Value& reply) {
    std::shared_ptr<MyFavoriteDelegate> delegate = self.delegate.lock();
    // With no delegate left, no callback is made.
    if (!delegate) return;
    if (reply.isNil() || reply["Body"].isNull()) {
      delegate->didGetTests(false, reply);
      return;
    }
    delegate->didGetTests(apiclient::bodyHasName(reply), reply);
  });
}

}  // namespace

std::shared_ptr<FavoriteService> MyFavorite::newService() {
  favoriteService_ = std::make_shared<FavoriteService>(services_);
  return favoriteService_;
}

void MyFavorite::favourInfo(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &MyFavoriteDelegate::didFavourInfo));
  // The FavourInfo path is requested through FavoriteService::getFavourList.
  service->getFavourList(services_->server.mainURL(apiclient::path("1.0/json/favour/FavourInfo/%@", {bank})));
}

void MyFavorite::getFavourInfo(const std::string& joined) {
  auto service = newService();
  service->setFinishedBlock(pageOfTests(weak_from_this().lock()));
  service->getFavourInfo(
      services_->server.mainURL("1.0/json/favour/gettest/" + apiclient::joinedSegments(joined)));
}

void MyFavorite::gettests(const std::string& bank, const std::string& sbjid, const std::string& pageSize,
                          const std::string& pageIndex, const std::string& timeOrder) {
  auto service = newService();
  service->setFinishedBlock(pageOfTests(weak_from_this().lock()));
  // The five texts fill the %@ in order: bank "X", subject "3", size "20", index "1" and order "0"
  // give "1.0/json/favour/gettest/X/3/20/1/0".
  service->getFavourInfo(services_->server.mainURL(apiclient::path(
      "1.0/json/favour/gettest/%@/%@/%@/%@/%@", {bank, sbjid, pageSize, pageIndex, timeOrder})));
}

void MyFavorite::cancelToFavIDs(const std::string& bank, const core::Value& favIds) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &MyFavoriteDelegate::didCancelToFavIDs));
  service->getCancelToFavIDs(services_->server.mainURL(
      apiclient::path("1.0/json/favour/CancelToFavIDs/%@/%@", {bank, apiclient::uniqueIdList(favIds)})));
}

void MyFavorite::addfavour(const std::string& json) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), bodyIsFalse, &MyFavoriteDelegate::didAddfavour));
  service->doPostAddfavour(services_->server.mainURL("1.0/json/favour/addfavour"), json);
}

void MyFavorite::favourRank(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      apiclient::holding<MyFavorite>(weak_from_this().lock(), [](MyFavorite& self, const core::Value& reply) {
        std::shared_ptr<MyFavoriteDelegate> delegate = self.delegate.lock();
        if (!delegate) return;
        if (reply.isNil()) {
          // Without a reply the callback gets a new null value, not the reply itself; pageOfTests
          // passes the reply.
          delegate->didFavourRank(false, core::Value());
          return;
        }
        if (reply["Body"].isNull()) {
          core::Value(reply).set("Message", core::Bundle::main().localizedString("nodataMessage"));
          delegate->didFavourRank(true, reply);
          return;
        }
        delegate->didFavourRank(apiclient::bodyHasName(reply), reply);
      }));
  service->getFavourRank(
      services_->server.mainURL(apiclient::path("1.0/json/favour/GetFavourRank/%@", {bank})));
}
