/*
 * Turns the native text's insert and delete signals into offers to the model, whose answer lets or
 * stops the native edit, and keeps the native text's focus in step with the model's editing state.
 */
#include "ui/gtk/TextInputContent.h"

#include <gtk/gtk.h>

#include "ui/NativeTextEdit.h"
#include "ui/TextInput.h"

namespace ui::gtk {

TextInputContent::~TextInputContent() {
  if (focusSource_) g_source_remove(focusSource_);
}

bool TextInputContent::offerInsert(const std::string& text, int position) {
  return offer(position, position, text);
}

bool TextInputContent::offerDelete(int start, int end) { return offer(start, end, ""); }

bool TextInputContent::offer(int start, int end, std::string_view text) {
  // Changes made while showModelText writes the model's text pass unoffered: offering them would
  // edit the model with its own text.
  if (showing_) return true;
  offering_ = true;
  const NativeEdit edit = offerNativeEdit(input(), start, end, text);
  offering_ = false;
  // The native text makes the same change, unless the delegate changed the text itself: then it shows
  // the model's.
  if (edit == NativeEdit::Rewritten) showRewrittenText();
  return edit == NativeEdit::Taken;
}

void TextInputContent::followEditing() {
  if (input().isEditing()) {
    gtk_widget_set_focusable(text_, TRUE);
    gtk_widget_grab_focus(text_);
    placeCaretAtEnd();
  } else {
    if (GtkRoot* root = gtk_widget_get_root(text_); root && gtk_widget_has_focus(text_))
      gtk_root_set_focus(root, nullptr);
    gtk_widget_set_focusable(text_, FALSE);
  }
}

void TextInputContent::focusWhenShown() {
  if (focusSource_) return;
  // Calls made before the idle turn share one source, and the destructor removes a pending one.
  focusSource_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* me = static_cast<TextInputContent*>(self);
        me->focusSource_ = 0;
        me->followEditing();
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace ui::gtk
