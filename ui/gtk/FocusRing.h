#pragma once
// ui::gtk::FocusRing: the keyboard focus made visible. A widget laid over the window's mirrors (it takes
// no pointer) that draws a ring round the focused stop of the model's keyboard focus while the ring
// shows (ui/KeyboardFocus.h), and draws it anew when the focus or anything in the model window changes.
// The ring is 5 points wide, out from the stop: white 1, dark blue 2, white 2 (inside the stop where the
// stop meets the window's edge), so it stands out by at least 3:1 from any control and any ground.

#include "ui/ViewObserver.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace ui {
class KeyboardFocus;
class Window;
}  // namespace ui

namespace ui::gtk {

class FocusRing : public ViewObserver {
 public:
  FocusRing(Window& window, KeyboardFocus& focus);
  ~FocusRing() override;
  FocusRing(const FocusRing&) = delete;
  FocusRing& operator=(const FocusRing&) = delete;

  GtkWidget* widget() const { return widget_; }
  void draw(cairo_t* cr, int width, int height);
  // The focus or the ring changed.
  void redraw();

  void viewAdded(View&, View&, std::size_t) override { redraw(); }
  void viewRemoved(View&, View&) override { redraw(); }
  void viewReordered(View&, View&, std::size_t) override { redraw(); }
  void viewChanged(View&, ViewProperty) override { redraw(); }

 private:
  Window& window_;
  KeyboardFocus& focus_;
  GtkWidget* widget_ = nullptr;
  bool drawn_ = false;  // the last picture has a ring
};

}  // namespace ui::gtk
