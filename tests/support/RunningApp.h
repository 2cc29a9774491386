#pragma once
// The application the harness runs, seen from outside as a test sees it: the delegate of the current
// ui::Application, and its context's screen factory. The code itself never looks an application up;
// it is handed the context (AppContext). A test without a running application delegate fails here.

#include <gtest/gtest.h>

#include <memory>

#include "app/AppContext.h"
#include "app/AppDelegate.h"
#include "app/VDViewControllerFactory.h"
#include "ui/Application.h"

namespace testsupport {

inline AppDelegate& runningApp() {
  ui::Application* app = ui::Application::current();
  auto* delegate = app ? dynamic_cast<AppDelegate*>(app->delegate().get()) : nullptr;
  if (!delegate) {
    ADD_FAILURE() << "no application delegate runs";
    std::abort();
  }
  return *delegate;
}

inline const VDViewControllerFactory& runningFactory() { return runningApp().context()->factory(); }

}  // namespace testsupport
