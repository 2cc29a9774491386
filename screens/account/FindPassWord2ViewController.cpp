/*
 * Drives the phone-or-mail recovery form. loadView builds the account field, the image code with
 * its refresh link, a disabled field showing the local check code and the recover button, and
 * viewDidLoad wires the delegates and fetches the first image code. Leaving the account field runs
 * lookUp, whose server reply lands in didCheckNewUsername and is stored in isUsable_. findPassword
 * reads that stored answer and sends either the SMS request (phone) or the mail request (e-mail),
 * whose replies arrive in didVerifyCode and didFindPassword. Each request goes through a fresh
 * User held in userBll_.
 */
#include "screens/account/FindPassWord2ViewController.h"

#include "app/AppContext.h"
#include "app/VDAppStatistics.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/account/FindPassWord3ViewController.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"
#include "util/VDValidateHelper.h"
#include "widgets/UIAlertViewBlock.h"

FindPassWord2ViewController::FindPassWord2ViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

const std::string& FindPassWord2ViewController::changeArray() { return checkCodeCharacters(); }

std::string FindPassWord2ViewController::makeChangeString(int length) { return makeCheckCode(length); }

void FindPassWord2ViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  // Tapping the form's background button runs hideKey, so a tap outside the fields also runs the
  // account field's leave check.
  auto form = makeFormRoot(defaultViewFrame(), screenAction(*this, &FindPassWord2ViewController::hideKey));
  auto root = form.root;
  btnHide_ = form.hideButton;

  txtAccountName_ = addCaptionedField(*root, ui::Rect(80, 20, 230, 36), "帐号:", "邮箱地址/手机号码");
  lbAccountName_ = addHintBelow(*root, *txtAccountName_);

  txtSMS_ = addCaptionedField(*root, ui::Rect(80, 80, 96, 36), "验证码:", "图片验证码");
  txtSMS_->setClearButtonMode(ui::TextFieldViewMode::Never);
  codeImage_ = std::make_shared<VerificationCodeImage>(context_, ui::Rect(182, 80, 76, 36));
  root->addSubview(codeImage_->webView());
  btnChangeCode_ = makeAccountLinkButton(ui::Rect(260, 80, 56, 36), "换一张",
                                         screenAction(*this, &FindPassWord2ViewController::changCode));
  root->addSubview(btnChangeCode_);
  lbSMS_ = addHintBelow(*root, *txtSMS_);

  txtchangeSMS_ = addCaptionedField(*root, ui::Rect(80, 140, 96, 36), "校验码:", "");
  txtchangeSMS_->setClearButtonMode(ui::TextFieldViewMode::Never);
  // Disabled: the user cannot edit it, it only shows changeString_, which viewDidLoad sets.
  txtchangeSMS_->setEnabled(false);

  btnFindpwd_ = makeAccountButton(ui::Rect(20, 196, 280, 40), "找回密码",
                                  screenAction(*this, &FindPassWord2ViewController::findPassword));
  root->addSubview(btnFindpwd_);
  setView(root);
}

void FindPassWord2ViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("找回密码");
  txtAccountName_->setDelegate(weakAs<ui::TextFieldDelegate>());
  txtSMS_->setDelegate(weakAs<ui::TextFieldDelegate>());
  changeString_ = makeChangeString();
  txtchangeSMS_->setText(changeString_);
  const auto w = ui::weakScreen(*this);
  // The callback holds only a weak reference, so once the screen is gone a refusal shows no alert.
  codeImage_->onRefused = [w](const std::string& message) {
    if (auto self = w.lock()) self->showAlertView(message);
  };
  // The first image code is fetched only once the view exists; changCode repeats the same fetch.
  codeImage_->getGuid();
}

void FindPassWord2ViewController::viewDidAppear(bool) {
  VDAppStatistics::pageviewStartWithViewController(*this);
  hideKey();
}

void FindPassWord2ViewController::viewWillDisappear(bool) { VDAppStatistics::pageviewEndWithViewController(*this); }

void FindPassWord2ViewController::hideKey() {
  // Asks the field to end, so leaving it runs its checks as a tap on the next field would.
  if (ui::View* root = viewIfLoaded()) root->endEditing(false);
}

void FindPassWord2ViewController::changCode() { codeImage_->getGuid(); }

void FindPassWord2ViewController::showAlertView(const std::string& message) {
  showAccountAlert(message, kCloseButton);
}

std::shared_ptr<User> FindPassWord2ViewController::newUser() {
  // Each request gets a new User. Storing it in userBll_ keeps the latest one referenced by the
  // screen, and its delegate is only a weak reference back here.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  return userBll_;
}

// ---- the account ----

bool FindPassWord2ViewController::detectKind(const std::string& account) {
  // Any '@' makes it an address: "a@b" is checked as an e-mail, "13800000000" as a mobile number.
  isEmail_ = account.find('@') != std::string::npos;
  isTel_ = !isEmail_;
  return isEmail_ ? isValidateEmail(account) : isMobileNumber(account);
}

void FindPassWord2ViewController::lookUp(const std::string& account) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!detectKind(account)) {
    lbAccountName_->setText(kAccountInvalid);
    return;
  }
  // The reply arrives in didCheckNewUsername. An invalid text sends nothing and leaves
  // kAccountInvalid as the hint.
  newUser()->checkNewUsername(account, isEmail_ ? "Email" : "Tel");
}

bool FindPassWord2ViewController::textFieldShouldEndEditing(ui::TextField& field) {
  // Only the account field is looked up when it is left. Returning true lets every field end
  // editing, even with a bad value.
  if (&field == txtAccountName_.get()) lookUp(field.text());
  return true;
}

bool FindPassWord2ViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range16 range,
                                                                const std::string& replacement) {
  // Only the image-code field is capped, at 4 units after the edit: with "abc" in it, inserting
  // "de" would give 5 and is refused.
  return &field != txtSMS_.get() || lengthAfterChange(field, range, replacement) <= 4;
}

bool FindPassWord2ViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void FindPassWord2ViewController::didCheckNewUsername(bool ok, const core::Value&) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A free name is one nobody registered: nothing to recover.
  isUsable_ = ok;
  // A registered name (ok false) clears the hint, because that is the case recovery needs.
  if (ok)
    lbAccountName_->setText(isEmail_ ? kEmailFree : kTelFree);
  else
    lbAccountName_->setText("");
}

// ---- recovery ----

void FindPassWord2ViewController::findPassword() {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::string account = txtAccountName_->text();
  if (account.empty()) {
    lbAccountName_->setText(kAccountInvalid);
    return;
  }
  if (txtSMS_->text().empty()) {
    lbSMS_->setText(kCodeInvalid);
    return;
  }
  lbSMS_->setText("");
  // This is read before the new lookUp is sent, so it reflects the last stored answer. Because
  // isUsable_ starts false, it is true before any lookup has said the name is free.
  const bool registeredBefore = !isUsable_;
  lookUp(account);
  // This call is repeated so that isEmail_ and isTel_ match this account text before the branch
  // below.
  if (!detectKind(account)) return;  // the hint says what is wrong
  if (isTel_) {
    if (registeredBefore) newUser()->postVeritifyCodeGetCode(codeImage_->guid(), txtSMS_->text(), account);
  } else {
    // The e-mail road does not consult registeredBefore, so the mail request is sent whatever the
    // lookup said.
    newUser()->findPassword(account);
  }
}

void FindPassWord2ViewController::didFindPassword(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A confirmed recovery says so, with the server's words or, without them, the screen's own.
  showAlertView(ok ? confirmedText(json, kRecoveryMailSent) : replyMessage(json));
  if (!ok) return;
  ui::NavigationController* nav = navigationController();
  // It pops only when this screen is on top and not the stack's root: for example, [login, this]
  // pops back to the login screen.
  if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().back().get() == this)
    nav->popViewController(true);
}

void FindPassWord2ViewController::didVerifyCode(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Success is recognised only by the exact msg text, not by ok. A reply whose msg equals kSMSSent
  // pushes the reset screen.
  if (json["msg"].toString() == kSMSSent) {
    if (ui::NavigationController* nav = navigationController())
      nav->pushViewController(std::make_shared<FindPassWord3ViewController>(context_), true);
    return;
  }
  const std::string message = verificationMessage(json);
  // Any other reply shows its message, and dismissing that alert with any button fetches a new
  // image code through changCode.
  auto again = screenAction(*this, &FindPassWord2ViewController::changCode);
  auto alert = std::make_shared<UIAlertViewBlock>(
      "Vardo", message, [again](bool, int) { again(); }, std::optional<std::string>("确定"),
      std::vector<std::string>{});
  alert->show();
}
