/*
 * Tracks whether the spinner is animating, and hides or shows the view with that state when the
 * style asks for it. Each draw strokes every spoke from 45% of the radius out to the radius less
 * the tip inset. The first spoke sits at angle -π/2 and the rest follow at equal steps, each with
 * a lower alpha.
 */
#include "widgets/ActivitySpinner.h"

#include <cmath>
#include <numbers>

#include "platform/runloop/ThreadChecker.h"
#include "ui/Canvas.h"
#include "ui/Path.h"

ActivitySpinner::ActivitySpinner(double size, Style style)
    : ui::View(ui::Rect(0, 0, size, size)), style_(style) {
  VD_DCHECK_ON_MAIN_THREAD();
  setBackgroundColor(ui::Color::clear());
  setUserInteractionEnabled(false);
  if (style_.hiddenWhenIdle) setHidden(true);
}

void ActivitySpinner::startAnimating() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Repeated starts, and likewise repeated stops, return early so they don't cause a redraw.
  if (animating_) return;
  animating_ = true;
  if (style_.hiddenWhenIdle) setHidden(false);
  setNeedsDisplay();
}

void ActivitySpinner::stopAnimating() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!animating_) return;
  animating_ = false;
  if (style_.hiddenWhenIdle) setHidden(true);
  setNeedsDisplay();
}

void ActivitySpinner::draw(ui::Canvas& canvas, ui::Rect) {
  const ui::Rect all = bounds();
  const ui::Point c{all.midX(), all.midY()};
  const double outer = all.width() / 2;
  const double inner = outer * 0.45;
  const double tip = outer - style_.tipInset;
  canvas.setLineWidth(all.width() / 10);
  canvas.setLineCap(ui::LineCap::Round);
  for (int i = 0; i < style_.spokes; ++i) {
    // With 12 spokes, spoke 3 lands at -π/2 + 3·2π/12 = 0.
    const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / style_.spokes;
    ui::Path spoke;
    spoke.moveTo({c.x + inner * std::cos(angle), c.y + inner * std::sin(angle)});
    spoke.lineTo({c.x + tip * std::cos(angle), c.y + tip * std::sin(angle)});
    // With fade 0.6 and 12 spokes, spoke 6 gets alpha 1 − 0.6·6/12 = 0.7. The last spoke stops at
    // 1 − fade·11/12, not at 1 − fade.
    canvas.setStrokeColor(style_.colour.withAlpha(1.0 - style_.fade * i / style_.spokes));
    canvas.strokePath(spoke);
  }
}
