/*
 * Handles the e-mail-only recovery form. findPasswordClick checks the address locally (empty, then
 * the pattern in isValidateEmail) before sending a recovery request through a new User.
 * didFindPassword shows the reply and, on success, calls backClick.
 */
#include "screens/account/FindPasswordViewController.h"

#include "app/AppContext.h"
#include "app/VDAppStatistics.h"
#include "platform/core/Regex.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

FindPasswordViewController::FindPasswordViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

bool FindPasswordViewController::isValidateEmail(const std::string& text) {
  // (*UCP): \w takes letters and digits of every script, as the platform's pattern matching did.
  return core::matchesWholeText(R"((*UCP)\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)", text);
}

void FindPasswordViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto form =
      makeFormRoot(defaultViewFrame(), screenAction(*this, &FindPasswordViewController::closeKeyboard));
  auto root = form.root;
  btnHide_ = form.hideButton;
  root->addSubview(makeAccountLabel(ui::Rect(20, 20, 280, 24), "请输入注册时使用的邮箱地址", 14));
  emailField_ = makeAccountField(ui::Rect(20, 50, 280, 36), "邮箱地址");
  root->addSubview(emailField_);
  findButton_ = makeAccountButton(ui::Rect(20, 100, 280, 40), "找回密码",
                                  screenAction(*this, &FindPasswordViewController::findPasswordClick));
  root->addSubview(findButton_);
  setView(root);
}

void FindPasswordViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("找回密码");
  navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      "返回", ui::BarButtonItem::Style::Bordered,
      [a = screenAction(*this, &FindPasswordViewController::backClick)](ui::BarButtonItem&) { a(); }));
  emailField_->setDelegate(weakAs<ui::TextFieldDelegate>());
}

void FindPasswordViewController::viewWillAppear(bool) {
  // The e-mail keyboard is set again each time the screen appears.
  emailField_->setKeyboardType(ui::KeyboardType::EmailAddress);
  VDAppStatistics::pageviewStartWithViewController(*this);
}

void FindPasswordViewController::viewWillDisappear(bool) { VDAppStatistics::pageviewEndWithViewController(*this); }

void FindPasswordViewController::closeKeyboard() {
  // Asks the field to end, so leaving it runs its checks as a tap on the next field would.
  if (ui::View* root = viewIfLoaded()) root->endEditing(false);
}

bool FindPasswordViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

void FindPasswordViewController::backClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  ui::NavigationController* nav = navigationController();
  // It pops only when this screen is on top and not the stack's root; otherwise the tap does
  // nothing.
  if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().back().get() == this)
    nav->popViewController(true);
}

void FindPasswordViewController::showAlertView(const std::string& message) { showAccountAlert(message); }

void FindPasswordViewController::findPasswordClick() {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::string email = emailField_->text();
  // Empty and malformed addresses get separate alerts, and neither sends a request.
  if (email.empty()) {
    showAlertView(kEmailEmpty);
    return;
  }
  if (!isValidateEmail(email)) {
    showAlertView(kEmailInvalid);
    return;
  }
  // A new User for each request; userBll_ keeps the latest one referenced by the screen.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  userBll_->findPassword(email);
}

void FindPasswordViewController::didFindPassword(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // A confirmed recovery says so, with the server's words or, without them, the screen's own.
  showAlertView(ok ? confirmedText(json, kRecoveryMailSent) : replyMessage(json));
  // The alert is shown first, then the screen pops back only when ok.
  if (ok) backClick();
}
