/*
 * Posts the search JSON through a new FindTestService and hands the caller's block the outcome and
 * the reply.
 */
#include "service/SearchTest.h"

#include "service/ApiClientSupport.h"
#include "service/FindTestService.h"
#include "service/ServerConfig.h"

void SearchTest::findTest(const std::string& json, Block block) {
  findTestService_ = std::make_shared<FindTestService>(services_);
  findTestService_->setFinishedBlock(
      [block = std::move(block)](const std::shared_ptr<AbstractService>&, const core::Value& reply) {
        if (!block) return;
        // A reply counts as ok only when present, within apiclient's list limits and holding a
        // non-null "Body".
        block(!reply.isNil() && apiclient::withinLimits(reply) && apiclient::bodyPresent(reply), reply);
      });
  findTestService_->doPostFindTest(services_->server.mainURL("1.0/json/exam/findTest"), json);
}
