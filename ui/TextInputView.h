#pragma once
// ui::TextInputView<Base>: a text input (ui::TextInput) that is a view of class Base (TextField a Control,
// TextView a View). It runs the responder steps every input takes the same way, each around Base's own
// step: becoming the first responder asks and begins editing, resigning asks and ends it, leaving the
// window ends it without asking. A change to the text's look tells the view's observers. The subclass
// answers TextInput's hooks with its own delegate and events, and says when it may take the keyboard
// (canBecomeFirstResponder).

#include "ui/TextInput.h"
#include "ui/View.h"

namespace ui {

template <class Base>
class TextInputView : public Base, public TextInput {
 public:
  using Base::Base;

  View& inputView() override { return *this; }

  bool becomeFirstResponder() override {
    return startEditing([this] { return Base::becomeFirstResponder(); });
  }
  bool resignFirstResponder() override {
    return stopEditing([this] { return Base::resignFirstResponder(); });
  }

 protected:
  void forceResignFirstResponder() override {
    auto keep = this->shared_from_this();
    Base::forceResignFirstResponder();
    editingStopped();
  }
  void notifyProperty(ViewProperty property) override { this->notify(property); }
};

}  // namespace ui
