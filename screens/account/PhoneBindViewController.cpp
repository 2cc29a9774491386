/*
 * Runs the first phone-binding screen. viewDidLoad picks bind or unbind mode from the user's "Tel"
 * and records it as the message label's text, which isUnbindMode reads back. The SMS button checks
 * the number on the device, then acts by mode. In bind mode it asks the server whether the number
 * is free and requests an SMS only after that. In unbind mode it compares the number with
 * Session::bindingPhone and requests at once. A granted request starts the countdown, whose ticks
 * drive timeMethod. The go-on button sends the image code's guid, the typed code and the number;
 * only a kSMSSent reply saves the number and pushes "phonebind2".
 */
#include "screens/account/PhoneBindViewController.h"


#include "app/AppContext.h"
#include "app/Session.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"
#include "util/VDValidateHelper.h"

PhoneBindViewController::PhoneBindViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

ui::Color PhoneBindViewController::smsButtonColor() { return ui::Color::rgb255(255, 51, 0); }

void PhoneBindViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto form = makeFormRoot(defaultViewFrame(), screenAction(*this, &PhoneBindViewController::btnHideKey));
  auto root = form.root;
  btnHide_ = form.hideButton;

  lbphoneBind_msg_ = makeAccountLabel(ui::Rect(20, 8, 280, 36), "", 13);
  lbphoneBind_msg_->setNumberOfLines(0);
  root->addSubview(lbphoneBind_msg_);

  txtPhone_ = addCaptionedField(*root, ui::Rect(80, 50, 230, 36), "手机号:", kBindPlaceholder);
  txtPhone_->setKeyboardType(ui::KeyboardType::PhonePad);
  lbphone_ = addHintBelow(*root, *txtPhone_);

  txtverityCode_ = addCaptionedField(*root, ui::Rect(80, 108, 100, 36), "验证码:", "图片验证码");
  txtverityCode_->setClearButtonMode(ui::TextFieldViewMode::Never);
  // The image code shows in a web view; its guid, fetched by getGuid, must go with the typed code
  // in getCode.
  codeImage_ = std::make_shared<VerificationCodeImage>(context_, ui::Rect(186, 108, 76, 36));
  root->addSubview(codeImage_->webView());
  btnAfreshCode_ = makeAccountLinkButton(ui::Rect(262, 108, 54, 36), "换一张",
                                         screenAction(*this, &PhoneBindViewController::AfrestVerityCode));
  root->addSubview(btnAfreshCode_);

  txtCaptcha_ = addCaptionedField(*root, ui::Rect(80, 156, 110, 36), "短信码:", "短信验证码");
  txtCaptcha_->setKeyboardType(ui::KeyboardType::NumberPad);
  btnCaptcha_ = makeAccountButton(ui::Rect(196, 156, 118, 36), kGetCode,
                                  screenAction(*this, &PhoneBindViewController::btngetCaptcha));
  btnCaptcha_->titleLabel().setFont(ui::Font::system(13));
  root->addSubview(btnCaptcha_);
  lbcaptcha_ = addHintBelow(*root, *txtCaptcha_);

  btnPhoneBind_ = makeAccountButton(ui::Rect(20, 222, 280, 40), kBind,
                                    screenAction(*this, &PhoneBindViewController::postSms));
  btnPhoneBind_->setBackgroundImage(ui::Image::create("login_button")->resizable({}), ui::kControlStateNormal);
  root->addSubview(btnPhoneBind_);
  setView(root);
}

void PhoneBindViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("绑定手机");
  for (auto* f : {&txtPhone_, &txtverityCode_, &txtCaptcha_}) (*f)->setDelegate(weakAs<ui::TextFieldDelegate>());
  const auto w = ui::weakScreen(*this);
  // The timer holds the screen only weakly, so a tick after the screen is freed does nothing.
  countdown_ = std::make_unique<CountdownTimer>([w](int left) {
    if (auto self = w.lock()) self->timeMethod(left);
  });
  isClickSMS_ = true;
  setSMSButtonColoured(true);

  const core::Value info = accountUserInfo(*context_);
  const std::string tel = info["Tel"].toString();
  // Seeds the shared binding number with the bound one, which btngetCaptcha compares against in
  // unbind mode.
  if (Session* session = context_->session()) session->setBindingPhone(tel);
  if (tel.empty()) {
    txtPhone_->setPlaceholder(kBindPlaceholder);
  } else {
    // This text is also the mode flag: isUnbindMode is true exactly when the label is non-empty,
    // so it must stay empty in bind mode.
    lbphoneBind_msg_->setText(info["UserName"].toString() + "已绑定手机号" + maskedPhoneNumber(tel));
    lbphoneBind_msg_->setTextColor(ui::Color::rgb255(236, 84, 35));
    txtPhone_->setPlaceholder(kUnbindPlaceholder);
    btnPhoneBind_->setTitle(kUnbind);
  }
  codeImage_->onRefused = [w](const std::string& message) {
    if (auto self = w.lock()) self->showAlertView(message);
  };
  // Loads the first image code; AfrestVerityCode repeats this for a new one.
  codeImage_->getGuid();
}

void PhoneBindViewController::viewDidAppear(bool) { VDAppStatistics::pageviewStartWithViewController(*this); }

void PhoneBindViewController::viewWillDisappear(bool) { VDAppStatistics::pageviewEndWithViewController(*this); }

void PhoneBindViewController::btnHideKey() {
  // Asks the field to end, so leaving it runs its checks as a tap on the next field would.
  if (ui::View* root = viewIfLoaded()) root->endEditing(false);
}

void PhoneBindViewController::AfrestVerityCode() { codeImage_->getGuid(); }

void PhoneBindViewController::showAlertView(const std::string& message) { showAccountAlert(message); }

bool PhoneBindViewController::isUnbindMode() const { return !lbphoneBind_msg_->text().empty(); }

// Each request gets a fresh User with this screen as delegate; only the latest is held in
// userBll_.
std::shared_ptr<User> PhoneBindViewController::newUser() {
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  return userBll_;
}

void PhoneBindViewController::setSMSButtonColoured(bool coloured) {
  btnCaptcha_->setBackgroundColor(coloured ? smsButtonColor() : ui::Color::gray());
}

// ---- the SMS ----

bool PhoneBindViewController::fieldIsEmpty() {
  // True means the number may be used, despite the name; the empty check runs first, so "" gets
  // kPhoneEmpty rather than kPhoneInvalid.
  const std::string& number = txtPhone_->text();
  if (number.empty()) {
    lbphone_->setText(kPhoneEmpty);
    return false;
  }
  if (!isMobileNumber(number)) {
    lbphone_->setText(kPhoneInvalid);
    return false;
  }
  return true;
}

void PhoneBindViewController::btngetCaptcha() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!fieldIsEmpty()) return;
  // Marks the check as started by the SMS button, so didCheckNewUsername goes on to request the
  // SMS; ending a field's editing clears the flag.
  isClickSMS_ = true;
  const std::string number = txtPhone_->text();
  Session* session = context_->session();
  if (!isUnbindMode()) {
    // Stored before the free-number check, so the binding number is the typed one whatever the
    // reply.
    if (session) session->setBindingPhone(number);
    newUser()->checkNewUsername(number, "Tel");
  } else if (number == (session ? session->bindingPhone() : std::string())) {
    newUser()->getApplyForVerification(number);
  } else {
    lbphone_->setText(kPhoneMismatch);
  }
}

void PhoneBindViewController::didCheckNewUsername(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (ok) {
    lbphone_->setText("");
    // Only a check started by the SMS button requests a code; one started by leaving the field
    // just updates the hint and buttons.
    if (isClickSMS_) {
      if (Session* session = context_->session()) session->setBindingPhone(txtPhone_->text());
      newUser()->getApplyForVerification(txtPhone_->text());
    }
    btnPhoneBind_->setEnabled(true);
    btnPhoneBind_->setBackgroundImage(ui::Image::create("login_button")->resizable({}), ui::kControlStateNormal);
    // While the countdown runs, the button keeps the grey that timeMethod gave it.
    if (!countdown_->isRunning()) setSMSButtonColoured(true);
    return;
  }
  // A refused number disables and greys the go-on button; the SMS button is only greyed, its
  // enabled state left as it was.
  lbphone_->setText(replyMessage(json));
  btnPhoneBind_->setEnabled(false);
  btnPhoneBind_->setBackgroundImage(nullptr, ui::kControlStateNormal);
  btnPhoneBind_->setBackgroundColor(ui::Color::gray());
  setSMSButtonColoured(false);
}

void PhoneBindViewController::didApplyForVerification(bool ok, const core::Value&) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Any failure is reported as too many requests; the reply body is not read.
  if (ok)
    countdown_->start();
  else
    showAlertView(kTooManyRequests);
}

void PhoneBindViewController::timeMethod(int left) {
  VD_DCHECK_ON_MAIN_THREAD();
  // With 42 seconds left the title is built from kResendCounting with 42, and the button is
  // disabled and grey; at 0 it is enabled again with kResend.
  if (left > 0) {
    btnCaptcha_->setTitle(countdownTitle(kResendCounting, left));
    btnCaptcha_->setEnabled(false);
    setSMSButtonColoured(false);
    return;
  }
  btnCaptcha_->setEnabled(true);
  btnCaptcha_->setTitle(kResend);
  setSMSButtonColoured(true);
}

// ---- fields ----

bool PhoneBindViewController::textFieldShouldEndEditing(ui::TextField& field) {
  // Any field ending its editing clears the flag, so a free-number check started here never sends
  // an SMS.
  isClickSMS_ = false;
  if (&field == txtPhone_.get()) {
    const std::string number = field.text();
    if (!isMobileNumber(number)) {
      lbphone_->setText(kPhoneInvalid);
    } else if (!isUnbindMode()) {
      newUser()->checkNewUsername(number, "Tel");
    } else {
      lbphone_->setText("");
    }
  } else if (&field == txtCaptcha_.get() && !field.text().empty()) {
    // An empty SMS field is not sent; a correct code sets isUsable_ in didCheckSMSCode.
    newUser()->checkSMSCode(field.text());
  }
  // Always true, so a failing check never keeps the keyboard on a field.
  return true;
}

bool PhoneBindViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range16 range,
                                                            const std::string& replacement) {
  // Limits apply to the text after the edit: a phone field holding 10 digits accepts one more but
  // refuses a two-digit paste (12 > 11); other fields have no limit.
  std::size_t limit = 0;
  if (&field == txtPhone_.get()) limit = 11;
  if (&field == txtCaptcha_.get()) limit = 6;
  return limit == 0 || lengthAfterChange(field, range, replacement) <= limit;
}

bool PhoneBindViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void PhoneBindViewController::didCheckSMSCode(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    lbcaptcha_->setText(kSMSWrong);
    return;
  }
  isUsable_ = true;
  // The server's "Message" replaces the shared binding number stored by btngetCaptcha.
  if (Session* session = context_->session()) session->setBindingPhone(json["Message"].toString());
  lbcaptcha_->setText("");
}

// ---- going on ----

void PhoneBindViewController::postSms() { getCode(); }

void PhoneBindViewController::getCode() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Sends whatever the fields hold; neither isUsable_ nor the number checks are consulted here.
  newUser()->postVeritifyCodeGetCode(codeImage_->guid(), txtverityCode_->text(), txtPhone_->text());
}

void PhoneBindViewController::saveTElInfo(const std::string& number) {
  auto& defaults = core::UserDefaults::standard();
  // Replaces the whole "telInfo" entry; the second screen reads its "tel" back in bind mode.
  defaults.setObject(kTelInfoDefault, core::Dictionary{{"tel", number}});
  defaults.synchronize();
}

void PhoneBindViewController::didVerifyCode(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The ok flag is ignored: only a "msg" equal to kSMSSent goes on, and any other reply is shown
  // in an alert.
  if (json["msg"].toString() != kSMSSent) {
    showAlertView(verificationMessage(json));
    return;
  }
  saveTElInfo(txtPhone_->text());
  auto next = context_->factory().instantiateViewControllerWithIdentifier("phonebind2");
  // Without a created screen or a navigation controller the number is saved but nothing is pushed.
  if (next && navigationController()) navigationController()->pushViewController(next, true);
}
