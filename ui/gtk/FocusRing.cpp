#include "ui/gtk/FocusRing.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/KeyboardFocus.h"
#include "ui/Window.h"
#include "ui/gtk/CairoPainter.h"

namespace ui::gtk {

namespace {

// The ring: a dark blue band between two white ones, round the stop. Dark blue and white differ by more
// than 9:1, so one of the two differs by at least 3:1 from any colour: whatever the control and what lies
// round it, a band of 2 px or more stands out from each, and the white ones keep the dark band apart from
// a dark control or ground.
struct Band {
  double from, width;  // points in from the ring's outer edge
  double r, g, b;
};
constexpr Band kBands[] = {
    {0, 2, 1, 1, 1},                              // white, outside
    {2, 2, 11 / 255.0, 61 / 255.0, 145 / 255.0},  // dark blue (#0B3D91)
    {4, 1, 1, 1, 1},                              // white, next to the control
};
constexpr double kExtent = 5;  // how far the ring reaches out of the stop
constexpr double kRadius = 6;  // of its outer edge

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
  // Round the stop, kept inside the window: at the window's edge the bands lie inside the stop instead.
  const double x0 = std::max(0.0, stop->frame.minX() - kExtent);
  const double y0 = std::max(0.0, stop->frame.minY() - kExtent);
  const double x1 = std::min(static_cast<double>(width), stop->frame.maxX() + kExtent);
  const double y1 = std::min(static_cast<double>(height), stop->frame.maxY() + kExtent);
  if (x1 - x0 <= 2 * kExtent || y1 - y0 <= 2 * kExtent) return;
  for (const Band& band : kBands) {
    const double in = band.from + band.width / 2;
    CairoPainter::addRoundedRect(cr, Rect(x0 + in, y0 + in, x1 - x0 - 2 * in, y1 - y0 - 2 * in),
                                 std::max(1.0, kRadius - in));
    cairo_set_source_rgb(cr, band.r, band.g, band.b);
    cairo_set_line_width(cr, band.width);
    cairo_stroke(cr);
  }
  drawn_ = true;
}

}  // namespace ui::gtk
