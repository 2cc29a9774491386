/*
 * Shows the logged-in user's account, second contact and password as three fixed rows. Its widgets
 * are built once in loadView and re-added to a fresh cell each time the table asks. viewDidLoad
 * fills the labels from the session, then asks the server which kind of account this is; a "tel"
 * reply swaps the rows so that row 0 shows the phone and row 1 shows the e-mail. For a phone
 * account, the row-1 button edits the e-mail through an alert and a Center request. For any other
 * account it pushes the phone binding.
 */
#include "screens/account/SecuritySetupViewController.h"

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/json/JsonWriter.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/common/FailurePresenter.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "util/VDValidateHelper.h"

SecuritySetupViewController::SecuritySetupViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void SecuritySetupViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame(), ui::TableViewStyle::Grouped);
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  // caption and value make the left and right labels of a row; button makes the right-hand "修改"
  // button, which is grey while disabled.
  auto caption = [](const std::string& text) { return makeAccountLabel(ui::Rect(10, 10, 86, 30), text, 15); };
  auto value = [] { return makeAccountLabel(ui::Rect(96, 10, 150, 30), "", 14, ui::Color::gray(0.3)); };
  auto button = [this](void (SecuritySetupViewController::*action)()) {
    auto b = std::make_shared<ui::Button>(ui::Rect(250, 10, 50, 30));
    b->setTitle("修改");
    b->setTitleColor(accountAccentColor());
    b->setTitleColor(ui::Color::lightGray(), ui::kControlStateDisabled);
    // A null action leaves the button without a target, as the login-account button is.
    if (action)
      b->addTarget(ui::ControlEvent::TouchUpInside, [a = screenAction(*this, action)](ui::Control&) { a(); });
    return b;
  };
  lab_account_ = caption("登录帐号:");
  labemail_ = value();
  // The login-account button gets no action, and didGetPrimary disables it.
  btnEmail_ = button(nullptr);
  imageV1_ = std::make_shared<ui::ImageView>(ui::Rect(302, 20, 10, 10));
  lab_tel_ = caption(kPhoneCaption);
  lab_phone_ = value();
  btnPhone_ = button(&SecuritySetupViewController::modifyPhoneNumber);
  imageV2_ = std::make_shared<ui::ImageView>(ui::Rect(302, 20, 10, 10));
  lab_password_ = caption("登录密码:");
  btn_pwd_ = button(&SecuritySetupViewController::pwdSettingClick);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  setView(tableView_);
}

void SecuritySetupViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("安全设置");
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  // The labels show session data at once; the later GetPrimary reply may rewrite them.
  setInformation();
  tableView_->reloadData();
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  userBll_->GetPrimary();
}

std::shared_ptr<ui::TableViewCell> SecuritySetupViewController::cellForRowAtIndexPath(ui::TableView&,
                                                                                      ui::IndexPath ip) {
  // A new cell is made for every row. Adding the shared widgets moves them into it, so each row's
  // widgets appear in only one cell at a time.
  auto cell = std::make_shared<ui::TableViewCell>();
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  ui::View& content = cell->contentView();
  if (ip.row == 0) {
    for (const auto& v : {std::shared_ptr<ui::View>(lab_account_), std::shared_ptr<ui::View>(labemail_),
                          std::shared_ptr<ui::View>(btnEmail_), std::shared_ptr<ui::View>(imageV1_)})
      content.addSubview(v);
  } else if (ip.row == 1) {
    for (const auto& v : {std::shared_ptr<ui::View>(lab_tel_), std::shared_ptr<ui::View>(lab_phone_),
                          std::shared_ptr<ui::View>(btnPhone_), std::shared_ptr<ui::View>(imageV2_)})
      content.addSubview(v);
  } else if (ip.row == 2) {
    content.addSubview(lab_password_);
    content.addSubview(btn_pwd_);
  }
  return cell;
}

void SecuritySetupViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  tableView.deselectRowAtIndexPath(ip, false);
}

void SecuritySetupViewController::setInformation() {
  VD_DCHECK_ON_MAIN_THREAD();
  const core::Value info = accountUserInfo(*context_);
  const std::string tel = info["Tel"].toString();
  const std::string email = info["Email"].toString();
  // A value that does not pass its check shows the matching "unbound" text instead.
  lab_phone_->setText(isMobileNumber(tel) ? tel : kPhoneUnbound);
  labemail_->setText(isValidateEmail(email) ? email : kEmailUnbound);
}

// The success flag is ignored: every reply locks the login-account row. Only a "Message" of
// exactly "tel" marks a phone account.
void SecuritySetupViewController::didGetPrimary(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  imageV1_->setImage(ui::Image::create("center_up"));
  btnEmail_->setEnabled(false);
  if (json["Message"].toString() != "tel") return;
  isTel_ = true;
  const core::Value info = accountUserInfo(*context_);
  // For a phone account, row 1 now shows the e-mail caption and address, or the unbound text when
  // the address is empty, and row 0 shows the phone. This is why shownEmail and
  // didSetPersonalDetails read lab_phone_ in that case.
  lab_tel_->setText(kEmailCaption);
  labemail_->setText(info["Tel"].toString());
  const std::string email = info["Email"].toString();
  lab_phone_->setText(email.empty() ? kEmailUnbound : email);
}

void SecuritySetupViewController::pwdSettingClick() {
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("password");
  if (screen && navigationController()) navigationController()->pushViewController(screen, true);
}

void SecuritySetupViewController::modifyPhoneNumber() {
  if (isTel_) {
    modifyEmail();
    return;
  }
  auto screen = context_->factory().instantiateViewControllerWithIdentifier("phonebind");
  if (screen && navigationController()) navigationController()->pushViewController(screen, true);
}

std::string SecuritySetupViewController::shownEmail() const {
  // The address is read from whichever row currently shows it; isTel_ tells which row that is.
  return isTel_ ? lab_phone_->text() : labemail_->text();
}

void SecuritySetupViewController::modifyEmail() {
  auto alert = std::make_shared<ui::AlertView>(kEmailAlertTitle, "", weakAs<ui::AlertViewDelegate>(),
                                               std::optional<std::string>("取消"), std::vector<std::string>{"修改"});
  alert->setAlertViewStyle(ui::AlertView::Style::PlainTextInput);
  if (ui::TextField* field = alert->textFieldAtIndex(0)) {
    field->setKeyboardType(ui::KeyboardType::Default);
    field->setText(shownEmail());
  }
  alert->show();
}

void SecuritySetupViewController::clickedButtonAtIndex(ui::AlertView& alert, int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (index != 1) return;
  ui::TextField* field = alert.textFieldAtIndex(0);
  const std::string text = field ? field->text() : std::string();
  // An unchanged address sends nothing and shows no alert.
  if (text == shownEmail()) return;
  if (!isValidateEmail(text)) {
    showAlertView(kEmailInvalid);
    return;
  }
  // The address is saved before the request so that didSetPersonalDetails can show it and store
  // it.
  strEmail_ = text;
  core::Value details = core::Value::dictionary();
  details.set("Email", text);
  // The body is {"Email": text}. If it cannot be serialised, nothing is sent and the user sees
  // nothing.
  const auto body = JSONRepresentation(details);
  if (!body) return;
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  centerBll_->setPersonalDetails(*body);
}

void SecuritySetupViewController::didSetPersonalDetails(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    // On failure, the label and the session keep the old address.
    showAlertView(replyMessage(json));
    return;
  }
  showAlertView(FailurePresenter::shortened(json["Message"].toString()));
  core::Value info = accountUserInfo(*context_);
  // The new address is written into the session's user info only when that info is a dictionary.
  // The row-1 label is updated either way.
  if (info.isDictionary()) info.set("Email", strEmail_);
  lab_phone_->setText(strEmail_);
}

void SecuritySetupViewController::showAlertView(const std::string& message) { showAccountAlert(message); }
