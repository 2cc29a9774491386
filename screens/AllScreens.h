#pragma once
// The screen registry: which screen every identifier of the catalogue makes. The executable (main/) and
// every test that opens screens call one of these before the first screen is made.

namespace ui {
class Application;
}  // namespace ui

// Forgets every creator of the catalogue's identifiers, then registers the root screens the shell
// opens: the home screen with its side-panel container ("sidebar"), the update panel
// ("updateSoftware") and data clearing ("dataManagement").
void registerAllScreens();

// registerAllScreens, then each screen area's screens: every identifier of the catalogue then makes its
// screen.
void registerEveryScreen();

// What the screens give the application they run in, once it is made: the question page its window's web
// process loads ahead of the first question (offerQuestionPageWarmUp).
void prepareApplication(ui::Application& app);
