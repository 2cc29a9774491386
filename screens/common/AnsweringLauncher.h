#pragma once
// AnsweringLauncher: the one way the screens open the answering screen. It makes the screen through the
// screen factory of the caller's application context under the answering screen's identifier "examming" (so a
// build or a test may register another screen there), gives it a pager over the questions at the chosen one,
// lets the caller set the remaining launch properties (AnsweringScreen), and pushes it on the calling
// screen's navigation controller.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/FunctionModule.h"
#include "model/Questions.h"
#include "platform/core/Value.h"
#include "questions/AnsweringScreen.h"
#include "questions/RestoredRun.h"
#include "ui/ViewController.h"

class AppContext;

class AnsweringLauncher {
 public:
  static constexpr const char* kIdentifier = "examming";
  // Sets the launch properties beyond the pager; called before the screen is pushed.
  using Configure = std::function<void(AnsweringScreen&)>;

  // False (nothing opened) when there are no questions, `current` is not one of them (nullptr: the
  // first), `from` has no navigation controller, or the screen cannot be made or pushed.
  static bool open(const AppContext& context, ui::ViewController& from, const QuestionsArray& tests,
                   std::shared_ptr<Questions> current, const Configure& configure);
  // A stored run (RestoredRun::applyTo), then `configure`; false as open does, and for a run without
  // questions.
  static bool resume(const AppContext& context, ui::ViewController& from, const RestoredRun& run,
                     const Configure& configure);
  // The questions of a list page in reading mode, as the review lists open them: the chosen question
  // first shown (never nullptr), practice as the redo mode, the list's module and caption, no learning
  // record on leaving, and (when given) the page's reply for the records. False as open does.
  static bool openReading(const AppContext& context, ui::ViewController& from, const QuestionsArray& page,
                          const std::shared_ptr<Questions>& current, FunctionModule module,
                          const std::string& chapterName, const std::optional<core::Value>& testsJSON);
};
