/*
 * Drives a window by keyboard: chain() gathers the visible, reachable controls as stops in reading
 * order, and the focus is remembered as a view and segment (view_, segment_), its place (rest_)
 * and a short history, so it can come back to a stop that was rebuilt or was left. Keys go through
 * press(): while the window is busy, with a cover, a disabled screen or a settling pager, they are
 * held and replayed by a polling timer. Each key becomes a synthesized tap, a scroll, or an escape
 * action. Layout-changed notifications request a view to land the focus on, which waits the same
 * way.
 */
#include "ui/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationBar.h"
#include "ui/Notifications.h"
#include "ui/ScrollView.h"
#include "ui/SearchBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace ui {

namespace {

// A touch id of its own: a key's tap never mixes with the pointer's touch.
constexpr int kKeyTouchId = 0x4b6579;
// What a page key leaves of the old view on show.
constexpr double kPageOverlap = 40;
// How far in from its corner a key taps a cover that a tap takes away.
constexpr double kCoverTapInset = 8;

// The keyboard focus of each window (main thread only).
std::vector<std::pair<const Window*, KeyboardFocus*>>& registry() {
  // Filled by the constructor and emptied by the destructor, so each entry lives exactly as long
  // as its KeyboardFocus.
  static std::vector<std::pair<const Window*, KeyboardFocus*>> all;
  return all;
}

bool isTextInput(const View* v) { return dynamic_cast<const TextInput*>(v); }

bool isEditingText(const View* v) {
  const auto* input = dynamic_cast<const TextInput*>(v);
  return input && input->isEditing();
}

// A button made of labels of its own (besides its title label).
bool madeOfLabels(const Button& b) {
  // Only visible labels with text count, so a titleless button whose text is in its own labels is
  // still a stop.
  for (const auto& child : b.subviews()) {
    const auto* label = dynamic_cast<const Label*>(child.get());
    if (label && label->isVisibleSelf() && !label->text().empty()) return true;
  }
  return false;
}

// A button with a picture of its own for the selected state is a check box.
bool isCheckBox(const Button& button) {
  // Falls back to the selected background image; the selected picture must differ from both normal
  // pictures, so a button showing the same picture in both states is no check box.
  auto selected = button.image(kControlStateSelected);
  if (!selected) selected = button.backgroundImage(kControlStateSelected);
  return selected && selected != button.image(kControlStateNormal) &&
         selected != button.backgroundImage(kControlStateNormal);
}

// A view laid over others only to take taps there: a plain view that shows and holds nothing.
bool isTapCatcher(const View& v) {
  // The class name must be exactly "View", so subclasses never count; it must also have no
  // subviews, no border, no contents and a clear background.
  if (v.className() != "View" || !v.subviews().empty() || !v.backgroundColor().isClear()) return false;
  if (v.layer().borderWidth() > 0 || v.layer().contents()) return false;
  for (const auto& recognizer : v.gestureRecognizers())
    if (recognizer->isEnabled() && dynamic_cast<const TapGestureRecognizer*>(recognizer.get())) return true;
  return false;
}

// Whether `v` is a kind of control the focus rests on (its state aside).
bool isStopKind(const View& v) {
  if (const auto* c = dynamic_cast<const Control*>(&v)) {
    // A disabled control is never a stop; an enabled button needs something to show, and other
    // controls count only if they are one of the kinds listed.
    if (!c->isEnabled()) return false;
    if (const auto* b = dynamic_cast<const Button*>(c))
      return !b->currentTitle().empty() || b->currentImage() || b->currentBackgroundImage() ||
             madeOfLabels(*b) || !b->labelsUnder().empty();
    return dynamic_cast<const TextField*>(c) || dynamic_cast<const Switch*>(c) ||
           dynamic_cast<const SegmentedControl*>(c) || dynamic_cast<const TabBarButton*>(c);
  }
  if (const auto* t = dynamic_cast<const TextView*>(&v)) return t->isEditable();
  if (const auto* cell = dynamic_cast<const TableViewCell*>(&v)) {
    const auto* table = dynamic_cast<const TableView*>(cell->superview());
    if (!table) return false;
    // A cell counts only when its direct superview is a table, whose selection setting for the
    // current editing state decides.
    return table->isEditing() ? table->allowsSelectionDuringEditing() : table->allowsSelection();
  }
  return dynamic_cast<const WebView*>(&v) != nullptr;
}

Rect intersect(Rect a, Rect b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  // Touching edges give an empty Rect{}: {0,0,10,10} with {10,0,5,5} has x1 equal to x0.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether a click at the middle of `shown` (what shows of `v`, or of its part `whole`) reaches it.
bool reaches(Window& window, const View& v, Rect shown, Rect whole) {
  // Clicks at the middle of the visible part, so a partly hidden control is tried where it still
  // shows.
  View* hit = window.hitTest(shown.center());
  if (!hit) return false;
  if (hit->isDescendantOf(v)) return true;
  // Under a catcher of taps, a control that shows whole still counts: the click lands on the catcher,
  // laid there to take it.
  const auto same = [](double a, double b) { return std::fabs(a - b) < 0.5; };
  // The half-point tolerance lets {10,20,100,44} match a whole of {10,20.3,100,44}; a control only
  // partly shown under a catcher does not count.
  return isTapCatcher(*hit) && same(shown.minX(), whole.minX()) && same(shown.minY(), whole.minY()) &&
         same(shown.width(), whole.width()) && same(shown.height(), whole.height());
}

bool reaches(Window& window, const View& v, Rect shown) {
  // The whole is the view's full bounds in window coordinates, unclipped.
  return reaches(window, v, shown, v.convertRectToView(v.bounds(), nullptr));
}

// What shows of `v` within `shown` once the bands at its top and bottom that views lying over it hide
// are left out (a page under a translucent bar); `shown` itself when its middle is not its own.
Rect uncovered(Window& window, const View& v, Rect shown) {
  // Probes only along the vertical middle line: coarse 8-point steps, then halving down to 0.5
  // point.
  constexpr double kStep = 8, kPrecision = 0.5;
  const double x = shown.midX();
  const auto own = [&](double y) {
    View* hit = window.hitTest({x, y});
    return hit && hit->isDescendantOf(v);
  };
  // A covered middle means the bands cannot be found from it, so the visible part is kept
  // unchanged.
  if (!own(shown.midY())) return shown;
  // The first own line from `from` towards the middle: a coarse walk, then halving to the edge.
  const auto edge = [&](double from, double step) {
    double out = from, in = from;
    while (!own(in)) {
      out = in;
      in += step;
      // Reaching the middle without finding the view gives the middle itself.
      if ((step > 0 && in >= shown.midY()) || (step < 0 && in <= shown.midY())) return shown.midY();
    }
    // An edge that is already the view's own is not searched.
    if (in == from) return from;
    // Bisects between the last covered probe (out) and the first own one (in). With a bar over
    // 0..44, the walk from 0.25 finds 48.25 own and 40.25 not, and halving ends at 44.25.
    while (std::fabs(in - out) > kPrecision) {
      const double mid = (in + out) / 2;
      (own(mid) ? in : out) = mid;
    }
    return in;
  };
  const double top = edge(shown.minY() + kPrecision / 2, kStep);
  const double bottom = edge(shown.maxY() - kPrecision / 2, -kStep);
  // An edge within half a point of the original is kept exact; otherwise top is floored and bottom
  // is ceiled to whole points, so 44.25 becomes 44.
  const double y0 = top <= shown.minY() + kPrecision ? shown.minY() : std::floor(top);
  const double y1 = bottom >= shown.maxY() - kPrecision ? shown.maxY() : std::ceil(bottom);
  // A band under one point tall is treated as a failed measurement, and the visible part is kept.
  if (y1 - y0 < 1) return shown;
  return {shown.minX(), y0, shown.width(), y1 - y0};
}

// A view laid on the window over its screens: a window subview other than the alert layer and the
// screens' own views (the root screen's, presented screens').
bool isLayer(const Window& window, const View& v) {
  if (&v == &window.alertLayer()) return false;
  const ViewController* vc = v.viewController();
  // A window subview with no controller is always a layer; one owned by the root screen or a
  // presented screen never is.
  if (!vc) return true;
  if (vc == window.rootViewController()) return false;
  return vc->presentingViewController() == nullptr;
}

// What a button that closes a view laid over the screens says.
bool saysClose(const Button& b) {
  const std::string title = b.currentTitle();
  // An exact title match against two fixed close titles and the navigation bar's default back
  // title.
  return title == "取消" || title == "关闭" || title == NavigationBar::kDefaultBackTitle;
}

// Views on show that take input, front to back order reversed (back first), with what shows of each
// (window coordinates, clipped by every ancestor, since a hit must lie inside each of them).
template <typename F>
void walk(View& v, Rect visible, F&& each) {
  // A hidden, nearly transparent (alpha below 0.01) or non-interactive view hides its whole
  // subtree, as a hit test would skip it.
  if (v.isHidden() || v.alpha() < 0.01 || !v.isUserInteractionEnabled()) return;
  const Rect mine = intersect(visible, v.convertRectToView(v.bounds(), nullptr));
  if (mine.isEmpty()) return;
  // Returning false from the callback keeps the walk out of that view's subviews.
  if (!each(v, mine)) return;
  for (const auto& child : v.subviews()) walk(*child, mine, each);
}

// Reading order: lines from the top (a stop joins a line while its top lies above the middle of the
// line's first stop), left to right within a line.
void sortInReadingOrder(std::vector<KeyboardFocus::Stop>& stops) {
  // First sorted by top, then by left, so each line starts with its topmost stop.
  std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) {
    return a.frame.minY() != b.frame.minY() ? a.frame.minY() < b.frame.minY() : a.frame.minX() < b.frame.minX();
  });
  std::vector<KeyboardFocus::Stop> out;
  out.reserve(stops.size());
  std::size_t i = 0;
  while (i < stops.size()) {
    const double lineMid = stops[i].frame.midY();
    std::size_t j = i + 1;
    while (j < stops.size() && stops[j].frame.minY() < lineMid) ++j;
    std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(i), stops.begin() + static_cast<std::ptrdiff_t>(j),
                     [](const auto& a, const auto& b) { return a.frame.minX() < b.frame.minX(); });
    out.insert(out.end(), stops.begin() + static_cast<std::ptrdiff_t>(i), stops.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  stops = std::move(out);
}

template <typename T>
T* enclosing(View* v) {
  // Starts with v itself, so a T passed in is returned as is.
  for (; v; v = v->superview())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

bool pagesSideways(const ScrollView& s) {
  // Content must be wider than the bounds by more than half a point to count as sideways pages.
  return s.isPagingEnabled() && s.isScrollEnabled() && s.contentSize().width > s.bounds().width() + 0.5;
}

bool scrollsUpAndDown(const ScrollView& s) {
  // Paging scroll views are left to turnPage(), which is why they are excluded here.
  return s.isScrollEnabled() && !s.isPagingEnabled() && s.maximumContentOffset().y > s.minimumContentOffset().y + 0.5;
}

}  // namespace

KeyboardFocus::KeyboardFocus(Window& window) : window_(window) {
  registry().emplace_back(&window_, this);
  // The notification's sender is the view to focus; passing this as the owner lets the destructor
  // remove the observer before the captured pointer dangles.
  layoutChanged_ = core::NotificationCenter::defaultCenter().addObserver(
      kAccessibilityLayoutChangedNotification,
      [this](const core::Notification& n) {
        if (auto view = std::static_pointer_cast<View>(n.sender)) requested(*view);
      },
      this);
}

KeyboardFocus::~KeyboardFocus() {
  core::NotificationCenter::defaultCenter().removeObserver(layoutChanged_);
  // The poll timer's closure captures this, so it has to stop before the object goes.
  if (poll_) poll_->invalidate();
  std::erase_if(registry(), [this](const auto& entry) { return entry.second == this; });
}

KeyboardFocus* KeyboardFocus::of(const Window& window) {
  // Searched newest first, so a later focus for the same window wins.
  for (auto it = registry().rbegin(); it != registry().rend(); ++it)
    if (it->first == &window) return it->second;
  return nullptr;
}

std::vector<KeyboardFocus::Stop> KeyboardFocus::chain() const {
  std::vector<Stop> stops;
  walk(window_, window_.bounds(), [&](View& v, Rect shown) {
    if (!isStopKind(v)) return true;
    // A segmented control yields one stop per reachable segment, and its subtree is not walked.
    if (auto* seg = dynamic_cast<SegmentedControl*>(&v)) {
      for (int i = 0; i < seg->numberOfSegments(); ++i) {
        const Rect part = intersect(shown, seg->convertRectToView(seg->segmentRect(i), nullptr));
        const Rect whole = seg->convertRectToView(seg->segmentRect(i), nullptr);
        if (!part.isEmpty() && reaches(window_, v, part, whole)) stops.push_back({&v, i, part});
      }
      return false;
    }
    // Other stops get the part not hidden under overlapping bars, as computed by uncovered().
    if (reaches(window_, v, shown)) stops.push_back({&v, -1, uncovered(window_, v, shown)});
    return dynamic_cast<WebView*>(&v) == nullptr;  // a page's inside is its own
  });
  // A row that holds controls of its own is reached through them.
  std::vector<const View*> rowsWithStops;
  for (const Stop& s : stops)
    if (auto* row = enclosing<TableViewCell>(s.view->superview())) rowsWithStops.push_back(row);
  std::erase_if(stops, [&](const Stop& s) {
    return std::find(rowsWithStops.begin(), rowsWithStops.end(), s.view) != rowsWithStops.end();
  });
  sortInReadingOrder(stops);
  return stops;
}

std::optional<KeyboardFocus::Stop> KeyboardFocus::focused() const {
  // Busy screens cannot be hit-tested for their stops, so the last answer is reused while its view
  // is still in the window.
  if (isBusy()) {
    // Where it was: the busy screen's stops cannot be reached for now.
    if (const auto view = shownView_.lock(); view && shown_ && view->window() == &window_) return shown_;
  }
  // shown_ and shownView_ cache this answer for the busy case.
  shown_ = focusedIn(chain());
  shownView_ = shown_ ? shown_->view->weak_from_this() : std::weak_ptr<View>();
  return shown_;
}

// Priority: the text input being edited; the remembered view and segment; the first stop in the
// front layer; a stop standing in the remembered place; the newest reachable history entry.
std::optional<KeyboardFocus::Stop> KeyboardFocus::focusedIn(const std::vector<Stop>& stops) const {
  const auto find = [&](const View* view, int segment) -> std::optional<Stop> {
    for (const Stop& s : stops)
      if (s.view == view && s.segment == segment) return s;
    return std::nullopt;
  };
  View* responder = window_.firstResponder();
  if (responder && isEditingText(responder)) {
    if (auto s = find(responder, -1)) return s;
  }
  if (const auto view = view_.lock()) {
    if (auto s = find(view.get(), segment_)) {
      rest_ = placeOf(*s);
      return s;
    }
  }
  if (View* layer = frontLayer(stops)) {
    for (const Stop& s : stops)
      if (s.view->isDescendantOf(*layer)) return s;
  }
  if (const Stop* s = inItsPlace(stops)) return *s;
  std::size_t index = 0;
  if (const Stop* s = fromHistory(stops, index)) return *s;
  return std::nullopt;
}

const KeyboardFocus::Stop* KeyboardFocus::fromHistory(const std::vector<Stop>& stops,
                                                      std::size_t& index) const {
  // Newest first. A live view in this window must match exactly; a gone view, or one moved out of
  // the window, is matched by its place.
  for (std::size_t i = history_.size(); i-- > 0;) {
    const Rested& r = history_[i];
    const auto view = r.view.lock();
    const Stop* found = nullptr;
    if (view && view->window() == &window_) {
      for (const Stop& s : stops)
        if (s.view == view.get() && s.segment == r.segment) found = &s;
    } else {
      found = standingIn(r.place, stops);
    }
    if (found) {
      // index lets settle() erase the entry that was used.
      index = i;
      return found;
    }
  }
  return nullptr;
}

KeyboardFocus::Place KeyboardFocus::placeOf(const Stop& stop) {
  // The frame, the class name, and the controller of the nearest view up the chain that has one;
  // standingIn() compares against these.
  Place place{stop.frame, stop.view->className(), {}};
  for (View* v = stop.view; v; v = v->superview())
    if (ViewController* screen = v->viewController()) {
      place.screen = screen->weak_from_this();
      break;
    }
  return place;
}

const KeyboardFocus::Stop* KeyboardFocus::inItsPlace(const std::vector<Stop>& stops) const {
  const auto view = view_.lock();
  // Used only when the remembered view is gone or has left the window, for example a table row
  // that was made anew.
  if (!rest_ || (view && view->window() == &window_)) return nullptr;
  return standingIn(*rest_, stops);
}

const KeyboardFocus::Stop* KeyboardFocus::standingIn(const Place& place,
                                                     const std::vector<Stop>& stops) const {
  // Only while its screen shows still: a screen that went takes its stops with it.
  const auto screen = place.screen.lock();
  // A place whose screen is gone, not loaded, or shown in another window matches nothing.
  if (place.frame.isEmpty() || !screen || !screen->viewIfLoaded() ||
      screen->viewIfLoaded()->window() != &window_)
    return nullptr;
  const Point middle = place.frame.center();
  for (const Stop& s : stops)
    if (s.frame.contains(middle) && s.view->className() == place.kind) return &s;
  return nullptr;
}

View* KeyboardFocus::frontLayer(const std::vector<Stop>& stops) const {
  const auto& layers = window_.subviews();
  // Window subviews front to back; the first layer that holds any stop wins.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    View& layer = **it;
    if (!isLayer(window_, layer)) continue;
    for (const Stop& s : stops)
      if (s.view->isDescendantOf(layer)) return &layer;
  }
  return nullptr;
}

void KeyboardFocus::pointerUsed(std::optional<Point> at) {
  // While busy, a click leaves the focus where it is.
  if (at && !isBusy()) {
    // A click on a stop puts the focus there.
    const auto stops = chain();
    for (const Stop& s : stops) {
      if (!s.frame.contains(*at)) continue;
      View* hit = window_.hitTest(*at);
      // The frame contains the point, but the view must also be what the click really hits.
      if (!hit || !hit->isDescendantOf(*s.view)) continue;
      const std::optional<Stop> current = focusedIn(stops);
      if (current && !(*current == s)) remember(*current);
      view_ = s.view->weak_from_this();
      segment_ = s.segment;
      rest_ = placeOf(s);
      requested_.reset();
      notify();
      break;
    }
  }
  // Any pointer use hides the ring, whether or not the focus moved.
  showRing(false);
}

void KeyboardFocus::notify() {
  if (changed_) changed_();
}

void KeyboardFocus::showRing(bool shown) {
  // Changes only, so observers and the notification fire once per switch.
  if (ringShown_ == shown) return;
  ringShown_ = shown;
  notify();
  core::NotificationCenter::defaultCenter().post(kKeyboardFocusRingDidChangeNotification);
}

ViewController* KeyboardFocus::screenOnShow() const {
  ViewController* screen = window_.rootViewController();
  // Follows presented screens to the top, then visible children down to the innermost one.
  if (!screen) return nullptr;
  while (screen->presentedViewController()) screen = screen->presentedViewController();
  while (ViewController* child = screen->visibleChildViewController()) screen = child;
  return screen;
}

View* KeyboardFocus::cover() const {
  // Only what covers the middle of the content area counts as a cover.
  View* hit = window_.hitTest(window_.contentFrame().center());
  if (!hit) return nullptr;
  const auto& layers = window_.subviews();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    View& layer = **it;
    if (!hit->isDescendantOf(layer)) continue;
    // A screen's own view in front is no cover.
    if (!isLayer(window_, layer)) return nullptr;
    bool holdsStops = false;
    // The walk stops descending once a stop kind is found; a layer with any stop kind is something
    // to navigate, not a cover.
    walk(layer, window_.bounds(), [&](View& v, Rect) {
      holdsStops = holdsStops || isStopKind(v);
      return !holdsStops;
    });
    return holdsStops ? nullptr : &layer;
  }
  return nullptr;
}

bool KeyboardFocus::tapAway(View& cover) {
  const Rect f = intersect(cover.convertRectToView(cover.bounds(), nullptr), window_.contentFrame());
  // The cover's visible part must be at least 16×16 points so the probe lands 8 points inside it.
  if (f.width() < 2 * kCoverTapInset || f.height() < 2 * kCoverTapInset) return false;
  const Point p{f.minX() + kCoverTapInset, f.minY() + kCoverTapInset};
  View* hit = window_.hitTest(p);
  if (!hit || !hit->isDescendantOf(cover)) return false;
  bool taps = false;
  // An enabled tap recognizer on the hit view or any ancestor up to the cover is required.
  for (View* v = hit; v && !taps; v = v == &cover ? nullptr : v->superview()) {
    for (const auto& recognizer : v->gestureRecognizers())
      if (recognizer->isEnabled() && dynamic_cast<const TapGestureRecognizer*>(recognizer.get())) taps = true;
  }
  if (!taps) return false;
  // The tap may remove the cover, so it is kept alive until cover() is asked again.
  const auto keep = cover.shared_from_this();
  tap({p.x - 1, p.y - 1, 2, 2});
  // Success means the cover in front changed, not just that the tap was taken.
  return this->cover() != &cover;
}

bool KeyboardFocus::isBusy() const {
  if (window_.isIgnoringInteractionEvents()) return true;
  if (ViewController* screen = screenOnShow()) {
    const View* v = screen->viewIfLoaded();
    if (v && v->window() == &window_ && !v->isUserInteractionEnabled()) return true;
  }
  bool settling = false;
  walk(window_, window_.bounds(), [&](View& v, Rect) {
    if (auto* s = dynamic_cast<ScrollView*>(&v); s && s->isPagingEnabled() && s->isDecelerating()) settling = true;
    // Stops at the first settling pager and never walks into a web view.
    return !settling && dynamic_cast<WebView*>(&v) == nullptr;
  });
  return settling || cover() != nullptr;
}

bool KeyboardFocus::readyNow() {
  if (!isBusy()) return true;
  View* c = cover();
  // A cover is tapped away at most once per call; the window must then no longer be busy.
  return c && tapAway(*c) && !isBusy();
}

bool KeyboardFocus::readyForKey() {
  // While held keys play, readiness was already checked by playHeld(); otherwise a key waits
  // behind any held ones, so order is kept.
  if (!playing_ && (!held_.empty() || !readyNow())) return false;
  // A pending focus request lands before the key acts on the focus.
  land();
  return true;
}

void KeyboardFocus::hold(std::function<void()> play) {
  if (held_.size() >= kMostKeysKept) return;  // a window busy for that long: the later keys go
  held_.push_back(std::move(play));
  keepPolling();
}

// playing_ makes a held key's own press() pass readyForKey() instead of holding itself again.
void KeyboardFocus::playHeld() {
  if (playing_) return;
  while (!held_.empty()) {
    // Stops at the first key that cannot play; the poll timer retries later.
    if (!readyNow()) return;
    land();
    auto play = std::move(held_.front());
    held_.pop_front();
    playing_ = true;
    play();
    playing_ = false;
  }
}

void KeyboardFocus::keepPolling() {
  // At most one repeating poll timer runs at a time.
  if (poll_ && poll_->isValid()) return;
  poll_ = rl::Timer::scheduled(kWaitPollSeconds, true, [this](rl::Timer&) { tick(); });
}

void KeyboardFocus::tick() {
  land();
  playHeld();
  // Polling ends only when no keys are held and no request is pending.
  if (held_.empty() && requested_.expired() && poll_) poll_->invalidate();
}

void KeyboardFocus::requested(View& view) {
  // Requests for views of other windows are ignored.
  if (view.window() != &window_) return;
  requested_ = view.weak_from_this();
  if (!land()) keepPolling();
}

bool KeyboardFocus::land() {
  const auto view = requested_.lock();
  if (!view) return false;
  View* responder = window_.firstResponder();
  // The request is dropped, not retried, when its view left the window or a text input is being
  // edited.
  if (view->window() != &window_ || (responder && isEditingText(responder))) {
    requested_.reset();  // gone, or the keys are typing elsewhere
    return false;
  }
  if (isBusy()) return false;
  const auto stops = chain();
  const auto at = std::find_if(stops.begin(), stops.end(),
                               [&](const Stop& s) { return s.view == view.get() && s.segment < 0; });
  // The view must be a stop of its own; the request stays and is tried again on the next poll.
  if (at == stops.end()) return false;
  requested_.reset();
  const std::optional<Stop> current = focusedIn(stops);
  if (current && !(*current == *at)) remember(*current);
  view_ = view;
  segment_ = -1;
  rest_ = placeOf(*at);
  notify();
  if (landed_) landed_(*view);
  return true;
}

void KeyboardFocus::settle() {
  // Run before and after each key so that a focus left on a stop that went moves to a live one.
  if (isBusy()) return;  // the busy screen's stops come back
  const auto stops = chain();
  const auto rests = [&](const View* view, int segment) {
    return std::any_of(stops.begin(), stops.end(),
                       [&](const Stop& s) { return s.view == view && s.segment == segment; });
  };
  // Nothing changes while the remembered stop is reachable, the edited input is a stop, or a front
  // layer holds stops.
  if (const auto view = view_.lock(); view && rests(view.get(), segment_)) return;
  View* responder = window_.firstResponder();
  if ((responder && isEditingText(responder) && rests(responder, -1)) || frontLayer(stops)) return;
  if (const Stop* s = inItsPlace(stops)) {
    view_ = s->view->weak_from_this();
    segment_ = s->segment;
    rest_ = placeOf(*s);
    return;
  }
  // The stop the focus went back to is where it rests from now on.
  std::size_t index = 0;
  if (const Stop* s = fromHistory(stops, index)) {
    view_ = s->view->weak_from_this();
    segment_ = s->segment;
    rest_ = placeOf(*s);
    history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

bool KeyboardFocus::press(Key key, bool shift) {
  // Quit neither waits for a busy window nor shows the ring.
  if (key != Key::Quit) {
    if (!readyForKey()) {
      hold([this, key, shift] { press(key, shift); });
      // A held key counts as used, so it goes no further.
      return true;
    }
    showRing(true);
  }
  settle();
  const bool used = handle(key, shift);
  settle();
  return used;
}

bool KeyboardFocus::handle(Key key, bool shift) {
  const std::optional<Stop> current = focused();
  View* responder = window_.firstResponder();
  const bool editing = responder && isEditingText(responder);
  switch (key) {
    case Key::Tab:
      move(shift);
      return true;  // always: a text input never sees Tab
    case Key::Return:
      if (editing) {
        if (auto* field = dynamic_cast<TextField*>(responder)) return returnInField(*field);
        return false;  // a text view's new line
      }
      if (current) return activate(*current);
      return pressDefault();
    case Key::Space:
      if (editing) return false;
      return current && activate(*current);
    case Key::Escape:
      return escape();
    case Key::Left:
    case Key::Right:
      if (editing) return false;
      return turnPage(key == Key::Left ? -1 : 1);
    case Key::PageUp:
    case Key::PageDown:
      // Page keys scroll even while text is being edited.
      return scrollPage(key == Key::PageUp ? -1 : 1);
    case Key::Quit:
      if (Application* app = Application::current(); app && app->delegate())
        return app->delegate()->quitRequested(*app);
      return false;
  }
  return false;
}

bool KeyboardFocus::move(bool backwards) {
  const auto stops = chain();
  if (stops.empty()) return false;
  const std::optional<Stop> current = focused();
  // Without a focus Tab starts at the first stop and Shift-Tab at the last; otherwise it wraps:
  // with 3 stops, forward from index 2 goes to 0, and backward from 0 goes to 2.
  std::size_t index = backwards ? stops.size() - 1 : 0;
  if (current) {
    const auto at = std::find(stops.begin(), stops.end(), *current);
    const std::size_t i = static_cast<std::size_t>(at - stops.begin());
    index = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
  }
  const Stop& next = stops[index];
  // Weak, because resigning the editing input can run code that removes the next view.
  auto keep = next.view->weak_from_this();
  View* responder = window_.firstResponder();
  if (responder && responder != next.view && isEditingText(responder) && !responder->resignFirstResponder())
    return true;  // the input that edits keeps the focus
  if (keep.expired()) return true;
  // The remembered stop keeps its last known frame, beside the stop that shows now.
  if (const auto old = view_.lock(); old && !(old.get() == next.view && segment_ == next.segment))
    remember({old.get(), segment_, rest_ ? rest_->frame : Rect{}});
  if (current && !(*current == next)) remember(*current);
  view_ = keep;
  segment_ = next.segment;
  rest_ = placeOf(next);
  requested_.reset();
  // Into view inside every scroll view around it.
  for (View* v = next.view->superview(); v; v = v->superview()) {
    // Each enclosing scroll view that scrolls freely brings the stop into view without animation;
    // pagers are left alone.
    if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled() && !scroll->isPagingEnabled())
      scroll->scrollRectToVisible(next.view->convertRectToView(next.view->bounds(), scroll), false);
  }
  // Focusing a text input begins editing it.
  if (isTextInput(next.view) && !isEditingText(next.view)) next.view->becomeFirstResponder();
  notify();
  showRing(true);
  return true;
}

bool KeyboardFocus::focusOn(View& view) {
  const auto stops = chain();
  // The first stop of the view, which for a segmented control is its first reachable segment.
  const auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.view == &view; });
  if (at == stops.end()) return false;
  const std::optional<Stop> current = focused();
  // Focus and ring already there: nothing to notify.
  if (current && *current == *at && ringShown_) return true;
  if (current && !(*current == *at)) remember(*current);
  view_ = view.weak_from_this();
  segment_ = at->segment;
  rest_ = placeOf(*at);
  requested_.reset();
  notify();
  showRing(true);
  return true;
}

void KeyboardFocus::remember(const Stop& stop) {
  // At most 16 entries; the oldest goes first.
  constexpr std::size_t kKept = 16;
  // A stop that went is kept for its place while its screen lives (its row may be made anew).
  std::erase_if(history_, [&](const Rested& r) {
    const auto view = r.view.lock();
    // Removes earlier entries for the same stop, and entries whose view and screen are both gone.
    return view ? view.get() == stop.view && r.segment == stop.segment : r.place.screen.expired();
  });
  // Always appended last, so fromHistory() tries it first.
  history_.push_back({stop.view->weak_from_this(), stop.segment, placeOf(stop)});
  if (history_.size() > kKept) history_.erase(history_.begin());
}

bool KeyboardFocus::tap(Rect frame) {
  const double now = rl::RunLoop::main().now();
  const Point p = frame.center();
  // Began and Ended share one time and this id; an Ended is sent only if Began was taken.
  if (!window_.dispatchTouch(TouchPhase::Began, p, kKeyTouchId, now)) return false;
  window_.dispatchTouch(TouchPhase::Ended, p, kKeyTouchId, now);
  return true;
}

bool KeyboardFocus::activate(const Stop& stop) {
  // Keys are left to the page itself, so Space and Return are not used.
  if (dynamic_cast<WebView*>(stop.view)) return false;  // the page takes its own keys
  const bool taken = tap(stop.frame);
  notify();
  return taken;
}

bool KeyboardFocus::pressDefault() {
  AlertPanel* panel = window_.alertLayer().topPanel();
  if (!panel || panel->isDismissing() || panel->numberOfButtons() == 0) return false;
  // The first non-cancel button, or the cancel one if it is alone: with cancel at 0 and buttons
  // [0, 1], button 1 is pressed.
  int index = panel->cancelButtonIndex();
  for (int i = 0; i < panel->numberOfButtons(); ++i) {
    if (i != panel->cancelButtonIndex()) {
      index = i;
      break;
    }
  }
  Button* button = panel->buttonView(index);
  if (!button) return false;
  const Rect shown = button->convertRectToView(button->bounds(), nullptr);
  return reaches(window_, *button, shown) && tap(shown);
}

bool KeyboardFocus::returnInField(TextField& field) {
  auto keep = field.shared_from_this();
  // Found before userReturn(), which may change or remove the stops.
  const std::weak_ptr<View> button = defaultButtonOf(field, chain());
  // userReturn() returning false consumes the key without pressing anything.
  if (!field.userReturn()) return true;
  const auto pressed = button.lock();
  if (!pressed) return true;
  // A fresh chain, because the return may have moved the button.
  for (const Stop& s : chain())
    if (s.view == pressed.get()) {
      activate(s);
      break;
    }
  return true;
}

std::weak_ptr<View> KeyboardFocus::defaultButtonOf(TextField& field, const std::vector<Stop>& stops) const {
  if (const auto* bar = dynamic_cast<const SearchBar*>(field.superview());
      bar && &bar->searchField() == &field)
    return {};  // its return key searches
  const auto at = std::find_if(stops.begin(), stops.end(), [&](const Stop& s) { return s.view == &field; });
  if (at == stops.end()) return {};
  // The form: the alert the field lies in, else the screen (the view a controller owns).
  AlertPanel* panel = window_.alertLayer().topPanel();
  // The alert is the form only when the field lies inside its view.
  if (panel && (!panel->view() || !field.isDescendantOf(*panel->view()))) panel = nullptr;
  View* form = panel ? panel->view() : nullptr;
  for (View* v = field.superview(); v && !form; v = v->superview())
    if (v->viewController() || v == &window_) form = v;
  if (!form) return {};
  // Only the last text field of the form has a default button.
  for (auto it = at + 1; it != stops.end(); ++it)
    if (dynamic_cast<TextField*>(it->view) && it->view->isDescendantOf(*form))
      return {};  // not the last field
  if (panel) {
    if (panel->isDismissing()) return {};
    // An alert's default is its first non-cancel button that has a view.
    for (int i = 0; i < panel->numberOfButtons(); ++i)
      if (i != panel->cancelButtonIndex())
        if (Button* b = panel->buttonView(i)) return b->weak_from_this();
    return {};
  }
  const Rect f = at->frame;
  std::weak_ptr<View> beside;
  for (auto it = at + 1; it != stops.end(); ++it) {
    auto* b = dynamic_cast<Button*>(it->view);
    // Bar buttons and check boxes are never the default.
    if (!b || !b->isDescendantOf(*form) || dynamic_cast<BarButtonView*>(b) || isCheckBox(*b)) continue;
    // A later button starting at or below the field's bottom (half a point of slack) wins at once;
    // otherwise the first on the same line is used.
    if (it->frame.minY() >= f.maxY() - 0.5) return b->weak_from_this();
    if (beside.expired() && it->frame.minY() < f.maxY() && it->frame.maxY() > f.minY())
      beside = b->weak_from_this();
  }
  return beside;
}

bool KeyboardFocus::closeLayer(View& layer, const std::vector<Stop>& stops) {
  std::vector<Stop> inside;
  for (const Stop& s : stops)
    if (s.view->isDescendantOf(layer)) inside.push_back(s);
  // A layer that is itself its only stop is tapped; otherwise its first button with a close title.
  if (inside.size() == 1 && inside.front().view == &layer) return activate(inside.front());
  for (const Stop& s : inside)
    if (auto* b = dynamic_cast<Button*>(s.view); b && saysClose(*b)) return activate(s);
  return false;
}

bool KeyboardFocus::escape() {
  // An alert takes Escape by itself: it gets its cancel button or nothing.
  if (AlertPanel* panel = window_.alertLayer().topPanel()) {
    if (panel->isDismissing() || panel->cancelButtonIndex() < 0) return false;
    Button* cancel = panel->buttonView(panel->cancelButtonIndex());
    if (!cancel) return false;
    const Rect shown = cancel->convertRectToView(cancel->bounds(), nullptr);
    return reaches(window_, *cancel, shown) && tap(shown);
  }
  const auto stops = chain();
  if (View* layer = frontLayer(stops); layer && closeLayer(*layer, stops)) return true;
  // Along the responder chain: from the focus, or from the screen on show.
  Responder* from = nullptr;
  if (const auto current = focusedIn(stops)) {
    from = current->view;
  } else if (View* responder = window_.firstResponder()) {
    from = responder;
  } else {
    from = screenOnShow();
  }
  // The first responder whose accessibilityPerformEscape() returns true ends the search.
  for (Responder* r = from; r; r = r->nextResponder()) {
    if (r->accessibilityPerformEscape()) {
      notify();
      return true;
    }
  }
  // The frontmost navigation bar on show with a way back.
  View* back = nullptr;
  // Bars are not walked into. Later bars replace earlier ones, so the frontmost reachable back
  // button wins.
  walk(window_, window_.bounds(), [&](View& v, Rect) {
    auto* bar = dynamic_cast<NavigationBar*>(&v);
    if (!bar) return true;
    View* candidate = bar->hasBackButton() ? bar->backButtonView() : nullptr;
    if (!candidate) {
      for (const auto& left : bar->leftItemViews()) {
        auto* button = dynamic_cast<BarButtonView*>(left.get());
        // A left item titled like the default back title counts as a way back, and the last such
        // item wins.
        if (button && button->currentTitle() == NavigationBar::kDefaultBackTitle) candidate = button;
      }
    }
    if (candidate && !candidate->isHidden() &&
        reaches(window_, *candidate, candidate->convertRectToView(candidate->bounds(), nullptr)))
      back = candidate;
    return false;
  });
  if (!back) return false;
  return tap(back->convertRectToView(back->bounds(), nullptr));
}

bool KeyboardFocus::turnPage(int direction) {
  ScrollView* pages = nullptr;
  if (const auto current = focused()) {
    for (View* v = current->view->superview(); v && !pages; v = v->superview())
      if (auto* s = dynamic_cast<ScrollView*>(v); s && pagesSideways(*s)) pages = s;
  }
  if (!pages) {
    // With no pager around the focus, the last reachable pager in walk order is used.
    walk(window_, window_.bounds(), [&](View& v, Rect shown) {
      if (auto* s = dynamic_cast<ScrollView*>(&v); s && pagesSideways(*s) && reaches(window_, v, shown)) pages = s;
      return true;
    });
  }
  // A wheel of one unit sideways turns one page in that direction.
  return pages && pages->userWheel({static_cast<double>(direction), 0});
}

bool KeyboardFocus::scrollPage(int direction) {
  View* target = nullptr;
  if (const auto current = focused()) {
    for (View* v = current->view; v && !target; v = v->superview()) {
      if (dynamic_cast<WebView*>(v)) target = v;
      else if (auto* s = dynamic_cast<ScrollView*>(v); s && scrollsUpAndDown(*s)) target = v;
    }
  }
  if (!target) {
    double largest = 0;
    walk(window_, window_.bounds(), [&](View& v, Rect shown) {
      auto* s = dynamic_cast<ScrollView*>(&v);
      const bool page = dynamic_cast<WebView*>(&v) != nullptr;
      // Among reachable vertical scrollers and pages, the largest visible area wins; web views are
      // not walked into.
      if ((page || (s && scrollsUpAndDown(*s))) && reaches(window_, v, shown) &&
          shown.width() * shown.height() > largest) {
        largest = shown.width() * shown.height();
        target = &v;
      }
      return !page;
    });
  }
  if (!target) return false;
  // The step keeps 40 points of overlap but is never below 40: 600 points tall scrolls 560, 60
  // tall scrolls 40.
  const double step = std::max(kPageOverlap, target->bounds().height() - kPageOverlap) * direction;
  if (auto* web = dynamic_cast<WebView*>(target)) {
    // Pages scroll by script, with the step rounded to whole points.
    web->stringByEvaluatingJavaScriptFromString("window.scrollBy(0, " + std::to_string(std::lround(step)) + ")",
                                                {});
    return true;
  }
  static_cast<ScrollView*>(target)->userWheel({0, step});
  return true;
}

}  // namespace ui
