#pragma once
// ui::StyledText: a text with the font, colour and alignment it is shown in, as a label and a text input
// (ui::Label, ui::TextInput) hold it. A setter that changes a value tells the view that shows it
// (notifyProperty: ViewProperty::Text, Font, TextColor or TextAlignment); one that changes nothing tells
// nobody. Main thread, like the view.

#include <string>

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Text.h"
#include "ui/ViewObserver.h"

namespace ui {

class StyledText {
 public:
  virtual ~StyledText() = default;

  const std::string& text() const { return text_; }
  void setText(std::string text);
  const Font& font() const { return font_; }
  void setFont(Font font);
  const Color& textColor() const { return textColor_; }
  void setTextColor(Color color);
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);

 protected:
  explicit StyledText(std::string text = "") : text_(std::move(text)) {}

  // The view's own notice to its observers (View::notify).
  virtual void notifyProperty(ViewProperty property) = 0;
  // Stores the text and tells the view, whether or not it changed.
  void storeText(std::string text);

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color textColor_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace ui
