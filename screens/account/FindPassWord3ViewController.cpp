/*
 * Runs the reset form inside a scroll view. Each field checks itself when it is left
 * (textFieldShouldEndEditing); the SMS code is checked by the server, whose answer arrives in
 * didCheckSMSCode. motifyPassword repeats the local checks in a fixed order, stops at the first
 * failure and sends the JSON body; didMotifyPassword shows the outcome and, on success, leads to
 * backToLogin. Dragging the scroll view ends editing, which runs the same leave checks. Each
 * server request uses a fresh User kept in userBll_.
 */
#include "screens/account/FindPassWord3ViewController.h"

#include <algorithm>
#include <cctype>

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Text.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "util/VDValidateHelper.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

std::string lowerCaseText(std::string text) {
  // Each byte is cast to unsigned char before std::tolower, because passing a negative char value
  // is undefined. This lowers ASCII letters and leaves UTF-8 multibyte text byte by byte.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

FindPassWord3ViewController::FindPassWord3ViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

bool FindPassWord3ViewController::isAcceptablePassword(const std::string& password) {
  // The length is counted in UTF-16 units, not bytes: "abc123" is 6 and passes the length check,
  // while "ab12" is 4 and fails it.
  const std::size_t length = core::utf16Length(password);
  return length >= 6 && length <= 20 && isValidateChar(password);
}

void FindPassWord3ViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  scrollview_ = std::make_shared<ui::ScrollView>(defaultViewFrame());
  scrollview_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  scrollview_->setBackgroundColor(ui::Color::gray(0.95));
  // The content height of 1000 is far taller than the form, which ends near 350, so the form can
  // always be dragged, and dragging ends editing.
  scrollview_->setContentSize(ui::Size(320, 1000));
  // Adds a view to the scroll view and returns it.
  auto add = [this](std::shared_ptr<ui::View> v) {
    scrollview_->addSubview(v);
    return v;
  };

  ui::View& form = *scrollview_;
  txtSMS_ = addCaptionedField(form, ui::Rect(90, 20, 220, 36), "短信验证码:", "请输入短信验证码", 14);
  txtSMS_->setPlaceholderColor(hintColor());
  txtSMS_->layer().setBorderColor(hintColor());
  txtSMS_->layer().setBorderWidth(1);
  lbSMS_ = addHintBelow(form, *txtSMS_);

  txtPassword_ = addCaptionedField(form, ui::Rect(90, 80, 220, 36), "新密码:", "6-20位字母、数字或汉字", 14);
  txtPassword_->setSecureTextEntry(true);
  lbPassword_ = addHintBelow(form, *txtPassword_);

  txtPassword2_ = addCaptionedField(form, ui::Rect(90, 140, 220, 36), "确认密码:", "请再次输入新密码", 14);
  txtPassword2_->setSecureTextEntry(true);
  lbPassword2_ = addHintBelow(form, *txtPassword2_);

  txtCode_ = addCaptionedField(form, ui::Rect(90, 200, 110, 36), "校验码:", "请输入右侧校验码", 14);
  txtCode_->setClearButtonMode(ui::TextFieldViewMode::Never);
  // This read-only field shows changeString_. It gets no delegate in viewDidLoad, so it has no
  // length cap and no leave check.
  txtCodeChang_ = makeAccountField(ui::Rect(210, 200, 100, 36), "");
  txtCodeChang_->setClearButtonMode(ui::TextFieldViewMode::Never);
  txtCodeChang_->setEnabled(false);
  add(txtCodeChang_);
  lbchangcode_ = addHintBelow(form, *txtCode_);

  codeImage_ = std::make_shared<VerificationCodeImage>(context_, ui::Rect(90, 258, 90, 36));
  add(codeImage_->webView());
  changeCodeButton_ = makeAccountLinkButton(ui::Rect(190, 258, 120, 36), "看不清楚?换一张",
                                            screenAction(*this, &FindPassWord3ViewController::changeCode));
  add(changeCodeButton_);

  resetButton_ = makeAccountButton(ui::Rect(20, 310, 280, 40), "重置密码",
                                   screenAction(*this, &FindPassWord3ViewController::motifyPassword));
  add(resetButton_);
  scrollview_->setScrollViewDelegate(weakAs<ui::ScrollViewDelegate>());
  setView(scrollview_);
}

void FindPassWord3ViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("重置密码");
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      "返回", ui::BarButtonItem::Style::Bordered,
      [a = screenAction(*this, &FindPassWord3ViewController::backToLogin)](ui::BarButtonItem&) { a(); }));
  // The four editable fields share this screen as delegate; the handlers below tell them apart by
  // pointer.
  for (auto* f : {&txtSMS_, &txtPassword_, &txtPassword2_, &txtCode_})
    (*f)->setDelegate(weakAs<ui::TextFieldDelegate>());
  changeString_ = makeCheckCode();
  txtCodeChang_->setText(changeString_);
  const auto w = ui::weakScreen(*this);
  // The callback holds only a weak reference, so once the screen is gone a refusal shows no alert.
  codeImage_->onRefused = [w](const std::string& message) {
    if (auto self = w.lock()) self->showAlertView(message);
  };
}

void FindPassWord3ViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
  // Asks the field to end, so leaving it runs its checks as a tap on the next field would.
  if (ui::View* root = viewIfLoaded()) root->endEditing(false);
}

void FindPassWord3ViewController::changeCode() { codeImage_->getGuid(); }

void FindPassWord3ViewController::backToLogin() {
  VD_DCHECK_ON_MAIN_THREAD();
  // It pushes a new login screen rather than popping. If the factory returns nothing or there is
  // no navigation controller, nothing happens.
  auto login = context_->factory().instantiateViewControllerWithIdentifier("login");
  if (login && navigationController()) navigationController()->pushViewController(login, true);
}

void FindPassWord3ViewController::showAlertView(const std::string& message) {
  showAccountAlert(message, kCloseButton);
}

std::shared_ptr<User> FindPassWord3ViewController::newUser() {
  // A new User for each request; userBll_ keeps the latest one referenced by the screen.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  return userBll_;
}

void FindPassWord3ViewController::markField(ui::TextField& field, bool wrong) {
  field.setTextColor(wrong ? hintColor() : ui::Color::black());
}

// ---- fields ----

bool FindPassWord3ViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range16 range,
                                                                const std::string& replacement) {
  std::size_t limit = 0;
  // The SMS code is capped at 6 units and the check code at 4. A limit of 0 means the field is not
  // capped, as for both passwords.
  if (&field == txtSMS_.get()) limit = 6;
  if (&field == txtCode_.get()) limit = 4;
  return limit == 0 || lengthAfterChange(field, range, replacement) <= limit;
}

bool FindPassWord3ViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

bool FindPassWord3ViewController::textFieldShouldEndEditing(ui::TextField& field) {
  const std::string text = field.text();
  if (&field == txtSMS_.get()) {
    // An empty SMS field gets a hint without a request. Any text is sent for a server check, whose
    // answer comes back in didCheckSMSCode.
    if (text.empty())
      lbSMS_->setText(kSMSMissingOnLeave);
    else
      newUser()->checkSMSCode(text);
  } else if (&field == txtPassword_.get()) {
    const bool wrong = !isAcceptablePassword(text);
    markField(field, wrong);
    lbPassword_->setText(wrong ? kPasswordRule : "");
  } else if (&field == txtPassword2_.get()) {
    // It compares against the password field's current text. An empty hint means both match, and
    // any non-empty hint marks the field.
    const char* hint = text.empty() ? kRepeatMissing : text != txtPassword_->text() ? kRepeatDiffers : "";
    markField(field, *hint != '\0');
    lbPassword2_->setText(hint);
  } else if (&field == txtCode_.get()) {
    // Right when the lowered input contains the lowered code anywhere: with code "A7K2", typing
    // "xa7k2" passes.
    const bool right = lowerCaseText(text).find(lowerCaseText(changeString_)) != std::string::npos;
    lbchangcode_->setText(right ? "" : kCheckCodeWrong);
  }
  // Editing is always allowed to end; a wrong value only changes hints and colours.
  return true;
}

void FindPassWord3ViewController::didCheckSMSCode(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (ok) {
    // isSMS_ is only ever set true here; motifyPassword does not read it.
    isSMS_ = true;
    markField(*txtSMS_, false);
    lbSMS_->setText("");
    return;
  }
  // The failure text comes from the server reply, and the field is marked wrong.
  lbSMS_->setText(replyMessage(json));
  markField(*txtSMS_, true);
  txtSMS_->layer().setBorderColor(hintColor());
}

// ---- reset ----

void FindPassWord3ViewController::motifyPassword() {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::string code = txtSMS_->text();
  const std::string password = txtPassword_->text();
  const std::string repeat = txtPassword2_->text();
  // The checks run in this order and stop at the first failure, so only one hint changes per tap.
  if (code.empty()) {
    lbSMS_->setText(kSMSMissing);
    return;
  }
  if (password.empty()) {
    lbPassword_->setText(kPasswordRule);
    return;
  }
  const std::size_t length = core::utf16Length(password);
  // A wrong length also marks the field and its border. A bad character, checked next, only sets
  // the hint.
  if (length < 6 || length > 20) {
    lbPassword_->setText(kPasswordRule);
    markField(*txtPassword_, true);
    txtPassword_->layer().setBorderColor(hintColor());
    txtPassword_->layer().setBorderWidth(1);
    return;
  }
  if (!isValidateChar(password)) {
    lbPassword_->setText(kPasswordRule);
    return;
  }
  // An empty confirmation asks for it rather than calling it different.
  if (repeat.empty()) {
    lbPassword2_->setText(kRepeatMissing);
    return;
  }
  if (repeat != password) {
    lbPassword2_->setText(kRepeatDiffers);
    return;
  }
  // All hints are cleared before sending, so earlier failures do not linger while the request
  // runs.
  lbSMS_->setText("");
  lbPassword_->setText("");
  lbPassword2_->setText("");
  core::Value body = core::Value::dictionary();
  body.set("Key", code);
  body.set("Value", password);
  // If the body cannot be written as JSON, no request is sent and nothing is shown.
  if (auto json = JSONRepresentation(body)) newUser()->motifyPassword(*json);
}

void FindPassWord3ViewController::didMotifyPassword(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    showAlertView(replyMessage(json));
    return;
  }
  auto toLogin = screenAction(*this, &FindPassWord3ViewController::backToLogin);
  // Dismissing the success alert with any button runs backToLogin.
  auto alert = std::make_shared<UIAlertViewBlock>(
      "Vardo提示您", kResetDone, [toLogin](bool, int) { toLogin(); }, std::optional<std::string>("确定"),
      std::vector<std::string>{});
  alert->show();
}
