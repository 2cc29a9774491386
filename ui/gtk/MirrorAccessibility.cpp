#include "ui/gtk/MirrorAccessibility.h"

#include <gtk/gtk.h>

#include <map>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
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
    name = bar->topItem() ? bar->topItem()->title() : std::string();
  }
  setName(widget, name, description);

  const auto* control = dynamic_cast<const Control*>(&view);
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_DISABLED,
                              control && !control->isEnabled() ? TRUE : FALSE, GTK_ACCESSIBLE_STATE_HIDDEN,
                              hidden ? TRUE : FALSE, -1);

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
