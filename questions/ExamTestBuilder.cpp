/*
 * Builds the virtual-exam request body from the builder's keywords, subject ids and bank, and
 * posts it. It then turns the reply into a question set on the global queue before the block gets
 * it.
 */
#include "questions/ExamTestBuilder.h"

#include <vector>

#include "librarys/json/JsonWriter.h"
#include "platform/core/Text.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "service/ExamService.h"

std::string ExamTestBuilder::requestBody() const {
  std::vector<std::string> ids;
  // Subject ids [3, 7] give "3,7".
  for (const core::Value& id : sbjs_.array()) ids.push_back(id.describe());
  core::Value body = core::Value::newDictionary();
  body.set("AppEName", bank().subject);
  body.set("KeyWord", keywords_.isNil() ? core::Value::newArray() : keywords_);
  body.set("Sbjs", core::join(ids, ","));
  // A body that cannot be written as JSON is sent as an empty text.
  return JSONRepresentation(body).value_or("");
}

void ExamTestBuilder::generateTests(TestsBlock block) {
  examService_ = std::make_shared<ExamService>(services_);
  std::weak_ptr<TestBuilder> weak = weak_from_this();
  examService_->setFinishedBlock(
      [weak, block = std::move(block)](const std::shared_ptr<AbstractService>&, const core::Value& reply) {
        auto self = weak.lock();
        // A dropped builder or an empty block posts no build and makes no call.
        if (!self || !block) return;
        if (reply.isNil()) {
          block(false, reply, std::nullopt, std::string());
        } else if (reply["Body"].isNull()) {
          block(false, reply, std::nullopt, std::string());
        } else {
          // Built on a worker from a copy of the reply; the block runs back here while the builder lives.
          rl::postTaskAndReply(
              rl::DispatchQueue::global(), std::weak_ptr<TestBuilder>(self),
              [body = copyForBuild(reply["Body"]), bank = self->bank()] { return buildQuestionSet(body, bank); },
              [block, reply](TestBuilder&, BuiltSet built) { block(true, reply, built.questions, built.refusal); });
        }
      });
  examService_->doPostGetVirtualExam(services_->server.mainURL("1.0/json/exam/VirtualExam"), requestBody());
}
