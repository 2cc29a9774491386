/*
 * Builds the GetRandomTest URL from the bank and count and sends it through a new
 * RandomTestService, whose finished block reports the outcome to the delegate.
 */
#include "service/RandomTest.h"

#include "service/ApiClientSupport.h"
#include "service/RandomTestService.h"
#include "service/ServerConfig.h"

void RandomTest::getRandomTest(const std::string& bank, const std::string& questionCount) {
  // Each call replaces the kept service, so randomTestService() returns the latest request's
  // service.
  randomTestService_ = std::make_shared<RandomTestService>(services_);
  randomTestService_->setFinishedBlock(apiclient::reporting(weak_from_this().lock(), apiclient::bodyPresent,
                                                            &RandomTestDelegate::didGetRandomTest));
  randomTestService_->getRandomTest(
      services_->server.mainURL(apiclient::path("1.0/json/exam/GetRandomTest/%@/%@", {bank, questionCount})));
}
