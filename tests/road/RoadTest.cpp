// The road: the whole application in its window, as a new user meets it, from a fresh start against the
// loopback server (the steps are in tests/road/RoadSteps.cpp). Each step must reach its screen, keep a
// picture of it whose texts all show whole and in glyphs, run no page into a script error, and leave
// its pages in one web process. The first step that cannot reach its screen ends the road (the later
// ones start from there).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/road/Road.h"
#include "tests/road/RoadSteps.h"

namespace {

TEST(Road, TheWholeApplicationAsANewUserMeetsIt) {
  road::Road road;
  ASSERT_TRUE(road.prepare()) << road.failure();
  road.start();
  ASSERT_TRUE(road.running());
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // With VD_ROAD_REST_SECONDS, the first screen first stays as a user leaves it, that long, while the
  // window loads WebKit and starts the pages' web process behind it: it goes on drawing (its status
  // bar's clock) and answering.
  if (const char* rest = std::getenv("VD_ROAD_REST_SECONDS")) {
    road.waitFor([] { return false; }, std::atof(rest));
    ASSERT_TRUE(road.running());
  }

  for (const road::RoadStep& step : road::roadSteps()) {
    SCOPED_TRACE("road step " + step.name);
    const auto began = std::chrono::steady_clock::now();
    step.walk(road);
    const bool reached = !::testing::Test::HasFatalFailure();
    if (reached) road.shot(step.name);
    for (const std::string& error : road.takeScriptErrors()) ADD_FAILURE() << "page script error: " << error;
    // Every page of the road shares one web process (one that a page of the step before held may still be
    // on its way out).
    if (reached) {
      EXPECT_TRUE(road.waitFor([] { return road::Road::webProcesses() <= 1; }))
          << road::Road::webProcesses() << " web processes";
    }
    // How long each step took, for the log (never asserted).
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("road step %-18s %5.1f s, %d web processes%s\n", step.name.c_str(), seconds,
                road::Road::webProcesses(), reached ? "" : "  (not reached)");
    std::fflush(stdout);
    if (!reached) break;
  }
  // Everything the application wrote is in its own folders (the road's home): the desktop user's folders
  // the window tests give the run (tests/ui/gtk/GtkTestMain.cpp) hold nothing of it.
  if (const char* desktop = std::getenv("VD_DESKTOP_HOME")) {
    std::vector<std::string> outside;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(desktop, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_directory()) outside.push_back(it->path().string());
    }
    EXPECT_TRUE(outside.empty()) << "written outside the application's folders: " << ::testing::PrintToString(outside);
  }
  std::printf("road: pictures in %s\n", road.shotsDirectory().c_str());
}

}  // namespace
