#pragma once
// StyleExplainBanner: the group-instructions banner of the answering screen. A group of questions (the
// questions with the same Style_Explain) has its instructions shown once per screen, when the user first
// reaches one of its questions (showStyle_Explain): a text-only progress banner on the key window, its
// labels left-aligned with no line limit, detail text "TITLE\n\nINSTRUCTIONS" in the system font at 20
// points (textFont()), margin 15, gone after kBannerSeconds, over a black cover at alpha 0.4 whose tap
// takes it away at once (hideStyleHud). TITLE is "(first-last)题", or "(n)题" for a group of one (styleExplainTitle).
//
// Main thread. Made with std::make_shared by the screen that owns it; its timer and taps do nothing once
// it has gone.

#include <memory>
#include <string>
#include <vector>

#include "model/Questions.h"
#include "ui/Font.h"

class ProgressHUD;
namespace rl {
class Timer;
}

class StyleExplainBanner : public std::enable_shared_from_this<StyleExplainBanner> {
 public:
  static constexpr double kBannerSeconds = 5;

  StyleExplainBanner() = default;
  ~StyleExplainBanner();
  StyleExplainBanner(const StyleExplainBanner&) = delete;
  StyleExplainBanner& operator=(const StyleExplainBanner&) = delete;

  // The banner of the group of the question at `index`, unless that group's instructions have shown.
  void showStyle_Explain(const QuestionsArray& tests, int index);
  void styleHudPrompt(const std::string& title, const std::string& text);
  void hideStyleHud();
  // The title of the group of the question at `index` (positions from 1).
  static std::string styleExplainTitle(const QuestionsArray& tests, int index);
  // The font of the banner's text.
  static ui::Font textFont() { return ui::Font::system(20); }
  // Has the text measurer make that font ready, so that the first banner does not find its faces on the
  // way to the screen (the window's text library matches them anew for each size, some milliseconds of
  // work): for idle time ahead of the first question, on the main thread (whose fonts the window draws with).
  static void prepareFont();

  // The instructions shown so far, and the banner on show (nullptr when none).
  const std::vector<std::string>& style_ExplainArr() const { return style_ExplainArr_; }
  ProgressHUD* styleHud() const { return styleHud_.get(); }

 private:
  std::vector<std::string> style_ExplainArr_;
  std::shared_ptr<ProgressHUD> styleHud_;
  std::shared_ptr<rl::Timer> styleHudTimer_;
};
