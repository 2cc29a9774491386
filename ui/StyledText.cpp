/*
 * Each setter compares the new value with the stored one and returns on equality, so only a real
 * change reaches notifyProperty with its ViewProperty.
 */
#include "ui/StyledText.h"

#include <utility>

#include "ui/detail/Appearance.h"

namespace ui {

void StyledText::setText(std::string text) {
  detail::assertMainThread("StyledText::setText");
  // The comparison is made here rather than in storeText, because storeText notifies even when the
  // text is unchanged.
  if (text == text_) return;
  storeText(std::move(text));
}

void StyledText::storeText(std::string text) {
  text_ = std::move(text);
  notifyProperty(ViewProperty::Text);
}

void StyledText::setFont(Font font) {
  if (font == font_) return;
  font_ = std::move(font);
  notifyProperty(ViewProperty::Font);
}

void StyledText::setTextColor(Color color) {
  if (color == textColor_) return;
  textColor_ = std::move(color);
  notifyProperty(ViewProperty::TextColor);
}

void StyledText::setTextAlignment(TextAlignment alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  notifyProperty(ViewProperty::TextAlignment);
}

}  // namespace ui
