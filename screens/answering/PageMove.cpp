#include "screens/answering/PageMove.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/runloop/RunLoop.h"
#include "screens/common/FailurePresenter.h"

namespace {

double moveClockNow() { return rl::RunLoop::main().now(); }

constexpr double kPageWidth = PageStrip::kPageWidth;

}  // namespace

PageMove::PageMove(PageStrip& strip, Events events) : strip_(strip), events_(std::move(events)) {}

PageMove::~PageMove() {
  if (timerScroll_) timerScroll_->invalidate();
}

void PageMove::stop(double x) {
  if (timerScroll_) timerScroll_->invalidate();
  scrollSlide_ = 0;
  currentX_ = x;
}

void PageMove::setInteraction(bool enabled) {
  if (strip_.myScrollView()) strip_.myScrollView()->setScrollEnabled(enabled);
  if (events_.touches) events_.touches(enabled);
}

// ---------------------------------------------------------------------------------------------------
// Buttons

void PageMove::nextClick() { startMove(true); }

void PageMove::previousClick() { startMove(false); }

void PageMove::startMove(bool forward) {
  const int count = strip_.testCount();
  if (count == 0 || (timerScroll_ && timerScroll_->isValid())) return;
  scrollSlide_ = 0;
  currentX_ = strip_.myScrollView()->contentOffset().x;
  const int index = strip_.currentIndex();
  if (forward && index >= count - 1) {
    FailurePresenter::toast(kLastQuestion);
    return;
  }
  if (!forward && index <= 0) {
    FailurePresenter::toast(kFirstQuestion);
    return;
  }
  if (events_.touches) events_.touches(false);
  if (forward)
    rightSlide(index + 1);
  else
    leftSlide(index - 1);
  std::weak_ptr<PageMove> weak = weak_from_this();
  moveStart_ = moveClockNow();
  timerScroll_ = ui::FrameTimer::scheduled(kMoveInterval, [weak, forward](ui::FrameTimer& timer, double now) {
    auto self = weak.lock();
    if (!self) return timer.invalidate();
    forward ? self->rightAnimation(now) : self->leftAnimation(now);
  });
  timerScroll_->fire();
}

// The slide a move has made by `now`: the steps of kMoveStep a kMoveInterval timer would have made since
// the first one (at the click), however often the ticks come; at most a page.
void PageMove::slideTo(double now) {
  const double elapsed = std::max(0.0, now - moveStart_);
  // A hair over the step's time counts it: a tick on the interval's grid is not lost to rounding.
  const double steps = 1 + std::floor(elapsed / kMoveInterval + 1e-6);
  scrollSlide_ = static_cast<int>(std::min(kPageWidth, steps * kMoveStep));
}

void PageMove::rightAnimation(double now) {
  slideTo(now);
  strip_.myScrollView()->setContentOffset({currentX_ + scrollSlide_, 0});
  if (scrollSlide_ >= kPageWidth) {
    timerScroll_->invalidate();
    animationFinish();
  }
}

void PageMove::leftAnimation(double now) {
  slideTo(now);
  strip_.myScrollView()->setContentOffset({currentX_ - scrollSlide_, 0});
  if (scrollSlide_ >= kPageWidth) {
    timerScroll_->invalidate();
    animationFinish();
  }
}

// ---------------------------------------------------------------------------------------------------
// Recycling and the end of a move

void PageMove::rightSlide(int index) {
  isTouch_ = false;
  if (index >= strip_.testCount() - 1) return;
  for (const auto& web : strip_.webViews())
    if (web && web->frame().origin.x < currentX_) {
      strip_.setWebViewContent(index + 1, web, currentX_ + 2 * kPageWidth);
      return;
    }
}

void PageMove::leftSlide(int index) {
  isTouch_ = false;
  if (index <= 0) return;
  for (const auto& web : strip_.webViews())
    if (web && web->frame().origin.x > currentX_) {
      strip_.setWebViewContent(index - 1, web, currentX_ - 2 * kPageWidth);
      return;
    }
}

void PageMove::animationFinish() {
  // The next move starts where this one ended, whatever starts it: a key's turn (the strip's scroll view
  // paging by itself, as after a swipe) tells no beginning of its own.
  currentX_ = std::round(strip_.myScrollView()->contentOffset().x / kPageWidth) * kPageWidth;
  if (events_.finished) events_.finished();
  scrollSlide_ = 0;
  if (strip_.loadNumber() == 0) setInteraction(true);
}

void PageMove::scrollLoad() {
  isDidScroll_ = false;
  scrollX_ = strip_.myScrollView()->contentOffset().x;
  const int count = strip_.testCount();
  if (scrollX_ > currentX_ && static_cast<int>(currentX_ / kPageWidth) < count - 1)
    rightSlide(static_cast<int>(currentX_ / kPageWidth) + 1);
  else if (scrollX_ < currentX_ && currentX_ > 0)
    leftSlide(static_cast<int>(currentX_ / kPageWidth) - 1);
  // The move is done: the next one starts from here.
  currentX_ = std::round(scrollX_ / kPageWidth) * kPageWidth;
  animationFinish();
}

// ---------------------------------------------------------------------------------------------------
// Swipes

void PageMove::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
  currentX_ = scrollView.contentOffset().x;
  isDidScroll_ = false;
}

void PageMove::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Only a finger's drag pages early; the button moves pass here too.
  if (!scrollView.isDragging() || isDidScroll_ || strip_.isFirstHud() || isTouch_) return;
  // Past the threshold the page is taken; scrolling stops when the finger lifts (stopping it under the
  // finger would cancel the drag before it settles on the page).
  if (std::abs(scrollView.contentOffset().x - currentX_) > kSwipeThreshold) {
    isDidScroll_ = true;
    if (events_.touches) events_.touches(false);
  }
}

void PageMove::scrollViewDidEndDragging(ui::ScrollView& scrollView) {
  scrollX_ = scrollView.contentOffset().x;
  if (scrollX_ == currentX_) {
    isDidScroll_ = false;
    setInteraction(true);
    return;
  }
  setInteraction(false);
  if (isDidScroll_) scrollLoad();
}

void PageMove::scrollViewDidEndDecelerating(ui::ScrollView&) { scrollLoad(); }
