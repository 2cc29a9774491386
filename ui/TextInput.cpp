#include "ui/TextInput.h"

#include "platform/core/Text.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

void TextInput::setText(std::string text) {
  detail::assertMainThread("TextInput::setText");
  if (text == text_) return;
  text_ = std::move(text);
  notifyProperty(ViewProperty::Text);
}

void TextInput::setFont(Font font) {
  if (font == font_) return;
  font_ = std::move(font);
  notifyProperty(ViewProperty::Font);
}

void TextInput::setTextColor(Color color) {
  if (color == textColor_) return;
  textColor_ = std::move(color);
  notifyProperty(ViewProperty::TextColor);
}

void TextInput::setTextAlignment(TextAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  notifyProperty(ViewProperty::TextAlignment);
}

bool TextInput::startEditing(const std::function<bool()>& becomeResponder) {
  detail::assertMainThread("TextInput::becomeFirstResponder");
  if (editing_) return true;
  if (!mayBeginEditing() || !inputView().window()) return false;
  auto keep = inputView().shared_from_this();
  if (!delegateShouldBeginEditing()) return false;
  if (!becomeResponder()) return false;
  editing_ = true;
  notifyProperty(ViewProperty::Editing);
  editingDidBegin();
  return true;
}

bool TextInput::stopEditing(const std::function<bool()>& resignResponder) {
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
  auto changed = replaceUtf16Range(text_, range, replacement);
  if (!changed) return false;
  auto keep = inputView().shared_from_this();
  if (!delegateShouldChange(range, std::string(replacement))) return false;
  // The delegate may have changed the text itself; apply the change to what is there now.
  if (auto again = replaceUtf16Range(text_, range, replacement)) changed = std::move(again);
  text_ = std::move(*changed);
  notifyProperty(ViewProperty::Text);
  textDidChange();
  return true;
}

void TextInput::replaceAllText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  notifyProperty(ViewProperty::Text);
  textDidChange();
}

bool TextInput::userInsertText(std::string_view utf8) {
  detail::assertMainThread("TextInput::userInsertText");
  if (utf8.empty()) return false;
  return applyChange({core::utf16Length(text_), 0}, utf8);
}

bool TextInput::userDeleteBackward() {
  detail::assertMainThread("TextInput::userDeleteBackward");
  if (!editing_ || text_.empty()) return false;
  return applyChange(lastCharacterRange(text_), "");
}

bool TextInput::userReplace(Range16 range, std::string_view utf8) {
  detail::assertMainThread("TextInput::userReplace");
  return applyChange(range, utf8);
}

}  // namespace ui
