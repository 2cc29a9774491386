#pragma once
// ui::gtk::KeyRouter: the window's keys, given to the model's keyboard focus (ui/KeyboardFocus.h) before
// any widget sees them (the window's capture phase): Tab and Shift+Tab, Return, Space, Escape, Left and
// Right, PageUp and PageDown, Ctrl+Q. A key the focus does not use goes on to GTK (to the text input or
// the page that has GTK's focus). While a native text input edits, Return, Space and the arrows are its
// own (its input method may be composing), as are all other keys; Tab never reaches it. While a page has
// GTK's focus, Left and Right go to the page first: they move the caret of a box it is editing, and turn
// the page only when it edits nothing.
//
// GTK's focus follows the model's: a page the keys move to takes GTK's focus (so its own keys work); any
// other control leaves no widget with it (text inputs take it themselves while they edit).

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;

namespace ui {
class KeyboardFocus;
class WebView;
enum class Key;
}  // namespace ui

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
  WebView* focusedPage() const;  // the page whose WebKit view has GTK's focus
  bool pageHasFocus() const;
  void arrowInPage(Key key);
  void followFocus();

  GtkWidget* window_;
  MirrorTree& tree_;
  KeyboardFocus& focus_;
  GtkEventController* controller_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the pages' late answers
};

}  // namespace ui::gtk
