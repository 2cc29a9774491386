/*
 * Center runs the user-centre requests. Each asynchronous call makes an AbstractService, gives it
 * a finished block from apiclient::reporting built from a strong pointer to this client, a success
 * rule and a delegate callback, then sends a GET or POST to a path under
 * ServerConfig::current().mainURL. Every call except errorfeedback goes through newService, so
 * abstractService_ names the service of the latest such call. getPersonalDetails instead blocks on
 * a synchronous GET and checks the reply itself.
 */
#include "service/Center.h"

#include "service/AbstractService.h"
#include "service/ApiClientSupport.h"
#include "service/ServerConfig.h"

using apiclient::reporting;

// Each call overwrites abstractService_, so it names only the latest request's service.
std::shared_ptr<AbstractService> Center::newService() {
  abstractService_ = std::make_shared<AbstractService>();
  return abstractService_;
}

core::Value Center::getPersonalDetails() {
  auto service = newService();
  core::Value reply = service->doGetSynchronousRequest(
      AbstractService::escapeURLOnce(ServerConfig::current().mainURL("1.0/json/user/GetPersonalDetails")));
  // The isDictionary test runs first, so "Body" is only looked up in an object: {"Body": null}
  // yields null, while an object whose "Body" holds details is returned whole.
  if (!reply.isDictionary() || reply["Body"].isNull()) return core::Value();
  return reply;
}

void Center::setPersonalDetails(const std::string& json) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &CenterDelegate::didSetPersonalDetails));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/user/SetPersonalDetails"), json, true);
}

void Center::getResetPassWord(const std::string& oldPassword, const std::string& newPassword) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &CenterDelegate::didResetPassWord));
  // apiclient::path fills the two %@ in order: the old password first, then the new one.
  service->doGetRequest(ServerConfig::current().mainURL(
                            apiclient::path("1.0/json/user/ResetPassWord/%@/%@", {oldPassword, newPassword})),
                        true);
}

void Center::errorfeedback(const std::string& json) {
  // The only thing that sets a question-error report apart from general feedback is its Client-Type.
  // The request keeps this service until the reply; no property does.
  auto service = std::make_shared<AbstractService>();
  service->setClientType(std::string(kErrorReportClientType));
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &CenterDelegate::didErrorfeedback));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/user/UserSuggestion"), json, true);
}

void Center::getSuggestion() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &CenterDelegate::didGetSuggestion));
  // Success here means a non-empty "Body", not a true flag as in the other calls.
  service->doGetRequest(ServerConfig::current().mainURL("1.0/json/user/GetSuggestion"), true);
}

void Center::removeSuggestion(const std::string& bank, const std::string& suggestionId) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &CenterDelegate::didRemoveSuggestion));
  service->doGetRequest(ServerConfig::current().mainURL(
                            apiclient::path("1.0/json/user/RemoveSuggestion/%@/%@", {bank, suggestionId})),
                        true);
}
