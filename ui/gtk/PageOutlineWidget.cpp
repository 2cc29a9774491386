/*
 * Shows the web view's outline as a vertical box of GTK widgets, one per item, which a screen
 * reader reads while the page itself does the drawing. The constructor makes and sinks the box,
 * then calls update(). update() compares the roles of the new outline with shown_ and either makes
 * every item again (newItem, then apply) or applies each index in place. Buttons, toggles and
 * options connect "clicked" with this object as data, so activated() maps the widget back to its
 * index, and the destructor and rebuild() disconnect by that same data. items_ and shown_ are kept
 * the same length and in the same order.
 */
#include "ui/gtk/PageOutlineWidget.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/WebView.h"

namespace ui::gtk {

namespace {

using Role = PageOutlineItem::Role;

// The "clicked" handler of every item that can be activated; `self` is the PageOutlineWidget given
// when it was connected.
void onClicked(GtkButton* button, gpointer self) {
  static_cast<PageOutlineWidget*>(self)->activated(GTK_WIDGET(button));
}

// Text a screen reader reads but nobody edits offers none of the editing actions GTK's text widgets
// have (AT-SPI lists a widget's enabled actions).
void readOnly(GtkWidget* w) {
  static const char* const kLabel[] = {"clipboard.cut", "clipboard.copy", "clipboard.paste", "selection.delete",
                                       "selection.select-all", "link.open", "link.copy", "menu.popup"};
  static const char* const kTextView[] = {"clipboard.cut", "clipboard.paste", "selection.delete", "text.undo",
                                          "text.redo", "misc.insert-emoji", "menu.popup"};
  if (GTK_IS_LABEL(w))
    for (const char* action : kLabel) gtk_widget_action_set_enabled(w, action, FALSE);
  if (GTK_IS_TEXT_VIEW(w))
    for (const char* action : kTextView) gtk_widget_action_set_enabled(w, action, FALSE);
}

// Makes the widget for one item and settles only its kind and its signal: apply() later sets
// names, text, checked state and sensitivity, so a Picture box and a TextBox get no text here.
GtkWidget* newItem(const PageOutlineItem& item, PageOutlineWidget* self) {
  GtkWidget* w = nullptr;
  switch (item.role) {
    case Role::Text:
      w = gtk_label_new(item.name.c_str());
      gtk_label_set_wrap(GTK_LABEL(w), TRUE);
      break;
    case Role::Picture:
      // A picture by its caption or place: the page shows it.
      w = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr));
      break;
    case Role::ToggleButton:
      w = gtk_toggle_button_new_with_label(item.name.c_str());
      g_signal_connect(w, "clicked", G_CALLBACK(onClicked), self);
      break;
    case Role::RadioButton:
    case Role::CheckBox:
      // A button in the option's role: GTK's accessibility gives buttons the action a screen reader
      // activates them with; the checked state is the outline's.
      w = GTK_WIDGET(g_object_new(
          GTK_TYPE_BUTTON, "accessible-role",
          item.role == Role::RadioButton ? GTK_ACCESSIBLE_ROLE_RADIO : GTK_ACCESSIBLE_ROLE_CHECKBOX, "label",
          item.name.c_str(), nullptr));
      g_signal_connect(w, "clicked", G_CALLBACK(onClicked), self);
      break;
    case Role::TextBox:
      w = gtk_text_view_new();
      gtk_text_view_set_editable(GTK_TEXT_VIEW(w), FALSE);
      gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w), FALSE);
      break;
    case Role::Button:
      w = gtk_button_new_with_label(item.name.c_str());
      g_signal_connect(w, "clicked", G_CALLBACK(onClicked), self);
      break;
  }
  // Every item is left out of keyboard focus and pointer picking, so keys and clicks still reach
  // the page under the box.
  gtk_widget_set_focusable(w, FALSE);
  gtk_widget_set_can_target(w, FALSE);
  return w;
}

// A button's label is its name: heard once.
void hideButtonLabel(GtkWidget* w) {
  // GtkToggleButton is a GtkButton too, so toggles also lose their child label here; the button
  // keeps its name through the accessible label that apply() sets.
  if (!GTK_IS_BUTTON(w)) return;
  if (GtkWidget* label = gtk_button_get_child(GTK_BUTTON(w)))
    gtk_accessible_update_state(GTK_ACCESSIBLE(label), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace

PageOutlineWidget::PageOutlineWidget(WebView& view) : view_(view) {
  box_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                 GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  // Sinking the floating reference makes the box this object's own, so it survives being
  // unparented by a mirror; the destructor's unref releases it.
  g_object_ref_sink(box_);
  // Heard, never seen: the page shows what the items say.
  gtk_widget_set_can_target(box_, FALSE);
  gtk_widget_set_focusable(box_, FALSE);
  // Items taller than the box's allocation are clipped to it.
  gtk_widget_set_overflow(box_, GTK_OVERFLOW_HIDDEN);
  update();
}

PageOutlineWidget::~PageOutlineWidget() {
  // Handlers are disconnected before the box goes, so a late "clicked" never reaches this object
  // after it is destroyed.
  for (GtkWidget* item : items_) g_signal_handlers_disconnect_by_data(item, this);
  if (gtk_widget_get_parent(box_)) gtk_widget_unparent(box_);
  g_object_unref(box_);
}

// Example: shown [Text, Button] and a new outline [Text, Button] with other names are the same
// kinds, so apply(0) and apply(1) only relabel; a new outline [Text, Button, Text] differs in
// size, so every item is made anew.
void PageOutlineWidget::update() {
  const PageOutline& outline = view_.outline();
  const bool sameKinds =
      outline.size() == shown_.size() &&
      std::equal(outline.begin(), outline.end(), shown_.begin(),
                 [](const PageOutlineItem& a, const PageOutlineItem& b) { return a.role == b.role; });
  // shown_ is replaced first because both rebuild() and apply() read the items from it.
  shown_ = outline;
  if (!sameKinds) {
    rebuild();
    return;
  }
  for (std::size_t i = 0; i < shown_.size(); ++i) apply(i);
}

// items_ holds no reference of its own: removing a widget from the box drops the box's reference
// to it.
void PageOutlineWidget::rebuild() {
  for (GtkWidget* item : items_) {
    g_signal_handlers_disconnect_by_data(item, this);
    gtk_box_remove(GTK_BOX(box_), item);
  }
  items_.clear();
  for (const PageOutlineItem& item : shown_) {
    GtkWidget* w = newItem(item, this);
    gtk_box_append(GTK_BOX(box_), w);
    items_.push_back(w);
  }
  // New widgets only have their kind; this gives them names, state and sensitivity.
  for (std::size_t i = 0; i < shown_.size(); ++i) apply(i);
}

void PageOutlineWidget::apply(std::size_t index) {
  const PageOutlineItem& item = shown_[index];
  GtkWidget* w = items_[index];
  switch (item.role) {
    case Role::Text:
      gtk_label_set_text(GTK_LABEL(w), item.name.c_str());
      break;
    case Role::RadioButton:
    case Role::CheckBox:
      gtk_button_set_label(GTK_BUTTON(w), item.name.c_str());
      gtk_accessible_update_state(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_STATE_CHECKED,
                                  item.checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                  -1);
      break;
    case Role::TextBox: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      g_autofree char* now = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      // Only a changed text replaces the buffer, so an unchanged box keeps its buffer as it was.
      if (item.text != now)
        gtk_text_buffer_set_text(buffer, item.text.c_str(), static_cast<int>(item.text.size()));
      break;
    }
    case Role::Button:
      gtk_button_set_label(GTK_BUTTON(w), item.name.c_str());
      break;
    case Role::ToggleButton:
      gtk_button_set_label(GTK_BUTTON(w), item.name.c_str());
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), item.checked ? TRUE : FALSE);
      break;
    case Role::Picture:
      break;
  }
  readOnly(w);
  hideButtonLabel(w);  // (setting a label makes a new one)
  gtk_widget_set_sensitive(w, item.enabled);
  // Set for every role, so a Picture, whose box shows nothing, is still named and described.
  gtk_accessible_update_property(GTK_ACCESSIBLE(w), GTK_ACCESSIBLE_PROPERTY_LABEL, item.name.c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, item.description.c_str(), -1);
}

// A widget no longer in items_ (from an earlier set of items) is ignored.
void PageOutlineWidget::activated(GtkWidget* item) {
  const auto at = std::find(items_.begin(), items_.end(), item);
  if (at == items_.end()) return;
  const auto index = static_cast<std::size_t>(at - items_.begin());
  view_.activateOutlineItem(index);
  // A toggle says what the page says until the page's screen changes the outline (GTK's own toggle button
  // turned itself at the press).
  if (index < shown_.size()) apply(index);
}

}  // namespace ui::gtk
