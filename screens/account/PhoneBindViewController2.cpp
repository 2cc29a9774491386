/*
 * Runs the second phone-binding screen, where the SMS code is entered. Two hidden labels hold its
 * state: lab_tel_ holds the number, which is the bound "Tel" or else the "tel" the first screen
 * saved. isBangding_ holds kUnbind when a number is bound. The bind button checks the code with
 * the server. A correct code then either cancels the bound number or stores lab_tel_ as the user's
 * "Tel" through a personal-details request. The success alert leads on to the security settings.
 */
#include "screens/account/PhoneBindViewController2.h"

#include "app/AppContext.h"
#include "app/Session.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/account/PhoneBindViewController.h"
#include "screens/account/SecuritySetupViewController.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

PhoneBindViewController2::PhoneBindViewController2(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void PhoneBindViewController2::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto form = makeFormRoot(defaultViewFrame(), screenAction(*this, &PhoneBindViewController2::btnHideKey));
  auto root = form.root;
  btnHide_ = form.hideButton;

  lbphone_ = makeAccountLabel(ui::Rect(10, 20, 70, 36), "短信码:");
  root->addSubview(lbphone_);
  txtCaptcha_ = makeAccountField(ui::Rect(80, 20, 120, 36), "请输入验证码");
  txtCaptcha_->setKeyboardType(ui::KeyboardType::NumberPad);
  root->addSubview(txtCaptcha_);
  btnCaptcha_ = makeAccountButton(ui::Rect(206, 20, 108, 36), "重新获取",
                                  screenAction(*this, &PhoneBindViewController2::btnAfreshSms));
  root->addSubview(btnCaptcha_);
  lbcaptcha_ = makeHintLabel(ui::Rect(80, 56, 230, 18));
  root->addSubview(lbcaptcha_);
  btnPhoneBind_ = makeAccountButton(ui::Rect(20, 90, 280, 40), "绑定",
                                    screenAction(*this, &PhoneBindViewController2::btnphoneBind));
  root->addSubview(btnPhoneBind_);

  // These labels are added to the view only to hold text; they are hidden and 1 by 1 in size.
  lab_tel_ = makeAccountLabel(ui::Rect(0, 0, 1, 1), "");
  lab_tel_->setHidden(true);
  root->addSubview(lab_tel_);
  isBangding_ = makeAccountLabel(ui::Rect(0, 0, 1, 1), "");
  isBangding_->setHidden(true);
  root->addSubview(isBangding_);
  setView(root);
}

void PhoneBindViewController2::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("绑定手机");
  txtCaptcha_->setDelegate(weakAs<ui::TextFieldDelegate>());
  btnCaptcha_->setBackgroundColor(PhoneBindViewController::smsButtonColor());
  const std::string tel = accountUserInfo(*context_)["Tel"].toString();
  if (tel.empty()) {
    // In bind mode the number comes from the defaults that saveTElInfo wrote before this screen
    // was pushed.
    lab_tel_->setText(core::UserDefaults::standard().objectForKey(PhoneBindViewController::kTelInfoDefault)["tel"]
                          .toString());
  } else {
    lab_tel_->setText(tel);
    btnPhoneBind_->setTitle(kUnbind);
    isBangding_->setText(kUnbind);
  }
}

// Compares with kUnbind, so only the text set in viewDidLoad switches the mode.
bool PhoneBindViewController2::isUnbindMode() const { return isBangding_->text() == kUnbind; }

void PhoneBindViewController2::btnHideKey() {
  // Asks the field to end, so leaving it runs its checks as a tap on the next field would.
  if (ui::View* root = viewIfLoaded()) root->endEditing(false);
}

bool PhoneBindViewController2::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void PhoneBindViewController2::showAlertView(const std::string& message) { showAccountAlert(message); }

void PhoneBindViewController2::btnAfreshSms() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Pushes a new first screen rather than going back, so the number, image code and SMS steps are
  // repeated there.
  auto first =
      context_->factory().instantiateViewControllerWithIdentifier(PhoneBindViewController::kIdentifier);
  if (first && navigationController()) navigationController()->pushViewController(first, true);
}

void PhoneBindViewController2::btnphoneBind() {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::string code = txtCaptcha_->text();
  // An empty code is stopped here without a request.
  if (code.empty()) {
    lbcaptcha_->setText(kCodeMissing);
    return;
  }
  // A new User for each press; only the latest is held in userBll_.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  userBll_->checkSMSCode(code);
}

void PhoneBindViewController2::didCheckSMSCode(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    lbcaptcha_->setText(kSMSWrong);
    return;
  }
  isUsable_ = true;
  // The server's "Message" becomes the shared binding number, as on the first screen.
  if (Session* session = context_->session()) session->setBindingPhone(json["Message"].toString());
  lbcaptcha_->setText("");
  // Unbinding needs only the code check; lab_tel_ is not sent.
  if (isUnbindMode()) {
    userBll_ = std::make_shared<User>(context_->services());
    userBll_->delegate = weakAs<UserDelegate>();
    userBll_->CancelTel();
    return;
  }
  core::Value details = core::Value::dictionary();
  details.set("Tel", lab_tel_->text());
  const auto body = JSONRepresentation(details);
  // If the details cannot be written as JSON, nothing is sent and no message shows.
  if (!body) return;
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  centerBll_->setPersonalDetails(*body);
}

void PhoneBindViewController2::didCancelTel(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Only a "State" of 0, as a number or a text, says the number was removed. A missing or null "State",
  // or false, says nothing: read as 0 they would tell of an unbinding the server never did.
  const core::Value state = json.isDictionary() ? json["State"] : core::Value();
  const bool removed =
      (state.isNumber() && state.toDouble(-1) == 0) || (state.isString() && state.str() == "0");
  if (!removed) {
    showAlertView(kUnbindFailed);
    return;
  }
  core::Value info = accountUserInfo(*context_);
  if (info.isDictionary()) info.set("Tel", "");
  showSecuritySetup(true);
}

void PhoneBindViewController2::didSetPersonalDetails(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A refused bind keeps the user here with the server's message in an alert; the hint label is
  // not touched.
  if (!ok) {
    showAlertView(replyMessage(json));
    return;
  }
  core::Value info = accountUserInfo(*context_);
  if (info.isDictionary()) info.set("Tel", lab_tel_->text());
  showSecuritySetup(false);
}

void PhoneBindViewController2::showSecuritySetup(bool unbound) {
  const auto w = ui::weakScreen(*this);
  // The block runs when the alert's button is pressed; it holds the screen weakly, so if the
  // screen or its navigation controller is gone by then, nothing is pushed.
  auto alert = std::make_shared<UIAlertViewBlock>(
      "Vardo", unbound ? kUnbound : kBound,
      [w, unbound](bool, int) {
        auto self = w.lock();
        if (!self || !self->navigationController()) return;
        auto safe = self->context_->factory().instantiateViewControllerWithIdentifier(
            SecuritySetupViewController::kIdentifier);
        if (!safe) return;
        // After unbinding, the security screen's phone label is blanked; if the cast fails this is
        // skipped, but the screen is still pushed.
        if (unbound)
          if (auto* screen = dynamic_cast<SecuritySetupViewController*>(safe.get())) screen->setLbphone("");
        self->navigationController()->pushViewController(safe, true);
      },
      std::optional<std::string>("确定"), std::vector<std::string>{});
  alert->show();
}
