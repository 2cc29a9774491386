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
// other control gets it from the focus follower (setFocusFollower: the presenter's AccessibleFocus gives it
// to the control's mirror), or without one leaves no widget with it (text inputs take it themselves while
// they edit).
//
// Inside a page: while a page that can be reached has GTK's focus, Tab and Shift+Tab go through the
// page's own controls (the page's vdKeyStep) and on to the window's next (previous) stop past either end;
// Tab into a page from the stop before it focuses its first control, Shift+Tab from the stop after it its
// last (vdKeyEnter). A page without those functions is one stop, as before. Space and Return are the
// page's own then (it chooses the focused option or presses the focused button), and Up and Down too
// (they move between a question's options, or scroll). The page answers later; the keys that come
// meanwhile go to the page in the order they came, so a Tab that leaves the page is followed by the next
// one going on from the window's next stop.
//
// While the window is busy (KeyboardFocus::readyForKey: a move between pages, a toast, a screen coming)
// the keys above wait, in order, and are routed as they would have been once it is ready; Space and
// Return kept for a page are given to it then through its vdKeyPress. Keys of a native text input that
// edits go to it as they come, as do all other keys.
//
// Where a screen puts the focus (a page turned: KeyboardFocus's landing), GTK's focus follows: a page
// takes it, with its own focus on the start of its text (vdKeyStart), so that Tab goes on to its first
// control after the text.

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;

namespace ui {
class KeyboardFocus;
class View;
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
  // Called when the keys moved the model's focus to a stop that is no page: GTK's focus follows it there.
  void setFocusFollower(std::function<void()> follow) { follower_ = std::move(follow); }

  struct Press;

 private:
  // A key the window is ready for (`kept`: it waited); true when it stops here.
  bool route(const Press& press, bool kept);
  // The model's key, once the window is ready for it, and GTK's focus after it.
  void pressLater(Key key, bool shift);
  // The focus landed where a screen asked.
  void landed(View& view);
  bool textInputHasFocus() const;
  WebView* focusedPage() const;  // the page whose WebKit view has GTK's focus
  bool pageHasFocus() const;
  // The page whose keys these are: the one with GTK's focus, while it can be reached (no alert or
  // notice lies over it).
  WebView* keysPage() const;
  void arrowInPage(Key key);
  void tabInPage(WebView& page, bool backwards);
  // GTK's focus to the model's; `entering`: a Tab moved it, so a page it lands on focuses its first (last)
  // control.
  void followFocus(bool entering = false, bool backwards = false);

  GtkWidget* window_;
  MirrorTree& tree_;
  KeyboardFocus& focus_;
  GtkEventController* controller_ = nullptr;
  std::function<void()> follower_;
  std::weak_ptr<View> leftPage_;                                // the page a Tab last took the keys out of
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the pages' late answers
};

}  // namespace ui::gtk
