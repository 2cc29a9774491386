#pragma once
// What a screen reader hears of a mirror: every mirror tells GTK's accessibility (and through it the
// desktop's accessibility bus) the role and name of its view, as the phone's platform does for every
// control without the application asking:
//
//   buttons           a push button named by its title, or, for a button that shows only a picture, by
//                     the picture's meaning (the bundle's table "PictureNames.strings", keyed by the
//                     picture's name; a picture with no entry leaves the button unnamed); the title
//                     label and picture inside it are not heard twice; a button that shows nothing but
//                     lies over labels (Button::labelsUnder: a header) is named by them, heard once; a
//                     button with a picture of its own for the selected state is a check box, checked
//                     while selected; a button that shows nothing at all (a catcher of taps) is left out
//   bar buttons       the same, from their bar item; tab bar buttons are tabs, selected or not
//   labels            a label with its text (an empty one is left out); image views a picture with its
//                     meaning, or left out when the table has none (a decoration)
//   text fields       the native text input is a text box named by the field's placeholder, whose text a
//                     screen reader reads (AT-SPI's Text); a secure field's box has no text to read and
//                     announces no characters typed
//   text views        the native text view with its own text
//   switches          a switch named by the row it sits in, checked while on
//   segmented control a radio group whose segments are radio buttons, the selected one checked
//   tables            a list; each row a list item named by the texts it shows (its labels are not heard
//                     twice), selected while selected
//   alerts, sheets    an alert dialog (a dialog for an action sheet) named by its title, its message as
//                     the description, with its buttons inside
//   bars              a navigation bar is a tool bar named by its title (or the texts of its title view,
//                     else "导航栏"), a tool bar "工具栏"; bars are read before their siblings (readFirst)
//   pages             a page that shows nothing in the window (a neighbouring question laid out beside the
//                     one on show) is left out, with its outline
//   every control     disabled while disabled; a view that is hidden or fully transparent is left out
//   any other view    a plain group that lets its subviews be heard
//
// The controls the keys reach (buttons, bar buttons, tabs, switches, segments, rows of tables that select
// and hold no controls) are focusable, and have GTK's focus while the model's focus is on them (the
// presenter's AccessibleFocus), so a screen reader hears them focused as the focus moves; each has one
// action, "control.press" ("control.toggle" for a check box or a switch), which presses it as Return does,
// while the keys could press it.
//
// The role is chosen once, when the mirror's widget is made (GTK fixes it then); names and states
// follow the model as it changes. The application's name on the bus is set with nameApplication().

#include <functional>
#include <string>

#include "ui/ViewObserver.h"

typedef struct _GtkWidget GtkWidget;

namespace ui {
class View;
}

namespace ui::gtk {

class Mirror;

class MirrorAccessibility {
 public:
  // The GtkAccessibleRole (as an int, so that this header needs no GTK) a view's mirror is made with.
  static int roleFor(const View& view);
  // Whether a screen reader meets the view before its siblings whatever their places: a navigation bar or a
  // tool bar, read before the screen's content.
  static bool readFirst(const View& view);
  // Sets the mirror's name, description and states from its view (after it was made or changed).
  static void update(Mirror& mirror);
  // After `property` of the mirror's view changed: updates it, and the mirrors whose names come from it
  // (a row named by its labels, a switch named by its row, a segment of a segmented control).
  static void changed(Mirror& mirror, ViewProperty property);
  // The spoken meaning of a picture ("" when the table has none).
  static std::string pictureMeaning(const std::string& pictureName);
  // The program's name and the name people know the application by (the bundle's display name), as the
  // desktop's accessibility bus and window list show them; call before GTK starts. A program name set
  // earlier by someone else stands. GTK 4.8 names the application on the accessibility bus by the program
  // name, which is also what a window takes its identity from (X11 class, Wayland app id) as it is
  // first shown (and the display as it opens): so windows are shown through showWindow(), under the
  // program name given here, and once one is, the program name is the name people know the application by.
  static void nameApplication(const std::string& programName, const std::string& displayName);
  static void showWindow(const std::function<void()>& show);
  // The native text input of a text field: an entry (a text box with its text), or for a secure field a
  // bare text input made a text box (GTK makes it presentation otherwise), which exposes no text.
  static GtkWidget* newTextInput(bool secure);
};

}  // namespace ui::gtk
