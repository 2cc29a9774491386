/*
 * Builds a GtkTextView inside a scrolled window that the content holds its own reference to, and
 * routes the buffer's signals. insert-text and delete-range become offers, and a refused one is
 * stopped. changed spreads the one look tag over the whole buffer again, and mark-set keeps a
 * read-only view's editing actions off. Model changes come in through changed, and a rewritten
 * edit reaches the buffer on the next idle turn, once the buffer's emission is over.
 */
#include "ui/gtk/TextViewContent.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ui/TextView.h"
#include "ui/detail/PangoText.h"
#include "ui/gtk/Mirror.h"

namespace ui::gtk {

namespace {

constexpr double kInset = 8;  // the text's distance from the view's edges

void onBufferInsertText(GtkTextBuffer* buffer, GtkTextIter* location, const char* text, int length,
                        gpointer self) {
  // GTK passes -1 for a NUL-terminated text, and its length is then measured with strlen;
  // otherwise exactly length bytes are copied.
  const std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
  // The location is a character offset into the buffer; stopping the emission keeps the default
  // handler from inserting, so a refused edit never lands.
  if (!static_cast<TextViewContent*>(self)->offerInsert(inserted, gtk_text_iter_get_offset(location)))
    g_signal_stop_emission_by_name(buffer, "insert-text");
}

void onDeleteRange(GtkTextBuffer* buffer, GtkTextIter* start, GtkTextIter* end, gpointer self) {
  if (!static_cast<TextViewContent*>(self)->offerDelete(gtk_text_iter_get_offset(start),
                                                        gtk_text_iter_get_offset(end)))
    g_signal_stop_emission_by_name(buffer, "delete-range");
}

void onChanged(GtkTextBuffer*, gpointer self) { static_cast<TextViewContent*>(self)->restyle(); }

constexpr const char* kReadOnlyKey = "vd-editing-actions-off";

// A text view nobody edits offers none of GTK's editing actions (a screen reader lists a widget's enabled
// actions; GTK leaves them enabled until a selection is made): it can be read, selected and copied. Made
// editable again, they are GTK's to keep once more.
void offerEditing(GtkWidget* text, bool editable) {
  static const char* const kEditing[] = {"clipboard.cut", "clipboard.paste", "selection.delete",
                                         "text.undo",     "text.redo",       "misc.insert-emoji"};
  // The data key records that this code turned the actions off, so a view that was always editable
  // leaves GTK's state untouched, and only a view made read-only before gets its actions back.
  if (editable && !g_object_get_data(G_OBJECT(text), kReadOnlyKey)) return;
  g_object_set_data(G_OBJECT(text), kReadOnlyKey, editable ? nullptr : GINT_TO_POINTER(1));
  for (const char* action : kEditing) gtk_widget_action_set_enabled(text, action, editable ? TRUE : FALSE);
}

// A selection moved: GTK looks at its clipboard actions again, and a read-only view keeps them off.
void onMarkSet(GtkTextBuffer*, GtkTextIter*, GtkTextMark*, gpointer text) {
  if (!gtk_text_view_get_editable(GTK_TEXT_VIEW(text))) offerEditing(GTK_WIDGET(text), false);
}

}  // namespace

TextViewContent::~TextViewContent() {
  // A resync still waiting on the idle loop is removed first, so it never runs on a destroyed
  // content.
  if (resyncSource_) g_source_remove(resyncSource_);
  if (!scroller_) return;
  g_signal_handlers_disconnect_by_data(buffer_, this);
  // mark-set was connected with the text view as its data, so it is disconnected by that pointer
  // rather than by this.
  g_signal_handlers_disconnect_by_data(buffer_, text_);
  if (gtk_widget_get_parent(scroller_)) gtk_widget_unparent(scroller_);
  g_object_unref(scroller_);
}

void TextViewContent::attached(Mirror& mirror) {
  view_ = &static_cast<TextView&>(mirror.view());
  text_ = gtk_text_view_new();
  gtk_widget_add_css_class(text_, "vd-textview");
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(text_), GTK_WRAP_WORD_CHAR);
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(text_), static_cast<int>(kInset));
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(text_), static_cast<int>(kInset));
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(text_), static_cast<int>(kInset));
  gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(text_), static_cast<int>(kInset));
  gtk_widget_set_focusable(text_, FALSE);  // the keyboard comes only while the view edits
  scroller_ = gtk_scrolled_window_new();
  // The content takes its own reference, so the scroller outlives being put into and taken out of
  // the mirror; the destructor drops it.
  g_object_ref_sink(scroller_);
  gtk_widget_add_css_class(scroller_, "vd-textview");
  gtk_widget_set_focusable(scroller_, FALSE);  // the text inside takes the focus, never its scroller
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), text_);
  buffer_ = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text_));
  // An anonymous tag in the buffer's table, laid over the whole text by restyle, carries the
  // view's font and colour.
  look_ = gtk_text_buffer_create_tag(buffer_, nullptr, nullptr);
  applyLook();
  showModelText();
  // The signals are connected only after the first text is in, so filling the buffer is never
  // offered to the model.
  g_signal_connect(buffer_, "insert-text", G_CALLBACK(onBufferInsertText), this);
  g_signal_connect(buffer_, "delete-range", G_CALLBACK(onDeleteRange), this);
  // Connected after the default handler, so the buffer already holds the new text when restyle
  // spreads the tag over it.
  g_signal_connect_after(buffer_, "changed", G_CALLBACK(onChanged), this);
  g_signal_connect_after(buffer_, "mark-set", G_CALLBACK(onMarkSet), text_);
  // The text view is not on screen yet, so it takes the focus on the next idle turn.
  if (view_->isEditing()) focusWhenShown();
}

TextInput& TextViewContent::input() const { return *view_; }

Rect TextViewContent::peerFrame(Mirror&, Size size) const { return {{0, 0}, size}; }

bool TextViewContent::wantsPointer(Mirror&) const {
  // A press on an editable view that is not editing is the model's (it begins editing); once it edits,
  // presses place the caret. A read-only text is the peer's to scroll and select.
  return view_->isEditing() || !view_->isEditable();
}

void TextViewContent::changed(Mirror&, ViewProperty property) {
  switch (property) {
    case ViewProperty::Text:
      // While an offer is with the model, the buffer is already making the accepted edit; a
      // rewritten edit arrives through showRewrittenText instead.
      if (!offering_) showModelText();
      break;
    case ViewProperty::Editing:
      followEditing();
      break;
    case ViewProperty::Font:
    case ViewProperty::TextColor:
    case ViewProperty::TextAlignment:
    case ViewProperty::UserInteraction:
      applyLook();
      break;
    default:
      break;
  }
}

void TextViewContent::showModelText() {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer_, &start, &end);
  char* current = gtk_text_buffer_get_text(buffer_, &start, &end, FALSE);
  // An unchanged text leaves the buffer alone, so the caret and the selection stay put; a null
  // result counts as empty.
  const bool same = view_->text() == (current ? current : "");
  g_free(current);
  if (same) return;
  showing_ = true;
  gtk_text_buffer_set_text(buffer_, view_->text().c_str(), static_cast<int>(view_->text().size()));
  showing_ = false;
  restyle();
}

void TextViewContent::restyle() {
  if (restyling_) return;
  restyling_ = true;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer_, &start, &end);
  gtk_text_buffer_apply_tag(buffer_, look_, &start, &end);
  restyling_ = false;
}

void TextViewContent::resyncLater() {
  // At most one idle source: a second rewrite before the idle turn is covered by the same
  // showModelText, which reads the model's latest text.
  if (resyncSource_) return;
  resyncSource_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<TextViewContent*>(self);
        me->resyncSource_ = 0;
        me->showModelText();
        return G_SOURCE_REMOVE;
      },
      this);
}

void TextViewContent::applyLook() {
  // fontDescription returns a new description; g_object_set copies it into the tag, and it is
  // freed below.
  PangoFontDescription* desc = ui::detail::fontDescription(view_->font());
  const Color& c = view_->textColor();
  GdkRGBA rgba{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
               static_cast<float>(c.a)};
  g_object_set(look_, "font-desc", desc, "foreground-rgba", &rgba, nullptr);
  pango_font_description_free(desc);
  const GtkJustification justification = view_->textAlignment() == TextAlignment::Center  ? GTK_JUSTIFY_CENTER
                                         : view_->textAlignment() == TextAlignment::Right ? GTK_JUSTIFY_RIGHT
                                                                                          : GTK_JUSTIFY_LEFT;
  gtk_text_view_set_justification(GTK_TEXT_VIEW(text_), justification);
  // Editability and the caret follow isEditable, not isEditing: an editable view that is not
  // editing gets neither pointer presses (wantsPointer) nor the focus.
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text_), view_->isEditable());
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(text_), view_->isEditable());
  offerEditing(text_, view_->isEditable());
  restyle();
}

void TextViewContent::placeCaretAtEnd() {
  GtkTextIter end;
  gtk_text_buffer_get_end_iter(buffer_, &end);
  gtk_text_buffer_place_cursor(buffer_, &end);
}

}  // namespace ui::gtk
