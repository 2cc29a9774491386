/*
 * Lays a dimmed overlay with a centred white panel over the window and shows the session's notices
 * in it, one at a time. viewDidLoad reads the notices, sets up the next button according to their
 * count and shows the first. Each call of loadInformView shows the notice at ifmCount_ and
 * advances it, so the counter is both the shown count and the next index. The close button takes
 * the overlay away through removeView.
 */
#include "screens/settings/InformViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"

InformViewController::InformViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void InformViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::gray(0, 0.5));
  const ui::Size size = root->bounds().size;
  // The panel is 300 tall, centred vertically with 20-point side margins, and its flexible top and
  // bottom margins keep it centred when the height changes.
  informView_ = std::make_shared<ui::View>(ui::Rect(20, (size.height - 300) / 2, size.width - 40, 300));
  informView_->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin | ui::kAutoresizingFlexibleBottomMargin);
  informView_->setBackgroundColor(ui::Color::white());
  const double w = informView_->bounds().size.width;
  lab_title_ = std::make_shared<ui::Label>(ui::Rect(15, 10, w - 30, 30));
  lab_title_->setTextAlignment(ui::TextAlignment::Center);
  informView_->addSubview(lab_title_);
  inform_textView_ = std::make_shared<ui::TextView>(ui::Rect(15, 45, w - 30, 195));
  inform_textView_->setFont(ui::Font::system(15));
  informView_->addSubview(inform_textView_);
  btn_close_ = std::make_shared<ui::Button>(ui::Rect(15, 250, (w - 40) / 2, 38));
  // The two buttons split the panel width less 40: on a 280-wide panel each is 120 wide, at x 15
  // and x 145, leaving a 10-point gap.
  btn_confirm_ = std::make_shared<ui::Button>(ui::Rect(25 + (w - 40) / 2, 250, (w - 40) / 2, 38));
  for (const auto& [button, title] : {std::pair{btn_close_, kCloseTitle}, std::pair{btn_confirm_, kNextTitle}}) {
    button->setTitle(title);
    button->setTitleColor(ui::Color::white());
    button->setBackgroundColor(ui::Color::rgb255(0, 140, 215));
    button->layer().setCornerRadius(6);
    informView_->addSubview(button);
  }
  btn_close_->addTarget(ui::ControlEvent::TouchUpInside,
                        ui::whileAlive(*this, [](InformViewController& self) { self.removeView(); }));
  root->addSubview(informView_);
  setView(root);
}

void InformViewController::viewDidLoad() {
  tableViewHeight_ = 0;
  ifmCount_ = 0;
  msgViewArr_ = core::Value::newArray();
  informView_->layer().setCornerRadius(10);
  inform_textView_->setEditable(false);
  const Session* session = context_->session();
  const core::Value notices = session ? session->entry("Inform") : core::Value();
  // A missing session or an entry that is not an array counts as no notices.
  informArr_ = notices.isArray() ? notices : core::Value::newArray();
  const std::size_t count = informArr_.size();
  if (count == 0) {
    btn_confirm_->setHidden(true);
    return;
  }
  // The next button is wired only when there is more than one notice; with one it is hidden and
  // that notice is shown below.
  if (count > 1) {
    btn_confirm_->addTarget(ui::ControlEvent::TouchUpInside,
                            ui::whileAlive(*this, [](InformViewController& self) { self.loadInformView(); }));
  } else {
    btn_confirm_->setHidden(true);
  }
  loadInformView();
}

void InformViewController::loadInformView() {
  const int count = static_cast<int>(informArr_.size());
  // ifmCount_ is how many notices have been shown and so the index of the next; once past the
  // last, nothing changes.
  if (ifmCount_ >= count) return;
  lab_title_->setText("通知" + std::to_string(ifmCount_ + 1));
  lab_title_->setFont(ui::Font::named("Helvetica-Bold", 16));
  lab_title_->setTextColor(ui::Color::rgb255(0, 140, 215));
  const core::Value text = informArr_[ifmCount_][1];
  // Element 1 of a notice is its text; a nil element leaves the text view empty.
  inform_textView_->setText(text.isNil() ? std::string() : text.describe());
  ifmCount_ += 1;
  // With three notices, viewDidLoad shows 通知1 (count 1), two taps show 通知2 and 通知3, and at count 3
  // the button hides.
  if (ifmCount_ == count) btn_confirm_->setHidden(true);
}

void InformViewController::removeView() {
  AppShell* app = context_->shell();
  // When it is laid over the window, the screen is removed as the window's overlay; otherwise its
  // view is only detached.
  if (app && app->window() && view().superview()) {
    app->window()->removeOverlay(*this);
    return;
  }
  view().removeFromSuperview();
}
