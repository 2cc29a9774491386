#pragma once
// Whether the application's server calls have all ended and been delivered: no HTTP request runs, no
// API reply waits to be parsed on its worker or delivered, and the main run loop has nothing posted
// (such as a request's completion, which hands its reply to the worker). Main thread; a fixture waits
// for it with runUntil (RunUntil.h), then settles its screens.

#include "librarys/http/HTTPRequest.h"
#include "platform/runloop/RunLoop.h"
#include "service/AbstractService.h"
#include "tests/support/RequestsIdle.h"

namespace testsupport {

inline bool requestsIdle() {
  return HTTPRequest::sharedQueue().operationCount() == 0 && AbstractService::repliesInFlight() == 0 &&
         !rl::RunLoop::main().hasPendingWork();
}

}  // namespace testsupport
