#include "ui/gtk/X11FramePool.h"

#include <cairo-xlib.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "ui/gtk/PictureTexture.h"

namespace ui::gtk {

X11FramePool::X11FramePool(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!GDK_IS_X11_DISPLAY(display) || !PictureTexture::drawsWithCairo(window)) return;
  Display* x = gdk_x11_display_get_xdisplay(display);
  const int screen = DefaultScreen(x);
  root_ = cairo_xlib_surface_create(x, RootWindow(x, screen), DefaultVisual(x, screen), 1, 1);
  if (cairo_surface_status(root_) != CAIRO_STATUS_SUCCESS) return;
  // A frame's size first, so that cairo makes a pool for it; then a small image from the same pool,
  // which stays; the frame-sized one goes back to the pool for the frames.
  const int scale = gtk_widget_get_scale_factor(window);
  const int width = gtk_widget_get_width(window) * scale, height = gtk_widget_get_height(window) * scale;
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* frame = cairo_surface_create_similar_image(root_, CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_t* held = cairo_surface_create_similar_image(root_, CAIRO_FORMAT_ARGB32, 32, 32);
  cairo_surface_destroy(frame);
  if (cairo_surface_status(held) == CAIRO_STATUS_SUCCESS)
    held_ = held;
  else
    cairo_surface_destroy(held);
}

X11FramePool::~X11FramePool() {
  if (held_) cairo_surface_destroy(held_);
  if (root_) cairo_surface_destroy(root_);
}

}  // namespace ui::gtk
