/*
 * Drives the e-mail verification screen. loadView builds the picture and two buttons, and
 * viewDidLoad adds the texts built from email_ together with the countdown. The buttons lead to
 * emailVerifySubmit, which opens the web-mail page in an EmailWebViewController, or to
 * reSendEmail, which asks the User service again and starts the countdown. Ticks come back through
 * timing, which locks the resend button while seconds remain, and the service's answer comes back
 * through didReSendEmail. emailType and mailboxURL pick the web-mail page from the kMailboxes
 * table.
 */
#include "screens/account/EmailVerifyViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/AppContext.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/account/EmailWebViewController.h"
#include "screens/common/FailurePresenter.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"

namespace {

// The mailbox table: 21 mail domains and the kind of web mail each has (see the header). Whole-domain
// entries first, then the three that match a part of the domain.
struct Mailbox {
  // Matched against the lower-cased domain, so entries must be lower case.
  const char* domain;
  // Takes the values 1 to 3 of mailboxURL's switch; 0 is never stored and is what no match gives.
  int kind;
  // When true the domain must equal the entry; when false the entry may appear anywhere in the
  // domain.
  bool wholeDomain;
};
constexpr Mailbox kMailboxes[] = {
    {"qq.com", 1, true},       {"163.com", 1, true},     {"126.com", 1, true},    {"yeah.net", 1, true},
    {"sina.com", 1, true},     {"sina.cn", 1, true},     {"sohu.com", 1, true},   {"139.com", 1, true},
    {"189.cn", 1, true},       {"21cn.com", 1, true},    {"tom.com", 1, true},    {"aliyun.com", 1, true},
    {"188.com", 1, true},      {"263.net", 1, true},     {"wo.cn", 1, true},      {"hotmail.com", 2, true},
    {"outlook.com", 2, true},  {"gmail.com", 3, true},   {"yahoo", 1, false},     {"vip.sina", 1, false},
    {"foxmail", 1, false},
};

std::string lowerCase(std::string text) {
  // The cast through unsigned char makes bytes above 127 valid input for std::tolower; under the
  // default C locale only ASCII letters change.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

EmailVerifyViewController::EmailVerifyViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

int EmailVerifyViewController::emailType(const std::string& domain) {
  const std::string d = lowerCase(domain);
  for (const Mailbox& m : kMailboxes) {
    // Table order decides and the first match wins. "Example.ORG" lower-cases to "example.org",
    // matches nothing and gives 0.
    if (m.wholeDomain ? d == m.domain : d.find(m.domain) != std::string::npos) return m.kind;
  }
  return 0;
}

std::string EmailVerifyViewController::mailboxURL(const std::string& email) {
  const std::size_t at = email.find('@');
  const std::string domain = at == std::string::npos ? email : email.substr(at + 1);
  switch (emailType(domain)) {
    case 1:
      // Here the domain keeps the case the user typed, although matching ignored it.
      return "http://mail." + domain;
    case 2:
      return "http://www." + domain;
    case 3:
      return kFixedMailPage;
    default:
      return kSearchPage;
  }
}

void EmailVerifyViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  imageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 220));
  imageView_->setImage(ui::Image::create("email_verify_bg"));
  root->addSubview(imageView_);

  const auto w = ui::weakScreen(*this);
  // Each button's target holds the screen weakly. A tap after the screen is gone does nothing, and
  // the buttons do not keep the screen alive.
  auto button = [&](double y, const std::string& title, void (EmailVerifyViewController::*action)()) {
    auto b = std::make_shared<ui::Button>(ui::Rect(20, y, 280, 40));
    b->setTitle(title);
    b->setTitleColor(ui::Color::white());
    b->setBackgroundColor(accountAccentColor());
    b->addTarget(ui::ControlEvent::TouchUpInside, [w, action](ui::Control&) {
      if (auto self = w.lock()) ((*self).*action)();
    });
    root->addSubview(b);
    return b;
  };
  btn_emailVerify_ = button(240, "登录邮箱验证", &EmailVerifyViewController::emailVerifySubmit);
  btn_reSendEmail_ = button(295, kResend, &EmailVerifyViewController::reSendEmail);
  // The resend button starts grey, overriding the accent colour the helper gave it.
  btn_reSendEmail_->setBackgroundColor(ui::Color::gray(0.6));
  setView(root);
}

void EmailVerifyViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("验证");
  const auto w = ui::weakScreen(*this);
  // The tick holds the screen weakly and the screen owns the countdown, so the timer ends with the
  // screen.
  countdown_ = std::make_unique<CountdownTimer>([w](int left) {
    if (auto self = w.lock()) self->timing(left);
  });
  // The texts over the picture: the whole sentence, and the address again in red laid over its place.
  const ui::Point origin = imageView_->frame().origin;
  const ui::Rect at(origin.x + 30, origin.y + 40, 0, 0);
  messageLabel_ = std::make_shared<ui::Label>(at);
  // The texts are built once from email_, so setEmail must be called before the view loads for the
  // address to show.
  VDHelper::setLabel(*messageLabel_,
                     "我们发送了一封验证邮件到" + email_ + ",请到您的邮箱收信，并点击其中的链接验证您的邮箱。",
                     18, 220);
  view().addSubview(messageLabel_);
  addressLabel_ = std::make_shared<ui::Label>(at);
  VDHelper::setLabel(*addressLabel_, std::string(20, ' ') + email_, 18, 220);
  addressLabel_->setTextColor(ui::Color::rgb255(230, 30, 30));
  view().addSubview(addressLabel_);
}

void EmailVerifyViewController::emailVerifySubmit() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto web = context_->factory().instantiateViewControllerWithIdentifier(EmailWebViewController::kIdentifier);
  auto* browser = dynamic_cast<EmailWebViewController*>(web.get());
  // Nothing happens if the factory's screen is not an EmailWebViewController or this screen is not
  // in a navigation stack.
  if (!browser || !navigationController()) return;
  browser->setEmailUrl(mailboxURL(email_));
  navigationController()->pushViewController(web, true);
}

void EmailVerifyViewController::reSendEmail() {
  VD_DCHECK_ON_MAIN_THREAD();
  core::Value body = core::Value::dictionary();
  body.set("Email", email_);
  const auto json = JSONRepresentation(body);
  // If the body cannot be serialized, no request is sent and the countdown is not started.
  if (!json) return;
  // Each resend makes a new User and drops this screen's reference to the previous one.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  userBll_->reSendEmail(*json);
  // The countdown starts as the request goes out, not when it is answered, so the button stays
  // locked even if the resend fails.
  countdown_->start();
}

void EmailVerifyViewController::timing(int left) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (left > 0) {
    char title[64];
    // With 59 left, the disabled-state title is kResendCounting with 59 in place of %d.
    std::snprintf(title, sizeof title, kResendCounting, left);
    btn_reSendEmail_->setEnabled(false);
    btn_reSendEmail_->setTitle(title, ui::kControlStateDisabled);
    return;
  }
  // At 0 the button is enabled again with the plain kResend title.
  btn_reSendEmail_->setEnabled(true);
  btn_reSendEmail_->setTitle(kResend, ui::kControlStateNormal);
}

void EmailVerifyViewController::didReSendEmail(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A reply without a text says nothing on success and "requestFaile" on failure: never an empty toast.
  const core::Value text = json.isDictionary() ? json["Message"] : core::Value();
  if (text.isString() && !text.str().empty()) {
    FailurePresenter::toast(FailurePresenter::shortened(text.str()));
  } else if (!ok) {
    FailurePresenter::toast(replyMessage(json));
  }
}
