/*
 * Runs the password change screen: three secure fields in a grouped table, live hints while
 * typing, a full check on submit, then the reset request and its reply. Each keystroke goes
 * through shouldChangeCharactersInRange, which rebuilds the field's coming text and sets only that
 * field's hint. submitClickBtn runs fieldIsEmpty over all three fields, checks reachability and
 * sends through a Center kept in centerBll_. didResetPassWord clears the session user, rewrites
 * the saved keychain password on the keychain queue and pushes the login screen.
 */
#include "screens/account/PasswordSettingViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/ThreadChecker.h"
#include "platform/security/Keychain.h"
#include "screens/account/AccountShared.h"
#include "screens/common/FailurePresenter.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "ui/Utf16.h"
#include "ui/WeakScreen.h"
#include "util/KeychainItemStore.h"
#include "util/VDValidateHelper.h"

namespace {

// Taller than an ordinary row so the red hint under each field (y 40, height 20) fits inside the
// cell.
constexpr double kPasswordRowHeight = 64;
// Service name of the keychain item that keeps the saved login; the reply handler only updates an
// item that already holds an account.
constexpr const char* kKeychainIdentifier = "UserNamePwdService";

// The text a field will hold after a change: typing appends, deleting drops the last character.
std::string textAfterChange(const std::string& current, const std::string& replacement) {
  // The edited range is not used: any non-empty replacement is taken as appended text, e.g. "abc"
  // plus "d" gives "abcd".
  if (!replacement.empty()) return current + replacement;
  // An empty replacement counts as deleting one character, e.g. "abcd" becomes "abc"; when the
  // range cannot be replaced the text is taken as empty.
  return ui::replaceUtf16Range(current, ui::lastCharacterRange(current), "").value_or("");
}

}  // namespace

PasswordSettingViewController::PasswordSettingViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void PasswordSettingViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  // The fields are built once here and the same objects are placed into cells later, so their text
  // survives reloadData.
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame(), ui::TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  auto field = [](const char* placeholder) {
    auto f = std::make_shared<ui::TextField>(ui::Rect(90, 7, 210, 30));
    f->setPlaceholder(placeholder);
    f->setSecureTextEntry(true);
    f->setFont(ui::Font::system(16));
    return f;
  };
  // All three fields are secure and share one frame, to the right of the 80-wide title label of
  // their row.
  oldPasswordField_ = field("请输入旧密码");
  setPasswordField_ = field("6-20位字母、数字或汉字");
  setPasswordField2_ = field("请再次输入新密码");
  // Hints start hidden; showHint shows one only when it gets non-empty text.
  auto hint = [] {
    auto l = std::make_shared<ui::Label>(ui::Rect(90, 40, 220, 20));
    l->setFont(ui::Font::system(12));
    l->setTextColor(ui::Color::rgb255(220, 30, 30));
    l->setHidden(true);
    return l;
  };
  lab_oldPwd_ = hint();
  lab_newPwd_ = hint();
  lab_newPwd2_ = hint();

  auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 70));
  submitButton_ = std::make_shared<ui::Button>(ui::Rect(20, 15, 280, 40));
  submitButton_->setTitle("提交");
  submitButton_->setTitleColor(ui::Color::white());
  submitButton_->setBackgroundImage(ui::Image::create("login_button")->resizable({}), ui::kControlStateNormal);
  // The target holds the screen weakly, so a tap after the screen is gone does nothing.
  submitButton_->addTarget(ui::ControlEvent::TouchUpInside, [w = ui::weakScreen(*this)](ui::Control&) {
    auto self = w.lock();
    if (self) self->submitClickBtn();
  });
  footer->addSubview(submitButton_);
  tableView_->setTableFooterView(footer);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  setView(tableView_);
}

void PasswordSettingViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("修改密码");
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  // Delegates are set here, after loadView has created the fields, so every keystroke of the three
  // reaches shouldChangeCharactersInRange.
  for (auto* f : {&oldPasswordField_, &setPasswordField_, &setPasswordField2_})
    (*f)->setDelegate(weakAs<ui::TextFieldDelegate>());
  tableView_->reloadData();
}

std::shared_ptr<ui::TableViewCell> PasswordSettingViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                        ui::IndexPath ip) {
  static const char* const kTitles[] = {"旧密码", "新密码", "确认密码"};
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // Rows outside 0 to 2 get a bare cell, which also keeps the index into the title, field and hint
  // arrays in range.
  if (ip.row < 0 || ip.row > 2) return cell;
  auto title = std::make_shared<ui::Label>(ui::Rect(10, 7, 80, 30), kTitles[ip.row]);
  title->setFont(ui::Font::system(16));
  cell->contentView().addSubview(title);
  const std::shared_ptr<ui::TextField>* fields[] = {&oldPasswordField_, &setPasswordField_, &setPasswordField2_};
  const std::shared_ptr<ui::Label>* hints[] = {&lab_oldPwd_, &lab_newPwd_, &lab_newPwd2_};
  cell->contentView().addSubview(*fields[ip.row]);
  cell->contentView().addSubview(*hints[ip.row]);
  return cell;
}

double PasswordSettingViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return kPasswordRowHeight;
}

void PasswordSettingViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  // A tap on a row only closes the keyboard; rows are never shown as selected.
  tableView.deselectRowAtIndexPath(ip, false);
  hidekeyboard();
}

void PasswordSettingViewController::hidekeyboard() {
  // Does nothing before the view is loaded, so it never forces loadView.
  if (ui::View* root = viewIfLoaded()) root->endEditing(true);
}

void PasswordSettingViewController::showHint(ui::Label& label, const std::string& text) {
  label.setText(text);
  // An empty text hides the label, so clearing a hint needs no separate call.
  label.setHidden(text.empty());
}

std::string PasswordSettingViewController::storedPassword() const {
  const Session* session = context_->session();
  // Without a session or a logged-in user the stored password is empty, and then any typed old
  // password counts as wrong.
  const std::optional<SessionUser> user = session ? session->user() : std::nullopt;
  return user ? user->pwd : std::string();
}

std::string PasswordSettingViewController::newPasswordHint(const std::string& text) const {
  const std::size_t length = core::utf16Length(text);
  // Rules run in a fixed order and the first failing one wins: "abc12" is 5 UTF-16 units and gets
  // kLength before its characters are looked at.
  if (length < 6 || length > 20) return kLength;
  if (!isValidateChar(text)) return kIllegal;
  // Compared with what the old field holds now, not with the stored password.
  if (text == oldPasswordField_->text()) return kSameAsOld;
  return "";
}

bool PasswordSettingViewController::shouldChangeCharactersInRange(ui::TextField& field, ui::Range16,
                                                                   const std::string& replacement) {
  const std::string text = textAfterChange(field.text(), replacement);
  if (&field == oldPasswordField_.get()) {
    // An empty old field hides its hint while typing; the empty case is reported only on submit,
    // by fieldIsEmpty.
    showHint(*lab_oldPwd_, text.empty() || text == storedPassword() ? "" : kOldWrong);
  } else if (&field == setPasswordField_.get()) {
    showHint(*lab_newPwd_, newPasswordHint(text));
  } else if (&field == setPasswordField2_.get()) {
    // The repeat is compared with the new field's current text; a later edit of the new field does
    // not refresh this hint.
    showHint(*lab_newPwd2_, text == setPasswordField_->text() ? "" : kMismatch);
  }
  // Every change is accepted: hints inform but never block typing.
  return true;
}

bool PasswordSettingViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

bool PasswordSettingViewController::fieldIsEmpty() {
  const std::string& oldText = oldPasswordField_->text();
  if (oldText.empty()) {
    showHint(*lab_oldPwd_, kOldEmpty);
    return false;
  }
  if (oldText != storedPassword()) {
    showHint(*lab_oldPwd_, kOldWrong);
    return false;
  }
  // The old password passed, so its hint is cleared before the new one is checked.
  showHint(*lab_oldPwd_, "");
  const std::string hint = newPasswordHint(setPasswordField_->text());
  showHint(*lab_newPwd_, hint);
  if (!hint.empty()) return false;
  // Reached only when the new password passes its rules, so a mismatch hint never shows beside a
  // failing rule hint.
  if (setPasswordField_->text() != setPasswordField2_->text()) {
    showHint(*lab_newPwd2_, kMismatch);
    return false;
  }
  showHint(*lab_newPwd2_, "");
  return true;
}

void PasswordSettingViewController::submitClickBtn() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!fieldIsEmpty()) return;
  AppShell* app = context_->shell();
  // Without a shell the tap does nothing and shows no message.
  if (!app) return;
  if (!app->isReachable()) {
    // Offline: nothing is sent and the fields keep their text.
    FailurePresenter::offline(*context_);
    return;
  }
  // The sent password is kept so the reply stores exactly what the server got, even if the field
  // is edited while the request runs.
  sentPassword_ = setPasswordField_->text();
  // A new Center per submit, held in a member so it lives until its reply; its delegate link back
  // to this screen is weak.
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  centerBll_->getResetPassWord(oldPasswordField_->text(), sentPassword_);
}

void PasswordSettingViewController::showAlertView(const std::string& message) {
  FailurePresenter::notice(message, core::localized("OK"));
}

void PasswordSettingViewController::didResetPassWord(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    // On failure only the server's message is shown; session, keychain and screen stay as they
    // were.
    showAlertView(replyMessage(json));
    return;
  }
  // The user entry is set to an empty value, which logs the user out of the session before the
  // login screen appears.
  if (Session* session = context_->session()) session->setEntry(SessionUser::kSessionKey, core::Value());
  // The next automatic login uses the new password, not the one the server no longer takes.
  // On the keychain's queue: it waits for the disk or the desktop keyring.
  sec::Keychain::queue().async([password = sentPassword_] {
    KeychainItemStore keychain(kKeychainIdentifier);
    // Only an item that already has an account is updated, so a user who never saved a login gets
    // no keychain entry.
    if (!keychain.objectForKey(sec::kSecAttrAccount).empty())
      keychain.setObject(password, sec::kSecValueData);
  });
  showAlertView(kChanged);
  auto login = context_->factory().instantiateViewControllerWithIdentifier("login");
  // The login screen is pushed only when the factory knows "login" and this screen sits in a
  // navigation controller; otherwise the screen stays.
  if (login && navigationController()) navigationController()->pushViewController(login, true);
}
