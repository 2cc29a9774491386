#include "ui/gtk/MirrorAccessibility.h"

#include <gtk/gtk.h>

#include <optional>
#include <map>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/runloop/RunLoop.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/KeyboardFocus.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/MirrorTree.h"

namespace ui::gtk {

namespace {

// The bundle's picture table, read once (main thread only, like every mirror).
const std::map<std::string, std::string, std::less<>>& pictureTable() {
  static const auto table = [] {
    std::map<std::string, std::string, std::less<>> t;
    const auto path = core::Bundle::main().pathForResource("PictureNames", "strings");
    if (!path) return t;
    const std::string text = core::Paths::readTextFile(*path).value_or("");
    std::string error;
    if (auto parsed = core::Bundle::parseStrings(text, &error)) {
      t = std::move(*parsed);
    } else {
      g_warning("PictureNames.strings cannot be read: %s", error.c_str());
    }
    return t;
  }();
  return table;
}

std::string meaningOf(const std::shared_ptr<Image>& image) {
  return image ? MirrorAccessibility::pictureMeaning(image->name()) : std::string();
}

// The nearest ancestor of `view` of class T (not the view itself).
template <class T>
T* ancestor(const View& view) {
  for (View* v = view.superview(); v; v = v->superview()) {
    if (auto* t = dynamic_cast<T*>(v)) return t;
  }
  return nullptr;
}

// The panel whose box `view` is, when it is one.
AlertPanel* panelOf(const View& view) {
  auto* layer = dynamic_cast<const AlertLayer*>(view.superview());
  if (!layer) return nullptr;
  for (const auto& panel : layer->panels()) {
    if (panel->view() == &view) return panel.get();
  }
  return nullptr;
}

// A button with a picture of its own for the selected state is a check box (ticked while selected).
bool isCheckBox(const Button& button) {
  auto selected = button.image(kControlStateSelected);
  if (!selected) selected = button.backgroundImage(kControlStateSelected);
  return selected && selected != button.image(kControlStateNormal) &&
         selected != button.backgroundImage(kControlStateNormal);
}

bool shows(const View& view) { return !view.isHidden() && view.alpha() >= 0.01; }

// Whether nothing of a page shows in the window: laid out beside the one on show (the neighbouring
// questions of a paging strip), outside every view around it that clips.
bool pageOffScreen(const View& page) {
  Rect shown = page.convertRectToView(page.bounds(), nullptr);
  for (const View* v = page.superview(); v && !shown.isEmpty(); v = v->superview())
    if (v->clipsToBounds() || !v->superview()) shown = shown.intersection(v->convertRectToView(v->bounds(), nullptr));
  return shown.width() < 1 || shown.height() < 1;
}

// Whether a page's mirror was last told off the screen (2) or on it (1).
constexpr const char* kOffScreenKey = "vd-page-off-screen";

// The pages under `view` (not inside another page), for a move of what shows around them.
template <class F>
void eachPageUnder(View& view, F&& each) {
  for (const auto& child : view.subviews()) {
    if (auto* page = dynamic_cast<WebView*>(child.get()))
      each(*page);
    else
      eachPageUnder(*child, each);
  }
}

// The texts a row shows, in subview order.
void collectTexts(const View& view, std::string& out) {
  if (!shows(view)) return;
  if (auto* label = dynamic_cast<const Label*>(&view); label && !label->text().empty()) {
    if (!out.empty()) out += ", ";
    out += label->text();
  }
  if (dynamic_cast<const Control*>(&view)) return;  // a control in the row speaks for itself
  for (const auto& child : view.subviews()) collectTexts(*child, out);
}

// Whether another view speaks for this one: the title and picture of a button, the labels and pictures
// of a row, a tab's parts.
bool spokenByAncestor(const View& view) {
  if (!dynamic_cast<const Label*>(&view) && !dynamic_cast<const ImageView*>(&view)) return false;
  if (dynamic_cast<const SegmentedControl*>(view.superview())) return false;  // the segments
  for (const View* v = view.superview(); v; v = v->superview()) {
    if (dynamic_cast<const Button*>(v) || dynamic_cast<const TabBarButton*>(v) ||
        dynamic_cast<const TableViewCell*>(v))
      return true;
    if (dynamic_cast<const Control*>(v)) return false;
  }
  return false;
}

std::string buttonName(const Button& button) {
  std::string title = button.currentTitle();
  if (!title.empty()) return title;
  if (auto* bar = dynamic_cast<const BarButtonView*>(&button); bar && bar->item()) {
    if (!bar->item()->title().empty()) return bar->item()->title();
    if (auto meaning = meaningOf(bar->item()->image()); !meaning.empty()) return meaning;
  }
  if (auto meaning = meaningOf(button.currentImage()); !meaning.empty()) return meaning;
  return meaningOf(button.currentBackgroundImage());
}

void setName(GtkWidget* widget, const std::string& name, const std::string& description = {}) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description.c_str(), -1);
}

void setChecked(GtkWidget* widget, bool checked) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_CHECKED,
                              checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

void setSelected(GtkWidget* widget, bool selected) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_SELECTED, selected ? TRUE : FALSE,
                              -1);
}

// A text field's native input: named by the placeholder (its text is its own, newTextInput). GTK's
// placeholder label inside it is not heard a second time.
void describeTextInput(GtkWidget* input, const TextField& field) {
  setName(input, field.placeholder());
  gtk_accessible_update_state(GTK_ACCESSIBLE(input), GTK_ACCESSIBLE_STATE_DISABLED,
                              field.isEnabled() ? FALSE : TRUE, -1);
  GtkWidget* text = GTK_IS_TEXT(input) ? input : GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(input)));
  for (GtkWidget* child = text ? gtk_widget_get_first_child(text) : nullptr; child;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child))
      gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  }
}

// A touch id of its own: a screen reader's press never mixes with the pointer's touch or the keys'.
constexpr int kActionTouchId = 0x417431;

// The control a screen reader can press, and how: its view and segment as the keyboard focus knows them.
struct Pressable {
  View* view = nullptr;
  int segment = -1;
  bool toggles = false;  // it is switched on and off (a check box, a switch): "toggle", else "press"
};

std::optional<Pressable> pressableOf(View& view) {
  if (auto* segments = dynamic_cast<SegmentedControl*>(view.superview())) {
    for (int i = 0; i < segments->numberOfSegments(); ++i)
      if (segments->segmentLabel(i) == &view) return Pressable{segments, i, false};
    return std::nullopt;
  }
  if (dynamic_cast<TabBarButton*>(&view)) return Pressable{&view, -1, false};
  if (auto* button = dynamic_cast<Button*>(&view)) return Pressable{&view, -1, isCheckBox(*button)};
  if (dynamic_cast<Switch*>(&view)) return Pressable{&view, -1, true};
  if (dynamic_cast<TableViewCell*>(&view)) return Pressable{&view, -1, false};
  return std::nullopt;
}

// Presses the mirror's control as Return does: a tap at the middle of what shows of it, while the keys
// could reach it (nothing lies over it).
void press(GSimpleAction*, GVariant*, gpointer widget) {
  Mirror* mirror = Mirror::of(static_cast<GtkWidget*>(widget));
  if (!mirror) return;
  const auto pressable = pressableOf(mirror->view());
  KeyboardFocus* focus = mirror->tree().keyboardFocus();
  if (!pressable || !focus) return;
  for (const KeyboardFocus::Stop& stop : focus->chain()) {
    if (stop.view != pressable->view || stop.segment != pressable->segment) continue;
    Window& window = mirror->tree().window();
    const double now = rl::RunLoop::main().now();
    const Point at = stop.frame.center();
    if (window.dispatchTouch(TouchPhase::Began, at, kActionTouchId, now))
      window.dispatchTouch(TouchPhase::Ended, at, kActionTouchId, now);
    return;
  }
}

constexpr const char* kActionGroupKey = "vd-control-actions";

// The action a screen reader presses the control with ("control.press" or "control.toggle"), made once
// with the mirror; enabled while the control can be pressed (GTK lists enabled actions only).
void giveAction(Mirror& mirror, const Pressable& pressable) {
  GtkWidget* widget = mirror.widget();
  if (g_object_get_data(G_OBJECT(widget), kActionGroupKey)) return;
  GSimpleActionGroup* group = g_simple_action_group_new();
  GSimpleAction* action = g_simple_action_new(pressable.toggles ? "toggle" : "press", nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(press), widget);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
  gtk_widget_insert_action_group(widget, "control", G_ACTION_GROUP(group));
  g_object_set_data_full(G_OBJECT(widget), kActionGroupKey, action, g_object_unref);
  g_object_unref(group);
}

// Whether a control, a page or a text input that shows lies under `view`: a row that holds one is reached
// through it, not pressed itself.
bool holdsControls(const View& view) {
  for (const auto& child : view.subviews()) {
    if (!shows(*child)) continue;
    if (dynamic_cast<const Control*>(child.get()) || dynamic_cast<const TextView*>(child.get()) ||
        dynamic_cast<const WebView*>(child.get()) || holdsControls(*child))
      return true;
  }
  return false;
}

// Whether the control can be pressed now: enabled, on show, and (a row) in a table that selects, holding no
// controls of its own.
bool canPress(const View& view, const Pressable& pressable) {
  if (!shows(view) || !shows(*pressable.view)) return false;
  if (const auto* control = dynamic_cast<const Control*>(pressable.view); control && !control->isEnabled())
    return false;
  if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) {
    const auto* table = dynamic_cast<const TableView*>(cell->superview());
    return table && (table->isEditing() ? table->allowsSelectionDuringEditing() : table->allowsSelection()) &&
           !holdsControls(*cell);
  }
  return true;
}

}  // namespace

int MirrorAccessibility::roleFor(const View& view) {
  if (panelOf(view)) {
    return dynamic_cast<const AlertView*>(panelOf(view)) ? GTK_ACCESSIBLE_ROLE_ALERT_DIALOG
                                                         : GTK_ACCESSIBLE_ROLE_DIALOG;
  }
  if (dynamic_cast<const TabBarButton*>(&view)) return GTK_ACCESSIBLE_ROLE_TAB;
  if (auto* button = dynamic_cast<const Button*>(&view))
    return isCheckBox(*button) ? GTK_ACCESSIBLE_ROLE_CHECKBOX : GTK_ACCESSIBLE_ROLE_BUTTON;
  if (dynamic_cast<const Switch*>(&view)) return GTK_ACCESSIBLE_ROLE_SWITCH;
  if (dynamic_cast<const SegmentedControl*>(&view)) return GTK_ACCESSIBLE_ROLE_RADIO_GROUP;
  if (dynamic_cast<const Label*>(&view)) {
    return dynamic_cast<const SegmentedControl*>(view.superview()) ? GTK_ACCESSIBLE_ROLE_RADIO
                                                                   : GTK_ACCESSIBLE_ROLE_LABEL;
  }
  if (dynamic_cast<const ImageView*>(&view)) return GTK_ACCESSIBLE_ROLE_IMG;
  if (dynamic_cast<const TableViewCell*>(&view)) return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
  if (dynamic_cast<const TableView*>(&view)) return GTK_ACCESSIBLE_ROLE_LIST;
  if (dynamic_cast<const TabBar*>(&view)) return GTK_ACCESSIBLE_ROLE_TAB_LIST;
  if (dynamic_cast<const NavigationBar*>(&view) || dynamic_cast<const Toolbar*>(&view))
    return GTK_ACCESSIBLE_ROLE_TOOLBAR;
  return GTK_ACCESSIBLE_ROLE_GENERIC;
}

bool MirrorAccessibility::readFirst(const View& view) {
  return dynamic_cast<const NavigationBar*>(&view) || dynamic_cast<const Toolbar*>(&view);
}

void MirrorAccessibility::update(Mirror& mirror) {
  GtkWidget* widget = mirror.widget();
  View& view = mirror.view();
  std::string name, description;
  bool hidden = !shows(view) || spokenByAncestor(view);

  if (AlertPanel* panel = panelOf(view)) {
    name = panel->title();
    if (auto* alert = dynamic_cast<AlertView*>(panel)) description = alert->message();
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
  } else if (auto* tab = dynamic_cast<TabBarButton*>(&view)) {
    name = tab->item().title();
    if (name.empty()) name = meaningOf(tab->currentImage());
    setSelected(widget, tab->isSelected());
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    name = buttonName(*button);
    if (isCheckBox(*button)) setChecked(widget, button->isSelected());
    // A button made of labels of its own is named by them, one laid over labels (a header) by those;
    // one that shows nothing (a catcher of taps on an empty area) has nothing to say.
    if (name.empty())
      for (const auto& child : button->subviews()) collectTexts(*child, name);
    if (name.empty()) {
      for (Label* label : button->labelsUnder()) {
        name += (name.empty() ? "" : ", ") + label->text();
        if (Mirror* m = mirror.tree().mirrorOf(*label)) update(*m);  // heard in the button, not on its own
      }
    }
    if (name.empty() && !button->currentImage() && !button->currentBackgroundImage()) hidden = true;
  } else if (auto* toggle = dynamic_cast<Switch*>(&view)) {
    if (auto* row = ancestor<TableViewCell>(view)) collectTexts(*row, name);
    setChecked(widget, toggle->isOn());
  } else if (auto* label = dynamic_cast<Label*>(&view)) {
    name = label->text();
    if (name.empty() || Button::catcherOver(*label)) hidden = true;  // a button over it says it
    if (auto* segments = dynamic_cast<SegmentedControl*>(view.superview())) {
      setChecked(widget, segments->selectedSegmentIndex() != SegmentedControl::kNoSegment &&
                             segments->segmentLabel(segments->selectedSegmentIndex()) == label);
    }
  } else if (auto* image = dynamic_cast<ImageView*>(&view)) {
    name = meaningOf(image->currentImage());
    if (name.empty()) hidden = true;  // a decoration
  } else if (auto* cell = dynamic_cast<TableViewCell*>(&view)) {
    collectTexts(*cell, name);
    setSelected(widget, cell->isSelected());
  } else if (auto* bar = dynamic_cast<NavigationBar*>(&view)) {
    // By its title, or the texts of the view that shows it.
    const NavigationItem* item = bar->topItem();
    name = item ? item->title() : std::string();
    if (name.empty() && item && item->titleView()) collectTexts(*item->titleView(), name);
    if (name.empty()) name = "导航栏";
  } else if (dynamic_cast<Toolbar*>(&view)) {
    name = "工具栏";
  } else if (dynamic_cast<WebView*>(&view)) {
    const bool off = pageOffScreen(view);  // only the page on show is heard
    g_object_set_data(G_OBJECT(widget), kOffScreenKey, GINT_TO_POINTER(off ? 2 : 1));
    hidden = hidden || off;
  }
  setName(widget, name, description);

  const auto* control = dynamic_cast<const Control*>(&view);
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_DISABLED,
                              control && !control->isEnabled() ? TRUE : FALSE, GTK_ACCESSIBLE_STATE_HIDDEN,
                              hidden ? TRUE : FALSE, -1);

  // A control the keys can reach is focusable, and a screen reader presses it with its action.
  if (const auto pressable = pressableOf(view); pressable && !panelOf(view)) {
    const bool can = !hidden && canPress(view, *pressable);
    giveAction(mirror, *pressable);
    g_simple_action_set_enabled(
        G_SIMPLE_ACTION(g_object_get_data(G_OBJECT(widget), kActionGroupKey)), can ? TRUE : FALSE);
    gtk_widget_set_focusable(widget, can ? TRUE : FALSE);
  }

  // The native peers speak for their views.
  if (MirrorContent* content = mirror.content()) {
    if (GtkWidget* peer = content->peer()) {
      if (auto* field = dynamic_cast<TextField*>(&view)) {
        describeTextInput(peer, *field);
      } else if (dynamic_cast<TextView*>(&view) && GTK_IS_SCROLLED_WINDOW(peer)) {
        if (GtkWidget* text = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(peer))) setName(text, "");
      }
    }
  }
}

void MirrorAccessibility::changed(Mirror& mirror, ViewProperty property) {
  // A page that moved, or a scroll that moved the pages in it, can bring a page into view or take it out.
  if (property == ViewProperty::Bounds || property == ViewProperty::Frame || property == ViewProperty::Transform) {
    View& view = mirror.view();
    MirrorTree& tree = mirror.tree();
    // Told again only when it came into view or went out of it.
    auto look = [&tree](WebView& page) {
      Mirror* m = tree.mirrorOf(page);
      if (!m) return;
      const bool off = pageOffScreen(page);
      if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(m->widget()), kOffScreenKey)) != (off ? 2 : 1)) update(*m);
    };
    if (auto* page = dynamic_cast<WebView*>(&view))
      look(*page);
    else if (property == ViewProperty::Bounds && dynamic_cast<ScrollView*>(&view))
      eachPageUnder(view, look);
  }
  switch (property) {
    case ViewProperty::Text:
    case ViewProperty::Title:
    case ViewProperty::Image:
    case ViewProperty::Placeholder:
    case ViewProperty::SecureTextEntry:
    case ViewProperty::ControlState:
    case ViewProperty::Accessory:
    case ViewProperty::Items:
    case ViewProperty::Hidden:
    case ViewProperty::Alpha:
    case ViewProperty::TextColor:
    case ViewProperty::Display:
      break;
    default:
      return;
  }
  update(mirror);
  View& view = mirror.view();
  MirrorTree& tree = mirror.tree();
  // A row is named by its labels; a segment is checked by its control.
  if (auto* row = ancestor<TableViewCell>(view)) {
    if (Mirror* m = tree.mirrorOf(*row)) update(*m);
  }
  if (auto* bar = ancestor<NavigationBar>(view)) {
    if (Mirror* m = tree.mirrorOf(*bar)) update(*m);
  }
  if (auto* label = dynamic_cast<Label*>(&view)) {
    if (Button* button = Button::catcherOver(*label))
      if (Mirror* m = tree.mirrorOf(*button)) update(*m);
  }
  if (auto* segments = dynamic_cast<SegmentedControl*>(&view)) {
    for (int i = 0; i < segments->numberOfSegments(); ++i) {
      if (Label* label = segments->segmentLabel(i))
        if (Mirror* m = tree.mirrorOf(*label)) update(*m);
    }
  }
}

std::string MirrorAccessibility::pictureMeaning(const std::string& pictureName) {
  // Looked up without the file's scale and type ("btn_back@2x.png" is "btn_back").
  std::string key = pictureName;
  if (const auto slash = key.rfind('/'); slash != std::string::npos) key.erase(0, slash + 1);
  if (key.size() > 4 && key.compare(key.size() - 4, 4, ".png") == 0) key.resize(key.size() - 4);
  if (key.size() > 3 && key.compare(key.size() - 3, 3, "@2x") == 0) key.resize(key.size() - 3);
  const auto& table = pictureTable();
  auto it = table.find(key);
  return it == table.end() ? std::string() : it->second;
}

namespace {

// The program name windows take their identity from, and the name people know the application by.
struct Names {
  std::string program, display;
};

Names& names() {
  static Names n;
  return n;
}

}  // namespace

void MirrorAccessibility::nameApplication(const std::string& programName, const std::string& displayName) {
  Names& n = names();
  if (n.program.empty()) {
    if (!g_get_prgname() && !programName.empty()) g_set_prgname(programName.c_str());
    if (g_get_prgname()) n.program = g_get_prgname();
  }
  if (!displayName.empty() && n.display.empty()) {
    n.display = displayName;
    // Set once (GLib takes it once): unset, the application name is the program name.
    if (!g_get_application_name() || g_strcmp0(g_get_application_name(), g_get_prgname()) == 0)
      g_set_application_name(displayName.c_str());
  }
}

void MirrorAccessibility::showWindow(const std::function<void()>& show) {
  const Names& n = names();
  if (!n.program.empty()) g_set_prgname(n.program.c_str());
  show();
  if (!n.display.empty()) g_set_prgname(n.display.c_str());
}

GtkWidget* MirrorAccessibility::newTextInput(bool secure) {
  // GTK 4.8 gives a screen reader the text of an entry (and announces each change with the characters
  // typed, visible or not), never that of a bare text input, which a secure field therefore is.
  if (secure)
    return GTK_WIDGET(g_object_new(GTK_TYPE_TEXT, "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr));
  return gtk_entry_new();
}

}  // namespace ui::gtk
