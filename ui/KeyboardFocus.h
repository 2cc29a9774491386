#pragma once
// ui::KeyboardFocus: the keyboard's way around a window, as a desktop gives it to every application
// without the screens asking. The presenter turns key presses into press() calls; everything here works
// on the model, so the headless harness drives it the same way.
//
// The focus chain: the controls a person can reach now, in reading order (top to bottom by lines, left
// to right within a line): buttons (bar buttons, an alert's buttons), text fields, text views that
// edit, switches, each segment of a segmented control, tab bar buttons, table rows of tables that
// select (a row that holds such controls is reached through them), and web pages (the page view). A control
// counts while it is enabled, shows, and a click at the middle of what shows of it would reach it (so nothing
// under an alert, a presented screen or off the window counts); a control that shows whole under a catcher of
// taps (a plain view that shows and holds nothing and takes taps, as an open side panel lays over the
// uncovered strip) counts too, since a click on it lands where the catcher was laid to take it. A button with
// neither title nor picture counts only when it is made of labels, or makes the labels under it pressable
// (Button::labelsUnder: a header); a tap catcher laid under a form is not a stop.
//
// What shows of a stop (its frame) leaves out the bands at its top and bottom that views lying over it
// hide (a page runs on under a translucent navigation bar), so a page reads after the bar over its top.
//
// The focus rests on the stop the keys moved to while it can be reached. A view laid on the window over
// the screens (a notice, a first visit's guide: an overlay, a front view) takes the focus while it shows
// and the old focus lies under it: its first stop has it. Otherwise, when the stop the focus rested on
// cannot be reached any more (a side panel closed over it, a sheet or a notice went), the focus goes back
// to the last stop it rested on before that one can be reached again: what opened the sheet, the alert or
// the menu. A stop that left the window (a list made its rows anew, a sheet's closing reloaded it) is
// stood for by the stop of the same kind that stands where it stood, while its screen shows. A click on a
// stop puts the focus there too (without the ring), as a click focuses a control.
// A screen whose content changed where the reader is (a page turned) says where the focus goes now by
// posting kAccessibilityLayoutChangedNotification with that view (ui/Notifications.h): the focus lands
// there once it can be reached, unless a key moved it first (setLandingHandler hears of the landing).
//
// Keys wait: while the window is busy, a key is kept and acted on once it is ready, in the order the keys
// came. Busy: the window ignores touches (a screen's transition); the screen on show has turned its touches
// off (a move between its pages, a page loading); a paging scroll view is settling on a page; a view laid
// on the window that holds no stop covers the screens (a toast, a progress overlay, a banner). A cover a
// tap takes away (a banner over a dimmed cover that goes on a tap) is taken away by the key, which is then
// acted on. While the window is busy the focus stays where it was (focused() keeps the stop as it last
// showed), rather than going back to a stop outside the busy screen. At most kMostKeysKept keys wait.
//
// Keys:
// - Every key but Quit shows the focus ring from then on, until the pointer is used.
// - Tab / Shift+Tab move the focus to the next / previous stop (round the end), scrolling it into view. Moving to a text input makes it edit
//   (as a tap would, with its delegate asked); moving away ends that editing. Tab is always taken, so
//   a text input never sees it (it neither selects nor replaces text).
// - Return and Space press the focused control: a tap at its middle (at its segment's middle). In a
//   text field Return is the field's return key; when the field lets it return (its delegate's
//   textFieldShouldReturn) and it is the last field of its form, the form's default button is pressed
//   too: in an alert, the alert's default button; on a screen, the first button after the field in
//   reading order on a line below it (a check box, a bar button and a search field's return do not
//   count), or else the first beside it. A text view takes Return and Space as text. With no stop
//   focused, Return presses the top alert's default button (its first button other than cancel).
// - Escape presses the top alert's cancel button; else closes the view laid over the screens that has
//   the focus (a guide that is one control is pressed, else its button that says "取消", "关闭" or
//   "返回"); else asks the responders from the focus (or from the screen on show) along the responder
//   chain to take away what they show over the rest (Responder::accessibilityPerformEscape: an open
//   side panel, or a screen whose Escape is its way back); else presses the back button of the frontmost
//   navigation bar (or a left bar button that says "返回").
// - Left / Right (not while a text input edits) turn the paging scroll view around the focus, or else
//   the frontmost one that pages sideways, one page as a swipe does.
// - PageUp / PageDown scroll the page around the focus (a web page, or a scroll view that moves up and
//   down), or else the largest one on show, by its height less a line.
// - Quit (Ctrl+Q) asks the application to quit (Application::requestQuit).
// press() answers whether the key was used.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/NotificationCenter.h"

#include "ui/Geometry.h"

namespace rl {
class Timer;
}

namespace ui {

class TextField;
class View;
class ViewController;
class Window;

enum class Key { Tab, Return, Space, Escape, Left, Right, PageUp, PageDown, Quit };

class KeyboardFocus {
 public:
  // One place the focus can rest: a view, and for a segmented control one of its segments.
  struct Stop {
    View* view = nullptr;
    int segment = -1;
    Rect frame;  // what shows of it, in window coordinates
    bool operator==(const Stop& o) const { return view == o.view && segment == o.segment; }
  };

  static constexpr std::size_t kMostKeysKept = 32;
  // How often a waiting key or focus looks whether the window is ready.
  static constexpr double kWaitPollSeconds = 1.0 / 60;

  explicit KeyboardFocus(Window& window);
  ~KeyboardFocus();
  KeyboardFocus(const KeyboardFocus&) = delete;
  KeyboardFocus& operator=(const KeyboardFocus&) = delete;

  // The keyboard focus of `window` (nullptr when it has none): a screen asks it whether the keys are in
  // use.
  static KeyboardFocus* of(const Window& window);

  std::vector<Stop> chain() const;
  // The stop with the focus: the text input that edits, else the stop the keys moved to while it can
  // still be reached, else the first stop of the view laid over the screens, else the last stop the
  // focus rested on that can be reached again (see above); while the window is busy, the stop as it
  // last showed.
  std::optional<Stop> focused() const;
  // Whether the focus ring shows (after a key, until the pointer is used).
  bool ringShown() const { return ringShown_; }
  // The pointer pressed somewhere (at `at`, window points, when known): the ring goes, and the focus
  // rests on the stop pressed, if any.
  void pointerUsed(std::optional<Point> at = std::nullopt);

  bool press(Key key, bool shift = false);
  // Puts the focus on `view` when it is a stop now (a page whose own controls the keys moved into),
  // with the ring shown; false when it is not.
  bool focusOn(View& view);

  // Whether a key can be acted on now: false while the window is busy or keys wait before it (the key
  // is hold() then). A focus a screen asked for lands first, when it can.
  bool readyForKey();
  // Keeps a key, to be played by `play` once the window is ready and the keys before it have been (a
  // presenter's own way with a key); press() does it with its keys.
  void hold(std::function<void()> play);
  std::size_t keysWaiting() const { return held_.size(); }
  // Whether the window is busy now (see above).
  bool isBusy() const;

  // Called whenever the focus or the ring changes.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }
  // Called when the focus lands where a screen asked (kAccessibilityLayoutChangedNotification), after
  // the change handler: a page takes the keys at its start (its text).
  void setLandingHandler(std::function<void(View&)> handler) { landed_ = std::move(handler); }

 private:
  bool handle(Key key, bool shift);
  // When the focus went back to a stop it rested on before, it rests there from now on.
  void settle();
  std::optional<Stop> focusedIn(const std::vector<Stop>& stops) const;
  View* frontLayer(const std::vector<Stop>& stops) const;
  // Where a stop showed, and its kind.
  struct Place {
    Rect frame;
    std::string kind;
    std::weak_ptr<ViewController> screen;  // whose view holds it
  };
  static Place placeOf(const Stop& stop);
  // The stop of the same kind that stands where `place` was, while its screen shows still.
  const Stop* standingIn(const Place& place, const std::vector<Stop>& stops) const;
  // The stop the focus goes back to from the stops it rested on before: the latest one that can be
  // reached, or, for one that left the window (a list made its rows anew), what stands in its place.
  // `index` tells which entry of history_ it came from.
  const Stop* fromHistory(const std::vector<Stop>& stops, std::size_t& index) const;
  // The stop that stands where the one the focus rests on stood, when that one left the window.
  const Stop* inItsPlace(const std::vector<Stop>& stops) const;
  bool move(bool backwards);
  void remember(const Stop& stop);
  bool activate(const Stop& stop);
  bool pressDefault();
  bool returnInField(TextField& field);
  std::weak_ptr<View> defaultButtonOf(TextField& field, const std::vector<Stop>& stops) const;
  bool escape();
  bool closeLayer(View& layer, const std::vector<Stop>& stops);
  bool turnPage(int direction);
  bool scrollPage(int direction);
  bool tap(Rect frame);
  void notify();
  void showRing(bool shown);
  ViewController* screenOnShow() const;
  // The view laid on the window that holds no stop and covers the screens (nullptr when none).
  View* cover() const;
  // Takes away a cover that a tap takes away; true when it went.
  bool tapAway(View& cover);
  // Not busy, or busy only with a cover a tap takes away, which goes now.
  bool readyNow();
  // The focus a screen asked for, once it can be reached; true when it landed.
  bool land();
  void requested(View& view);
  void playHeld();
  void tick();  // the wait's poll
  void keepPolling();

  Window& window_;
  std::weak_ptr<View> view_;
  int segment_ = -1;
  // The stops the focus rested on before, the latest last.
  struct Rested {
    std::weak_ptr<View> view;
    int segment = -1;
    Place place;
  };
  std::vector<Rested> history_;
  // Where the stop the focus rests on last showed.
  mutable std::optional<Place> rest_;
  bool ringShown_ = false;
  std::function<void()> changed_;
  std::function<void(View&)> landed_;
  // The stop as it last showed outside a busy time.
  mutable std::optional<Stop> shown_;
  mutable std::weak_ptr<View> shownView_;
  // Where a screen asked the focus to go, until it lands.
  std::weak_ptr<View> requested_;
  std::deque<std::function<void()>> held_;
  bool playing_ = false;
  std::shared_ptr<rl::Timer> poll_;
  core::ObserverToken layoutChanged_;
};

}  // namespace ui
