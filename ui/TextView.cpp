/*
 * Answers the TextInput hooks for a multi-line view. Each hook consults the weak delegate, lets an
 * absent one allow everything, and posts a notification carrying the view; no control events are
 * sent because TextView is a plain View. Touches are claimed only by an editable view, and a
 * claimed touch sequence that ends inside the bounds begins editing.
 */
#include "ui/TextView.h"

#include "platform/core/NotificationCenter.h"
#include "ui/Notifications.h"

namespace ui {

namespace {
void postTextViewNotification(const char* name, TextView& view) {
  core::NotificationCenter::defaultCenter().post(name,
                                                 std::static_pointer_cast<void>(view.shared_from_this()));
}
}  // namespace

TextView::TextView(Rect frame) : TextInputView(frame) { setBackgroundColor(Color::white()); }

void TextView::setEditable(bool editable) {
  if (editable == editable_) return;
  // Editing ends while editable_ is still true, without asking the delegate; only afterwards does
  // canBecomeFirstResponder turn false.
  if (!editable && isEditing()) forceResignFirstResponder();
  editable_ = editable;
  notify(ViewProperty::UserInteraction);
}

bool TextView::delegateShouldBeginEditing() {
  auto d = delegate();
  return !d || d->textViewShouldBeginEditing(*this);
}

void TextView::editingDidBegin() {
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
  postTextViewNotification(kTextViewTextDidBeginEditingNotification, *this);
}

bool TextView::delegateShouldEndEditing() {
  auto d = delegate();
  return !d || d->textViewShouldEndEditing(*this);
}

void TextView::editingDidEnd() {
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
  postTextViewNotification(kTextViewTextDidEndEditingNotification, *this);
}

bool TextView::delegateShouldChange(Range16 range, const std::string& replacement) {
  auto d = delegate();
  return !d || d->shouldChangeTextInRange(*this, range, replacement);
}

void TextView::textDidChange() {
  if (auto d = delegate()) d->textViewDidChange(*this);
  postTextViewNotification(kTextViewTextDidChangeNotification, *this);
}

void TextView::touchesBegan(const TouchSet& touches) {
  // touchInside_ records whether this view claimed the sequence. An unclaimed sequence goes to
  // View in every later phase.
  if (!editable_ || touches.empty()) {
    touchInside_ = false;
    View::touchesBegan(touches);
    return;
  }
  touchInside_ = true;
}

void TextView::touchesMoved(const TouchSet& touches) {
  if (!touchInside_) View::touchesMoved(touches);
}

void TextView::touchesEnded(const TouchSet& touches) {
  if (!touchInside_) {
    View::touchesEnded(touches);
    return;
  }
  touchInside_ = false;
  // Only the first touch is tested against the bounds. A release outside does nothing beyond
  // clearing the claim.
  if (touches.empty() || !bounds().contains(touches.front().locationInView(this))) return;
  if (!isEditing()) becomeFirstResponder();
}

void TextView::touchesCancelled(const TouchSet& touches) {
  if (!touchInside_) {
    View::touchesCancelled(touches);
    return;
  }
  touchInside_ = false;
}

std::string TextView::describeSelf() const {
  std::string s = View::describeSelf();
  // Unlike TextField, the text is printed unmasked.
  s += " text=\"" + text() + "\"";
  if (!editable_) s += " read-only";
  if (isEditing()) s += " editing";
  return s;
}

}  // namespace ui
