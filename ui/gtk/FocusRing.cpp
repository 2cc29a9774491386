#include "ui/gtk/FocusRing.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/KeyboardFocus.h"
#include "ui/Window.h"
#include "ui/gtk/CairoPainter.h"

namespace ui::gtk {

namespace {
constexpr double kWidth = 2;
constexpr double kRadius = 4;
}  // namespace

FocusRing::FocusRing(Window& window, KeyboardFocus& focus) : window_(window), focus_(focus) {
  // A picture only: nothing for a screen reader (the focused control itself says what it is).
  widget_ = GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  g_object_ref_sink(widget_);
  gtk_widget_set_can_target(widget_, FALSE);
  gtk_widget_set_focusable(widget_, FALSE);
  gtk_drawing_area_set_draw_func(
      GTK_DRAWING_AREA(widget_),
      [](GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self) {
        static_cast<FocusRing*>(self)->draw(cr, width, height);
      },
      this, nullptr);
  window_.addObserver(this);
}

FocusRing::~FocusRing() {
  window_.removeObserver(this);
  gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(widget_), nullptr, nullptr, nullptr);
  g_object_unref(widget_);
}

void FocusRing::redraw() {
  if (focus_.ringShown() || drawn_) gtk_widget_queue_draw(widget_);
}

void FocusRing::draw(cairo_t* cr, int width, int height) {
  drawn_ = false;
  if (!focus_.ringShown()) return;
  const auto stop = focus_.focused();
  if (!stop) return;
  // Round the stop, kept inside the window so a stop at its edge shows its ring whole.
  const double half = kWidth / 2;
  const double x0 = std::max(half, stop->frame.minX() - 1 - half);
  const double y0 = std::max(half, stop->frame.minY() - 1 - half);
  const double x1 = std::min(width - half, stop->frame.maxX() + 1 + half);
  const double y1 = std::min(height - half, stop->frame.maxY() + 1 + half);
  if (x1 <= x0 || y1 <= y0) return;
  CairoPainter::addRoundedRect(cr, Rect(x0, y0, x1 - x0, y1 - y0), kRadius);
  cairo_set_source_rgba(cr, 0.21, 0.52, 0.89, 0.95);
  cairo_set_line_width(cr, kWidth);
  cairo_stroke(cr);
  drawn_ = true;
}

}  // namespace ui::gtk
