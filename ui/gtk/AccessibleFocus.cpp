#include "ui/gtk/AccessibleFocus.h"

#include <gtk/gtk.h>

#include "ui/SegmentedControl.h"
#include "ui/TextInput.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/MirrorTree.h"

namespace ui::gtk {

AccessibleFocus::AccessibleFocus(GtkWidget* window, MirrorTree& tree, KeyboardFocus& focus)
    : window_(window), tree_(tree), focus_(focus), model_(tree.window()) {
  model_.addObserver(this);
}

AccessibleFocus::~AccessibleFocus() {
  model_.removeObserver(this);
  if (idle_) g_source_remove(idle_);
}

GtkWidget* AccessibleFocus::widgetOf(const MirrorTree& tree, const KeyboardFocus::Stop& stop) {
  if (!stop.view) return nullptr;
  const View* view = stop.view;
  if (auto* segments = dynamic_cast<const SegmentedControl*>(view); segments && stop.segment >= 0)
    if (const View* label = segments->segmentLabel(stop.segment)) view = label;
  const Mirror* m = tree.mirrorOf(*view);
  return m ? m->widget() : nullptr;
}

void AccessibleFocus::viewChanged(View&, ViewProperty property) {
  switch (property) {
    case ViewProperty::Text:
    case ViewProperty::TextColor:
    case ViewProperty::Display:
    case ViewProperty::Image:
      return;  // what a view shows, not whether it can be reached
    default:
      looked();
  }
}

void AccessibleFocus::looked() {
  if (idle_ || !focus_.ringShown()) return;
  idle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<AccessibleFocus*>(self);
        me->idle_ = 0;
        me->follow();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AccessibleFocus::follow(bool keys) {
  const auto stop = focus_.focused();
  GtkWidget* widget = stop ? widgetOf(tree_, *stop) : nullptr;
  if (!widget) {
    // The keys moved the focus to nothing a widget stands for: GTK's focus leaves where it was.
    if (keys) gtk_root_set_focus(GTK_ROOT(window_), nullptr);
    return;
  }
  const bool moved = told_.lock().get() != stop->view || toldSegment_ != stop->segment;
  told_ = stop->view->weak_from_this();
  toldSegment_ = stop->segment;
  // A page's keys are its own (the key router gives it GTK's focus), and an input that edits holds the
  // focus itself.
  if (dynamic_cast<WebView*>(stop->view)) return;
  if (auto* input = dynamic_cast<TextInput*>(stop->view); input && input->isEditing()) return;
  if (gtk_root_get_focus(GTK_ROOT(window_)) == widget || (!moved && !keys)) return;
  // A control's mirror takes it (MirrorAccessibility makes it focusable); where none can, the keys leave
  // no widget with it.
  if (!gtk_widget_grab_focus(widget) && keys) gtk_root_set_focus(GTK_ROOT(window_), nullptr);
}

}  // namespace ui::gtk
