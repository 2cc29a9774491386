/*
 * Wraps the system endpoints: quotes, application and quote names, products, statistics,
 * announcements, version checks, the update-centre query and error logs. Synchronous calls build
 * an escaped URL with syncMainURL, wait for the reply and report through reportNow on the calling
 * thread. Asynchronous calls set a finished block from apiclient::reporting and send the unescaped
 * URL. Most calls replace the kept SystemService under the mutex via newService, so
 * systemService() returns the latest one; getServiceAnnouncement uses a plain AbstractService that
 * nothing keeps. The update query goes to the update-centre base; everything else goes to the main
 * base.
 */
#include "service/System.h"

#include <cmath>

#include "dao/SystemDAO.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "service/AbstractService.h"
#include "service/ApiClientSupport.h"
#include "service/ServerConfig.h"
#include "service/SystemService.h"

namespace {

using apiclient::reporting;

// A synchronous request's URL: the base, the path (its segments escaped already) and the rest of the
// text escaped once, as the asynchronous GET would send it.
std::string syncMainURL(const ServiceContext& services, const std::string& path) {
  return AbstractService::escapeURLOnce(services.server.mainURL(path));
}

// Calls the delegate's callback on the calling thread: false and null without a reply.
void reportNow(const std::weak_ptr<SystemDelegate>& weak, apiclient::Rule rule,
               void (SystemDelegate::*callback)(bool, const core::Value&), const core::Value& reply) {
  std::shared_ptr<SystemDelegate> delegate = weak.lock();
  // With no delegate left, the reply is dropped. Otherwise ok needs a reply, apiclient's list
  // limits and the call's own rule.
  if (!delegate) return;
  ((*delegate).*callback)(!reply.isNil() && apiclient::withinLimits(reply) && rule(reply), reply);
}

}  // namespace

std::shared_ptr<SystemService> System::systemService() const {
  std::lock_guard guard(mutex_);
  return systemService_;
}

std::shared_ptr<SystemService> System::newService() {
  auto service = std::make_shared<SystemService>(services_);
  std::lock_guard guard(mutex_);
  systemService_ = service;
  return service;
}

void System::getQuote() {
  // Blocks the calling thread until the reply, then calls didGetQuote on that same thread rather
  // than on the main thread.
  core::Value reply = newService()->getQuote(syncMainURL(*services_, "1.0/json/sys/Quote"));
  reportNow(delegate, apiclient::bodyNonEmpty, &SystemDelegate::didGetQuote, reply);
}

void System::getQuoteAsynchronous() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &SystemDelegate::didGetQuote));
  service->getQuoteAsynchronous(services_->server.mainURL("1.0/json/sys/Quote"));
}

void System::getAppENameAndQuoteEName(const std::string& searchText) {
  core::Value reply = newService()->getAppENameAndQuoteEName(
      syncMainURL(*services_, apiclient::path("1.0/json/sys/GetAppENameAndQuoteEName/%@", {searchText})));
  reportNow(delegate, apiclient::bodyNonEmpty, &SystemDelegate::didGetAppENameAndQuoteEName, reply);
}

void System::getQuoteInBackground() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &SystemDelegate::didGetQuote));
  // The quote and name lookups come in three forms: synchronous, a service-specific asynchronous
  // call, and this plain doGetRequest. Here false is passed as its second argument, where
  // getServiceAnnouncement passes true.
  service->doGetRequest(services_->server.mainURL("1.0/json/sys/Quote"), false);
}

void System::getAppENameAndQuoteENameInBackground(const std::string& searchText) {
  auto service = newService();
  service->setFinishedBlock(reporting(weak_from_this().lock(), apiclient::bodyNonEmpty,
                                      &SystemDelegate::didGetAppENameAndQuoteEName));
  service->doGetRequest(
      services_->server.mainURL(apiclient::path("1.0/json/sys/GetAppENameAndQuoteEName/%@", {searchText})),
      false);
}

void System::getQuoteProduct(const std::string& series) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &SystemDelegate::didGetQuoteProduct));
  service->getQuoteProduct(
      services_->server.mainURL(apiclient::path("1.0/json/sys/GetQuoteProductByCounts/%@", {series})));
}

void System::statistics(const std::string& bank) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &SystemDelegate::didStatistics));
  service->getStatistics(services_->server.mainURL(apiclient::path("1.0/json/sys/Statistics/%@", {bank})));
}

void System::getServiceAnnouncement(const std::string& version, const std::string& quoteName) {
  // The request keeps this service until the reply; no property does.
  auto service = std::make_shared<AbstractService>(services_);
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &SystemDelegate::didServiceAnnouncement));
  service->doGetRequest(
      services_->server.mainURL(apiclient::path("1.0/json/sys/GetAnnouncement/%@/%@", {version, quoteName})),
      true);
}

void System::getAppVersion(const std::string& x) {
  core::Value reply = newService()->getAppVersion(
      syncMainURL(*services_, apiclient::path("1.0/json/sys/GetAppVersion_IPhone/%@", {x})));
  reportNow(delegate, apiclient::bodyPresent, &SystemDelegate::didGetAppVersion, reply);
}

void System::getTestLibraryVersion(const std::string& x) {
  core::Value reply = newService()->getTestLibraryVersion(
      syncMainURL(*services_, apiclient::path("1.0/json/sys/GetTestLibraryVersion_Android/%@", {x})));
  reportNow(delegate, apiclient::bodyPresent, &SystemDelegate::didGetTestLibraryVersion, reply);
}

// Requests the same GetTestLibraryVersion_Android path as getTestLibraryVersion. It returns the
// service's getDBVersion result as a float and tells no delegate.
float System::getNetDBVersion(const std::string& x) {
  return static_cast<float>(newService()->getDBVersion(
      syncMainURL(*services_, apiclient::path("1.0/json/sys/GetTestLibraryVersion_Android/%@", {x}))));
}

float System::getLocalDBVersion(const BankLocation& bank, const core::Value& x) {
  // Reads the version from the bank's local database through SystemDAO, with no network request.
  return SystemDAO(bank, "").getDBVersion(x);
}

// Drops every dot and reads the rest as one integer: "2.3.1" becomes "231" and so 231, while
// "2.10" and "21.0" both give 210. Text that is not a number gives toInt's fallback 0.
std::int64_t System::appVersionNumber(const std::string& shortVersion) {
  std::string digits;
  for (char c : shortVersion) {
    if (c != '.') digits += c;
  }
  return core::Value(digits).toInt(0);
}

std::string System::updateQueryJson(const std::string& bank, std::int64_t maxBatchId) {
  // The update query body: the bank, this build's short version as a number, a fixed client_type
  // and the highest batch id already held.
  core::Value request = core::Value::newDictionary();
  request.set("app_ename", bank);
  request.set("app_version", appVersionNumber(core::Bundle::main().shortVersion()));
  request.set("client_type", 3);
  request.set("max_batchid", maxBatchId);
  JsonWriter writer;
  // If the writer yields nothing, the body sent is an empty string.
  return writer.stringWithObject(request).value_or("");
}

void System::query(const std::string& bank, std::int64_t maxBatchId) {
  auto service = newService();
  service->setFinishedBlock(
      apiclient::holding<System>(weak_from_this().lock(), [](System& self, const core::Value& reply) {
        std::shared_ptr<SystemDelegate> delegate = self.delegate.lock();
        if (!delegate) return;
        // A missing reply reports false with null. Any present reply reports true, with no rule or
        // limit checked.
        if (reply.isNil()) {
          delegate->didQuery(false, core::Value());
          return;
        }
        // Readers of the reply walk "update_list" without checking it: a missing or null list is an empty
        // one.
        if (reply.isDictionary() && reply["update_list"].isNilOrNull()) {
          core::Value(reply).set("update_list", core::Value::newArray());
        }
        delegate->didQuery(true, reply);
      }));
  service->doPostQuery(services_->server.updateURL("1.0/json/query"), updateQueryJson(bank, maxBatchId));
}

core::Value System::querySyn(const std::string& bank, std::int64_t maxBatchId) {
  // The synchronous form returns the service's reply directly and reports to no delegate.
  return newService()->doPostSynchronousQuery(services_->server.updateURL("1.0/json/query"),
                                              updateQueryJson(bank, maxBatchId));
}

void System::sentErrorLog(const std::string& json) {
  // Fire-and-forget: no finished block is set and nothing is returned.
  newService()->doPostSentErrorLog(services_->server.mainURL("1.0/json/sys/Log"), json);
}

bool System::sentErrorLog(const std::string& json, double timeoutSeconds) {
  // A NaN, infinite, zero or negative timeout falls back to AbstractService::kTimeOutSeconds; a
  // value such as 2.5 is passed as given.
  if (!std::isfinite(timeoutSeconds) || timeoutSeconds <= 0)
    timeoutSeconds = AbstractService::kTimeOutSeconds;
  // Returns what doPostSentErrorLog returns for this post.
  return newService()->doPostSentErrorLog(services_->server.mainURL("1.0/json/sys/Log"), json,
                                          timeoutSeconds);
}

// Builds a fixed reply in the update query's shape without any request: status 0, an empty
// message, and an update_list holding one packet record.
core::Value System::testJiami() {
  core::Value packet = core::Value::newDictionary();
  packet.set("id", 7);
  packet.set("app_ename", "GKSample");
  packet.set("client_type", 3);
  packet.set("packe_type", 1);
  packet.set("packege_url", "http://127.0.0.1:8080/packets/GKSample_up_2_3.db");
  packet.set("max_batchid", 37);
  packet.set("alow_min_batchid", 1);
  packet.set("alow_min_appversion", 1);
  packet.set("publish_time", "2013-7-10");
  packet.set("update_content", "加密测试");
  core::Value reply = core::Value::newDictionary();
  reply.set("status", 0);
  reply.set("message", "");
  reply.set("update_list", core::Value(core::Array{packet}));
  return reply;
}
