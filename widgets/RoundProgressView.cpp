/*
 * Draws the round progress indicator. Each setter stores its value and asks for a redraw, and draw
 * paints only from the stored state. Both modes start at the top (-π/2) and sweep clockwise by
 * progress × 2π. Annular mode strokes a full track ring and then the progress arc over it. Pie
 * mode fills and outlines a circle, then fills a white slice from the centre.
 */
#include "widgets/RoundProgressView.h"

#include <numbers>

#include "platform/runloop/ThreadChecker.h"
#include "ui/Canvas.h"

RoundProgressView::RoundProgressView() : ui::View(ui::Rect(0, 0, kSize, kSize)) {
  VD_DCHECK_ON_MAIN_THREAD();
  setBackgroundColor(ui::Color::clear());
}

void RoundProgressView::setProgress(double progress) {
  VD_DCHECK_ON_MAIN_THREAD();
  progress_ = progress;
  setNeedsDisplay();
}

void RoundProgressView::setAnnular(bool annular) {
  VD_DCHECK_ON_MAIN_THREAD();
  annular_ = annular;
  setNeedsDisplay();
}

void RoundProgressView::setProgressTintColor(ui::Color color) {
  VD_DCHECK_ON_MAIN_THREAD();
  progressTintColor_ = std::move(color);
  setNeedsDisplay();
}

void RoundProgressView::setBackgroundTintColor(ui::Color color) {
  VD_DCHECK_ON_MAIN_THREAD();
  backgroundTintColor_ = std::move(color);
  setNeedsDisplay();
}

void RoundProgressView::draw(ui::Canvas& canvas, ui::Rect) {
  constexpr double kPi = std::numbers::pi;
  const ui::Rect all = bounds();
  const ui::Point center{all.midX(), all.midY()};
  const double start = -kPi / 2;
  // For example, progress 0.25 gives end = -π/2 + π/2 = 0, the three o'clock point. progress is
  // not clamped here.
  const double end = start + progress_ * 2 * kPi;
  if (annular_) {
    const double lineWidth = 5;
    // Half the 5-point stroke lies outside the radius, so 37 gives (37 - 5) / 2 = 16 and the
    // ring's outer edge reaches 18.5, the view's half width.
    const double radius = (all.width() - lineWidth) / 2;
    canvas.setLineWidth(lineWidth);
    canvas.setLineCap(ui::LineCap::Round);
    ui::Path track;
    track.addArc(center, radius, start, start + 2 * kPi, true);
    canvas.setStrokeColor(backgroundTintColor_);
    canvas.strokePath(track);
    ui::Path arc;
    arc.addArc(center, radius, start, end, true);
    canvas.setStrokeColor(progressTintColor_);
    canvas.strokePath(arc);
    return;
  }
  // The 2-point inset leaves room for the 2-point outline: a 37-point view gets a 33-point circle.
  const ui::Rect circle = all.insetBy(2, 2);
  canvas.setFillColor(backgroundTintColor_);
  canvas.fillEllipse(circle);
  canvas.setStrokeColor(progressTintColor_);
  canvas.setLineWidth(2);
  canvas.strokeEllipse(circle);
  ui::Path pie;
  pie.moveTo(center);
  // Radius (37 - 4) / 2 = 16.5 reaches the circle's edge. close() draws back to the centre, so the
  // fill is a slice; the slice is always white, whatever the tint.
  pie.addArc(center, (all.width() - 4) / 2, start, end, true);
  pie.close();
  canvas.setFillColor(ui::Color::white());
  canvas.fillPath(pie);
}
