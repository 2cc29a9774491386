#pragma once
// ui::gtk::PageOutlineWidget: a page view's outline (ui/PageOutline.h) as accessible widgets, for a screen
// reader: a group that lies over the page without drawing or taking the pointer, holding in reading order
// a label for each text, a radio button or check box for each option (checked while chosen), a read-only
// text view for each text box, a button for each button of the page, a toggle button for each toggle
// (pressed while checked) and a picture for each picture, each named by its item; read-only texts offer
// no editing actions. A screen reader's action on an option or a button (AT-SPI's Action) activates the
// item in the page, as a tap does; an option's checked state is the outline's, which the page's screen
// changes.
//
// update() follows the view's outline: the items change in place while the kinds stay in their order
// (a screen reader keeps its place), and are made anew otherwise.

#include <vector>

#include "ui/PageOutline.h"

typedef struct _GtkWidget GtkWidget;

namespace ui {
class WebView;
}

namespace ui::gtk {

class PageOutlineWidget {
 public:
  explicit PageOutlineWidget(WebView& view);
  ~PageOutlineWidget();
  PageOutlineWidget(const PageOutlineWidget&) = delete;
  PageOutlineWidget& operator=(const PageOutlineWidget&) = delete;

  GtkWidget* widget() const { return box_; }
  void update();

  // From the widgets' signals.
  void activated(GtkWidget* item);

 private:
  void rebuild();
  void apply(std::size_t index);

  WebView& view_;
  GtkWidget* box_ = nullptr;
  std::vector<GtkWidget*> items_;
  PageOutline shown_;
};

}  // namespace ui::gtk
