/*
 * Answers the TextInput hooks for a one-line field. Each hook consults the weak delegate, where a
 * missing or expired delegate allows everything, then sends the matching control event and posts a
 * notification carrying the field. TextInput drives begin, change and end in that order.
 * userReturn and userClear are the field's own entry points, and both do nothing unless the field
 * is editing.
 */
#include "ui/TextField.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "ui/Notifications.h"

namespace ui {

namespace {
// Posts under `name` with the field as the object, type-erased to shared_ptr<void>.
// shared_from_this requires the field to be owned by a shared_ptr.
void postFieldNotification(const char* name, TextField& field) {
  core::NotificationCenter::defaultCenter().post(name,
                                                 std::static_pointer_cast<void>(field.shared_from_this()));
}
}  // namespace

TextField::TextField(Rect frame) : TextInputView(frame) {}

void TextField::setPlaceholder(std::string placeholder) {
  // Equal values return early, so observers hear only real changes; the other setters follow the
  // same rule.
  if (placeholder == placeholder_) return;
  placeholder_ = std::move(placeholder);
  notify(ViewProperty::Placeholder);
}

void TextField::setPlaceholderColor(Color color) {
  if (color == placeholderColor_) return;
  placeholderColor_ = std::move(color);
  notify(ViewProperty::Placeholder);
}

void TextField::setSecureTextEntry(bool secure) {
  if (secure == secure_) return;
  secure_ = secure;
  notify(ViewProperty::SecureTextEntry);
}

void TextField::setBorderStyle(TextBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  notify(ViewProperty::BackgroundColor);
}

bool TextField::delegateShouldBeginEditing() {
  auto d = delegate();
  return !d || d->textFieldShouldBeginEditing(*this);
}

void TextField::editingDidBegin() {
  // Runs after TextInput has already set the editing state. The clear goes through setText, so it
  // asks no delegate and sends no EditingChanged.
  if (clearsOnBeginEditing_ && !text().empty()) setText("");
  if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(ControlEvent::EditingDidBegin);
  postFieldNotification(kTextFieldTextDidBeginEditingNotification, *this);
}

bool TextField::delegateShouldEndEditing() {
  auto d = delegate();
  return !d || d->textFieldShouldEndEditing(*this);
}

void TextField::editingDidEnd() {
  if (auto d = delegate()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(ControlEvent::EditingDidEnd);
  postFieldNotification(kTextFieldTextDidEndEditingNotification, *this);
}

bool TextField::delegateShouldChange(Range16 range, const std::string& replacement) {
  auto d = delegate();
  return !d || d->shouldChangeCharactersInRange(*this, range, replacement);
}

void TextField::textDidChange() {
  sendActionsForControlEvents(ControlEvent::EditingChanged);
  postFieldNotification(kTextFieldTextDidChangeNotification, *this);
}

void TextField::tappedInside() {
  if (!isEditing()) becomeFirstResponder();
}

bool TextField::userReturn() {
  if (!isEditing()) return false;
  // Keeps the field alive while the delegate runs, even if the delegate drops the last other
  // owner.
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return false;
  // The field stays first responder and keeps editing; only the event is sent.
  sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
  return true;
}

bool TextField::userClear() {
  if (!isEditing()) return false;
  auto keep = shared_from_this();
  if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
  // replaceAllText skips the delegate's change check. When the text was not already empty, it
  // still ends in textDidChange, so EditingChanged and the change notification follow.
  replaceAllText("");
  return true;
}

std::string TextField::describeSelf() const {
  std::string s = Control::describeSelf();
  // A secure field prints one '*' per UTF-16 unit, showing the length but not the characters:
  // "ab😀" is 4 units and prints "****".
  s += " text=\"" + (secure_ ? std::string(core::utf16Length(text()), '*') : text()) + "\"";
  if (!placeholder_.empty()) s += " placeholder=\"" + placeholder_ + "\"";
  if (isEditing()) s += " editing";
  return s;
}

}  // namespace ui
