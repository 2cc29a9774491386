/*
 * The account center screen: a header with the avatar, nickname and account label, a table of
 * three rows that push further screens, and a logout button at the foot. viewDidLoad builds the
 * rows and asks the user client for the primary account kind. didGetPrimary then picks the
 * session's "Tel" or "Email" for the label and for account_, which push hands to the personal data
 * screen. viewWillAppear refreshes the nickname and avatar each time the screen shows. Logout goes
 * through an action sheet whose button at index 0 logs out through the app shell and pushes the
 * login screen.
 */
#include "screens/account/MyCenterViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/AvatarFile.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/account/PersonalDataViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"

namespace {
// The table sits between a header of this height and a footer of kFooterHeight. For example, a
// view 480 high gives a table 316 high (480 - 100 - 64), and the logout button sits at y 428 (480
// - 64 + 12).
constexpr double kCenterHeaderHeight = 100;
constexpr double kFooterHeight = 64;
}  // namespace

MyCenterViewController::MyCenterViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

// "ZName" is both the row's title and the key that didSelectRowAtIndexPath matches on, so renaming
// a title here also breaks its navigation.
core::Value MyCenterViewController::loadArrayData() {
  core::Value rows = core::Value::newArray();
  rows.push_back(core::Dictionary{{"ZName", "个人资料"}, {"Image", "center_data"}});
  rows.push_back(core::Dictionary{{"ZName", "安全设置"}, {"Image", "center_safety"}});
  rows.push_back(core::Dictionary{{"ZName", "信息通知"}, {"Image", "center_message"}});
  return rows;
}

void MyCenterViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::gray(0.95));
  const double height = root->bounds().size.height;

  imageView_ = std::make_shared<ui::ImageView>(ui::Rect(15, 15, 70, 70));
  imageView_->setImage(ui::Image::create("center_head"));
  root->addSubview(imageView_);
  userName_Lab_ = makeAccountLabel(ui::Rect(100, 18, 210, 24), "", 17);
  userName_Lab_->setFont(ui::Font::boldSystem(17));
  root->addSubview(userName_Lab_);
  account_Lab_ = makeAccountLabel(ui::Rect(100, 44, 210, 40), "", 13, ui::Color::gray(0.3));
  root->addSubview(account_Lab_);

  tableView_ = std::make_shared<ui::TableView>(ui::Rect(0, kCenterHeaderHeight, root->bounds().size.width,
                                                        height - kCenterHeaderHeight - kFooterHeight));
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  tableView_->registerCell(kCellIdentifier, [] {
    return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  });
  root->addSubview(tableView_);

  logoutButton_ = makeAccountButton(ui::Rect(20, height - kFooterHeight + 12, 280, 40), "退出登录",
                                    screenAction(*this, &MyCenterViewController::cancelAction));
  logoutButton_->setBackgroundColor(ui::Color::rgb255(220, 60, 50));
  // The flexible top margin keeps the button at the bottom when the view's height changes after
  // loadView.
  logoutButton_->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin);
  root->addSubview(logoutButton_);
  setView(root);
}

void MyCenterViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("个人中心");
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  array_ = loadArrayData();
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  // The reply arrives in didGetPrimary. Until then account_ is empty, and opening personal data
  // early hands it an empty account.
  userBll_->GetPrimary();
  // Zero lines lets the label show both lines of the "Vardo通行证:" text that didGetPrimary sets.
  account_Lab_->setNumberOfLines(0);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  tableView_->reloadData();
}

void MyCenterViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // This is read on every appearance, so a nickname or avatar changed on a pushed screen shows on
  // return.
  const core::Value info = accountUserInfo(*context_);
  const std::string nickName = info["NickName"].toString();
  userName_Lab_->setText(nickName.empty() ? kEmptyNickName : nickName);
  // The avatar of the user name, else of the e-mail address; without either the picture stays.
  if (auto file = AvatarFile::existing(info)) imageView_->setImage(ui::Image::withContentsOfFile(*file));
}

void MyCenterViewController::didGetPrimary(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  const core::Value info = accountUserInfo(*context_);
  const std::string kind = json["Message"].toString();
  // Only a "Message" of "tel" selects "Tel". Any other value, a missing one, or a failed reply
  // (its flag is ignored) selects "Email".
  account_ = info[kind == "tel" ? "Tel" : "Email"].toString();
  account_Lab_->setText("Vardo通行证:\n" + account_);
}

// ---- rows ----

int MyCenterViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(array_.size());
}

std::shared_ptr<ui::TableViewCell> MyCenterViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath ip) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  // ip.row is within array_ because numberOfRowsInSection returns its size, and the table has one
  // section.
  const core::Value row = array_[ip.row];
  cell->imageView()->setImage(ui::Image::named(row["Image"].toString()));  // sized from its file
  // The icon keeps its file's size in layout and is drawn at 60% of it.
  cell->imageView()->setTransform(ui::Transform::scale(0.6, 0.6));
  cell->textLabel()->setText(row["ZName"].toString());
  cell->textLabel()->setFont(ui::Font::named("Arial", 16));
  cell->textLabel()->setBackgroundColor(ui::Color::clear());
  auto accessory = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 20, 20));
  accessory->setImage(ui::Image::create("center_down"));
  cell->setAccessoryView(accessory);
  return cell;
}

void MyCenterViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath ip) {
  tableView.deselectRowAtIndexPath(ip, false);
  const std::string name = array_[ip.row]["ZName"].toString();
  if (name == "个人资料") {
    // Each title maps to a factory identifier. A title with no match does nothing beyond the
    // deselection.
    push(PersonalDataViewController::kIdentifier);
  } else if (name == "安全设置") {
    push("safeSetup");
  } else if (name == "信息通知") {
    push("sNotifier");
  }
}

void MyCenterViewController::push(const std::string& identifier) {
  VD_DCHECK_ON_MAIN_THREAD();
  auto screen = context_->factory().instantiateViewControllerWithIdentifier(identifier);
  // Nothing is pushed when the factory knows no such screen or the screen is not in a navigation
  // controller.
  if (!screen || !navigationController()) return;
  // Only the personal data screen receives the account shown in the header.
  if (auto* personal = dynamic_cast<PersonalDataViewController*>(screen.get())) personal->setAccount(account_);
  navigationController()->pushViewController(screen, true);
}

// ---- logout ----

void MyCenterViewController::cancelAction() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto sheet = std::make_shared<ui::ActionSheet>(kLogoutQuestion, weakAs<ui::ActionSheetDelegate>(),
                                                 std::optional<std::string>("取消"),
                                                 std::optional<std::string>("确定"));
  // The tag lets clickedButtonAtIndex tell this sheet from any other sheet it is delegate of.
  sheet->setTag(kLogoutSheetTag);
  sheet->showInView(view());
}

void MyCenterViewController::clickedButtonAtIndex(ui::ActionSheet& sheet, int index) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Other sheets and any button but index 0 leave the user logged in.
  if (sheet.tag() != kLogoutSheetTag || index != 0) return;
  AppShell* app = context_->shell();
  if (!app) return;
  // The session is ended before the login screen is made and pushed, so that screen starts with no
  // logged-in user.
  app->logOut();
  auto login = context_->factory().instantiateViewControllerWithIdentifier("login");
  if (login && navigationController()) navigationController()->pushViewController(login, true);
}
