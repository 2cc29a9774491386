/*
 * Implements the account client. Each call makes a fresh AbstractService through newService,
 * attaches a finished block built by apiclient::reporting from the client, a success rule and one
 * UserDelegate callback, and then starts a GET or POST. Main-API paths come from
 * ServerConfig::current().mainURL, with apiclient::path filling each %@ placeholder from its
 * segment list. The verification-code calls use verificationCodeURL and pass each query value
 * through apiclient::queryValue. The boolean given to doGetRequest or doPostRequest chooses the
 * overlay. checkAppVersion is the one call that goes to an address outside the server
 * configuration.
 */
#include "service/User.h"

#include "service/AbstractService.h"
#include "service/ApiClientSupport.h"
#include "service/ServerConfig.h"
#include "service/ServiceShell.h"

namespace {

using apiclient::reporting;

// Success rule for the store lookup: any reply whose "results" is not null succeeds, whatever that
// field holds.
bool resultsPresent(const core::Value& reply) { return !reply["results"].isNull(); }

}  // namespace

// Every call replaces abstractService_, so abstractService() reports only the latest request and
// no earlier one.
std::shared_ptr<AbstractService> User::newService() {
  abstractService_ = std::make_shared<AbstractService>();
  return abstractService_;
}

void User::regist(const std::string& json) {
  auto service = newService();
  // reporting is handed a strong reference to this client, which the make_shared rule in the
  // header relies on. It reports false and null when there is no reply, else the result of
  // bodyTrue.
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didRegist));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/User/regist"), json, true);
}

void User::login(const std::string& json) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &UserDelegate::didLogin));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/User/login"), json, true);
}

void User::appInfo(const std::string& bank) {
  auto loggedIn = serviceShell().isLoggedIn;
  // The logged-in hook may be empty; an empty hook counts as logged out, so the AppInfo path is
  // chosen.
  const char* format = loggedIn && loggedIn() ? "1.0/json/user/SoftInfo/%@" : "1.0/json/user/AppInfo/%@";
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &UserDelegate::didAppInfo));
  service->doGetRequest(ServerConfig::current().mainURL(apiclient::path(format, {bank})), false);
}

void User::GetPrimary() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didGetPrimary));
  service->doGetRequest(ServerConfig::current().mainURL("1.0/json/user/GetPrimary"), false);
}

void User::CancelTel() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didCancelTel));
  service->doGetRequest(ServerConfig::current().mainURL("1.0/json/user/CancelTel"), false);
}

void User::reSendEmail(const std::string& json) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didReSendEmail));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/user/ReSendEmail"), json, false);
}

void User::motifyPassword(const std::string& json) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didMotifyPassword));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/user/MotifyPassword"), json, false);
}

void User::checkNewUsername(const std::string& text, const std::string& type) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didCheckNewUsername));
  service->doGetRequest(
      ServerConfig::current().mainURL(apiclient::path("1.0/json/user/CheckNewUsername/%@/%@", {text, type})),
      false);
}

void User::checkSMSCode(const std::string& code) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didCheckSMSCode));
  service->doGetRequest(
      ServerConfig::current().mainURL(apiclient::path("1.0/json/sys/CheckSMSCode/%@", {code})), false);
}

void User::getApplyForVerification(const std::string& tel) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didApplyForVerification));
  service->doGetRequest(
      ServerConfig::current().mainURL(apiclient::path("1.0/json/sys/ApplyForVerification/%@", {tel})), false);
}

void User::feedback(const std::string& json) {
  auto service = newService();
  // feedback is the only call in this client that sets the Client-Type header, and it does so
  // before the request starts.
  service->setClientType(std::string(AbstractService::kClientType));
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didFeedback));
  service->doPostRequest(ServerConfig::current().mainURL("1.0/json/user/UserSuggestion"), json, true);
}

void User::findPassword(const std::string& account) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didFindPassword));
  // The trailing "a" is a fixed last segment; only the account is filled in as a segment.
  service->doGetRequest(
      ServerConfig::current().mainURL(apiclient::path("1.0/json/User/FindPassword/%@/a", {account})), true);
}

void User::getVeritifyCodeGetGuid() {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::successTrue, &UserDelegate::didgetVeritifyCodeGetGuid));
  // The guid and image requests use the verification-code base and judge success by successTrue.
  // postVeritifyCodeGetCode uses the same base but goes back to bodyTrue.
  service->doGetRequest(ServerConfig::current().verificationCodeURL("VerificationCode/CreateGuid"), true);
}

void User::getVeritifyCodeGetImage(const std::string& guid) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::successTrue, &UserDelegate::didVeritifyCodeGetImage));
  service->doGetRequest(ServerConfig::current().verificationCodeURL(
                            "VerificationCode/CreateVerificationCode/?guid=" + apiclient::queryValue(guid)),
                        true);
}

void User::postVeritifyCodeGetCode(const std::string& guid, const std::string& code, const std::string& tel) {
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyTrue, &UserDelegate::didVerifyCode));
  // Each of the three values passes through apiclient::queryValue separately; ClientType is a
  // fixed literal.
  service->doGetRequest(ServerConfig::current().verificationCodeURL(
                            "Verify/VerifyCode?guidCode=" + apiclient::queryValue(guid) +
                            "&verifyCode=" + apiclient::queryValue(code) +
                            "&Tel=" + apiclient::queryValue(tel) + "&ClientType=iphone"),
                        true);
}

void User::checkAppVersion() {
  // With no lookup URL, nothing is sent. The kept service is cleared so abstractService() returns
  // null, and the failure is posted to the main thread, where a real reply would also be
  // delivered.
  if (appStoreLookupURL.empty()) {
    abstractService_.reset();
    // Only the weak delegate is captured, so this path keeps neither the client nor the delegate
    // alive.
    apiclient::postToMain([weak = delegate] {
      if (auto d = weak.lock()) d->didCheckAppVersion(false, core::Value());
    });
    return;
  }
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), resultsPresent, &UserDelegate::didCheckAppVersion));
  const char joiner = appStoreLookupURL.find('?') == std::string::npos ? '?' : '&';
  service->doGetRequest(appStoreLookupURL + joiner + "country=cn", false);
}
