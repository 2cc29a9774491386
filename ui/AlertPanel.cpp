/*
 * Implements the alert layer that stacks modal panels over a window, the panel base class that
 * owns the button titles and the show and dismiss sequence, and the two concrete panels: a centred
 * alert and a sheet anchored to the bottom of the window. showOn builds the panel's view from the
 * window bounds, keeps a weak link to the window and pushes the panel onto that window's alert
 * layer, which shows only the topmost panel and hides itself when empty. A button press or
 * dismissWithClickedButtonIndex goes through dismiss, which calls the subclass hooks
 * reportClicked, reportWillDismiss and reportDidDismiss in that order around removing the panel
 * from the layer. Panels must be owned by a shared_ptr, because showOn, the button targets and
 * dismiss all work through weak_from_this and shared_from_this.
 */
#include "ui/AlertPanel.h"

#include <algorithm>
#include <cstdio>

#include "platform/core/Text.h"
#include "ui/ActionSheet.h"
#include "ui/AlertLayer.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/TextMeasurer.h"
#include "ui/Timing.h"
#include "ui/Window.h"
#include "ui/detail/Appearance.h"

namespace ui {

namespace {

// Callers size the frame with textHeight, so a wrapped title or message fits its label without a
// second measurement.
std::shared_ptr<Label> makeLabel(const std::string& text, Rect frame, Font font, TextAlignment alignment) {
  auto label = std::make_shared<Label>(frame, text);
  label->setFont(std::move(font));
  label->setTextAlignment(alignment);
  label->setNumberOfLines(0);
  return label;
}

// The height a wrapped text takes in a box of the given width, as the measurer lays it out.
double textHeight(const std::string& text, const Font& font, double width) {
  // Empty text measures 0 without calling the measurer.
  if (text.empty()) return 0;
  return sizeWithFont(text, font, {width, kUnlimitedTextExtent}, LineBreakMode::WordWrap).height;
}

}  // namespace

// ---- AlertLayer ----

AlertLayer::AlertLayer(Rect frame) : View(frame) {
  // The dim view covers the layer's whole frame; layoutSubviews keeps it matched when the bounds
  // change later.
  dim_ = std::make_shared<View>(Rect({0, 0}, frame.size));
  dim_->setBackgroundColor(Color::gray(0, 0.4));
  addSubview(dim_);
  // The layer stays hidden until update sees at least one panel.
  setHidden(true);
}

void AlertLayer::push(std::shared_ptr<AlertPanel> panel) {
  detail::assertMainThread("AlertLayer::push");
  // A null panel, or one already in the stack, is ignored, so a panel appears at most once.
  if (!panel || std::find(panels_.begin(), panels_.end(), panel) != panels_.end()) return;
  panels_.push_back(panel);
  // The view is added before update runs, so update can hide it at once if it is not the topmost
  // panel.
  if (panel->view_) addSubview(panel->view_);
  update();
}

void AlertLayer::remove(const AlertPanel& panel) {
  auto it = std::find_if(panels_.begin(), panels_.end(), [&](auto& p) { return p.get() == &panel; });
  if (it == panels_.end()) return;
  // The local copy keeps the panel alive while its view is detached and its window link cleared,
  // even when the layer held the last reference.
  auto keep = *it;
  panels_.erase(it);
  if (keep->view_) keep->view_->removeFromSuperview();
  keep->window_.reset();
  update();
}

void AlertLayer::update() {
  // Only the last pushed panel's view is shown: with three panels, views 0 and 1 are hidden and
  // view 2 is visible.
  for (std::size_t i = 0; i < panels_.size(); ++i) {
    if (auto& v = panels_[i]->view_) v->setHidden(i + 1 != panels_.size());
  }
  setHidden(panels_.empty());
}

void AlertLayer::layoutSubviews() {
  if (dim_) dim_->setFrame(bounds());
}

// ---- AlertPanel ----

AlertPanel::AlertPanel(std::string title) : title_(std::move(title)) {}

AlertPanel::~AlertPanel() = default;

void AlertPanel::setTitle(std::string title) { title_ = std::move(title); }

std::string AlertPanel::buttonTitleAtIndex(int index) const {
  // Out-of-range indices, including -1, give an empty title.
  if (index < 0 || index >= numberOfButtons()) return "";
  return buttons_[static_cast<std::size_t>(index)];
}

int AlertPanel::addButtonWithTitle(std::string title) {
  buttons_.push_back(std::move(title));
  // The new button's index is the old count, so with two buttons already present this returns 2.
  return numberOfButtons() - 1;
}

void AlertPanel::setCancelButtonIndex(int index) {
  // An out-of-range index sets -1 instead of keeping an index that names no button.
  cancelIndex_ = (index >= 0 && index < numberOfButtons()) ? index : -1;
}

Button* AlertPanel::buttonView(int index) const {
  // Entries exist only after buildView made them; before the panel is shown, or for an index never
  // built, this is nullptr.
  if (index < 0 || static_cast<std::size_t>(index) >= buttonViews_.size()) return nullptr;
  return buttonViews_[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<Button> AlertPanel::makeButtonView(int index, Rect frame) {
  auto button = std::make_shared<Button>(frame, ButtonType::RoundedRect);
  button->setTitle(buttonTitleAtIndex(index));
  // The target holds only a weak reference, so a button does not keep its panel alive and a press
  // after the panel is gone does nothing.
  std::weak_ptr<AlertPanel> weakSelf = weak_from_this();
  button->addTarget(ControlEvent::TouchUpInside, [weakSelf, index](Control&) {
    if (auto self = weakSelf.lock()) self->pressed(index);
  });
  // Views may be built out of index order (the alert builds its cancel button last), so the vector
  // grows to the highest index and unbuilt slots stay null.
  if (static_cast<std::size_t>(index) >= buttonViews_.size())
    buttonViews_.resize(static_cast<std::size_t>(index) + 1);
  buttonViews_[static_cast<std::size_t>(index)] = button;
  return button;
}

void AlertPanel::showOn(Window& window) {
  detail::assertMainThread("AlertPanel::show");
  auto self = weak_from_this().lock();
  // Without a shared owner the panel cannot be pushed onto the layer, so showing is refused with a
  // message on stderr.
  if (!self) {
    std::fprintf(stderr, "ui: %s \"%s\" must be made with std::make_shared to be shown\n",
                 className().c_str(), title_.c_str());
    return;
  }
  if (isVisible()) return;
  // Old button views are dropped before buildView makes a fresh set for this window's bounds.
  buttonViews_.clear();
  view_ = buildView(window.bounds());
  window_ = window.weak_from_this();
  window.alertLayer().push(self);
}

// A real press reports the click first; dismissWithClickedButtonIndex passes clicked = false, so a
// programmatic dismiss reports no click.
void AlertPanel::pressed(int index) { dismiss(index, true, true); }

void AlertPanel::dismissWithClickedButtonIndex(int index, bool animated) { dismiss(index, animated, false); }

void AlertPanel::dismiss(int index, bool animated, bool clicked) {
  detail::assertMainThread("AlertPanel::dismiss");
  // dismissing_ makes a second dismiss during the callbacks, or during the animated delay, return
  // at once.
  if (dismissing_ || !isVisible()) return;
  // Holds the panel alive through the delegate calls, the layer removal and the delayed
  // did-dismiss closure.
  auto keep = shared_from_this();
  if (clicked) reportClicked(index);
  if (dismissing_ || !isVisible()) return;  // the click handler dismissed it already
  dismissing_ = true;
  // Will-dismiss runs while the panel is still on the layer; did-dismiss runs after removal.
  reportWillDismiss(index);
  if (auto w = window_.lock()) static_cast<Window&>(*w).alertLayer().remove(*this);
  window_.reset();
  // Subclass hook after leaving the window; the alert uses it to detach its text fields.
  didLeave();
  if (animated) {
    // When animated, did-dismiss waits kDismissDuration and dismissing_ stays true until then.
    scheduleAfter(kDismissDuration, [keep, index] {
      keep->dismissing_ = false;
      keep->reportDidDismiss(index);
    });
  } else {
    dismissing_ = false;
    reportDidDismiss(index);
  }
}

std::string AlertPanel::describe() const {
  // For an alert titled "T" with buttons OK and Cancel this gives: ClassName "T" [OK, Cancel].
  std::string out = className() + " \"" + title_ + "\" [";
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (i) out += ", ";
    out += buttons_[i];
  }
  return out + "]";
}

// ---- AlertView ----

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : AlertPanel(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
  // The cancel title is added first so it gets index 0 and the other titles follow from 1.
  if (cancelButtonTitle) cancelIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
  for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

void AlertView::setMessage(std::string message) { message_ = std::move(message); }

void AlertView::setAlertViewStyle(Style style) {
  style_ = style;
  // Fields are rebuilt from scratch on every style change, so text typed into earlier fields is
  // dropped.
  fields_.clear();
  if (style == Style::Default) return;
  auto first = std::make_shared<TextField>(Rect(0, 0, 238, 30));
  first->setBorderStyle(TextBorderStyle::Line);
  // Field counts: one for SecureTextInput and PlainTextInput, two for LoginAndPasswordInput, three
  // for LoginPasswordAndDomainInput; only the first field of SecureTextInput is secure.
  first->setSecureTextEntry(style == Style::SecureTextInput);
  fields_.push_back(first);
  if (style == Style::LoginAndPasswordInput || style == Style::LoginPasswordAndDomainInput) {
    auto second = std::make_shared<TextField>(Rect(0, 0, 238, 30));
    second->setBorderStyle(TextBorderStyle::Line);
    // The password field of both login styles is always secure.
    second->setSecureTextEntry(true);
    fields_.push_back(second);
  }
  if (style == Style::LoginPasswordAndDomainInput) {
    auto third = std::make_shared<TextField>(Rect(0, 0, 238, 30));
    third->setBorderStyle(TextBorderStyle::Line);
    fields_.push_back(third);
  }
}

TextField* AlertView::textFieldAtIndex(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return nullptr;
  return fields_[static_cast<std::size_t>(index)].get();
}

int AlertView::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    // Cancel at 0 with two others gives 1; no cancel gives 0; a lone cancel button gives -1.
    if (i != cancelIndex_) return i;
  }
  return -1;
}

void AlertView::show() {
  Application* app = Application::current();
  if (!app) return;  // no application: no window to show on
  // self stays null for an alert not owned by a shared_ptr; showOn then refuses and no
  // presentation callback runs.
  auto self = std::static_pointer_cast<AlertView>(weak_from_this().lock());
  if (self && !isVisible()) {
    if (auto d = delegate()) d->willPresentAlertView(*this);
  }
  // Captured so didPresentAlertView runs only when this call made the alert visible, not on a
  // repeated show.
  const bool wasVisible = isVisible();
  showOn(app->keyWindow());
  if (!self || wasVisible || !isVisible()) return;
  // The first text field takes keyboard focus once the alert is on screen.
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
  if (auto d = delegate()) d->didPresentAlertView(*this);
}

std::shared_ptr<View> AlertView::buildView(const Rect& windowBounds) {
  const double width = 270;
  auto box = std::make_shared<View>(Rect(0, 0, width, 100));
  box->setBackgroundColor(Color::gray(0.97));
  box->layer().setCornerRadius(8);
  box->setClipsToBounds(true);
  // Trace with a title measuring 22 and two buttons: y goes 18, 44 after the title, 58 after the
  // 14 gap and 102 after the buttons, giving a 270 by 102 box.
  double y = 18;
  if (!title().empty()) {
    // The title gets at least 22 points even when it measures shorter.
    const double h = std::max(22.0, textHeight(title(), Font::boldSystem(17), width - 32));
    box->addSubview(makeLabel(title(), {16, y, width - 32, h}, Font::boldSystem(17), TextAlignment::Center));
    y += h + 4;
  }
  if (!message_.empty()) {
    const double h = textHeight(message_, Font::system(15), width - 32);
    box->addSubview(makeLabel(message_, {16, y, width - 32, h}, Font::system(15), messageAlignment_));
    y += h + 4;
  }
  for (auto& field : fields_) {
    y += 4;
    field->setFrame({16, y, width - 32, 30});
    box->addSubview(field);
    y += 30;
  }
  y += 14;
  const int n = numberOfButtons();
  // Exactly two buttons sit side by side in index order, wherever the cancel button is.
  if (n == 2) {
    box->addSubview(makeButtonView(0, {0, y, width / 2, 44}));
    box->addSubview(makeButtonView(1, {width / 2, y, width / 2, 44}));
    y += 44;
  } else {
    for (int i = 0; i < n; ++i) {
      // With any other count the cancel button is skipped here and placed last, at the bottom.
      if (i == cancelIndex_) continue;
      box->addSubview(makeButtonView(i, {0, y, width, 44}));
      y += 44;
    }
    if (cancelIndex_ >= 0) {
      box->addSubview(makeButtonView(cancelIndex_, {0, y, width, 44}));
      y += 44;
    }
  }
  // The height is known only after every row is placed, so the box is centred on the window's
  // midpoint at the end.
  box->setFrame({windowBounds.midX() - width / 2, windowBounds.midY() - y / 2, width, y});
  return box;
}

void AlertView::reportClicked(int index) {
  if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
  if (onClicked) {
    // The closure is copied before the call so a handler that reassigns onClicked does not destroy
    // the function while it runs.
    auto f = onClicked;
    f(*this, index);
  }
}

void AlertView::reportWillDismiss(int index) {
  if (auto d = delegate()) d->willDismissWithButtonIndex(*this, index);
}

void AlertView::reportDidDismiss(int index) {
  if (auto d = delegate()) d->didDismissWithButtonIndex(*this, index);
  if (onDidDismiss) {
    // Copied for the same reason as in reportClicked; the delegate still runs first.
    auto f = onDidDismiss;
    f(*this, index);
  }
}

void AlertView::didLeave() {
  // The fields belong to the alert, not to the built box, so they are detached here and can be
  // placed again in a later buildView.
  for (auto& f : fields_) f->removeFromSuperview();
}

std::string AlertView::describe() const {
  // Adds the message after the title; for example: AlertView "T" "M" [OK].
  std::string out = className() + " \"" + title() + "\" \"" + message_ + "\" [";
  for (int i = 0; i < numberOfButtons(); ++i) {
    if (i) out += ", ";
    out += buttonTitleAtIndex(i);
  }
  return out + "]";
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : AlertPanel(title.value_or("")), delegate_(std::move(delegate)) {
  // Indices follow the add order: destructive "Delete", others "A" and "B", then a cancel title
  // give 0, 1, 2 and 3.
  if (destructiveButtonTitle) destructiveIndex_ = addButtonWithTitle(std::move(*destructiveButtonTitle));
  for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
  if (cancelButtonTitle) cancelIndex_ = addButtonWithTitle(std::move(*cancelButtonTitle));
}

void ActionSheet::setDestructiveButtonIndex(int index) {
  // Out-of-range indices clear the destructive mark to -1.
  destructiveIndex_ = (index >= 0 && index < numberOfButtons()) ? index : -1;
}

int ActionSheet::firstOtherButtonIndex() const {
  for (int i = 0; i < numberOfButtons(); ++i) {
    // Skips both the cancel and the destructive button.
    if (i != cancelIndex_ && i != destructiveIndex_) return i;
  }
  return -1;
}

void ActionSheet::showInView(View& view) {
  // A view with no window falls back to the application's key window.
  Window* w = view.window();
  if (!w) {
    Application* app = Application::current();
    if (!app) return;  // no application: no window to show on
    w = &app->keyWindow();
  }
  showOn(*w);
}

std::shared_ptr<View> ActionSheet::buildView(const Rect& windowBounds) {
  // The sheet spans the full window width and is anchored to the bottom.
  const double width = windowBounds.width();
  auto box = std::make_shared<View>(Rect(0, 0, width, 100));
  box->setBackgroundColor(Color::gray(0.9));
  double y = 8;
  if (!title().empty()) {
    const double h = std::max(22.0, textHeight(title(), Font::system(13), width - 32));
    box->addSubview(makeLabel(title(), {16, y, width - 32, h}, Font::system(13), TextAlignment::Center));
    y += h + 8;
  }
  for (int i = 0; i < numberOfButtons(); ++i) {
    // The cancel button gets an extra 8-point gap above it. Trace with two buttons and cancel at
    // 1: y goes 8, 56, 64 before cancel, then 112, and 116 after the final 4.
    if (i == cancelIndex_) y += 8;
    box->addSubview(makeButtonView(i, {8, y, width - 16, 44}));
    y += 44 + 4;
  }
  y += 4;
  // With that trace the frame starts at maxY minus 116, so the sheet's bottom meets the window's
  // bottom.
  box->setFrame({0, windowBounds.maxY() - y, width, y});
  return box;
}

void ActionSheet::reportClicked(int index) {
  if (auto d = delegate()) d->clickedButtonAtIndex(*this, index);
  if (onClicked) {
    // The closure is copied before the call so a handler that reassigns onClicked does not destroy
    // the running function.
    auto f = onClicked;
    f(*this, index);
  }
}

void ActionSheet::reportWillDismiss(int index) {
  if (auto d = delegate()) d->willDismissWithButtonIndex(*this, index);
}

void ActionSheet::reportDidDismiss(int index) {
  if (auto d = delegate()) d->didDismissWithButtonIndex(*this, index);
  if (onDidDismiss) {
    // Copied before the call, as in reportClicked; the delegate runs first.
    auto f = onDidDismiss;
    f(*this, index);
  }
}

}  // namespace ui
