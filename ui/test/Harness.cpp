/*
 * Drives an Application in tests without a display. The constructor puts the main run loop on a
 * manual clock, logs view controllers' lifecycle events and gives each web view a FakeWebEngine,
 * so time only moves through advance() and settle(). The finding helpers walk the window's view
 * tree for visible views. The input helpers turn taps, drags, typing and alert presses into touch
 * and text events on the window, timed from touchTime_, and then run the main loop until idle so
 * their effects land before the test checks them. The destructor puts the run loop back on the
 * real clock.
 */
#include "ui/test/Harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "ui/AlertLayer.h"
#include "ui/NavigationBar.h"
#include "ui/ScreenDescription.h"
#include "ui/Timing.h"
#include "ui/Utf16.h"

namespace ui::test {

Harness::Harness(Size screen) {
  rl::RunLoop::setMainThread();
  auto& loop = rl::RunLoop::main();
  // Work left on the loop by an earlier harness is dropped before the manual clock starts at 0.
  loop.clear();
  clock_ = std::make_shared<rl::ManualClock>(0);
  loop.setClock(clock_);
  lifecycleLog_ =
      ViewController::setLifecycleLogForTesting([this](const ViewController& vc, const char* event) {
        lifecycle_.push_back(vc.className() + "." + event);
      });
  app_ = std::make_unique<Application>(screen);
  // Every web view made through the application gets a fake engine; web() aborts for one whose
  // engine came from elsewhere.
  app_->setWebEngineFactory([](WebView&) { return std::make_unique<FakeWebEngine>(); });
  // Termination only records its status here.
  app_->setTerminateHandler([this](int status) { terminatedWith_ = status; });
}

Harness::~Harness() {
  lifecycleLog_ = {};
  app_.reset();
  auto& loop = rl::RunLoop::main();
  loop.clear();
  // The real clock comes back, so code run after the harness goes runs in real time again.
  loop.setClock(rl::Clock::real());
}

double Harness::now() const { return clock_->now(); }

// ---- time ----

void Harness::advance(double seconds) { rl::RunLoop::main().advance(seconds); }

// Runs due work, then moves the manual clock to each next scheduled time up to now + maxSeconds
// and runs what fires there. The guard caps this at 10,000 jumps, so a timer that keeps
// rescheduling itself cannot loop forever. For example, with maxSeconds 1 and timers at 0.3 and
// 2.0, the clock goes to 0.3 and stops, because 2.0 is past the deadline.
void Harness::settle(double maxSeconds) {
  auto& loop = rl::RunLoop::main();
  const double deadline = now() + maxSeconds;
  loop.runUntilIdle();
  for (int guard = 0; guard < 10000; ++guard) {
    const auto next = nextScheduledTime();
    if (!next || *next > deadline) break;
    // The max with 0 keeps the clock from going backwards when a scheduled time is already past.
    loop.advance(std::max(0.0, *next - now()));
  }
  loop.runUntilIdle();
}

void Harness::drainMain() { rl::RunLoop::main().runUntilIdle(); }

// ---- start ----

bool Harness::launch(std::shared_ptr<ApplicationDelegate> delegate) {
  app_->setDelegate(std::move(delegate));
  const bool ok = app_->launch();
  drainMain();
  return ok;
}

void Harness::setRoot(std::shared_ptr<ViewController> vc) {
  window().setRootViewController(std::move(vc));
  drainMain();
}

// ---- finding ----

void Harness::forEachVisible(const std::function<bool(View&)>& f) {
  // Walks front to back: the subviews from last (topmost) to first, then the view itself. So f
  // sees the frontmost visible view first, and returning true stops the walk. A hidden view hides
  // its whole subtree, and a clipping view narrows the clip for its children. A view whose
  // on-screen part is empty is not offered to f, but its children are still walked.
  struct Walker {
    const std::function<bool(View&)>& f;
    bool walk(View& v, const Rect& clip) {
      if (!v.isVisibleSelf()) return false;
      const Rect r = v.convertRectToView(v.bounds(), nullptr).intersection(clip);
      const Rect childClip = v.clipsToBounds() ? r : clip;
      const auto children = v.subviews();
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (walk(**it, childClip)) return true;
      }
      return !r.isEmpty() && f(v);
    }
  };
  Walker walker{f};
  walker.walk(window(), window().bounds());
}

// The view's rect in window coordinates, cut by the window and by each clipping ancestor. It is
// empty when the view is in another window or when it or any ancestor is hidden.
Rect Harness::visibleRect(const View& view) {
  if (view.window() != &window()) return {};
  Rect r = view.convertRectToView(view.bounds(), nullptr).intersection(window().bounds());
  for (const View* v = &view; v; v = v->superview()) {
    if (!v->isVisibleSelf()) return {};
    if (v != &view && v->clipsToBounds()) r = r.intersection(v->convertRectToView(v->bounds(), nullptr));
  }
  return r;
}

Button* Harness::button(std::string_view title) {
  return find<Button>([&](const Button& b) { return b.currentTitle() == title; });
}

Label* Harness::label(std::string_view text) {
  return find<Label>([&](const Label& l) { return l.text() == text; });
}

// A field is found by its placeholder first. Failing that, the first label with that text is used.
// The nearest field starting at or right of the label on the same row wins, scored by its gap.
// Otherwise the field below the label's middle that overlaps it horizontally wins, scored 10000
// plus its gap, so any same-row field beats it. For example, a field 8 points right of the label
// scores 8, and one 30 below scores 10030.
TextField* Harness::field(std::string_view placeholderOrLabel) {
  if (auto* f = find<TextField>([&](const TextField& t) { return t.placeholder() == placeholderOrLabel; }))
    return f;
  Label* l = label(placeholderOrLabel);
  if (!l) return nullptr;
  const Rect lr = visibleRect(*l);
  TextField* best = nullptr;
  double bestScore = 0;
  for (TextField* tf : findAll<TextField>()) {
    const Rect fr = visibleRect(*tf);
    double score = -1;
    const bool sameRow = fr.minY() < lr.maxY() && lr.minY() < fr.maxY();
    if (sameRow && fr.minX() >= lr.minX()) {
      score = std::max(0.0, fr.minX() - lr.maxX());
    } else if (fr.minY() >= lr.midY() && fr.minX() < lr.maxX() && lr.minX() < fr.maxX()) {
      score = 10000 + (fr.minY() - lr.maxY());
    }
    if (score >= 0 && (!best || score < bestScore)) {
      best = tf;
      bestScore = score;
    }
  }
  return best;
}

View* Harness::tagged(int tag) {
  return find<View>([&](const View& v) { return v.tag() == tag; });
}

BarButtonView* Harness::barButton(std::string_view title) {
  return find<BarButtonView>([&](const BarButtonView& b) {
    BarButtonItem* item = b.item();
    return item && item->title() == title;
  });
}

// Takes the topmost visible subview of the window, other than the alert layer, that has a view
// controller. It then goes down through the visible child controllers to the innermost one.
ViewController* Harness::topScreen() {
  const auto& subviews = window().subviews();
  ViewController* vc = nullptr;
  for (auto it = subviews.rbegin(); it != subviews.rend() && !vc; ++it) {
    View& v = **it;
    if (&v == &window().alertLayer() || !v.isVisibleSelf()) continue;
    vc = v.viewController();
  }
  while (vc) {
    ViewController* child = vc->visibleChildViewController();
    if (!child) break;
    vc = child;
  }
  return vc;
}

// ---- input ----

namespace {
Point lerp(Point a, Point b, double f) { return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f}; }
}  // namespace

View* Harness::touchDown(Point p, int finger) {
  // Touch times never go backwards: each event takes the later of the clock and the last touch
  // time.
  touchTime_ = std::max(now(), touchTime_);
  return window().dispatchTouch(TouchPhase::Began, p, finger, touchTime_);
}

void Harness::touchMove(Point p, int finger) {
  // A move adds 0.02 s, so several moves sent without advancing the clock still look like motion
  // over time.
  touchTime_ = std::max(now(), touchTime_ + 0.02);
  window().dispatchTouch(TouchPhase::Moved, p, finger, touchTime_);
}

void Harness::touchUp(Point p, int finger) {
  touchTime_ = std::max(now(), touchTime_);
  window().dispatchTouch(TouchPhase::Ended, p, finger, touchTime_);
  drainMain();
}

bool Harness::pan(const View& view, Point from, Point to, int steps, double seconds, bool release) {
  // The shared pointer holds the view while events are dispatched.
  auto target = std::const_pointer_cast<View>(view.shared_from_this());
  // Converts from and to out of the view's coordinates into the window's. It sends a began at
  // from, then steps moves evenly over seconds, and an end only when release is set. The result is
  // whether the first touch landed in the view or its subviews. For example, with steps 4 and
  // seconds 0.2, the moves come at t0 + 0.05, 0.1, 0.15 and 0.2.
  const Point p0 = view.convertPointToView(from, nullptr);
  const Point p1 = view.convertPointToView(to, nullptr);
  steps = std::max(1, steps);
  touchTime_ = std::max(now(), touchTime_);
  const double t0 = touchTime_;
  View* hit = window().dispatchTouch(TouchPhase::Began, p0, 0, t0);
  if (!hit) return false;
  const bool inside = hit->isDescendantOf(*target);
  for (int i = 1; i <= steps; ++i) {
    const double f = static_cast<double>(i) / steps;
    touchTime_ = t0 + seconds * f;
    window().dispatchTouch(TouchPhase::Moved, lerp(p0, p1, f), 0, touchTime_);
  }
  if (release) {
    window().dispatchTouch(TouchPhase::Ended, p1, 0, touchTime_);
    drainMain();
  }
  return inside;
}

bool Harness::drag(ScrollView& scrollView, Point delta, bool release, Point velocity) {
  auto keep = scrollView.shared_from_this();
  const Rect r = visibleRect(scrollView);
  if (r.isEmpty()) return false;
  const Point p0 = r.center();
  const Point p1{p0.x + delta.x, p0.y + delta.y};
  constexpr int kSteps = 10;
  constexpr double kStepTime = 0.02;
  touchTime_ = std::max(now(), touchTime_);
  if (!window().dispatchTouch(TouchPhase::Began, p0, 0, touchTime_)) return false;
  // Drags from the scroll view's visible center by delta in ten moves 0.02 s apart. With a
  // velocity, the last move is timed as step length over speed. For example, delta (0, -100) and
  // velocity (0, -1000) give 10-point steps and a last step of 0.01 s. Without a velocity, one
  // more move is sent at the end point. The result is whether the scroll view was dragging before
  // the lift.
  const double speed = std::hypot(velocity.x, velocity.y);
  const double stepLength = std::hypot(delta.x, delta.y) / kSteps;
  for (int i = 1; i <= kSteps; ++i) {
    double dt = kStepTime;
    if (i == kSteps && speed > 0 && stepLength > 0) dt = stepLength / speed;
    touchTime_ += dt;
    window().dispatchTouch(TouchPhase::Moved, lerp(p0, p1, static_cast<double>(i) / kSteps), 0, touchTime_);
  }
  if (speed <= 0) {
    touchTime_ += kStepTime;  // the finger rests before it lifts
    window().dispatchTouch(TouchPhase::Moved, p1, 0, touchTime_);
  }
  const bool dragged = scrollView.isDragging();
  if (release) {
    window().dispatchTouch(TouchPhase::Ended, p1, 0, touchTime_);
    drainMain();
  }
  return dragged;
}

bool Harness::longPress(const View& view, double seconds) {
  const Rect r = visibleRect(view);
  if (r.isEmpty()) return false;
  auto target = std::const_pointer_cast<View>(view.shared_from_this());
  // Holds the finger on the view's visible center for seconds of manual time, so timers due in
  // that span fire while it is down. It returns true only if the touch landed in the view's
  // subtree.
  View* hit = touchDown(r.center());
  const bool inside = hit && hit->isDescendantOf(*target);
  if (!hit) return false;
  advance(seconds);
  touchUp(r.center());
  return inside;
}

bool Harness::longPress(Point p, double seconds) {
  View* hit = touchDown(p);
  if (!hit) return false;
  // True when the touch hit any view other than the window itself.
  const bool onView = hit != &window();
  advance(seconds);
  touchUp(p);
  return onView;
}

// Collects each visible view's own drawing into one canvas, parent before children. Each one's
// transform to the root is built by concatenating the subview transforms.
Canvas Harness::render(View& view) {
  Canvas out;
  struct Walker {
    Canvas& out;
    void walk(View& v, const Transform& toRoot) {
      if (!v.isVisibleSelf()) return;
      Canvas own;
      v.displayInto(own);
      out.append(own, toRoot);
      // The subview list is copied, so the loop runs over the list as it was when the view drew.
      for (auto& child : std::vector(v.subviews()))
        walk(*child, child->toSuperviewTransform().concat(toRoot));
    }
  };
  Walker{out}.walk(view, Transform{});
  return out;
}

bool Harness::tap(Point p) {
  View* hit = touchDown(p);
  // Holds the hit view across touchUp, whose drained loop might otherwise let it go. The result is
  // true if a view other than the window took the touch.
  std::shared_ptr<View> keep = hit ? hit->shared_from_this() : nullptr;
  touchUp(p);
  return hit && hit != &window();
}

bool Harness::tap(const View& view) {
  const Rect r = visibleRect(view);
  if (r.isEmpty()) return false;
  auto target = std::const_pointer_cast<View>(view.shared_from_this());
  const Point p = r.center();
  View* hit = touchDown(p);
  const bool inside = hit && hit->isDescendantOf(*target);
  touchUp(p);
  return inside;
}

bool Harness::focus(TextInput& input) {
  // Taps only when the input is not editing yet. The result is whether it edits after the tap.
  if (input.isEditing()) return true;
  tap(input.inputView());
  return input.isEditing();
}

bool Harness::type(TextInput& input, std::string_view text) {
  auto keep = input.inputView().shared_from_this();
  if (!focus(input)) return false;
  for (const auto& ch : utf8Characters(text)) input.userInsertText(ch);
  drainMain();
  return true;
}

int Harness::backspace(TextInput& input, int times) {
  auto keep = input.inputView().shared_from_this();
  // Counts only the deletes that took effect, so deleting past the start returns fewer than times.
  if (!focus(input)) return 0;
  int done = 0;
  for (int i = 0; i < times; ++i) {
    if (input.userDeleteBackward()) ++done;
  }
  drainMain();
  return done;
}

bool Harness::pressReturn(TextField& field) {
  auto keep = field.shared_from_this();
  const bool ok = field.userReturn();
  drainMain();
  return ok;
}

TableViewCell* Harness::rowInView(TableView& table, IndexPath indexPath) {
  // Scrolls, without animation, only when the row has no cell or its cell is partly hidden. The
  // cell is looked up again after the scroll.
  if (!table.cellForRowAtIndexPath(indexPath) ||
      visibleRect(*table.cellForRowAtIndexPath(indexPath)).height() <
          table.rectForRowAtIndexPath(indexPath).height()) {
    table.scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::None, false);
  }
  return table.cellForRowAtIndexPath(indexPath);
}

bool Harness::tapRow(TableView& table, IndexPath indexPath) {
  auto keep = table.shared_from_this();
  TableViewCell* cell = rowInView(table, indexPath);
  return cell && tap(*cell);
}

bool Harness::swipeToDelete(TableView& table, IndexPath indexPath) {
  auto keep = table.shared_from_this();
  TableViewCell* cell = rowInView(table, indexPath);
  if (!cell) return false;
  const Rect r = visibleRect(*cell);
  if (r.isEmpty()) return false;
  // Pans 120 points left, from 20 points inside the cell's right edge, in 12 steps over 0.2 s. The
  // touch goes through the window, so whatever view is hit there gets it. The result is true when
  // the table shows the delete confirmation for that row.
  const Point from{r.maxX() - 20, r.midY()};
  const Point to{from.x - 120, from.y};
  pan(window(), from, to, 12, 0.2);
  return table.rowShowingDeleteConfirmation() == indexPath;
}

bool Harness::confirmDelete(TableView& table) {
  auto keep = table.shared_from_this();
  const auto row = table.rowShowingDeleteConfirmation();
  TableViewCell* cell = row ? table.cellForRowAtIndexPath(*row) : nullptr;
  Button* button = cell ? cell->deleteConfirmationButton() : nullptr;
  return button && tap(*button);
}

bool Harness::selectSegment(SegmentedControl& control, int index) {
  const Rect segment = control.segmentRect(index);
  if (segment.isEmpty()) return false;
  // Touches the center of the visible part of the segment, so a segment that is partly clipped is
  // still hit.
  const Rect r = visibleRect(control).intersection(control.convertRectToView(segment, nullptr));
  if (r.isEmpty()) return false;
  auto keep = control.shared_from_this();
  View* hit = touchDown(r.center());
  const bool inside = hit && hit->isDescendantOf(control);
  touchUp(r.center());
  return inside;
}

bool Harness::tapBarButton(std::string_view title) {
  BarButtonView* b = barButton(title);
  return b && tap(*b);
}

// ---- web views ----

FakeWebEngine& Harness::web(WebView& webView) {
  auto* fake = dynamic_cast<FakeWebEngine*>(&webView.engine());
  // Aborts rather than return a reference to an engine the harness did not make.
  if (!fake) {
    std::fprintf(stderr, "Harness::web: this web view's engine is not the harness's (made before it?)\n");
    std::abort();
  }
  return *fake;
}

// ---- alerts ----

AlertPanel* Harness::topPanel() { return window().alertLayer().topPanel(); }

AlertView* Harness::alert() { return dynamic_cast<AlertView*>(topPanel()); }

ActionSheet* Harness::sheet() { return dynamic_cast<ActionSheet*>(topPanel()); }

std::vector<AlertView*> Harness::alerts() {
  std::vector<AlertView*> out;
  for (auto& p : window().alertLayer().panels()) {
    if (auto* a = dynamic_cast<AlertView*>(p.get())) out.push_back(a);
  }
  return out;
}

bool Harness::press(std::string_view buttonTitle) {
  // Taps the first button of the topmost panel whose title matches. The result is false when there
  // is no panel, no match, or the tap missed.
  AlertPanel* panel = topPanel();
  if (!panel) return false;
  auto keep = panel->shared_from_this();
  for (int i = 0; i < panel->numberOfButtons(); ++i) {
    if (panel->buttonTitleAtIndex(i) != buttonTitle) continue;
    Button* b = panel->buttonView(i);
    return b && tap(*b);
  }
  return false;
}

bool Harness::typeInAlert(std::string_view text) {
  AlertView* a = alert();
  TextField* f = a ? a->textFieldAtIndex(0) : nullptr;
  return f && type(*f, text);
}

std::string Harness::screens() const { return describeScreens(app_->keyWindow()); }

}  // namespace ui::test
