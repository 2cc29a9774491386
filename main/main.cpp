// vardo: the question-bank application.
//
//   vardo                             opens the application's window on the display (DISPLAY or
//                                     WAYLAND_DISPLAY); without a display it says so and exits with 2
//   vardo --headless                  runs the application on the headless UI model until it ends itself
//   vardo --headless --print-screens  starts it, prints the screens of the window and exits
//
// Both ways measure text with Pango in the window's fonts, so a headless run lays screens out as the
// window shows them.
//
// One application runs per data directory (VARDO_HOME, or the user's data folder): a start that finds
// another running on it asks that one to raise its window and exits with 0 (with 1, and why, when it
// cannot: the other runs headless or does not answer). A headless start never runs beside another.
// Nor do two share a cache or configuration folder: a start whose folders another application on
// another data directory writes too exits with 1, naming the folder and the process. A lock that cannot
// be taken (its path holds a directory, say) is told, and the start exits with 1.
//
// A data, cache or configuration folder that cannot be written, or a server or preferences file that
// cannot be read, is told on stderr and in an alert once the application is up; the start goes on. A
// save that fails later is told too, once per folder and cause.
//
// The window's run ends as its window is closed, or as its session ends (SIGTERM, SIGHUP, SIGINT): it
// leaves no process it started running and none of its runtime files (sys::RuntimeFolder), and starts
// no session bus where the desktop has none.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/SaveFailureNotice.h"
#include "app/StartupProblems.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Paths.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/system/RuntimeFolder.h"
#include "platform/system/SingleInstance.h"
#include "screens/AllScreens.h"
#include "ui/Application.h"
#include "ui/PangoTextMeasurer.h"
#include "ui/ScreenDescription.h"
#include "ui/Window.h"
#include "ui/gtk/GtkPresenter.h"
#include "ui/gtk/WindowStartUp.h"

#ifndef VD_APP_ID
#define VD_APP_ID "org.vardo.questionbank"
#endif

namespace {

// The desktop's startup notification id or activation token for this start, handed to the window it
// raises.
std::string startupId() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* v = std::getenv(name); v && *v) return v;
  }
  return {};
}

void usage() {
  std::cout << "usage: vardo [--headless [--print-screens]]\n"
               "  (no option)      open the application's window on the display\n"
               "  --headless       run on the headless UI model until the application ends\n"
               "  --print-screens  with --headless: print the window's screens after start-up and exit\n";
}

}  // namespace

int main(int argc, char** argv) {
  ui::gtk::WindowStartUp::tuneHeap();  // before any thread starts
  bool headless = false;
  bool printScreens = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--print-screens") == 0) {
      printScreens = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    } else {
      std::cerr << "vardo: unknown option " << argv[i] << "\n";
      usage();
      return 2;
    }
  }
  if (printScreens && !headless) {
    std::cerr << "vardo: --print-screens goes with --headless\n";
    return 2;
  }
  // The window's environment is set before the font worker below starts reading it: its libraries'
  // session bus and runtime folder (none started for the run, and a folder of its own, where the
  // desktop has no session bus), and what the window and its web processes read.
  sys::RuntimeFolder runtime;
  if (!headless) {
    runtime = sys::RuntimeFolder::setUp(core::Paths::join(core::Paths::caches(), "runtime"));
    ui::gtk::WindowStartUp::writeEnvironment();
  }
  // The fonts are made ready on a worker while the start goes on (the display opens, the window is made);
  // the first text laid out takes them over.
  ui::PangoTextMeasurer::startLoadingFonts();
  // Whichever way main returns, the worker is done before the libraries it uses are torn down (the
  // headless run's exit below waits for it too).
  struct FontsSettled {
    ~FontsSettled() { ui::PangoTextMeasurer::finishLoadingFonts(); }
  } fontsSettled;
  // One instance per data directory, and no folder of it written by another.
  const std::string dataDirectory = core::Paths::documents();
  sys::SingleInstance::Claim claim = sys::SingleInstance::claim(
      {dataDirectory, core::Paths::caches(), core::Paths::configuration()}, !headless);
  if (!claim.error.empty()) {
    std::cerr << "vardo: " << claim.error << "\n";
    return 1;
  }
  for (const std::string& why : claim.notLocked) std::cerr << "vardo: " << why << "\n";
  if (claim.heldElsewhere) {
    const std::string process =
        "another vardo" +
        (claim.holder > 0 ? " (process " + std::to_string(claim.holder) + ")" : std::string());
    if (!claim.sameDataDirectory) {
      std::cerr << "vardo: " << process << " on another data directory writes to " << claim.heldDirectory
                << " too; this one does not start on the same files\n";
      return 1;
    }
    const std::string other = process + " is running on the data directory " + dataDirectory;
    if (headless) {
      std::cerr << "vardo: " << other << "; this one does not start on the same files\n";
      return 1;
    }
    switch (sys::SingleInstance::askToRaise(dataDirectory, startupId(), 5)) {
      case sys::SingleInstance::Answer::Raised:
        std::cerr << "vardo: " << other << ": its window was brought to the front\n";
        return 0;
      case sys::SingleInstance::Answer::NoWindow:
        std::cerr << "vardo: " << other << " without a window (--headless); this one does not start\n";
        return 1;
      case sys::SingleInstance::Answer::NoAnswer:
        std::cerr << "vardo: " << other << " and does not answer; this one does not start\n";
        return 1;
    }
  }

  // This run is the application on its folders: its runtime files go with the run, once the window has
  // closed (what a run that crashed left goes now).
  runtime.takeOver();
  struct RuntimeCleaned {
    sys::RuntimeFolder& runtime;
    ~RuntimeCleaned() { runtime.cleanUp(); }
  } runtimeCleaned{runtime};

  std::string why;
  if (!headless && !ui::gtk::GtkPresenter::canOpenWindow(VD_APP_ID, &why)) {
    std::cerr
        << "vardo: cannot open the window: " << why
        << "; run it on a display (for example: xvfb-run -a vardo), or without a window: vardo --headless\n";
    return 2;
  }

  rl::RunLoop::setMainThread();
  rl::RunLoop& loop = rl::RunLoop::main();
  loop.setClock(rl::Clock::real());
  ui::TextMeasurer::setCurrent(std::make_shared<ui::PangoTextMeasurer>());

  // Folders that cannot be written and configuration that cannot be read are told now on stderr and in
  // the window once it is up; a save that fails later is told where and why.
  const std::vector<StartupProblem> problems = StartupProblems::collect();
  StartupProblems::print(problems);
  SaveFailureNotice::install();

  registerEveryScreen();
  ui::Application app;
  prepareApplication(app);
  std::unique_ptr<ui::gtk::GtkPresenter> window;
  if (!headless) {
    window = std::make_unique<ui::gtk::GtkPresenter>(app, VD_APP_ID);
    if (claim.instance)
      claim.instance->onRaise([presenter = window.get()](const std::string& id) { presenter->raise(id); });
  } else {
    // A headless run ends in exit(), which skips the guard above.
    app.setTerminateHandler([](int status) {
      ui::PangoTextMeasurer::finishLoadingFonts();
      std::exit(status);
    });
  }
  app.setDelegate(std::make_shared<AppDelegate>(AppServices::standard()));
  app.launch();
  StartupProblems::show(problems);

  if (window) {
    window->endWithSession();
    const int status = window->run();
    if (claim.instance) claim.instance->onRaise({});
    return status;
  }
  if (printScreens) {
    loop.runUntilIdle();
    std::cout << ui::describeScreens(app.keyWindow());
    std::cout.flush();
    app.terminate(0);  // the run's end, as the application would end it (the session ends with it)
    return 0;
  }
  // Runs until the application ends the process (Application::terminate).
  loop.run();
  return 0;
}
