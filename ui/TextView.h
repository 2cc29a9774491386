#pragma once
// ui::TextView: a multi-line text input (note texts, reports; the text, editing and a person's changes:
// ui::TextInput). An accepted change (typed text, "\n" a line break, a deletion, a paste) is followed by
// textViewDidChange. Programmatic setText() asks nobody and tells nobody.
//
// A tap inside an editable view (or becomeFirstResponder) asks textViewShouldBeginEditing, then begins;
// resigning asks textViewShouldEndEditing, then ends with textViewDidEndEditing. Leaving the window ends
// editing without asking. A view that is not editable takes no keyboard and passes its touches on. A
// presenter with a native text view scrolls the text itself.

#include <memory>
#include <string>
#include <string_view>

#include "ui/TextInputView.h"
#include "ui/View.h"

namespace ui {

class TextView;

// Every method is optional: the defaults allow everything.
struct TextViewDelegate {
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
  virtual void textViewDidBeginEditing(TextView& textView) {}
  virtual bool textViewShouldEndEditing(TextView& textView) { return true; }
  virtual void textViewDidEndEditing(TextView& textView) {}
  // `range` counts UTF-16 units of the current text; `replacement` is UTF-8 ("" for a deletion).
  virtual bool shouldChangeTextInRange(TextView& textView, Range16 range, const std::string& replacement) {
    return true;
  }
  virtual void textViewDidChange(TextView& textView) {}
};

class TextView : public TextInputView<View> {
 public:
  explicit TextView(Rect frame = {});
  std::string className() const override { return "TextView"; }

  bool isEditable() const { return editable_; }
  void setEditable(bool editable);  // a view that stops being editable while it edits ends editing

  std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { delegate_ = std::move(delegate); }

  bool canBecomeFirstResponder() const override { return editable_; }

  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;

  std::string describeSelf() const override;

 protected:
  bool mayBeginEditing() const override { return editable_; }
  bool delegateShouldBeginEditing() override;
  void editingDidBegin() override;
  bool delegateShouldEndEditing() override;
  void editingDidEnd() override;
  bool delegateShouldChange(Range16 range, const std::string& replacement) override;
  void textDidChange() override;

 private:
  bool editable_ = true;
  std::weak_ptr<TextViewDelegate> delegate_;
  bool touchInside_ = false;
};

}  // namespace ui
