/*
 * Builds a screen of two buttons, each of which pushes the web page screen onto the current
 * navigation stack with its own title and a percent-escaped site address. loadView makes both
 * buttons through siteButton and wires their taps through a weak reference to the screen. Both tap
 * handlers end in openSite. openSite asks the factory for the web page screen by identifier, and
 * returns without doing anything when it gets no screen of that type or this screen has no
 * navigation controller.
 */
#include "screens/settings/ExamInfoViewController.h"

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/URL.h"
#include "screens/settings/ExamWebSiteViewController.h"
#include "screens/settings/SiteAddresses.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"

namespace {

// Makes a rounded teal button with the title in white and a small centred detail line near its
// bottom edge. The label is 18 high and sits 22 above the bottom, so a 90-high button puts it at y
// 68.
std::shared_ptr<ui::Button> siteButton(ui::Rect frame, const char* title, const char* detail) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(ui::Color::white());
  button->setBackgroundColor(ui::Color::rgb255(46, 156, 143));
  button->layer().setCornerRadius(8);
  auto label = std::make_shared<ui::Label>(ui::Rect(0, frame.height() - 22, frame.width(), 18), detail);
  label->setTextColor(ui::Color::rgb255(220, 240, 236));
  label->setFont(ui::Font::system(12));
  label->setTextAlignment(ui::TextAlignment::Center);
  // The label takes no touches, so a tap on the detail text still reaches the button.
  label->setUserInteractionEnabled(false);
  button->addSubview(label);
  return button;
}

}  // namespace

ExamInfoViewController::ExamInfoViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ExamInfoViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::rgb255(244, 244, 244));
  examInfoButton_ = siteButton(ui::Rect(30, 40, 260, 90), kNewsTitle, "考试动态、政策与报名资讯");
  productButton_ = siteButton(ui::Rect(30, 160, 260, 90), kProductTitle, "更多题库与学习产品");
  const auto weak = ui::weakScreen(*this);
  // Only a weak reference is captured. Once the screen is gone, lock() yields nothing and a tap
  // does nothing.
  examInfoButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->btnExamInfoWS();
  });
  productButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->btnProductWS();
  });
  root->addSubview(examInfoButton_);
  root->addSubview(productButton_);
  setView(root);
}

void ExamInfoViewController::btnExamInfoWS() { openSite(kNewsTitle, SiteAddresses::newsSite()); }

void ExamInfoViewController::btnProductWS() { openSite(kProductTitle, SiteAddresses::makerSite()); }

void ExamInfoViewController::openSite(const std::string& title, const std::string& address) {
  // dynamic_pointer_cast yields null when the identifier builds nothing or builds a screen of
  // another type. The null check below catches both cases.
  auto screen = std::dynamic_pointer_cast<ExamWebSiteViewController>(
      context_->factory().instantiateViewControllerWithIdentifier(ExamWebSiteViewController::kIdentifier));
  ui::NavigationController* nav = navigationController();
  if (!screen || !nav) return;
  screen->setTitle(title);
  // The address is escaped here, so SiteAddresses can return it unescaped.
  screen->setSUrl(core::addingPercentEscapes(address));
  nav->pushViewController(screen, true);
}
