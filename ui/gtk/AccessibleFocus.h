#pragma once
// ui::gtk::AccessibleFocus: the model's keyboard focus (ui/KeyboardFocus.h) made known to GTK, and through
// it to a screen reader, as a desktop application's focus is: the widget that stands for the focused stop
// (its view's mirror; a segment's label for a segment of a segmented control) holds GTK's focus, so it is
// the focused object on the accessibility bus, and each move of the focus raises a focus event there as a
// GTK widget's does. A text input that edits and a page keep GTK's focus in their own peers (the input
// takes it as it starts to edit, the key router gives it to a page the keys move to).
//
// GTK's focus follows a move of the model's focus to another stop (a Tab, an alert or a notice that takes
// the focus, the focus going back when one leaves): a click that put GTK's focus in a peer (a page, a
// field) keeps it there while the model's focus stays where it was. follow() is called when the focus or
// the ring changes; while the ring shows, a change anywhere in the window (a stop that came or went) is
// looked at once the main loop is idle.
//
// Which mirrors can be focused, and the action a screen reader presses them with, are MirrorAccessibility's.

#include <memory>
#include <optional>

#include "ui/KeyboardFocus.h"
#include "ui/ViewObserver.h"

typedef struct _GtkWidget GtkWidget;

namespace ui {
class View;
class Window;
}  // namespace ui

namespace ui::gtk {

class MirrorTree;

class AccessibleFocus : public ViewObserver {
 public:
  AccessibleFocus(GtkWidget* window, MirrorTree& tree, KeyboardFocus& focus);
  ~AccessibleFocus() override;
  AccessibleFocus(const AccessibleFocus&) = delete;
  AccessibleFocus& operator=(const AccessibleFocus&) = delete;

  // GTK's focus to the model's focused stop when it moved there since the last call; with `keys` (the keys
  // moved it), also when it did not (a Tab that went round to the same stop from a page).
  void follow(bool keys = false);
  // The widget that stands for `stop` (null when it has no mirror).
  static GtkWidget* widgetOf(const MirrorTree& tree, const KeyboardFocus::Stop& stop);

  void viewAdded(View&, View&, std::size_t) override { looked(); }
  void viewRemoved(View&, View&) override { looked(); }
  void viewReordered(View&, View&, std::size_t) override { looked(); }
  void viewChanged(View&, ViewProperty property) override;

 private:
  void looked();  // something changed: follow once the main loop is idle, while the ring shows

  GtkWidget* window_;
  MirrorTree& tree_;
  KeyboardFocus& focus_;
  Window& model_;
  std::weak_ptr<View> told_;  // the stop GTK's focus was last given to
  int toldSegment_ = -1;
  unsigned idle_ = 0;
};

}  // namespace ui::gtk
