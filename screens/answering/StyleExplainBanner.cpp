#include "screens/answering/StyleExplainBanner.h"

#include <algorithm>

#include "platform/runloop/Timer.h"
#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextMeasurer.h"
#include "ui/Window.h"
#include "widgets/ProgressHUD.h"

StyleExplainBanner::~StyleExplainBanner() {
  if (styleHudTimer_) styleHudTimer_->invalidate();
}

std::string StyleExplainBanner::styleExplainTitle(const QuestionsArray& tests, int index) {
  if (index < 0 || index >= static_cast<int>(tests.size())) return std::string();
  const std::string& text = tests[static_cast<std::size_t>(index)]->Style_Explain;
  int first = 0, last = 0;
  for (int i = 0; i < static_cast<int>(tests.size()); ++i)
    if (tests[static_cast<std::size_t>(i)]->Style_Explain == text) {
      if (first == 0) first = i + 1;
      last = i + 1;
    }
  if (first == last) return "(" + std::to_string(first) + ")题";
  return "(" + std::to_string(first) + "-" + std::to_string(last) + ")题";
}

void StyleExplainBanner::prepareFont() {
  // The window's measurer answers by laying a line of Latin and Chinese text out in the font, which
  // finds and loads its faces at that size.
  ui::TextMeasurer::current()->lineHeight(textFont());
}

void StyleExplainBanner::showStyle_Explain(const QuestionsArray& tests, int index) {
  if (index < 0 || index >= static_cast<int>(tests.size())) return;
  const std::string& text = tests[static_cast<std::size_t>(index)]->Style_Explain;
  if (std::find(style_ExplainArr_.begin(), style_ExplainArr_.end(), text) != style_ExplainArr_.end()) return;
  style_ExplainArr_.push_back(text);
  styleHudPrompt(styleExplainTitle(tests, index), text);
}

void StyleExplainBanner::styleHudPrompt(const std::string& title, const std::string& text) {
  hideStyleHud();
  ui::Application* app = ui::Application::current();
  if (!app) return;  // no application: no window to show on
  ui::Window& window = app->keyWindow();
  window.endEditing(true);
  // Each setting of the overlay lays its box out again, measuring its texts: the text comes last, once
  // its font and the box's margin are set and the overlay shows, so that it is measured once, in the
  // font it is drawn in.
  auto hud = std::make_shared<ProgressHUD>(window);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setDetailsLabelFont(textFont());
  hud->setMargin(15);
  hud->setYOffset(0);
  hud->setRemoveFromSuperViewOnHide(true);
  hud->label().setTextAlignment(ui::TextAlignment::Left);
  hud->label().setNumberOfLines(0);
  hud->detailsLabel().setTextAlignment(ui::TextAlignment::Left);
  hud->detailsLabel().setNumberOfLines(0);
  window.addSubview(hud);
  hud->show(true);
  hud->setDetailsLabelText(title + "\n\n" + text);
  // A dimmed cover under the box: a tap anywhere takes the banner away at once.
  auto cover = std::make_shared<ui::View>(hud->bounds());
  cover->setBackgroundColor(ui::Color::black());
  cover->setAlpha(0.4);
  std::weak_ptr<StyleExplainBanner> weak = weak_from_this();
  cover->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& tap) {
    if (tap.state() != ui::GestureState::Ended) return;
    if (auto self = weak.lock()) self->hideStyleHud();
  }));
  hud->insertSubview(cover, 0);
  styleHud_ = hud;
  styleHudTimer_ = rl::Timer::scheduled(kBannerSeconds, false, [weak](rl::Timer&) {
    if (auto self = weak.lock()) self->hideStyleHud();
  });
}

void StyleExplainBanner::hideStyleHud() {
  if (styleHudTimer_) styleHudTimer_->invalidate();
  styleHudTimer_.reset();
  if (!styleHud_) return;
  styleHud_->removeFromSuperview();
  styleHud_.reset();
}
