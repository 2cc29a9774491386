#include "ui/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runloop/RunLoop.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/ScrollView.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/WebView.h"
#include "ui/Window.h"

namespace ui {

namespace {

// A touch id of its own: a key's tap never mixes with the pointer's touch.
constexpr int kKeyTouchId = 0x4b6579;
// What a page key leaves of the old view on show.
constexpr double kPageOverlap = 40;

bool isTextInput(const View* v) { return dynamic_cast<const TextField*>(v) || dynamic_cast<const TextView*>(v); }

bool isEditingText(const View* v) {
  if (const auto* f = dynamic_cast<const TextField*>(v)) return f->isEditing();
  if (const auto* t = dynamic_cast<const TextView*>(v)) return t->isEditing();
  return false;
}

// Whether `v` is a kind of control the focus rests on (its state aside).
bool isStopKind(const View& v) {
  if (const auto* c = dynamic_cast<const Control*>(&v)) {
    if (!c->isEnabled()) return false;
    if (const auto* b = dynamic_cast<const Button*>(c))
      return !b->currentTitle().empty() || b->currentImage() || b->currentBackgroundImage();
    return dynamic_cast<const TextField*>(c) || dynamic_cast<const Switch*>(c) ||
           dynamic_cast<const SegmentedControl*>(c) || dynamic_cast<const TabBarButton*>(c);
  }
  if (const auto* t = dynamic_cast<const TextView*>(&v)) return t->isEditable();
  if (const auto* cell = dynamic_cast<const TableViewCell*>(&v)) {
    const auto* table = dynamic_cast<const TableView*>(cell->superview());
    if (!table) return false;
    return table->isEditing() ? table->allowsSelectionDuringEditing() : table->allowsSelection();
  }
  return dynamic_cast<const WebView*>(&v) != nullptr;
}

Rect intersect(Rect a, Rect b) {
  const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
  const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

bool reaches(Window& window, const View& v, Rect shown) {
  View* hit = window.hitTest(shown.center());
  return hit && hit->isDescendantOf(v);
}

// Views on show that take input, front to back order reversed (back first), with what shows of each
// (window coordinates, clipped by every ancestor, since a hit must lie inside each of them).
template <typename F>
void walk(View& v, Rect visible, F&& each) {
  if (v.isHidden() || v.alpha() < 0.01 || !v.isUserInteractionEnabled()) return;
  const Rect mine = intersect(visible, v.convertRectToView(v.bounds(), nullptr));
  if (mine.isEmpty()) return;
  if (!each(v, mine)) return;
  for (const auto& child : v.subviews()) walk(*child, mine, each);
}

// Reading order: lines from the top (a stop joins a line while its top lies above the middle of the
// line's first stop), left to right within a line.
void sortInReadingOrder(std::vector<KeyboardFocus::Stop>& stops) {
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
  for (; v; v = v->superview())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

bool pagesSideways(const ScrollView& s) {
  return s.isPagingEnabled() && s.isScrollEnabled() && s.contentSize().width > s.bounds().width() + 0.5;
}

bool scrollsUpAndDown(const ScrollView& s) {
  return s.isScrollEnabled() && !s.isPagingEnabled() && s.maximumContentOffset().y > s.minimumContentOffset().y + 0.5;
}

}  // namespace

KeyboardFocus::KeyboardFocus(Window& window) : window_(window) {}

std::vector<KeyboardFocus::Stop> KeyboardFocus::chain() const {
  std::vector<Stop> stops;
  walk(window_, window_.bounds(), [&](View& v, Rect shown) {
    if (!isStopKind(v)) return true;
    if (auto* seg = dynamic_cast<SegmentedControl*>(&v)) {
      for (int i = 0; i < seg->numberOfSegments(); ++i) {
        const Rect part = intersect(shown, seg->convertRectToView(seg->segmentRect(i), nullptr));
        if (!part.isEmpty() && reaches(window_, v, part)) stops.push_back({&v, i, part});
      }
      return false;
    }
    if (reaches(window_, v, shown)) stops.push_back({&v, -1, shown});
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
  const auto stops = chain();
  View* responder = window_.firstResponder();
  if (responder && isEditingText(responder)) {
    for (const Stop& s : stops)
      if (s.view == responder) return s;
  }
  const auto view = view_.lock();
  if (!view) return std::nullopt;
  for (const Stop& s : stops)
    if (s.view == view.get() && s.segment == segment_) return s;
  return std::nullopt;
}

void KeyboardFocus::pointerUsed() {
  if (!ringShown_) return;
  ringShown_ = false;
  notify();
}

void KeyboardFocus::notify() {
  if (changed_) changed_();
}

bool KeyboardFocus::press(Key key, bool shift) {
  const std::optional<Stop> current = focused();
  View* responder = window_.firstResponder();
  const bool editing = responder && isEditingText(responder);
  switch (key) {
    case Key::Tab:
      move(shift);
      return true;  // always: a text input never sees Tab
    case Key::Return:
      if (editing) {
        if (auto* field = dynamic_cast<TextField*>(responder)) {
          field->userReturn();
          return true;
        }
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
  std::size_t index = backwards ? stops.size() - 1 : 0;
  if (current) {
    const auto at = std::find(stops.begin(), stops.end(), *current);
    const std::size_t i = static_cast<std::size_t>(at - stops.begin());
    index = backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size();
  }
  const Stop& next = stops[index];
  auto keep = next.view->weak_from_this();
  View* responder = window_.firstResponder();
  if (responder && responder != next.view && isEditingText(responder) && !responder->resignFirstResponder())
    return true;  // the input that edits keeps the focus
  if (keep.expired()) return true;
  view_ = keep;
  segment_ = next.segment;
  // Into view inside every scroll view around it.
  for (View* v = next.view->superview(); v; v = v->superview()) {
    if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled() && !scroll->isPagingEnabled())
      scroll->scrollRectToVisible(next.view->convertRectToView(next.view->bounds(), scroll), false);
  }
  if (isTextInput(next.view) && !isEditingText(next.view)) next.view->becomeFirstResponder();
  ringShown_ = true;
  notify();
  return true;
}

bool KeyboardFocus::tap(Rect frame) {
  const double now = rl::RunLoop::main().now();
  const Point p = frame.center();
  if (!window_.dispatchTouch(TouchPhase::Began, p, kKeyTouchId, now)) return false;
  window_.dispatchTouch(TouchPhase::Ended, p, kKeyTouchId, now);
  return true;
}

bool KeyboardFocus::activate(const Stop& stop) {
  if (dynamic_cast<WebView*>(stop.view)) return false;  // the page takes its own keys
  const bool taken = tap(stop.frame);
  notify();
  return taken;
}

bool KeyboardFocus::pressDefault() {
  AlertPanel* panel = window_.alertLayer().topPanel();
  if (!panel || panel->isDismissing() || panel->numberOfButtons() == 0) return false;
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

bool KeyboardFocus::escape() {
  if (AlertPanel* panel = window_.alertLayer().topPanel()) {
    if (panel->isDismissing() || panel->cancelButtonIndex() < 0) return false;
    Button* cancel = panel->buttonView(panel->cancelButtonIndex());
    if (!cancel) return false;
    const Rect shown = cancel->convertRectToView(cancel->bounds(), nullptr);
    return reaches(window_, *cancel, shown) && tap(shown);
  }
  // The frontmost navigation bar on show with a way back.
  View* back = nullptr;
  walk(window_, window_.bounds(), [&](View& v, Rect) {
    auto* bar = dynamic_cast<NavigationBar*>(&v);
    if (!bar) return true;
    View* candidate = bar->hasBackButton() ? bar->backButtonView() : nullptr;
    if (!candidate) {
      for (const auto& left : bar->leftItemViews()) {
        auto* button = dynamic_cast<BarButtonView*>(left.get());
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
    walk(window_, window_.bounds(), [&](View& v, Rect shown) {
      if (auto* s = dynamic_cast<ScrollView*>(&v); s && pagesSideways(*s) && reaches(window_, v, shown)) pages = s;
      return true;
    });
  }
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
      if ((page || (s && scrollsUpAndDown(*s))) && reaches(window_, v, shown) &&
          shown.width() * shown.height() > largest) {
        largest = shown.width() * shown.height();
        target = &v;
      }
      return !page;
    });
  }
  if (!target) return false;
  const double step = std::max(kPageOverlap, target->bounds().height() - kPageOverlap) * direction;
  if (auto* web = dynamic_cast<WebView*>(target)) {
    web->stringByEvaluatingJavaScriptFromString("window.scrollBy(0, " + std::to_string(std::lround(step)) + ")",
                                                {});
    return true;
  }
  static_cast<ScrollView*>(target)->userWheel({0, step});
  return true;
}

}  // namespace ui
