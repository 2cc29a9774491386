/*
 * Builds the region panel in code and closes it. loadFromInterface makes a white 320 x 256 panel
 * with a translucent black toolbar across the top, the two bar button items on it, and the picker
 * filling the rest. Both items share one handler that calls cancelPicker. cancelPicker reports the
 * item's tag to the delegate and then removes the panel.
 */
#include "widgets/RegionView.h"

#include "platform/runloop/ThreadChecker.h"

RegionView::RegionView(ui::Rect frame) : ui::View(frame) {}

std::shared_ptr<RegionView> RegionView::loadFromInterface() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto panel = std::make_shared<RegionView>(ui::Rect(0, 0, kWidth, kHeight));
  panel->setBackgroundColor(ui::Color::white());

  auto toolbar = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kToolbarHeight));
  toolbar->setBackgroundColor(ui::Color::black().withAlpha(0.8));
  toolbar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  panel->addSubview(toolbar);

  // The handler holds the panel weakly so that the items the panel owns don't keep it alive; once
  // the panel is gone a tap does nothing. The pointer is to View, hence the static cast back.
  std::weak_ptr<View> weak = panel;
  auto close = [weak](ui::BarButtonItem& item) {
    if (auto self = std::static_pointer_cast<RegionView>(weak.lock())) self->cancelPicker(item);
  };
  panel->barbtn_cancel_ = ui::BarButtonItem::withTitle("取消", ui::BarButtonItem::Style::Bordered, close);
  panel->barbtn_cancel_->setTag(kCancelTag);
  panel->barbtn_done_ = ui::BarButtonItem::withTitle("确定", ui::BarButtonItem::Style::Done, close);
  panel->barbtn_done_->setTag(kDoneTag);
  auto cancelView = panel->barbtn_cancel_->makeView();
  cancelView->setFrame({6, 7, 60, 30});
  toolbar->addSubview(cancelView);
  auto doneView = panel->barbtn_done_->makeView();
  // 320 - 66 = 254, so the 60-point button ends 6 points from the right edge, mirroring the cancel
  // button; the flexible left margin keeps it there when the toolbar widens.
  doneView->setFrame({kWidth - 66, 7, 60, 30});
  doneView->setAutoresizingMask(ui::kAutoresizingFlexibleLeftMargin);
  toolbar->addSubview(doneView);

  // The picker starts under the toolbar: y 44 and height 256 - 44 = 212.
  panel->pickerView_ =
      std::make_shared<RegionPickerView>(ui::Rect(0, kToolbarHeight, kWidth, kHeight - kToolbarHeight));
  panel->pickerView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  panel->addSubview(panel->pickerView_);
  return panel;
}

void RegionView::cancelPicker(const ui::BarButtonItem& sender) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The panel may be the last owner of itself once it leaves its superview.
  auto keep = shared_from_this();
  // The delegate hears the tag while the panel is still in its superview; removal comes after.
  if (auto d = delegate()) d->didCancelPicker(sender.tag());
  removeFromSuperview();
}
