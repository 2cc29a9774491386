#pragma once
// What the contents of a text field and a text view share (TextFieldContent, TextViewContent): a native
// text as the peer, while the model (ui::TextInput) stays the owner of the text. Every insertion and
// deletion the native text is about to make is offered to the input as a person's edit
// (ui::offerNativeEdit); a refused edit never reaches the native text, and one the model rewrote is
// followed by the model's text. While the content puts the model's text into the native text, or an
// edit is with the model, the native text's own signals are not offered back. The native text has the
// keyboard focus exactly while the input edits.

#include <string>
#include <string_view>

#include "ui/gtk/MirrorContent.h"

namespace ui {
class TextInput;
}

namespace ui::gtk {

class TextInputContent : public MirrorContent {
 public:
  ~TextInputContent() override;

  // From the native text's signals (character offsets of its text): true when it may make the edit.
  bool offerInsert(const std::string& text, int position);
  bool offerDelete(int start, int end);
  bool offer(int start, int end, std::string_view text);

 protected:
  // The model this content shows.
  virtual TextInput& input() const = 0;
  // Puts the model's text into the native text when it differs (with showing_ set meanwhile).
  virtual void showModelText() = 0;
  // The model rewrote an offered edit: its text goes into the native text (by default at once).
  virtual void showRewrittenText() { showModelText(); }
  // Where the caret goes when the native text takes the focus.
  virtual void placeCaretAtEnd() = 0;

  // The native text takes the keyboard focus (with the caret at the end) while the input edits, and
  // gives it up and stops taking it when the input stops.
  void followEditing();
  // followEditing on the next idle turn of the main loop: for a native text not on screen yet.
  void focusWhenShown();

  GtkWidget* text_ = nullptr;  // the native text that edits
  bool showing_ = false;       // the native text is being set from the model
  bool offering_ = false;      // an edit is with the model

 private:
  unsigned focusSource_ = 0;
};

}  // namespace ui::gtk
