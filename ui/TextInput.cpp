/*
 * Holds the editing state and the path a person's edit takes. Each user* entry point builds a
 * UTF-16 range and hands it to applyChange, which validates the range, asks the subclass's
 * delegate hook, stores the text and calls textDidChange. startEditing and stopEditing wrap the
 * base view's responder step with the delegate's questions.
 */
#include "ui/TextInput.h"

#include "platform/core/Text.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

bool TextInput::startEditing(const std::function<bool()>& becomeResponder) {
  detail::assertMainThread("TextInput::becomeFirstResponder");
  // Already editing counts as success without asking the delegate again.
  if (editing_) return true;
  if (!mayBeginEditing() || !inputView().window()) return false;
  // The delegate may release the view; this reference keeps it alive until the method returns.
  auto keep = inputView().shared_from_this();
  if (!delegateShouldBeginEditing()) return false;
  // The delegate is asked before the base step, so a refusal leaves the responder chain untouched.
  // editing_ is set before editingDidBegin so the hooks already see isEditing().
  if (!becomeResponder()) return false;
  editing_ = true;
  notifyProperty(ViewProperty::Editing);
  editingDidBegin();
  return true;
}

bool TextInput::stopEditing(const std::function<bool()>& resignResponder) {
  // When not editing there is nothing to ask, so only the base step runs.
  if (!editing_) return resignResponder();
  auto keep = inputView().shared_from_this();
  if (!delegateShouldEndEditing()) return false;
  resignResponder();
  leaveEditing();
  return true;
}

void TextInput::editingStopped() {
  if (editing_) leaveEditing();
}

void TextInput::leaveEditing() {
  editing_ = false;
  notifyProperty(ViewProperty::Editing);
  editingDidEnd();
}

bool TextInput::applyChange(Range16 range, std::string_view replacement) {
  if (!editing_) return false;
  // An empty result means the range is off character boundaries or outside the text, and the
  // delegate is then never asked.
  auto changed = replaceUtf16Range(text(), range, replacement);
  if (!changed) return false;
  auto keep = inputView().shared_from_this();
  if (!delegateShouldChange(range, std::string(replacement))) return false;
  // The delegate may have changed the text itself; apply the change to what is there now.
  if (auto again = replaceUtf16Range(text(), range, replacement)) changed = std::move(again);
  storeText(std::move(*changed));
  textDidChange();
  return true;
}

void TextInput::replaceAllText(std::string text) {
  if (text == this->text()) return;
  storeText(std::move(text));
  textDidChange();
}

bool TextInput::userInsertText(std::string_view utf8) {
  detail::assertMainThread("TextInput::userInsertText");
  if (utf8.empty()) return false;
  // Inserting at the caret is a zero-length range at the end: for "ab" it is {2, 0}.
  return applyChange({core::utf16Length(text()), 0}, utf8);
}

bool TextInput::userDeleteBackward() {
  detail::assertMainThread("TextInput::userDeleteBackward");
  if (!editing_ || text().empty()) return false;
  return applyChange(lastCharacterRange(text()), "");
}

bool TextInput::userReplace(Range16 range, std::string_view utf8) {
  detail::assertMainThread("TextInput::userReplace");
  return applyChange(range, utf8);
}

}  // namespace ui
