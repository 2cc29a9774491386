#pragma once
// ui::gtk::X11FramePool: under X, a window that GTK draws with cairo hands each frame to the X server
// through cairo's shared memory, from a pool cairo lets go of as soon as nothing in it is in use: each
// frame then made and attached a segment anew, and faulted its pages in again. This holds one small
// shared image in a pool large enough for a frame of the window, so the pool, and the pages the frames
// went through, stay between frames. Nothing under Wayland, or with another renderer; a window grown
// past the size it had when this was made goes back to a pool per frame.
//
//   X11FramePool pool(window);  // once the window draws; drop it before the display closes

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

namespace ui::gtk {

class X11FramePool {
 public:
  explicit X11FramePool(GtkWidget* window);
  ~X11FramePool();
  X11FramePool(const X11FramePool&) = delete;
  X11FramePool& operator=(const X11FramePool&) = delete;

 private:
  cairo_surface_t* root_ = nullptr;  // the screen's root window, for cairo's connection to the server
  cairo_surface_t* held_ = nullptr;
};

}  // namespace ui::gtk
