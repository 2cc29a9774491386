/*
 * Builds the footer's label, arrow and spinner, then runs a three-state machine (normal, pulling,
 * loading) driven by the scroll events the list screen forwards. setState sets the text, arrow and
 * spinner for each state. The scroll handlers choose transitions by comparing the visible bottom
 * with the content end plus kTriggerDistance. A trigger lengthens the content and records both the
 * added amount and the resulting height, so the finish call can undo exactly that amount.
 */
#include "widgets/LoadMoreFooterView.h"

#include <numbers>

#include "platform/core/Bundle.h"
#include "platform/runloop/ThreadChecker.h"

// ---- the small activity indicator ----

LoadMoreActivityIndicator::LoadMoreActivityIndicator()
    : ActivitySpinner(
          kSize,
          {.spokes = 8, .colour = ui::Color::gray(), .fade = 0.8, .tipInset = 1, .hiddenWhenIdle = true}) {}

// ---- the footer ----

LoadMoreFooterView::LoadMoreFooterView(ui::Rect frame) : ui::View(frame) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Flexible width lets the footer stretch with the list; the label gets the same mask.
  setAutoresizingMask(ui::kAutoresizingFlexibleWidth);

  statusLabel_ = std::make_shared<ui::Label>(ui::Rect(0, 12, frame.width(), 20));
  statusLabel_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  statusLabel_->setFont(ui::Font::boldSystem(13));
  statusLabel_->setTextColor(ui::Color::darkGray());
  statusLabel_->setShadow(ui::Color::gray(0.9), {0, 1});
  statusLabel_->setBackgroundColor(ui::Color::clear());
  statusLabel_->setTextAlignment(ui::TextAlignment::Center);
  addSubview(statusLabel_);

  // The arrow is a bare 30 x 55 view at x 25; only its transform and hidden flag ever change.
  arrowImage_ = std::make_shared<ui::View>(ui::Rect(25, 0, 30, 55));
  arrowImage_->setBackgroundColor(ui::Color::clear());
  arrowImage_->setUserInteractionEnabled(false);
  addSubview(arrowImage_);

  activityView_ = std::make_shared<LoadMoreActivityIndicator>();
  // The spinner sits in the arrow's column, which is free while loading because the arrow is
  // hidden then.
  activityView_->setFrame({25, 22, LoadMoreActivityIndicator::kSize, LoadMoreActivityIndicator::kSize});
  addSubview(activityView_);

  // state_ is still 0 here, so the normal branch runs without the animated turn back.
  setState(kStateNormal);
}

void LoadMoreFooterView::setState(int state) {
  VD_DCHECK_ON_MAIN_THREAD();
  switch (state) {
    case kStatePulling:
      statusLabel_->setText(core::localized("松开即可加载更多..."));
      // Turning by pi flips the arrow over 0.18 s to show that letting go will load.
      ui::View::animate(kArrowAnimationDuration,
                        [this] { arrowImage_->setTransform(ui::Transform::rotation(std::numbers::pi)); });
      break;
    case kStateNormal:
      // The animated turn back runs only when leaving pulling. The block below then shows the
      // arrow upright without animation, so coming from loading it reappears at once.
      if (state_ == kStatePulling) {
        ui::View::animate(kArrowAnimationDuration,
                          [this] { arrowImage_->setTransform(ui::Transform::identity()); });
      }
      statusLabel_->setText(core::localized("上拉即可加载更多..."));
      activityView_->stopAnimating();
      ui::View::performWithoutAnimation([this] {
        arrowImage_->setHidden(false);
        arrowImage_->setTransform(ui::Transform::identity());
      });
      break;
    case kStateLoading:
      statusLabel_->setText(core::localized("加载中..."));
      activityView_->startAnimating();
      ui::View::performWithoutAnimation([this] { arrowImage_->setHidden(true); });
      break;
    default:
      break;
  }
  // state_ is stored only after the switch so that the normal branch can read the previous state;
  // any value outside 3 to 5 is stored without touching the views.
  state_ = state;
}

bool LoadMoreFooterView::dataSourceIsLoading() {
  auto d = delegate();
  // With no delegate, no page counts as loading.
  return d ? d->loadMoreTableFooterDataSourceIsLoading(*this) : false;
}

double LoadMoreFooterView::bottomOf(const ui::ScrollView& scrollView) {
  // The visible bottom edge in content coordinates, e.g. offset 500 with a 400-point frame gives
  // 900.
  return scrollView.contentOffset().y + scrollView.frame().height();
}

void LoadMoreFooterView::loadMoreScrollViewDidScroll(ui::ScrollView& scrollView) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Only a live drag changes state; scrolling after release and any scroll while loading are
  // ignored.
  if (state_ == kStateLoading || !scrollView.isDragging()) return;
  const bool loading = dataSourceIsLoading();
  const double bottom = bottomOf(scrollView);
  const double end = scrollView.contentSize().height;
  // With content 1000 the threshold is 1060: a bottom of 1070 moves normal to pulling, and 1050
  // moves pulling back to normal (only with a positive offset); exactly 1060 keeps either state.
  if (state_ == kStatePulling && bottom < end + kTriggerDistance && scrollView.contentOffset().y > 0 &&
      !loading) {
    setState(kStateNormal);
  } else if (state_ == kStateNormal && bottom > end + kTriggerDistance && !loading) {
    setState(kStatePulling);
  }
}

void LoadMoreFooterView::loadMoreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A load under way takes no second trigger: it would ask for the page twice and lengthen the
  // content twice.
  if (state_ == kStateLoading) return;
  const bool loading = dataSourceIsLoading();
  const double end = scrollView.contentSize().height;
  // Letting go needs the bottom strictly past end + 60, and no load under way in the data source.
  if (!(bottomOf(scrollView) > end + kTriggerDistance) || loading) return;
  if (auto d = delegate()) d->loadMoreTableFooterDidTriggerRefresh(*this);
  // The delegate is called first, so during its call the footer still shows the pulling state.
  setState(kStateLoading);
  // The delegate may have laid the content out anew: lengthen what is there now.
  const double height = scrollView.contentSize().height + kTriggerDistance;
  scrollView.setContentSize({scrollView.frame().width(), height});
  addedHeight_ = kTriggerDistance;
  paddedContentHeight_ = height;
}

void LoadMoreFooterView::loadMoreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& scrollView) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Give back only what the trigger added, and only while the content still has it: a list laid out
  // anew meanwhile (a reload sets the content size from its rows) has dropped it already, and a call
  // without a trigger has nothing to give back.
  if (addedHeight_ > 0 && scrollView.contentSize().height == paddedContentHeight_) {
    scrollView.setContentSize({scrollView.frame().width(), scrollView.contentSize().height - addedHeight_});
  }
  // Both records are cleared either way, so a repeated finish call gives nothing back.
  addedHeight_ = 0;
  paddedContentHeight_ = 0;
  setState(kStateNormal);
}
