/*
 * MyNote runs the note requests. Most calls first read the session through sessionReader_:
 * appInfo's "EName" and "ALLTESTID". When a value the call needs is missing, refuse posts false
 * and null to the delegate, and no request is sent. Otherwise newService makes an AbstractService
 * under mutex_, and the call sends a GET or POST whose reply reaches the delegate through
 * apiclient::reporting with the call's success rule. The *Syn methods block on a synchronous GET
 * and return the reply directly, or null when the session lacks a value.
 */
#include "service/MyNote.h"

#include "service/AbstractService.h"
#include "service/ApiClientSupport.h"
#include "service/ServerConfig.h"

namespace {

using apiclient::reporting;

// A session value that can go into a path: a non-empty text or a number.
std::optional<std::string> pathText(const core::Value& value) {
  // For example, "ABC" gives "ABC" and a number gives its toString text. An empty text, a null, an
  // object or a missing value gives nullopt, so no empty segment reaches a path.
  if (!value.isString() && !value.isNumber()) return std::nullopt;
  std::string text = value.toString();
  if (text.empty()) return std::nullopt;
  return text;
}

std::string number(int n) { return std::to_string(n); }

}  // namespace

MyNote::Session MyNote::readSession() const {
  Session session;
  // Without a reader both values stay empty, so every call that needs the session refuses.
  if (!sessionReader_) return session;
  session.eName = pathText(sessionReader_("appInfo")["EName"]);
  session.allTestId = pathText(sessionReader_("ALLTESTID"));
  return session;
}

bool MyNote::bodyIsNonZero(const core::Value& reply) {
  // For example, "Body" 5 succeeds. "Body" 0, a missing "Body" (toInt's fallback is 0) or a reply
  // that is not an object fails.
  return reply.isDictionary() && reply["Body"].toInt(0) != 0;
}

std::shared_ptr<AbstractService> MyNote::abstractService() const {
  std::lock_guard guard(mutex_);
  return abstractService_;
}

std::shared_ptr<AbstractService> MyNote::newService() {
  // The service is built outside the lock; only the swap of abstractService_ is guarded, so
  // abstractService() never sees a half-written pointer.
  auto service = std::make_shared<AbstractService>();
  std::lock_guard guard(mutex_);
  abstractService_ = service;
  return service;
}

void MyNote::refuse(void (MyNoteDelegate::*callback)(bool, const core::Value&)) {
  // The strong pointer keeps the client alive until the posted task runs, and the refusal reaches
  // the delegate from the main queue, not from inside the call.
  apiclient::postToMain([self = weak_from_this().lock(), callback] {
    if (!self) return;
    if (auto d = self->delegate.lock()) ((*d).*callback)(false, core::Value());
  });
}

void MyNote::getAllNoteByAID(int page) {
  Session session = readSession();
  // This needs both values. Page 2 gives "1.0/json/exam/GetAllNoteByAID/<EName>/<ALLTESTID>/2".
  if (!session.eName || !session.allTestId) return refuse(&MyNoteDelegate::didGetAllNoteByAID);
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &MyNoteDelegate::didGetAllNoteByAID));
  service->doGetRequest(
      ServerConfig::current().mainURL(apiclient::path("1.0/json/exam/GetAllNoteByAID/%@/%@/%@",
                                                      {*session.eName, *session.allTestId, number(page)})),
      true);
}

void MyNote::GetMyNotes(int page) {
  Session session = readSession();
  if (!session.eName) return refuse(&MyNoteDelegate::didGetMyNotes);
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &MyNoteDelegate::didGetMyNotes));
  service->doGetRequest(ServerConfig::current().mainURL(apiclient::path("1.0/json/exam/GetMyNotes/%@/%@",
                                                                        {*session.eName, number(page)})),
                        page == 1);
}

void MyNote::getMyNote() {
  Session session = readSession();
  if (!session.eName || !session.allTestId) return refuse(&MyNoteDelegate::didGetMyNote);
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyNonEmpty, &MyNoteDelegate::didGetMyNote));
  service->doGetRequest(ServerConfig::current().mainURL(apiclient::path(
                            "1.0/json/exam/GetMyNote/%@/%@", {*session.eName, *session.allTestId})),
                        true);
}

void MyNote::setUserNoteByID(const std::string& noteJson, int allTestId) {
  Session session = readSession();
  if (!session.eName) return refuse(&MyNoteDelegate::didSetUserNoteByID);
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), bodyIsNonZero, &MyNoteDelegate::didSetUserNoteByID));
  service->doPostRequest(AbstractService::escapeURLOnce(ServerConfig::current().mainURL(apiclient::path(
                             "1.0/json/exam/SetUserNoteByID/%@/%@", {*session.eName, number(allTestId)}))),
                         noteJson, true);
}

void MyNote::deleteUserNote(int noteId, const std::string& bankName) {
  // No session is read here, and the note id comes before the bank name in the path.
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), bodyIsNonZero, &MyNoteDelegate::didDeleteUserNote));
  service->doGetRequest(ServerConfig::current().mainURL(apiclient::path("1.0/json/exam/DeleteUserNote/%@/%@",
                                                                        {number(noteId), bankName})),
                        true);
}

void MyNote::fTbyAID(const std::string& allTestId) {
  Session session = readSession();
  if (!session.eName) return refuse(&MyNoteDelegate::didFTbyAID);
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), apiclient::bodyPresent, &MyNoteDelegate::didFTbyAID));
  service->doGetRequest(ServerConfig::current().mainURL(
                            apiclient::path("1.0/json/exam/FTbyAID/%@/%@", {*session.eName, allTestId})),
                        true);
}

void MyNote::setDataSynchroUserNote(const std::string& noteJson) {
  Session session = readSession();
  if (!session.eName || !session.allTestId) return refuse(&MyNoteDelegate::didSetDataSynchroUserNote);
  // ALLTESTID is read as an integer and written back as text. A text that doesn't read as a number
  // becomes "0". The note goes to the same SetUserNoteByID path as setUserNoteByID.
  const std::string questionId = std::to_string(core::Value(*session.allTestId).toInt(0));
  auto service = newService();
  service->setFinishedBlock(
      reporting(weak_from_this().lock(), bodyIsNonZero, &MyNoteDelegate::didSetDataSynchroUserNote));
  service->doPostRequest(AbstractService::escapeURLOnce(ServerConfig::current().mainURL(apiclient::path(
                             "1.0/json/exam/SetUserNoteByID/%@/%@", {*session.eName, questionId}))),
                         noteJson, true);
}

core::Value MyNote::getAllNoteByAIDSyn(int page) {
  Session session = readSession();
  if (!session.eName || !session.allTestId) return core::Value();
  // The session's EName is passed as the bank name, giving the same path as getAllNoteByAID: bank,
  // ALLTESTID, page.
  return getDataSynchroUserNoteSyn(*session.allTestId, *session.eName, page);
}

core::Value MyNote::getMyNotesSyn(int page) {
  Session session = readSession();
  if (!session.eName) return core::Value();
  return getMyNotesSyn(*session.eName, page);
}

core::Value MyNote::getMyNotesSyn(const std::string& eName, int page) {
  // Each synchronous call also replaces abstractService_. It calls no delegate and returns the
  // reply unfiltered.
  return newService()->doGetSynchronousRequest(AbstractService::escapeURLOnce(ServerConfig::current().mainURL(
      apiclient::path("1.0/json/exam/GetMyNotes/%@/%@", {eName, number(page)}))));
}

core::Value MyNote::getDataSynchroUserNoteByAllTestIDSyn(const std::string& allTestId,
                                                         const std::string& bankName, int page) {
  return getDataSynchroUserNoteSyn(allTestId, bankName, page);
}

core::Value MyNote::getDataSynchroUserNoteSyn(const std::string& allTestId, const std::string& bankName,
                                              int page) {
  return newService()->doGetSynchronousRequest(AbstractService::escapeURLOnce(ServerConfig::current().mainURL(
      apiclient::path("1.0/json/exam/GetAllNoteByAID/%@/%@/%@", {bankName, allTestId, number(page)}))));
}
