#pragma once
// Whether the application's server calls have all ended and been delivered: no HTTP request runs and
// no API call waits for its end to be delivered (its reply parsed on a worker, then handed over on the
// main thread). Main thread; a fixture waits for it with runUntil (RunUntil.h), then settles its screens.

#include "librarys/http/HTTPRequest.h"
#include "platform/runloop/OperationQueue.h"
#include "service/AbstractService.h"

namespace testsupport {

inline bool requestsIdle() {
  return HTTPRequest::sharedQueue().operationCount() == 0 && AbstractService::callsInFlight() == 0;
}

}  // namespace testsupport
