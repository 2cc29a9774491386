#pragma once
// ui::gtk::PictureTexture: a cairo picture added to a GTK snapshot as an image of our own.
//
// GTK's cairo render nodes leave it to the renderer to turn the drawing into a texture, and its GL
// renderer caches that texture under the node's address, in a cache all windows of the display share: a
// node made later at the address of a freed one (in another window of the process, or the same) could
// show the freed node's picture. Here the picture is drawn into an image of our own and handed over as
// a GdkTexture: whatever a renderer keeps for it lives and dies with that texture.
//
// GTK's own cairo renderer (the one it picks without a graphics processor) caches nothing, and copies
// every texture of a frame out again at each frame, through floating point, wherever the frame changed.
// Where the window draws with it (`asImage`, drawsWithCairo()), the image goes in as a cairo node that
// paints it, which that renderer composites as it is (under a debug node named kImageNodeName).
//
// The image has the widget's scale (device pixels per point); the drawing is in points, with the origin
// at the area's top left and clipped to it. An area over kMaxPixels device pixels (a view far larger than
// any window) is drawn as a cairo node of its drawing instead, as GTK would.
//
//   PictureTexture picture(snapshot, area, gtk_widget_get_scale_factor(widget), asImage);
//   cairo_rectangle(picture.cr(), ...); ...
//   // appended when it goes out of scope (or at finish())
//
// The node made this way can be kept and appended again while the drawing it holds stays the same
// (node(), append()): the renderer then finds the same node where it was and draws nothing anew.

#include <cairo.h>

typedef struct _GdkSnapshot GdkSnapshot;
typedef GdkSnapshot GtkSnapshot;
typedef struct _GskRenderNode GskRenderNode;
typedef struct _GtkWidget GtkWidget;

namespace ui::gtk {

class PictureTexture {
 public:
  static constexpr double kMaxPixels = 16.0 * 1024 * 1024;
  static constexpr const char* kImageNodeName = "picture";

  PictureTexture(GtkSnapshot* snapshot, double x, double y, double width, double height, int scale,
                 bool asImage = false);
  ~PictureTexture();
  PictureTexture(const PictureTexture&) = delete;
  PictureTexture& operator=(const PictureTexture&) = delete;

  cairo_t* cr() const { return cr_; }
  // Ends the drawing and appends it to the snapshot (once).
  void finish();
  // After finish(): the node appended (a texture's, or a cairo node painting the image), null when the
  // picture was drawn as a cairo node of its drawing. Valid while this object lives; take a reference
  // to keep it.
  GskRenderNode* node() const { return node_; }

  // Appends `node`, made by a picture drawn for the same place, again.
  static void append(GtkSnapshot* snapshot, GskRenderNode* node);

  // Whether `widget`'s window draws with GTK's cairo renderer (false before it is realized).
  static bool drawsWithCairo(GtkWidget* widget);

 private:
  GtkSnapshot* snapshot_;
  double x_, y_, width_, height_;
  int scale_ = 1;
  bool asImage_ = false;
  cairo_surface_t* surface_ = nullptr;  // null when drawn as a cairo node of the drawing
  cairo_t* cr_ = nullptr;
  GskRenderNode* node_ = nullptr;  // a reference of its own
};

}  // namespace ui::gtk
