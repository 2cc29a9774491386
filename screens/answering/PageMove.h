#pragma once
// PageMove: the move from one page of the strip (PageStrip) to the next or the one before.
//
// Buttons (nextClick, previousClick): at the set's last or first question the toast "已经是最后一题" or
// "已经是第一题", and nothing moves. Otherwise the screen takes no touches, the view left behind is given
// the question beyond the new neighbour (rightSlide, leftSlide: recycling, the view put 640 points from
// where the move began), and the offset moves at 2 points a millisecond until a whole page (320) is
// passed: the steps of 2 points a 0.001 s timer would have made by then, counted from the time passed
// (the first step at the click), moved once a frame in the window, on each 0.001 s tick headless.
//
// Swipes (the strip's scroll view): a drag that goes more than 310 points from where it began pages at
// once, unless a full build is loading or another screen was opened from here (isTouch, until the next
// move); a shorter one that lets go elsewhere than where it began pages when the scroll view settles on
// the next page (scrollLoad); a drag brought back to its start changes nothing.
//
// Keys (KeyboardFocus: Left, Right) page the strip's scroll view by itself, as a swipe that settles does,
// without a drag: the move recycles as scrollLoad does, from where the move before ended.
//
// After each move (animationFinish) the screen hears of it (finished: its bars, the question on show,
// the group instructions, the last-learning record); touches come back once no page is loading (else the
// strip's last load brings them back).
//
// Main thread. Made with std::make_shared by the screen that owns it, with the strip it moves (which
// outlives it); the move's timer ends with it.

#include <functional>
#include <memory>

#include "screens/answering/PageStrip.h"
#include "ui/FrameTimer.h"
#include "ui/ScrollView.h"

class PageMove : public std::enable_shared_from_this<PageMove> {
 public:
  static constexpr double kSwipeThreshold = 310;
  static constexpr double kMoveStep = 2;
  static constexpr double kMoveInterval = 0.001;
  static constexpr const char* kFirstQuestion = "已经是第一题";
  static constexpr const char* kLastQuestion = "已经是最后一题";

  // What the move tells the screen that holds it.
  struct Events {
    std::function<void(bool enabled)> touches;  // the screen takes touches, or none
    std::function<void()> finished;             // a move has ended at the strip's current index
  };

  PageMove(PageStrip& strip, Events events);
  ~PageMove();
  PageMove(const PageMove&) = delete;
  PageMove& operator=(const PageMove&) = delete;

  double currentX() const { return currentX_; }
  int scrollSlide() const { return scrollSlide_; }
  bool isTouch() const { return isTouch_; }
  // Another screen opened from here: swipes are ignored until the next move.
  void setIsTouch(bool isTouch) { isTouch_ = isTouch; }
  // A full build: a move under way ends where it stands, and the next starts from `x`.
  void stop(double x);

  // ---- the steps ----
  void nextClick();
  void previousClick();
  void rightSlide(int index);
  void leftSlide(int index);
  void rightAnimation(double now);
  void leftAnimation(double now);
  void slideTo(double now);
  void animationFinish();
  void scrollLoad();

  // ---- the strip's scroll view ----
  void scrollViewWillBeginDragging(ui::ScrollView& scrollView);
  void scrollViewDidScroll(ui::ScrollView& scrollView);
  void scrollViewDidEndDragging(ui::ScrollView& scrollView);
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView);

 private:
  void startMove(bool forward);
  void setInteraction(bool enabled);  // the strip scrolls and the screen takes touches, or neither

  PageStrip& strip_;
  Events events_;
  double currentX_ = 0;  // the offset at which the move under way began, or the last one ended
  double scrollX_ = 0;   // the offset after a drag
  int scrollSlide_ = 0;  // points moved so far by a button move
  std::shared_ptr<ui::FrameTimer> timerScroll_;
  double moveStart_ = 0;  // clock time of the move's first step
  bool isDidScroll_ = false;
  bool isTouch_ = false;
};
