#pragma once
// ui::gtk::KeyRouter: the window's keys, given to the model's keyboard focus (ui/KeyboardFocus.h) before
// any widget sees them (the window's capture phase): Tab and Shift+Tab, Return, Space, Escape, Left and
// Right, PageUp and PageDown, Ctrl+Q. A key the focus does not use goes on to GTK (to the text input or
// the page that has GTK's focus). While a native text input edits, Return, Space and the arrows are its
// own (its input method may be composing), as are all other keys; Tab never reaches it.
//
// GTK's focus follows the model's: a page the keys move to takes GTK's focus (so its own keys work); any
// other control leaves no widget with it (text inputs take it themselves while they edit).

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;

namespace ui {
class KeyboardFocus;
}

namespace ui::gtk {

class MirrorTree;

class KeyRouter {
 public:
  KeyRouter(GtkWidget* window, MirrorTree& tree, KeyboardFocus& focus);
  ~KeyRouter();
  KeyRouter(const KeyRouter&) = delete;
  KeyRouter& operator=(const KeyRouter&) = delete;

  // True when the key stops here.
  bool handle(unsigned keyval, unsigned modifiers);

 private:
  bool textInputHasFocus() const;
  void followFocus();

  GtkWidget* window_;
  MirrorTree& tree_;
  KeyboardFocus& focus_;
  GtkEventController* controller_ = nullptr;
};

}  // namespace ui::gtk
