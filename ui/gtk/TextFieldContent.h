#pragma once
// A text field: its border style drawn by the mirror and a GtkText as the native peer that takes the
// keyboard and input methods (inside a GtkEntry, which gives a screen reader its text, unless the field
// is secure: MirrorAccessibility::newTextInput; the peer is made anew when the field becomes secure or
// stops being). The model stays the owner of the text: every insertion and deletion the text is about to
// make goes to the field as a user edit (TextField::userReplace, so the delegate's
// shouldChangeCharactersInRange decides, with UTF-16 ranges); a refused edit never reaches the peer, and
// the peer shows whatever the field holds afterwards. Enter is the window's return key in the field (the
// field's own, then its form's default button: ui/KeyboardFocus.h). The text has the keyboard focus
// exactly while the field is editing. A search bar's field shows a magnifier at its left. The clear
// button shows at the right, as the field's clearButtonMode says, while there is text; a click on it is
// the field's userClear.

#include "ui/gtk/TextInputContent.h"

typedef struct _GtkEventController GtkEventController;

namespace ui {
class TextField;
}

namespace ui::gtk {

class TextFieldContent : public TextInputContent {
 public:
  ~TextFieldContent() override;

  void attached(Mirror& mirror) override;
  void draw(Mirror& mirror, cairo_t* cr, Size size) override;
  GtkWidget* peer() const override { return peer_; }
  Rect peerFrame(Mirror& mirror, Size size) const override;
  bool wantsPointer(Mirror& mirror) const override;
  void changed(Mirror& mirror, ViewProperty property) override;

  // From the peer's signals.
  void returnPressed();
  void clickedAt(Point point);  // a click on the mirror, in the view's coordinates
  bool showsClearButton() const;
  Rect clearButtonRect(Size size) const;

 protected:
  TextInput& input() const override;
  void showModelText() override;
  void placeCaretAtEnd() override;

 private:
  void makePeer();
  void dropPeer();
  void remakePeer();
  void applyLook();

  bool inSearchBar() const;

  Mirror* mirror_ = nullptr;
  GtkEventController* click_ = nullptr;  // on the mirror, which owns it
  TextField* field_ = nullptr;
  GtkWidget* peer_ = nullptr;  // the widget in the mirror: the entry, or the text itself when secure
  bool secure_ = false;        // the peer was made for a secure field
  bool hadNoText_ = true;      // the field was empty when its look was last applied
};

}  // namespace ui::gtk
