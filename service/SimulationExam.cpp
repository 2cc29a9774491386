/*
 * Sends both exam requests through a new ExamService per call, kept under the mutex so
 * examService() can be read from other threads. An empty bank sends nothing.
 */
#include "service/SimulationExam.h"

#include "service/ApiClientSupport.h"
#include "service/ExamService.h"
#include "service/ServerConfig.h"

std::shared_ptr<ExamService> SimulationExam::examService() const {
  std::lock_guard guard(mutex_);
  return examService_;
}

std::shared_ptr<ExamService> SimulationExam::newService() {
  auto service = std::make_shared<ExamService>(services_);
  // The service is made outside the lock; only the swap of the shared pointer is guarded.
  std::lock_guard guard(mutex_);
  examService_ = service;
  return service;
}

void SimulationExam::getSbjsStyle(const std::string& bank, const std::string& sbjIds) {
  if (bank.empty()) {
    // Even the refusal arrives asynchronously on the main thread, and the lambda holds the client
    // until it runs, so callers see the same timing as with a real reply.
    apiclient::postToMain([self = weak_from_this().lock()] {
      if (!self) return;
      if (auto d = self->delegate.lock()) d->didGetSbjsStyle(false, core::Value());
    });
    return;
  }
  auto service = newService();
  service->setFinishedBlock(apiclient::reporting(weak_from_this().lock(), apiclient::bodyNonEmpty,
                                                 &SimulationExamDelegate::didGetSbjsStyle));
  service->getSbjsStyle(
      services_->server.mainURL(apiclient::path("1.0/json/exam/SbjsStyle/%@/%@", {bank, sbjIds})));
}

void SimulationExam::replylog(const std::string& bank, const std::string& json) {
  if (bank.empty()) return;
  auto service = newService();
  // A no-op finished block: the reply is dropped.
  service->setFinishedBlock([](const std::shared_ptr<AbstractService>&, const core::Value&) {});
  service->doPostReplylog(AbstractService::escapeURLOnce(services_->server.mainURL(
                              apiclient::path("1.0/json/exam/%@/replylog", {bank}))),
                          json);
}
