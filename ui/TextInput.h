#pragma once
// ui::TextInput: what a one-line text field and a multi-line text view share: the text with its font,
// colour and alignment, the editing state, and the way a person's change reaches the text. Every change
// a person makes (typed text, a deletion, a paste) is offered to the delegate first as a UTF-16 range
// and a replacement; a refused change leaves the text alone. Programmatic setText() asks nobody and
// tells nobody but the view's observers.
//
// An input edits while it is the window's first responder: becoming it asks the delegate, then begins;
// resigning asks the delegate, then ends. Leaving the window ends editing without asking. The model
// keeps the caret at the end of the text.
//
// The input is a mix-in beside the view class it belongs to (TextField is a Control, TextView a View),
// joined to it by TextInputView, which runs the view's responder steps through startEditing /
// stopEditing / editingStopped; each subclass answers the hooks below with its own delegate and events.

#include <functional>
#include <string>
#include <string_view>

#include "ui/StyledText.h"
#include "ui/Utf16.h"
#include "ui/ViewObserver.h"

namespace ui {

class View;

class TextInput : public StyledText {
 public:
  // The view that shows the text and takes the touches that focus it.
  virtual View& inputView() = 0;

  bool isEditing() const { return editing_; }

  // ---- what a person does while the input edits (the harness and the window's native peers) ----
  // Inserts at the caret (the end). False when not editing or when the delegate refuses.
  bool userInsertText(std::string_view utf8);
  // Deletes the last character. False when not editing, when the text is empty (the delegate is not
  // asked: there is nothing to delete) or when the delegate refuses.
  bool userDeleteBackward();
  // Replaces a UTF-16 range. False when not editing, when the range is not on character boundaries
  // inside the text, or when the delegate refuses.
  bool userReplace(Range16 range, std::string_view utf8);

 protected:
  // ---- what differs between the inputs ----
  // Whether the input may edit now (enabled, editable); the window is checked here.
  virtual bool mayBeginEditing() const = 0;
  virtual bool delegateShouldBeginEditing() = 0;
  virtual void editingDidBegin() = 0;  // after the editing state changed: the delegate, events, notices
  virtual bool delegateShouldEndEditing() = 0;
  virtual void editingDidEnd() = 0;
  virtual bool delegateShouldChange(Range16 range, const std::string& replacement) = 0;
  virtual void textDidChange() = 0;  // after a person's change was applied

  // ---- the responder steps, run by TextInputView's overrides with its base view's own step ----
  // becomeFirstResponder: asks the delegate, then `becomeResponder` (the base's step), then begins.
  bool startEditing(const std::function<bool()>& becomeResponder);
  // resignFirstResponder: when editing, asks the delegate before `resignResponder` and ends; otherwise
  // only `resignResponder`.
  bool stopEditing(const std::function<bool()>& resignResponder);
  // forceResignFirstResponder, after the base's step: ends editing without asking.
  void editingStopped();

  // A change the input makes itself (a clear button): the text becomes `text`, followed as a person's
  // change is, without asking the delegate.
  void replaceAllText(std::string text);

 private:
  bool applyChange(Range16 range, std::string_view replacement);
  void leaveEditing();

  bool editing_ = false;
};

}  // namespace ui
