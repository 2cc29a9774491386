/*
 * Records animations instead of running them: property changes made inside an animate block or a
 * beginAnimations and commitAnimations pair are collected per block, then stamped with timing,
 * curve and a group number and appended to the application's AnimationLog. Blocks live on one
 * process-wide stack; recordAnimatableChange writes into the innermost block unless
 * performWithoutAnimation has suppressed it. When a block closes, any completion or did-stop
 * callback becomes a pending entry that runs on the main run loop after delay plus duration. A
 * later block that touches the same view and property marks earlier pending entries as not
 * finished. Every entry point asserts the main thread.
 */
#include "ui/Animation.h"

#include <algorithm>
#include <utility>

#include "platform/runloop/RunLoop.h"
#include "ui/Application.h"
#include "ui/Timing.h"
#include "ui/View.h"
#include "ui/detail/Appearance.h"

namespace ui {

const char* toString(AnimatableProperty property) {
  switch (property) {
    case AnimatableProperty::Frame:
      return "frame";
    case AnimatableProperty::Center:
      return "center";
    case AnimatableProperty::Bounds:
      return "bounds";
    case AnimatableProperty::Alpha:
      return "alpha";
    case AnimatableProperty::Transform:
      return "transform";
    case AnimatableProperty::BackgroundColor:
      return "backgroundColor";
    case AnimatableProperty::ShadowPath:
      return "shadowPath";
  }
  // Reached only for values outside the enum.
  return "?";
}

namespace {
template <class T>
T valueAs(const AnimationValue& v) {
  // The wrong alternative yields a default T, so fromRect on an alpha record gives an empty Rect.
  if (const T* p = std::get_if<T>(&v)) return *p;
  return T{};
}
}  // namespace

double AnimationRecord::fromDouble() const { return valueAs<double>(from); }
double AnimationRecord::toDouble() const { return valueAs<double>(to); }
Rect AnimationRecord::fromRect() const { return valueAs<Rect>(from); }
Rect AnimationRecord::toRect() const { return valueAs<Rect>(to); }
Point AnimationRecord::fromPoint() const { return valueAs<Point>(from); }
Point AnimationRecord::toPoint() const { return valueAs<Point>(to); }

// ---- AnimationLog ----

std::vector<AnimationRecord> AnimationLog::recordsFor(const View& view,
                                                      std::optional<AnimatableProperty> property) const {
  std::vector<AnimationRecord> out;
  for (const auto& r : records_) {
    if (r.view == &view && (!property || r.property == *property)) out.push_back(r);
  }
  return out;
}

std::optional<AnimationRecord> AnimationLog::last(const View& view, AnimatableProperty property) const {
  // Scans from the newest record, so the most recent animation of that property wins.
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    if (it->view == &view && it->property == property) return *it;
  }
  return std::nullopt;
}

int AnimationLog::addObserver(std::function<void(const AnimationRecord&)> observer) {
  detail::assertMainThread("AnimationLog::addObserver");
  // Ids only increase, so removing an observer never frees its id for a later one.
  const int id = nextObserver_++;
  observers_.emplace_back(id, std::move(observer));
  return id;
}

void AnimationLog::removeObserver(int id) {
  detail::assertMainThread("AnimationLog::removeObserver");
  std::erase_if(observers_, [id](auto& o) { return o.first == id; });
}

void AnimationLog::append(AnimationRecord record) {
  detail::assertMainThread("AnimationLog::append");
  if (records_.size() >= kCapacity) {
    // A full log drops its oldest quarter at once, so trimming happens in batches rather than one
    // record per append.
    records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(kCapacity / 4));
  }
  records_.push_back(std::move(record));
  const AnimationRecord& added = records_.back();
  // Observers get a copy and iterate over a copy of the list, so an observer that appends records
  // or adds or removes observers cannot invalidate what is being used.
  const AnimationRecord copy = added;
  for (auto& [id, observer] : std::vector(observers_)) {
    if (observer) observer(copy);
  }
}

AnimationLog* currentAnimationLog() {
  Application* app = Application::current();
  return app ? &app->animations() : nullptr;
}

// ---- blocks ----

namespace {

struct Block {
  // duration, delay and options are stamped onto every record when the block closes.
  double duration = 0;
  double delay = 0;
  AnimationOptions options;
  std::string id;
  bool beginCommit = false;
  std::uint64_t serial = 0;  // a begin/commit block's, for its AnimationBlock
  // A suppressed block collects nothing; insideAnimationBlock is false while it is on top.
  bool suppressed = false;
  std::function<void(bool)> completion;
  std::function<void(const std::string&, bool)> didStop;
  std::vector<AnimationRecord> records;
};

// An animation whose completion has not run yet.
struct Pending {
  std::uint64_t group = 0;
  std::vector<std::pair<const View*, AnimatableProperty>> keys;
  // Stays true unless a later block animates one of the same keys before this completion runs.
  bool finished = true;
};

std::vector<Block>& blocks() {
  // One stack for the whole process; the main-thread assertions keep it single-threaded.
  static std::vector<Block> stack;
  return stack;
}

std::vector<std::shared_ptr<Pending>>& pending() {
  static std::vector<std::shared_ptr<Pending>> list;
  return list;
}

std::uint64_t nextGroup() {
  static std::uint64_t group = 0;
  // Group numbers start at 1 and are shared by the animate blocks and the layer animations.
  return ++group;
}

double animationClockNow() { return rl::RunLoop::main().now(); }

// Closes a block: its records go to the log and its completion is scheduled.
void closeBlock(Block block) {
  // Every record of the block gets the same group and start time, so the log can tell which
  // changes moved together.
  const std::uint64_t group = nextGroup();
  const double now = animationClockNow();
  auto entry = std::make_shared<Pending>();
  entry->group = group;
  AnimationLog* log = currentAnimationLog();
  for (auto& r : block.records) {
    r.duration = block.duration;
    r.delay = block.delay;
    r.curve = block.options.curve;
    r.startTime = now;
    r.group = group;
    r.id = block.id;
    entry->keys.emplace_back(r.view, r.property);
  }
  // A later animation of the same property of the same view takes over: the earlier one does not finish.
  for (auto& p : pending()) {
    for (const auto& key : p->keys) {
      if (std::find(entry->keys.begin(), entry->keys.end(), key) != entry->keys.end()) {
        p->finished = false;
        break;
      }
    }
  }
  if (log) {
    for (auto& r : block.records) log->append(std::move(r));
  }
  // Records are logged even without callbacks; only blocks with a completion or did-stop become
  // pending, so only those can be overtaken.
  if (!block.completion && !block.didStop) return;
  pending().push_back(entry);
  auto complete = [entry, completion = std::move(block.completion), didStop = std::move(block.didStop),
                   id = std::move(block.id)] {
    detail::assertMainThread("an animation's completion");
    // The entry leaves pending() before the callbacks run, so an animation started inside a
    // completion does not mark it.
    std::erase(pending(), entry);
    if (completion) completion(entry->finished);
    if (didStop) didStop(id, entry->finished);
  };
  // A delay of 0.3 and a duration of 0.2 run the completion 0.5 seconds after the block closed.
  const double after = block.delay + block.duration;
  if (after <= 0) {
    rl::RunLoop::main().post(std::move(complete));  // the next turn of the loop, never inline
  } else {
    scheduleAfter(after, std::move(complete));
  }
}

// A change of `property` of `view` from `from` to `to`, not yet timed.
AnimationRecord changeRecord(View& view, AnimatableProperty property, AnimationValue from,
                             AnimationValue to) {
  AnimationRecord r;
  r.view = &view;
  // The weak reference lets log readers check whether the view still exists; the raw pointer
  // serves only as a key.
  r.viewRef = view.weak_from_this();
  r.property = property;
  r.from = std::move(from);
  r.to = std::move(to);
  return r;
}

// The open begin/commit block of that serial; nullptr once it was committed.
Block* openBeginCommitBlock(std::uint64_t serial) {
  // Searches the whole stack, not only the top, so a handle can still set its block while a nested
  // block is open; after commit it finds nothing and the setters do nothing.
  for (Block& block : blocks())
    if (block.beginCommit && block.serial == serial) return &block;
  return nullptr;
}

}  // namespace

namespace detail {

// Only the top block counts: a suppressed top turns recording off even inside an outer animation.
bool insideAnimationBlock() { return !blocks().empty() && !blocks().back().suppressed; }

void recordAnimatableChange(View& view, AnimatableProperty property, AnimationValue from, AnimationValue to) {
  if (!insideAnimationBlock()) return;
  auto& records = blocks().back().records;
  // Repeated changes in one block merge: alpha 1 to 0.5 then 0.5 to 0 leaves one record from 1 to
  // 0.
  for (auto& r : records) {
    if (r.view == &view && r.property == property) {
      r.to = std::move(to);
      return;
    }
  }
  records.push_back(changeRecord(view, property, std::move(from), std::move(to)));
}

void recordLayerAnimation(View& view, AnimatableProperty property, AnimationValue from, AnimationValue to,
                          double duration, AnimationCurve curve, std::string key) {
  detail::assertMainThread("a View layer animation");
  AnimationLog* log = currentAnimationLog();
  // Without an application there is no log, so the layer animation is dropped.
  if (!log) return;
  AnimationRecord r = changeRecord(view, property, std::move(from), std::move(to));
  r.duration = duration;
  r.curve = curve;
  r.startTime = animationClockNow();
  // Each layer animation gets its own group and is logged at once, outside the block stack and
  // with no completion.
  r.group = nextGroup();
  r.id = std::move(key);
  log->append(std::move(r));
}

}  // namespace detail

// ---- View's animation calls ----

void View::animate(double duration, double delay, AnimationOptions options,
                   const std::function<void()>& changes, std::function<void(bool finished)> completion) {
  detail::assertMainThread("View::animate");
  Block block;
  // Negative duration and delay are clamped to 0, which makes the completion post to the next loop
  // turn.
  block.duration = duration < 0 ? 0 : duration;
  block.delay = delay < 0 ? 0 : delay;
  block.options = options;
  blocks().push_back(std::move(block));
  if (changes) changes();
  Block done = std::move(blocks().back());
  blocks().pop_back();
  // The completion is attached after changes() ran, so a nested block cannot reach it.
  done.completion = std::move(completion);
  closeBlock(std::move(done));
}

void View::animate(double duration, const std::function<void()>& changes,
                   std::function<void(bool finished)> completion) {
  animate(duration, 0, AnimationOptions{}, changes, std::move(completion));
}

AnimationBlock View::beginAnimations(std::string animationID) {
  detail::assertMainThread("View::beginAnimations");
  static std::uint64_t lastSerial = 0;  // main thread
  Block block;
  // Begin/commit blocks default to 0.2 seconds until setAnimationDuration changes it.
  block.duration = 0.2;
  block.id = std::move(animationID);
  block.beginCommit = true;
  block.serial = ++lastSerial;
  blocks().push_back(std::move(block));
  // The returned handle finds its block again through this serial.
  return AnimationBlock(lastSerial);
}

void AnimationBlock::setAnimationDuration(double seconds) {
  detail::assertMainThread("AnimationBlock::setAnimationDuration");
  if (Block* b = openBeginCommitBlock(serial_)) b->duration = seconds < 0 ? 0 : seconds;
}

void AnimationBlock::setAnimationDelay(double seconds) {
  detail::assertMainThread("AnimationBlock::setAnimationDelay");
  if (Block* b = openBeginCommitBlock(serial_)) b->delay = seconds < 0 ? 0 : seconds;
}

void AnimationBlock::setAnimationCurve(AnimationCurve curve) {
  detail::assertMainThread("AnimationBlock::setAnimationCurve");
  if (Block* b = openBeginCommitBlock(serial_)) b->options.curve = curve;
}

void AnimationBlock::setAnimationDidStop(
    std::function<void(const std::string& animationID, bool finished)> didStop) {
  detail::assertMainThread("AnimationBlock::setAnimationDidStop");
  if (Block* b = openBeginCommitBlock(serial_)) b->didStop = std::move(didStop);
}

void View::commitAnimations() {
  detail::assertMainThread("View::commitAnimations");
  auto& stack = blocks();
  // A commit with no open begin/commit block on top is ignored, for example one made inside an
  // animate block's changes.
  if (stack.empty() || !stack.back().beginCommit) return;  // unmatched commit
  Block done = std::move(stack.back());
  stack.pop_back();
  closeBlock(std::move(done));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
  detail::assertMainThread("View::performWithoutAnimation");
  Block block;
  block.suppressed = true;
  blocks().push_back(std::move(block));
  if (changes) changes();
  // The suppressed block is popped without closeBlock, so nothing is logged and no completion is
  // scheduled.
  blocks().pop_back();
}

}  // namespace ui
