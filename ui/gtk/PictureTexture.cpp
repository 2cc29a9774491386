/*
 * Draws a cairo picture either into a scaled ARGB32 image of its own, when the area covers at
 * least one device pixel each way and no more than kMaxPixels, or into a cairo node the snapshot
 * makes. The constructor chooses the path and sets cr_ for the caller's drawing. finish(), called
 * by the caller or by the destructor, turns the image into a texture node, or into a cairo node
 * that paints it when asImage_ is set, and appends it to the snapshot. node_ keeps its own
 * reference so the node can be appended again through append().
 */
#include "ui/gtk/PictureTexture.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace ui::gtk {

PictureTexture::PictureTexture(GtkSnapshot* snapshot, double x, double y, double width, double height,
                               int scale, bool asImage)
    : snapshot_(snapshot),
      x_(x),
      y_(y),
      width_(std::max(0.0, width)),
      height_(std::max(0.0, height)),
      asImage_(asImage) {
  // The scale is kept between 1 and 8 device pixels per point.
  const int s = scale_ = std::clamp(scale, 1, 8);
  // Example: a width of 10.3 points at scale 2 gives 20.6, so 21 pixels; 10.5 at scale 2 is
  // exactly 21, and taking off 1e-6 keeps a rounding error from making it 22.
  const double pw = std::ceil(width_ * s - 1e-6), ph = std::ceil(height_ * s - 1e-6);
  if (pw >= 1 && ph >= 1 && pw * ph <= kMaxPixels) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) {
      cr_ = cairo_create(surface_);
      cairo_scale(cr_, s, s);
      cairo_rectangle(cr_, 0, 0, width_, height_);
      // Scaled and clipped, the caller draws in points within the area, with the origin at its top
      // left.
      cairo_clip(cr_);
      return;
    }
    // A surface cairo could not make falls through to the snapshot's cairo node.
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(x_), static_cast<float>(y_),
                                            static_cast<float>(width_), static_cast<float>(height_));
  cr_ = gtk_snapshot_append_cairo(snapshot_, &area);
  // Translated so the drawing's origin is the area's top left, as on the image path.
  cairo_translate(cr_, x_, y_);
}

PictureTexture::~PictureTexture() {
  finish();
  if (node_) gsk_render_node_unref(node_);
}

void PictureTexture::append(GtkSnapshot* snapshot, GskRenderNode* node) {
  gtk_snapshot_append_node(snapshot, node);
}

// A second call finds cr_ null and does nothing. On the fallback path the snapshot's own cairo
// node holds the drawing once cr_ is destroyed, so nothing more is appended and node_ stays null.
void PictureTexture::finish() {
  if (!cr_) return;
  cairo_destroy(cr_);
  cr_ = nullptr;
  if (!surface_) return;
  cairo_surface_flush(surface_);
  // Example: 21 pixels at scale 2 make an area 10.5 points wide for a width_ of 10.3.
  const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
  // Whole device pixels: a part-pixel edge stays transparent rather than stretching the image.
  const graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(x_), static_cast<float>(y_),
                                                  static_cast<float>(w) / static_cast<float>(scale_),
                                                  static_cast<float>(h) / static_cast<float>(scale_));
  if (asImage_) {
    GskRenderNode* image = gsk_cairo_node_new(&area);
    cairo_t* cr = gsk_cairo_node_get_draw_context(image);
    // With the device scale set, painting at x_, y_ in points maps each image pixel to 1/scale_ of
    // a point.
    cairo_surface_set_device_scale(surface_, scale_, scale_);
    cairo_set_source_surface(cr, surface_, x_, y_);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface_);  // the node's drawing holds what it paints
    // Named, for GTK's inspector and for telling it from the cairo nodes of others.
    node_ = gsk_debug_node_new(image, g_strdup(kImageNodeName));
    gsk_render_node_unref(image);
  } else {
    const int stride = cairo_image_surface_get_stride(surface_);
    // The bytes keep the surface: the texture owns the image it shows.
    GBytes* bytes = g_bytes_new_with_free_func(
        cairo_image_surface_get_data(surface_), static_cast<gsize>(stride) * static_cast<gsize>(h),
        reinterpret_cast<GDestroyNotify>(cairo_surface_destroy), surface_);
    // Cairo's ARGB32 is premultiplied, in the machine's byte order: GDK_MEMORY_DEFAULT.
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    node_ = gsk_texture_node_new(texture, &area);
    g_object_unref(texture);
  }
  // The surface now belongs to the cairo node's drawing or to the texture's bytes.
  surface_ = nullptr;
  append(snapshot_, node_);
}

// A null widget, or one not yet in a realized native, gives false.
bool PictureTexture::drawsWithCairo(GtkWidget* widget) {
  GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

}  // namespace ui::gtk
