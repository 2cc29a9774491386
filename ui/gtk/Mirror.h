#pragma once
// ui::gtk::Mirror: the GTK widget that shows one model view. Its GTK children are the native peer of its
// content, if any, then the mirrors of the view's subviews in reading order (ui/ReadingOrder.h), a screen's
// bars first (MirrorAccessibility::readFirst), which is the order a screen reader takes them in; other
// subviews that overlap keep the model's z-order among them, so GTK picks the one in front as the model
// does (a bar is over no peer the pointer reaches: the model takes a press on a bar itself), and the mirror
// draws them in the model's z-order. It lays its
// children out at their model frames (offset by its bounds origin, a scroll view's content offset, and turned
// by their transforms about their centres), and draws, in order: the layer's shadow, the background colour
// (inside the corner radius), the view's own draw(), its content, the subviews (clipped when the view clips),
// the layer's border.
//
// What it shows is the model's state, or, while an animation of the view runs, the in-between values
// the animation presenter sets (presentation()).
//
// The view's own drawing (without a content) becomes a picture of what it inks, no larger, kept while
// the drawing stays the same: GTK asks a widget for its drawing again whenever a subview or its opacity
// changes, and a picture made anew each time is both the drawing and, for the renderer, a change over
// all of the picture to draw again (an overlay over the whole window fading in while a spinner in it
// turns would redraw the window at each frame).

#include <memory>
#include <optional>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/View.h"
#include "ui/gtk/MirrorContent.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkSnapshot GdkSnapshot;
typedef GdkSnapshot GtkSnapshot;

namespace ui::gtk {

class MirrorTree;

class Mirror {
 public:
  struct Presentation {
    std::optional<Point> center;
    std::optional<Rect> bounds;
    std::optional<double> alpha;
    std::optional<Transform> transform;
    std::optional<Color> backgroundColor;
    bool empty() const { return !center && !bounds && !alpha && !transform && !backgroundColor; }
  };

  Mirror(MirrorTree& tree, View& view, std::unique_ptr<MirrorContent> content);
  ~Mirror();
  Mirror(const Mirror&) = delete;
  Mirror& operator=(const Mirror&) = delete;

  // The mirror whose widget `widget` is (null for any other widget, and once the mirror is gone).
  static Mirror* of(GtkWidget* widget);
  GtkWidget* widget() const { return widget_; }
  View& view() const { return view_; }
  MirrorTree& tree() const { return tree_; }
  MirrorContent* content() const { return content_.get(); }

  // What shows now (the presentation's value while an animation runs, else the model's).
  Point shownCenter() const;
  Rect shownBounds() const;
  double shownAlpha() const;
  Transform shownTransform() const;
  Color shownBackgroundColor() const;
  Presentation& presentation() { return presentation_; }
  // After the presentation values changed: relays and redraws.
  void presentationChanged();

  // The model changed.
  void changed(ViewProperty property);
  // GTK children follow the model: `child` joins this view's (as its subview at `index`), and they take
  // their reading order again.
  void placeChild(Mirror& child, std::size_t index);
  void orderChildren();

  // From the widget class.
  void allocate(int width, int height);
  void snapshot(GtkSnapshot* snapshot);

 private:
  void applyVisibility();
  void relayoutInParent();
  GtkWidget* ownPeer() const;  // the content's peer, while it is this widget's child
  void drawOwnPicture(GtkSnapshot* snapshot, Rect bounds, const std::vector<DrawOp>& ops,
                      const Color& background, double radius, bool hasContent);

  struct KeptPicture;

  MirrorTree& tree_;
  View& view_;
  std::shared_ptr<View> keep_;  // the view outlives its mirror
  std::unique_ptr<MirrorContent> content_;
  GtkWidget* widget_ = nullptr;
  Presentation presentation_;
  std::unique_ptr<KeptPicture> kept_;  // the view's own picture while its drawing stays the same
};

}  // namespace ui::gtk
