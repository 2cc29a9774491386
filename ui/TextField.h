#pragma once
// ui::TextField: a one-line text input (the text, editing and a person's changes: ui::TextInput). Accepted
// changes send EditingChanged. Programmatic setText() asks nobody and sends nothing.
//
// A tap inside the field (or becomeFirstResponder) asks textFieldShouldBeginEditing, then begins;
// resigning asks textFieldShouldEndEditing. Leaving the window ends editing without asking.

#include <memory>
#include <string>
#include <string_view>

#include "ui/Control.h"
#include "ui/TextInputView.h"

namespace ui {

class TextField;

enum class KeyboardType {
  Default,
  ASCIICapable,
  NumbersAndPunctuation,
  URL,
  NumberPad,
  PhonePad,
  NamePhonePad,
  EmailAddress,
  DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// Every method is optional: the defaults allow everything.
struct TextFieldDelegate {
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
  virtual void textFieldDidBeginEditing(TextField& field) {}
  virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
  virtual void textFieldDidEndEditing(TextField& field) {}
  // `range` counts UTF-16 units of the current text; `replacement` is UTF-8 ("" for a deletion).
  virtual bool shouldChangeCharactersInRange(TextField& field, Range16 range,
                                             const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& field) { return true; }
  virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

class TextField : public TextInputView<Control> {
 public:
  explicit TextField(Rect frame = {});
  std::string className() const override { return "TextField"; }

  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  // The colour the placeholder is drawn in (light grey unless set); a change notifies as the placeholder.
  const Color& placeholderColor() const { return placeholderColor_; }
  void setPlaceholderColor(Color color);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style);
  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) { clearButtonMode_ = mode; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  bool canBecomeFirstResponder() const override { return true; }

  // ---- what a person does while the field edits, besides typing (TextInput) ----
  // The return key: asks textFieldShouldReturn and, when it answers true, sends EditingDidEndOnExit.
  bool userReturn();
  // The clear button: asks textFieldShouldClear, then empties the text (EditingChanged).
  bool userClear();

  std::string describeSelf() const override;

 protected:
  void tappedInside() override;

  bool mayBeginEditing() const override { return isEnabled(); }
  bool delegateShouldBeginEditing() override;
  void editingDidBegin() override;
  bool delegateShouldEndEditing() override;
  void editingDidEnd() override;
  bool delegateShouldChange(Range16 range, const std::string& replacement) override;
  void textDidChange() override;

 private:
  std::string placeholder_;
  Color placeholderColor_ = Color::gray(0.7);
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  TextBorderStyle borderStyle_ = TextBorderStyle::None;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::Never;
  bool clearsOnBeginEditing_ = false;
  std::weak_ptr<TextFieldDelegate> delegate_;
};

}  // namespace ui
