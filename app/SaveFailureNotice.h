#pragma once
// SaveFailureNotice: a save of the application (records, the resume file, notes, settings: every
// core::Paths::atomicWrite) that fails is told on stderr and in the window (an alert, "无法保存"), naming
// the folder and the cause, once per cause: a folder and a cause already told are not told again while a
// file whose save failed so has not been saved since. A failed save leaves the file there as it was and
// nothing half-written (atomicWrite); what was not saved stays with the application and goes with its next
// save. install() listens to core::WriteReports for the process; saves on any thread are told on the main
// thread.

#include <string>

class SaveFailureNotice {
 public:
  static constexpr const char* kAlertTitle = "无法保存";

  static void install();
  static void uninstall();  // and forgets what was told
  // What install() listens with: a save's outcome (error 0: made).
  static void saved(const std::string& path, int error);
};
