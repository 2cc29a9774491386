#include "ui/gtk/KeyRouter.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/KeyboardFocus.h"
#include "ui/WebView.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/MirrorTree.h"

namespace ui::gtk {

namespace {

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer self) {
  return static_cast<KeyRouter*>(self)->handle(keyval, state) ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

}  // namespace

struct KeyRouter::Press {
  Key key;
  bool shift = false;
  bool textInputs = false;  // a native text input that edits takes it first
};

namespace {

using Press = KeyRouter::Press;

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
  focus_.setLandingHandler([this](View& view) { landed(view); });
}

KeyRouter::~KeyRouter() {
  focus_.setLandingHandler({});
  g_signal_handlers_disconnect_by_data(controller_, this);
  gtk_widget_remove_controller(window_, controller_);
}

bool KeyRouter::textInputHasFocus() const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  if (!focus || !(GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus))) return false;
  // Only while the model's focus is that input: one covered since (a notice over the form) keeps GTK's
  // focus but has the keys no more.
  const auto stop = focus_.focused();
  if (!stop) return false;
  const Mirror* m = tree_.mirrorOf(*stop->view);
  GtkWidget* peer = m && m->content() ? m->content()->peer() : nullptr;
  return peer && (peer == focus || gtk_widget_is_ancestor(focus, peer));
}

bool KeyRouter::handle(unsigned keyval, unsigned modifiers) {
  const std::optional<Press> press = pressFor(keyval, modifiers);
  if (!press) return false;
  if (press->textInputs && textInputHasFocus()) return false;
  if (press->key != Key::Quit && !focus_.readyForKey()) {
    // The window is busy (a move between pages, a toast, a screen coming): the key waits its turn.
    std::weak_ptr<bool> alive = alive_;
    focus_.hold([this, alive, press = *press] {
      if (!alive.expired()) route(press, true);
    });
    return true;
  }
  return route(*press, false);
}

bool KeyRouter::route(const Press& press, bool kept) {
  if ((press.key == Key::Left || press.key == Key::Right) && pageHasFocus()) {
    arrowInPage(press.key);
    return true;
  }
  if (WebView* page = keysPage()) {
    if (press.key == Key::Tab) {
      tabInPage(*page, press.shift);
      return true;
    }
    if (press.key == Key::Space || press.key == Key::Return) {
      // The page's own; a key that waited is given to it as its keydown would have been.
      if (kept)
        page->stringByEvaluatingJavaScriptFromString(
            std::string("typeof vdKeyPress == 'function' ? vdKeyPress('") +
                (press.key == Key::Space ? " " : "Enter") + "') : 'none'",
            {});
      return false;
    }
  }
  const bool used = focus_.press(press.key, press.shift);
  if (used || press.key == Key::Tab) followFocus(press.key == Key::Tab, press.shift);
  return used || press.key == Key::Tab;
}

WebView* KeyRouter::focusedPage() const {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  if (!focus) return nullptr;
  WebView* found = nullptr;
  std::function<void(View&)> look = [&](View& v) {
    if (found || v.isHidden()) return;
    if (auto* web = dynamic_cast<WebView*>(&v)) {
      const Mirror* m = tree_.mirrorOf(v);
      GtkWidget* peer = m && m->content() ? m->content()->peer() : nullptr;
      if (peer && (peer == focus || gtk_widget_is_ancestor(focus, peer))) found = web;
      return;
    }
    for (const auto& child : v.subviews()) look(*child);
  };
  look(tree_.window());
  return found;
}

bool KeyRouter::pageHasFocus() const { return focusedPage() != nullptr; }

WebView* KeyRouter::keysPage() const {
  WebView* page = focusedPage();
  if (!page) return nullptr;
  for (const auto& stop : focus_.chain())
    if (stop.view == page) return page;
  return nullptr;
}

void KeyRouter::tabInPage(WebView& page, bool backwards) {
  const std::string script =
      std::string("typeof vdKeyStep == 'function' ? vdKeyStep(") + (backwards ? "-1" : "1") + ") : 'out'";
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<View> weakPage = page.weak_from_this();
  auto answered = [this, alive, weakPage, backwards](const std::string& result) {
    const auto held = weakPage.lock();
    if (alive.expired()) return;
    // The keys are on the page, whichever stop the model's focus rested on (a click put GTK's focus in
    // the page); but a Tab sent before the page's last answer took the keys out goes on from where
    // that one went.
    const bool wentOut = held && leftPage_.lock() == held;
    if (held && !wentOut) focus_.focusOn(*held);
    if (result == "in") {
      leftPage_.reset();
      return;
    }
    leftPage_ = weakPage;
    pressLater(Key::Tab, backwards);
  };
  page.stringByEvaluatingJavaScriptFromString(script, answered);
}

void KeyRouter::arrowInPage(Key key) {
  WebView* page = focusedPage();
  if (!page) return;
  // The page answers later: the arrow moves the caret of a box the page is editing, or else turns the
  // page as it would outside it.
  const int step = key == Key::Left ? -1 : 1;
  const std::string script =
      "(function(d){var e=document.activeElement;if(!e)return 'no';var t=(e.type||'').toLowerCase();"
      "if(e.tagName=='TEXTAREA'||(e.tagName=='INPUT'&&!/^(button|image|radio|checkbox|hidden|submit|reset|"
      "file|range|color)$/.test(t))){var a=Math.min(e.selectionStart,e.selectionEnd),"
      "b=Math.max(e.selectionStart,e.selectionEnd),p=d<0?a:b;if(a==b)p=Math.max(0,Math.min(e.value.length,"
      "p+d));e.setSelectionRange(p,p);return 'edit';}if(e.isContentEditable){getSelection().modify('move',"
      "d<0?'backward':'forward','character');return 'edit';}return 'no';})(" +
      std::to_string(step) + ")";
  std::weak_ptr<bool> alive = alive_;
  page->stringByEvaluatingJavaScriptFromString(script, [this, alive, key](const std::string& result) {
    if (alive.expired() || result == "edit") return;
    pressLater(key, false);
  });
}

void KeyRouter::pressLater(Key key, bool shift) {
  // A key the page answered for: it waits behind the keys kept meanwhile.
  if (!focus_.readyForKey()) {
    std::weak_ptr<bool> alive = alive_;
    focus_.hold([this, alive, key, shift] {
      if (!alive.expired()) pressLater(key, shift);
    });
    return;
  }
  focus_.press(key, shift);
  followFocus(key == Key::Tab, shift);
}

void KeyRouter::landed(View& view) {
  // A screen put the focus here (a page turned): a page takes the keys at the start of its text.
  auto* page = dynamic_cast<WebView*>(&view);
  Mirror* m = page ? tree_.mirrorOf(view) : nullptr;
  if (!m || !m->content() || !m->content()->peer()) {
    if (!textInputHasFocus()) gtk_root_set_focus(GTK_ROOT(window_), nullptr);
    return;
  }
  gtk_widget_grab_focus(m->content()->peer());
  leftPage_.reset();
  page->stringByEvaluatingJavaScriptFromString(std::string("typeof vdKeyStart == 'function' ? vdKeyStart(") +
                                                   (focus_.ringShown() ? "true" : "false") + ") : 'none'",
                                               {});
}

void KeyRouter::followFocus(bool entering, bool backwards) {
  const auto stop = focus_.focused();
  if (auto* page = stop ? dynamic_cast<WebView*>(stop->view) : nullptr) {
    if (Mirror* m = tree_.mirrorOf(*stop->view); m && m->content() && m->content()->peer()) {
      gtk_widget_grab_focus(m->content()->peer());
      if (entering) {
        leftPage_.reset();
        page->stringByEvaluatingJavaScriptFromString(
            std::string("typeof vdKeyEnter == 'function' ? vdKeyEnter(") + (backwards ? "-1" : "1") +
            ") : 'none'");
      }
      return;
    }
  }
  if (textInputHasFocus()) return;
  if (follower_)
    follower_();
  else
    gtk_root_set_focus(GTK_ROOT(window_), nullptr);
}

}  // namespace ui::gtk
