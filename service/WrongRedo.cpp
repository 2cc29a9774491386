/*
 * Implements the WrongRedo client against the exam area of the main API, taking its base URL from
 * the client's ServiceContext rather than the global server configuration. Each call makes a fresh
 * WrongRedoService through newService. The ForSynchronous calls fetch on the calling thread and
 * report through reportToDelegate before they return. The InBackground and plain calls attach a
 * finished block from apiclient::reporting and start the request asynchronously. A per-call rule
 * (bodyNonEmpty, bodyPresent, bodyTrue or valuesAddUp) turns a reply into the success flag, and
 * errorTestRank uses a handler of its own instead.
 */
#include "service/WrongRedo.h"

#include "platform/core/Bundle.h"
#include "platform/core/Saturating.h"
#include "service/ApiClientSupport.h"
#include "service/ServerConfig.h"
#include "service/WrongRedoService.h"

namespace {

using apiclient::reporting;

// Appends format to the errortest prefix and fills its %@ placeholders from segments in order. For
// example, "GetListToTime/%@" with bank b becomes the path 1.0/json/exam/errortest/GetListToTime/b
// on the main base.
std::string errortest(const ServiceContext& services, const char* format,
                      std::initializer_list<std::string_view> segments) {
  return services.server.mainURL(apiclient::path(std::string("1.0/json/exam/errortest/") + format, segments));
}

// Synchronous requests take their URL as it is: escaped here the way the asynchronous GET would.
std::string syncURL(const std::string& url) { return AbstractService::escapeURLOnce(url); }

// Delivers a synchronous reply on the calling thread. Without a live delegate the reply is
// dropped. ok is true only when a reply exists and the rule accepts it, so a missing reply always
// reports false with a nil value.
void reportToDelegate(const WrongRedo& client, apiclient::Rule rule,
                      void (WrongRedoDelegate::*callback)(bool, const core::Value&),
                      const core::Value& reply) {
  std::shared_ptr<WrongRedoDelegate> delegate = client.delegate.lock();
  if (!delegate) return;
  ((*delegate).*callback)(!reply.isNil() && rule(reply), reply);
}

}  // namespace

// Success rule for the time and error-count lists: it adds up each Body entry's "Value", using
// toInt's fallback of 0, and succeeds only on a non-zero sum. Example: values 3 and -3 sum to 0
// and fail; a Body that is not an array, or an empty array, fails too.
bool WrongRedo::valuesAddUp(const core::Value& reply) {
  std::int64_t sum = 0;
  core::Value body = reply["Body"];
  if (body.isArray()) {
    // Counts from the server may be anything: the sum stops at the ends of the range.
    for (const core::Value& entry : body.array()) sum = core::satAdd(sum, entry["Value"].toInt(0));
  }
  return sum != 0;
}

// The service stays in wrongRedoService_ until the next call replaces it, including calls from the
// synchronous forms.
std::shared_ptr<WrongRedoService> WrongRedo::newService() {
  wrongRedoService_ = std::make_shared<WrongRedoService>(services_);
  return wrongRedoService_;
}

void WrongRedo::subjectInfoListForSynchronous(const std::string& bank) {
  // Blocks the calling thread until the service returns the reply or null, then reports before
  // returning.
  core::Value reply = newService()->getSubjectInfoListForSynchronous(
      syncURL(errortest(*services_, "subjectinfolist/%@", {bank})));
  reportToDelegate(*this, apiclient::bodyNonEmpty, &WrongRedoDelegate::didSubjectInfoList, reply);
}

void WrongRedo::getListToTimeForSynchronous(const std::string& bank) {
  core::Value reply =
      newService()->getListToTimeForSynchronous(syncURL(errortest(*services_, "GetListToTime/%@", {bank})));
  reportToDelegate(*this, valuesAddUp, &WrongRedoDelegate::didGetListToTime, reply);
}

void WrongRedo::getListToErrorCountForSynchronous(const std::string& bank) {
  core::Value reply = newService()->getListToErrorCountForSynchronous(
      syncURL(errortest(*services_, "GetListToErrorCount/%@", {bank})));
  reportToDelegate(*this, valuesAddUp, &WrongRedoDelegate::didGetListToErrorCount, reply);
}

void WrongRedo::subjectInfoListInBackground(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &WrongRedoDelegate::didSubjectInfoList));
  // The false argument starts the background forms without the overlay.
  service->doGetRequest(errortest(*services_, "subjectinfolist/%@", {bank}), false);
}

void WrongRedo::getListToTimeInBackground(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), valuesAddUp, &WrongRedoDelegate::didGetListToTime));
  service->doGetRequest(errortest(*services_, "GetListToTime/%@", {bank}), false);
}

void WrongRedo::getListToErrorCountInBackground(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), valuesAddUp, &WrongRedoDelegate::didGetListToErrorCount));
  service->doGetRequest(errortest(*services_, "GetListToErrorCount/%@", {bank}), false);
}

void WrongRedo::subjectInfoList(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &WrongRedoDelegate::didSubjectInfoList));
  service->getSubjectInfoList(errortest(*services_, "subjectinfolist/%@", {bank}));
}

// Unlike its InBackground and synchronous forms, this call judges the reply by bodyNonEmpty. The
// error-count call below does the same, so a list whose values sum to zero still succeeds here.
void WrongRedo::getListToTime(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &WrongRedoDelegate::didGetListToTime));
  service->getListToTime(errortest(*services_, "GetListToTime/%@", {bank}));
}

void WrongRedo::getListToErrorCount(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(reporting(weak_from_this().lock(), apiclient::bodyNonEmpty,
                                      &WrongRedoDelegate::didGetListToErrorCount));
  service->getListToErrorCount(errortest(*services_, "GetListToErrorCount/%@", {bank}));
}

// The four texts fill four path segments in the order given. All three test queries report to
// didGetTests and judge the reply by bodyPresent.
void WrongRedo::testToSbjIds(const std::string& bank, const std::string& pageSize,
                             const std::string& pageIndex, const std::string& sbjids) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &WrongRedoDelegate::didGetTests));
  service->getTestToSbjIds(
      errortest(*services_, "TestToSbjIds/%@/%@/%@/%@", {bank, pageSize, pageIndex, sbjids}));
}

void WrongRedo::testToTime(const std::string& bank, const std::string& pageSize, const std::string& pageIndex,
                           const std::string& timeSymbol) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &WrongRedoDelegate::didGetTests));
  service->getTestToTime(
      errortest(*services_, "TestToTime/%@/%@/%@/%@", {bank, pageSize, pageIndex, timeSymbol}));
}

void WrongRedo::testToErrorCount(const std::string& bank, const std::string& pageSize,
                                 const std::string& pageIndex, const std::string& numSymbol) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &WrongRedoDelegate::didGetTests));
  service->getTestToErrorCount(
      errortest(*services_, "TestToErrorCount/%@/%@/%@/%@", {bank, pageSize, pageIndex, numSymbol}));
}

void WrongRedo::removeToAllTestIDs(const std::string& bank, const core::Value& errIds) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &WrongRedoDelegate::didRemoveToAllTestIDs));
  // errIds is turned into a single path segment by apiclient::uniqueIdList and placed after the
  // bank.
  service->removeToAllTestIDs(
      errortest(*services_, "RemoveToAllTestIDs/%@/%@", {bank, apiclient::uniqueIdList(errIds)}));
}

void WrongRedo::errorTestRank(const std::string& bank) {
  auto service = newService();
  // holding keeps this client alive until the reply arrives and hands it to the lambda, which
  // takes the place of the usual rule-based report.
  service->setFinishedBlock(
      apiclient::holding<WrongRedo>(weak_from_this().lock(), [](WrongRedo& self, const core::Value& reply) {
        std::shared_ptr<WrongRedoDelegate> delegate = self.delegate.lock();
        if (!delegate) return;
        if (reply.isNil()) {
          delegate->didErrorTestRank(false, core::Value());
          return;
        }
        // A null Body is reported as a failure, with the reply, before bodyHasName is ever
        // consulted.
        if (reply["Body"].isNull()) {
          core::Value(reply).set("Message", core::Bundle::main().localizedString("nodataMessage"));
          delegate->didErrorTestRank(false, reply);
          return;
        }
        delegate->didErrorTestRank(apiclient::bodyHasName(reply), reply);
      }));
  // The rank sits under exam/ rather than exam/errortest/, so its URL is built directly instead of
  // through errortest.
  service->getErrorTestRank(
      services_->server.mainURL(apiclient::path("1.0/json/exam/GetErrorTestRank/%@", {bank})));
}
