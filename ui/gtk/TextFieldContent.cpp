/*
 * Gives a text field a native text peer and draws the border, the clear button and the search
 * magnifier around it. The peer comes from MirrorAccessibility::newTextInput and is either a
 * GtkText or an editable that delegates to one (text_). Edits typed into the peer are offered to
 * the model by the insert-text and delete-text handlers, which stop the edit when the model
 * refuses it; model changes come back through changed() and showModelText(). attached() must run
 * first: it sets mirror_ and field_, on which the rest depends, adds the click gesture and makes
 * the peer. peerFrame() and clearButtonRect() share the same 7-point border inset, so the peer
 * stops where the clear button begins.
 */
#include "ui/gtk/TextFieldContent.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "ui/KeyboardFocus.h"
#include "ui/SearchBar.h"
#include "ui/TextField.h"
#include "ui/Utf16.h"
#include "ui/detail/PangoText.h"
#include "ui/gtk/CairoPainter.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/MirrorAccessibility.h"
#include "ui/gtk/MirrorTree.h"

namespace ui::gtk {

namespace {

// Strokes the current path one point wide in the given colour.
void strokeOutline(cairo_t* cr, double red, double green, double blue) {
  cairo_set_source_rgb(cr, red, green, blue);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void onInsertText(GtkEditable* editable, const char* text, int length, int* position, gpointer self) {
  // A negative length means the text ends at its NUL.
  const std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  // Stopping the emission keeps GtkText from inserting text that the model refused; the same holds
  // for deletions below.
  if (!static_cast<TextFieldContent*>(self)->offerInsert(inserted, *position))
    g_signal_stop_emission_by_name(editable, "insert-text");
}

void onDeleteText(GtkEditable* editable, int start, int end, gpointer self) {
  if (!static_cast<TextFieldContent*>(self)->offerDelete(start, end))
    g_signal_stop_emission_by_name(editable, "delete-text");
}

void onActivate(GtkText*, gpointer self) { static_cast<TextFieldContent*>(self)->returnPressed(); }

// A click on the field's mirror that no peer takes: the clear button's place.
void onMirrorReleased(GtkGestureClick*, int, double x, double y, gpointer self) {
  static_cast<TextFieldContent*>(self)->clickedAt({x, y});
}

}  // namespace

// The gesture belongs to the mirror's widget, so only this object's handler is taken off it.
TextFieldContent::~TextFieldContent() {
  if (click_) g_signal_handlers_disconnect_by_data(click_, this);
  dropPeer();
}

void TextFieldContent::attached(Mirror& mirror) {
  mirror_ = &mirror;
  field_ = &static_cast<TextField&>(mirror.view());
  GtkGesture* click = gtk_gesture_click_new();
  click_ = GTK_EVENT_CONTROLLER(click);
  g_signal_connect(click, "released", G_CALLBACK(onMirrorReleased), this);
  gtk_widget_add_controller(mirror.widget(), click_);  // the mirror owns it
  makePeer();
  // A field that edits already takes the keyboard once its peer is on screen.
  if (field_->isEditing()) focusWhenShown();
}

void TextFieldContent::makePeer() {
  secure_ = field_->isSecureTextEntry();
  // secure_ is remembered so changed() can tell when the peer must become the other kind of
  // widget.
  peer_ = MirrorAccessibility::newTextInput(secure_);
  g_object_ref_sink(peer_);
  // text_ is the GtkText that takes the signals, attributes and text, whether peer_ is that
  // GtkText or wraps it.
  text_ = GTK_IS_TEXT(peer_) ? peer_ : GTK_WIDGET(gtk_editable_get_delegate(GTK_EDITABLE(peer_)));
  gtk_widget_add_css_class(peer_, "vd-text");
  gtk_widget_add_css_class(text_, "vd-text");
  gtk_widget_set_focusable(text_, FALSE);  // the keyboard comes only while the field edits
  // The text colour is applied only while there is text, so applyLook() runs again when the text
  // becomes empty or not empty.
  hadNoText_ = field_->text().empty();
  applyLook();
  showModelText();
  // Connected after showModelText(), so the model's own text set there reaches none of these
  // handlers.
  g_signal_connect(text_, "insert-text", G_CALLBACK(onInsertText), this);
  g_signal_connect(text_, "delete-text", G_CALLBACK(onDeleteText), this);
  g_signal_connect(text_, "activate", G_CALLBACK(onActivate), this);
}

void TextFieldContent::dropPeer() {
  if (!peer_) return;
  // Handlers are taken off text_ before the peer's reference is released.
  g_signal_handlers_disconnect_by_data(text_, this);
  if (gtk_widget_get_parent(peer_)) gtk_widget_unparent(peer_);
  g_object_unref(peer_);
  peer_ = text_ = nullptr;
}

void TextFieldContent::remakePeer() {
  dropPeer();
  makePeer();
  if (!mirror_) return;
  // Inserted as the mirror's first child, below the widgets of the subviews, then laid out again
  // by the mirror.
  gtk_widget_insert_after(peer_, mirror_->widget(), nullptr);
  gtk_widget_queue_allocate(mirror_->widget());
  if (field_->isEditing()) focusWhenShown();
}

namespace {
constexpr double kMagnifierWidth = 22;  // the search bar's magnifier and the room after it
constexpr double kClearWidth = 24;      // the clear button's room at the right
constexpr double kClearRadius = 8;
}  // namespace

// Empty text or a disabled field shows no clear button, whatever the mode.
bool TextFieldContent::showsClearButton() const {
  if (field_->text().empty() || !field_->isEnabled()) return false;
  switch (field_->clearButtonMode()) {
    case TextFieldViewMode::Always:
      return true;
    case TextFieldViewMode::WhileEditing:
      return field_->isEditing();
    case TextFieldViewMode::UnlessEditing:
      return !field_->isEditing();
    case TextFieldViewMode::Never:
      break;
  }
  return false;
}

// Example: a bordered field 200 points wide puts the button at x 169 (200 - 7 - 24), 24 wide, over
// the field's full height.
Rect TextFieldContent::clearButtonRect(Size size) const {
  const double inset = field_->borderStyle() == TextBorderStyle::None ? 0 : 7;
  return {size.width - inset - kClearWidth, 0, kClearWidth, size.height};
}

// The point is in the mirror's coordinates, as the gesture on the mirror's widget reports it.
void TextFieldContent::clickedAt(Point p) {
  if (!mirror_ || !showsClearButton()) return;
  if (clearButtonRect(mirror_->shownBounds().size).contains(p)) field_->userClear();
}

// True only when the superview is a SearchBar and this field is that bar's search field.
bool TextFieldContent::inSearchBar() const {
  const View* bar = field_->superview();
  return bar && dynamic_cast<const SearchBar*>(bar) &&
         &static_cast<const SearchBar*>(bar)->searchField() == field_;
}

// Example: a bordered field 200 wide in a search bar, with the clear button showing, gives left 29
// (7 + 22), right 31 (7 + 24), width 140; a narrower field clamps the width to 0.
Rect TextFieldContent::peerFrame(Mirror& mirror, Size size) const {
  const double inset = field_->borderStyle() == TextBorderStyle::None ? 0 : 7;
  const double left = inset + (inSearchBar() ? kMagnifierWidth : 0);
  const double right = inset + (showsClearButton() ? kClearWidth : 0);
  return {left, 0, std::max(0.0, size.width - left - right), size.height};
}

bool TextFieldContent::wantsPointer(Mirror& mirror) const {
  // A press on a field that is not editing is the model's (it begins editing, or refuses to); once the
  // field edits, presses place the caret in the peer. While the clear button shows, a press on it goes
  // on to the field's mirror (the peer does not reach there), which clears the field.
  return field_->isEditing() || showsClearButton();
}

void TextFieldContent::draw(Mirror& mirror, cairo_t* cr, Size size) {
  const Rect r({0, 0}, size);
  switch (field_->borderStyle()) {
    case TextBorderStyle::RoundedRect:
      // Lines at half-point offsets put one-point strokes on pixel centres; fill_preserve keeps
      // the path for the stroke.
      CairoPainter::addRoundedRect(cr, r.insetBy(0.5, 0.5), 6);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill_preserve(cr);
      strokeOutline(cr, 0.7, 0.7, 0.72);
      break;
    case TextBorderStyle::Line:
      cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
      strokeOutline(cr, 0.2, 0.2, 0.2);
      break;
    case TextBorderStyle::Bezel:
      cairo_rectangle(cr, 0, 0, size.width, size.height);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
      cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
      strokeOutline(cr, 0.45, 0.45, 0.45);
      break;
    case TextBorderStyle::None:
      break;
  }
  if (showsClearButton()) {
    // The clear button: a grey disc with a white cross.
    const Rect b = clearButtonRect(size);
    // The cross's arms reach 8 × 0.42 = 3.36 points from the centre.
    const double cx = b.midX(), cy = b.midY(), arm = kClearRadius * 0.42;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, kClearRadius, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.72);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.6);
    cairo_move_to(cr, cx - arm, cy - arm);
    cairo_line_to(cr, cx + arm, cy + arm);
    cairo_move_to(cr, cx + arm, cy - arm);
    cairo_line_to(cr, cx - arm, cy + arm);
    cairo_stroke(cr);
  }
  if (inSearchBar()) {
    // The magnifier: a ring and its handle, in grey.
    const double cx = 7 + 7, cy = size.height / 2 - 1.5, radius = 5;
    cairo_set_source_rgb(cr, 0.56, 0.56, 0.58);
    cairo_set_line_width(cr, 1.6);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * G_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, cx + radius * 0.72, cy + radius * 0.72);
    cairo_line_to(cr, cx + radius * 1.6, cy + radius * 1.6);
    cairo_stroke(cr);
  }
}

void TextFieldContent::changed(Mirror& mirror, ViewProperty property) {
  switch (property) {
    case ViewProperty::Text:
      // While offering_ is set, the model's text is not written back into the peer.
      if (!offering_) showModelText();
      if (field_->text().empty() != hadNoText_) {
        hadNoText_ = field_->text().empty();
        applyLook();
      }
      gtk_widget_queue_allocate(mirror.widget());  // the clear button may come or go
      break;
    case ViewProperty::Editing:
      followEditing();
      gtk_widget_queue_allocate(mirror.widget());
      break;
    case ViewProperty::SecureTextEntry:
      // A secure field's box is another kind of widget (it tells a screen reader no text).
      if (field_->isSecureTextEntry() != secure_) {
        remakePeer();
        break;
      }
      applyLook();
      break;
    case ViewProperty::Placeholder:
    case ViewProperty::Font:
    case ViewProperty::TextColor:
    case ViewProperty::TextAlignment:
    case ViewProperty::ControlState:
      applyLook();
      break;
    default:
      break;
  }
}

void TextFieldContent::showModelText() {
  // gtk_editable_set_text() replaces the text through delete-text and insert-text on text_;
  // showing_ is true for its whole span.
  const char* current = gtk_editable_get_text(GTK_EDITABLE(text_));
  if (field_->text() == (current ? current : "")) return;
  showing_ = true;
  const int caret = gtk_editable_get_position(GTK_EDITABLE(text_));
  gtk_editable_set_text(GTK_EDITABLE(text_), field_->text().c_str());
  // The caret keeps its place, clamped to the new length in characters: a caret at 10 with the new
  // text "abc" goes to 3.
  gtk_editable_set_position(
      GTK_EDITABLE(text_),
      caret < 0 ? -1 : std::min(caret, static_cast<int>(g_utf8_strlen(field_->text().c_str(), -1))));
  showing_ = false;
}

void TextFieldContent::applyLook() {
  PangoAttrList* attrs = pango_attr_list_new();
  PangoFontDescription* desc = ui::detail::fontDescription(field_->font());
  pango_attr_list_insert(attrs, pango_attr_font_desc_new(desc));
  pango_font_description_free(desc);
  // The text's colour only while there is text: GTK draws the placeholder with the same attributes.
  if (!field_->text().empty()) {
    const Color& c = field_->textColor();
    // Each channel is clamped to 0..1 and scaled to 16 bits: 0.5 gives 32767.
    auto channel = [](double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535); };
    pango_attr_list_insert(attrs, pango_attr_foreground_new(channel(c.r), channel(c.g), channel(c.b)));
  }
  gtk_text_set_attributes(GTK_TEXT(text_), attrs);
  pango_attr_list_unref(attrs);
  gtk_text_set_placeholder_text(GTK_TEXT(text_), field_->placeholder().c_str());
  gtk_text_set_visibility(GTK_TEXT(text_), !field_->isSecureTextEntry());
  const float xalign = field_->textAlignment() == TextAlignment::Center  ? 0.5f
                       : field_->textAlignment() == TextAlignment::Right ? 1.0f
                                                                         : 0.0f;
  gtk_editable_set_alignment(GTK_EDITABLE(text_), xalign);
  // Keyboard types without a case here keep free-form input.
  GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
  switch (field_->keyboardType()) {
    case KeyboardType::NumberPad:
      purpose = GTK_INPUT_PURPOSE_DIGITS;
      break;
    case KeyboardType::DecimalPad:
    case KeyboardType::NumbersAndPunctuation:
      purpose = GTK_INPUT_PURPOSE_NUMBER;
      break;
    case KeyboardType::PhonePad:
    case KeyboardType::NamePhonePad:
      purpose = GTK_INPUT_PURPOSE_PHONE;
      break;
    case KeyboardType::EmailAddress:
      purpose = GTK_INPUT_PURPOSE_EMAIL;
      break;
    case KeyboardType::URL:
      purpose = GTK_INPUT_PURPOSE_URL;
      break;
    default:
      break;
  }
  gtk_text_set_input_purpose(GTK_TEXT(text_), purpose);
  // A disabled field's peer takes no edits.
  gtk_editable_set_editable(GTK_EDITABLE(text_), field_->isEnabled());
}

TextInput& TextFieldContent::input() const { return *field_; }

// Position -1 puts the caret after the last character.
void TextFieldContent::placeCaretAtEnd() { gtk_editable_set_position(GTK_EDITABLE(text_), -1); }

void TextFieldContent::returnPressed() {
  // The window's return key: the field's, then its form's default button (ui/KeyboardFocus.h).
  if (KeyboardFocus* keys = mirror_ ? mirror_->tree().keyboardFocus() : nullptr;
      keys && field_->isEditing()) {
    keys->press(Key::Return);
    return;
  }
  field_->userReturn();
}

}  // namespace ui::gtk
