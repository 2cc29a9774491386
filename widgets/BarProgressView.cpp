/*
 * Setters store a value and request a redraw. Each draw paints a rounded outline filled with the
 * remaining colour, then a progress shape from fillGeometry. fillGeometry depends only on size and
 * progress, inset 4 points from the edges.
 */
#include "widgets/BarProgressView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/runloop/ThreadChecker.h"
#include "ui/Canvas.h"

BarProgressView::BarProgressView() : ui::View(ui::Rect(0, 0, kWidth, kHeight)) {
  VD_DCHECK_ON_MAIN_THREAD();
  setBackgroundColor(ui::Color::clear());
}

void BarProgressView::setProgress(double progress) {
  VD_DCHECK_ON_MAIN_THREAD();
  progress_ = progress;
  setNeedsDisplay();
}

void BarProgressView::setLineColor(ui::Color color) {
  VD_DCHECK_ON_MAIN_THREAD();
  lineColor_ = std::move(color);
  setNeedsDisplay();
}

void BarProgressView::setProgressColor(ui::Color color) {
  VD_DCHECK_ON_MAIN_THREAD();
  progressColor_ = std::move(color);
  setNeedsDisplay();
}

void BarProgressView::setProgressRemainingColor(ui::Color color) {
  VD_DCHECK_ON_MAIN_THREAD();
  progressRemainingColor_ = std::move(color);
  setNeedsDisplay();
}

BarProgressView::Fill BarProgressView::fillGeometry(ui::Size size, double progress) {
  constexpr double kPi = std::numbers::pi;
  const double w = size.width;
  const double h = size.height;
  // Cap radius is half the height less the 4-point inset; heights under 8 give radius 0.
  const double r = std::max(0.0, h / 2 - 4);
  const double cy = h / 2;
  const ui::Point left{4 + r, cy};       // centre of the left cap
  const ui::Point right{w - 4 - r, cy};  // centre of the right cap
  Fill fill;
  // NaN or infinite progress, or a bar too small to draw, returns the empty fill.
  if (!std::isfinite(progress) || w <= 8 || h <= 0) return fill;
  // For w = 100 and progress 0.5, x is 50. Any progress of 0.96 or more clamps to 96, the right
  // inset.
  fill.x = std::min(w * progress, w - 4);
  if (fill.x <= 0) {
    fill.x = 0;
    return fill;
  }
  // The left half-cap, from the bottom round the left side to the top.
  fill.path.addArc(left, r, kPi / 2, 3 * kPi / 2, true);
  // Before the left cap's centre, only the closed half-circle arc is filled.
  if (fill.x < left.x) {
    fill.kind = FillKind::LeftCap;
  } else if (fill.x <= right.x) {
    fill.kind = FillKind::Straight;
    fill.path.lineTo({fill.x, cy - r});
    fill.path.lineTo({fill.x, cy + r});
  } else {
    fill.kind = FillKind::RightCap;
    // For r = 4, right.x = 92 and x = 94, c is 0.5, so the angle is π/3. The cap's arcs stop where
    // its circle reaches x.
    const double c = r > 0 ? std::clamp((fill.x - right.x) / r, 0.0, 1.0) : 0.0;
    fill.angle = std::acos(c);
    // Along the top to the cap, round the cap's upper part to x, down, round its lower part back.
    fill.path.lineTo({right.x, cy - r});
    fill.path.addArc(right, r, 3 * kPi / 2, 2 * kPi - fill.angle, true);
    fill.path.lineTo({fill.x, cy + r * std::sin(fill.angle)});
    fill.path.addArc(right, r, fill.angle, kPi / 2, true);
  }
  fill.path.close();
  return fill;
}

void BarProgressView::draw(ui::Canvas& canvas, ui::Rect) {
  const ui::Rect all = bounds();
  const ui::Path outline = ui::Path::roundedRect(all.insetBy(2, 2), all.height() / 2 - 2);
  canvas.setLineWidth(2);
  canvas.setFillColor(progressRemainingColor_);
  canvas.fillPath(outline);
  canvas.setStrokeColor(lineColor_);
  canvas.strokePath(outline);
  const Fill fill = fillGeometry(all.size, progress_);
  // An empty fill draws nothing beyond the outline.
  if (fill.kind == FillKind::None) return;
  canvas.setFillColor(progressColor_);
  canvas.fillPath(fill.path);
}
