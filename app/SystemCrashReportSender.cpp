/*
 * Forwards a crash report to System::sentErrorLog on a client made for each call, and sends only
 * for the handler's log path.
 */
#include "app/SystemCrashReportSender.h"

#include <memory>

#include "service/System.h"

bool SystemCrashReportSender::send(const std::string& path, const std::string& jsonText,
                                   double timeoutSeconds) {
  if (path != VDUncaughtExceptionHandler::kLogPath) return false;
  return std::make_shared<System>(services_)->sentErrorLog(jsonText, timeoutSeconds);
}
