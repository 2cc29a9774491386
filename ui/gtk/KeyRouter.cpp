#include "ui/gtk/KeyRouter.h"

#include <gtk/gtk.h>

#include <optional>

#include "ui/KeyboardFocus.h"
#include "ui/WebView.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/MirrorTree.h"

namespace ui::gtk {

namespace {

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self) {
  return static_cast<KeyRouter*>(self)->handle(keyval, state) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

struct Press {
  Key key;
  bool shift = false;
  bool textInputs = false;  // a native text input that edits takes it first
};

std::optional<Press> pressFor(unsigned keyval, unsigned modifiers) {
  const bool shift = modifiers & GDK_SHIFT_MASK;
  const bool ctrl = modifiers & GDK_CONTROL_MASK;
  const bool other = modifiers & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  if (other) return std::nullopt;
  if (ctrl) {
    if (keyval == GDK_KEY_q || keyval == GDK_KEY_Q) return Press{Key::Quit};
    return std::nullopt;
  }
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
      return Press{Key::Tab, shift};
    case GDK_KEY_ISO_Left_Tab:
      return Press{Key::Tab, true};
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return Press{Key::Return, false, true};
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      return Press{Key::Space, false, true};
    case GDK_KEY_Escape:
      return Press{Key::Escape};
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return shift ? std::nullopt : std::optional<Press>(Press{Key::Left, false, true});
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return shift ? std::nullopt : std::optional<Press>(Press{Key::Right, false, true});
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return Press{Key::PageUp};
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return Press{Key::PageDown};
    default:
      return std::nullopt;
  }
}

}  // namespace

KeyRouter::KeyRouter(GtkWidget* window, MirrorTree& tree, KeyboardFocus& focus)
    : window_(window), tree_(tree), focus_(focus) {
  controller_ = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
  g_signal_connect(controller_, "key-pressed", G_CALLBACK(onKeyPressed), this);
  gtk_widget_add_controller(window_, controller_);  // the window owns it
}

KeyRouter::~KeyRouter() {
  g_signal_handlers_disconnect_by_data(controller_, this);
  gtk_widget_remove_controller(window_, controller_);
}

bool KeyRouter::textInputHasFocus() const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  return focus && (GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus));
}

bool KeyRouter::handle(unsigned keyval, unsigned modifiers) {
  const std::optional<Press> press = pressFor(keyval, modifiers);
  if (!press) return false;
  if (press->textInputs && textInputHasFocus()) return false;
  const bool used = focus_.press(press->key, press->shift);
  if (press->key == Key::Tab) followFocus();
  return used || press->key == Key::Tab;
}

void KeyRouter::followFocus() {
  const auto stop = focus_.focused();
  if (stop && dynamic_cast<WebView*>(stop->view)) {
    if (Mirror* m = tree_.mirrorOf(*stop->view); m && m->content() && m->content()->peer()) {
      gtk_widget_grab_focus(m->content()->peer());
      return;
    }
  }
  if (!textInputHasFocus()) gtk_root_set_focus(GTK_ROOT(window_), nullptr);
}

}  // namespace ui::gtk
