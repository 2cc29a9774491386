/*
 * Builds the "more" menu screen: a header that shows either a login button or the user's avatar
 * and nick name, above a table of menu rows in four sections. Each row's text is the key for
 * everything about it: kRows gives its icons, and pushViewController picks its action. Most
 * actions take a screen from the context's factory and present it modally in a navigation
 * controller with a back item, kept in currentModalViewController_ so that item can dismiss it.
 * The session's update reply decides both the badge on the update row and what checking for
 * updates does. Button and download callbacks hold the screen weakly, so they do nothing once it
 * is gone.
 */
#include "screens/settings/EvenMoreViewController.h"

#include <cstdio>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppShell.h"
#include "app/AvatarFile.h"
#include "app/BankDownload.h"
#include "app/Session.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "screens/answering/AnsweringSettingsScreen.h"
#include "screens/common/AutoLoginScreen.h"
#include "screens/common/FailurePresenter.h"
#include "screens/settings/HelpContentScreen.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationItem.h"
#include "ui/TableViewCell.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

// The session user's record, or an empty Value when nobody is logged in; refreshHeader indexes it
// and treats a non-string "NickName" as empty.
core::Value userInfo(const AppContext& context) {
  const std::optional<SessionUser> user = context.user();
  return user ? user->record : core::Value();
}

bool isLoggedIn(const AppContext& context) { return context.user().has_value(); }

// False when there is no session, no update reply, or a reply with an empty update list; the badge
// and examineUpdate both rely on this test.
bool hasUpdates(const AppContext& context) {
  const Session* session = context.session();
  if (!session) return false;
  const std::optional<UpdateCentreReply>& reply = session->updateReply();
  return reply && !reply->updateList.empty();
}

// The normal and highlighted icon names for one menu text.
struct RowLook {
  const char* text;
  const char* icon;
  const char* highlightedIcon;
};

// Matching is by exact text, so each entry must equal a text from loadArrayData; every text
// loadArrayData gives has an entry here.
constexpr RowLook kRows[] = {
    {"选择科目", "even_selectsubject", "even_selectsubject_down"},
    {"软件设置", "even_setting", "even_setting_down"},
    {"软件评价", "score_up", "score_down"},
    {"查找试题", "even_searchtest", "even_searchtest_down"},
    {"意见反馈", "even_feedback", "even_feedback_down"},
    {"软件分享", "even_softshare", "even_softshare_down"},
    {"检查更新", "even_checkupdate", "even_checkupdate_down"},
    {"关于软件", "even_aboutsoft", "even_aboutsoft_down"},
};

// A linear search that returns nullptr when no entry matches; the cell then keeps whatever icon it
// had before.
const RowLook* lookFor(const std::string& text) {
  for (const RowLook& row : kRows)
    if (text == row.text) return &row;
  return nullptr;
}

ui::Color menuColor() { return ui::Color::rgb255(44, 50, 61); }
ui::Color headerColor() { return ui::Color::rgb255(33, 38, 47); }

// This can return null, and every caller checks the result before using it.
std::shared_ptr<ui::ViewController> makeScreen(const AppContext& context, const char* identifier) {
  return context.factory().instantiateViewControllerWithIdentifier(identifier);
}

}  // namespace

// ---- life cycle ----

EvenMoreViewController::EvenMoreViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void EvenMoreViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(menuColor());
  const double width = root->bounds().size.width;
  // Button closures capture the screen weakly, so a tap after the screen is released does nothing,
  // and the buttons do not keep it alive.
  const auto weak = ui::weakScreen(*this);

  // Logged out: one button that opens the login screen.
  notLoggedinView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
  notLoggedinView_->setBackgroundColor(headerColor());
  loginButton_ = std::make_shared<ui::Button>(ui::Rect(15, 20, 160, 50));
  loginButton_->setTitle("登录 / 注册");
  loginButton_->setTitleColor(ui::Color::white());
  loginButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->userLoginClicked();
  });
  notLoggedinView_->addSubview(loginButton_);
  root->addSubview(notLoggedinView_);

  // Logged in: avatar and nick name; tapping them opens my centre.
  hasLoggedonView_ = std::make_shared<ui::View>(ui::Rect(0, 0, width, kHeaderHeight));
  hasLoggedonView_->setBackgroundColor(headerColor());
  userHeaderImageView_ = std::make_shared<ui::ImageView>(ui::Rect(15, 15, 60, 60));
  userHeaderImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
  userHeaderImageView_->setBackgroundColor(ui::Color::rgb255(90, 98, 112));
  userHeaderImageView_->layer().setCornerRadius(30);
  userHeaderImageView_->setClipsToBounds(true);
  hasLoggedonView_->addSubview(userHeaderImageView_);
  auto nick = std::make_shared<ui::Label>(ui::Rect(85, 22, 160, 24), "");
  nick->setTag(kNickNameTag);
  nick->setTextColor(ui::Color::white());
  nick->setFont(ui::Font::boldSystem(17));
  hasLoggedonView_->addSubview(nick);
  auto hint = std::make_shared<ui::Label>(ui::Rect(85, 48, 160, 20), "个人中心");
  hint->setTextColor(ui::Color::rgb255(170, 178, 190));
  hint->setFont(ui::Font::system(13));
  hasLoggedonView_->addSubview(hint);
  // A transparent 256-wide button laid over the avatar and both labels (the labels end at x = 85 +
  // 160 = 245), so a tap anywhere on them opens my centre.
  centerButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, 256, kHeaderHeight));
  centerButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->userCenterClicked();
  });
  hasLoggedonView_->addSubview(centerButton_);
  // Both headers share one frame; showLoggedIn swaps their visibility, and the logged-out header
  // is the one visible at first.
  hasLoggedonView_->setHidden(true);
  root->addSubview(hasLoggedonView_);

  // The table starts below the header and fills the rest of the root view's height.
  evenMoreTableView_ = std::make_shared<ui::TableView>(
      ui::Rect(0, kHeaderHeight, width, root->bounds().size.height - kHeaderHeight));
  evenMoreTableView_->setRowHeight(kRowHeight);
  evenMoreTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  evenMoreTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  root->addSubview(evenMoreTableView_);
  setView(root);
}

void EvenMoreViewController::viewDidLoad() {
  evenMoreTableView_->setBackgroundColor(menuColor());
  // The prompt check runs once per view load, not on each appearance.
  showPromptImage();
}

void EvenMoreViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  refreshHeader();
  // isIntoCenter_ stays true from the first visit to my centre until logout, so from then on
  // appearances only refresh the header. The header was already switched to the logged-in state on
  // an earlier appearance.
  if (isLoggedIn(*context_) && !isIntoCenter_) didLoginSuccess();
  // The rows are rebuilt and reloaded on each appearance, so the update badge follows the current
  // session reply.
  evenMoreArray_ = loadArrayData();
  updateUI();
}

// ---- rows ----

core::Value EvenMoreViewController::loadArrayData() {
  // Four sections holding 4, 2, 1 and 1 rows; numberOfRowsInSection and rowText index this nesting
  // directly.
  return core::Array{core::Array{"选择科目", "软件设置", "软件评价", "查找试题"}, core::Array{"意见反馈", "软件分享"},
                     core::Array{"检查更新"}, core::Array{"关于软件"}};
}

// The index path is assumed to lie within evenMoreArray_; the table only asks for paths that the
// two count methods allowed.
std::string EvenMoreViewController::rowText(ui::IndexPath indexPath) const {
  return evenMoreArray_[static_cast<std::size_t>(indexPath.section)][static_cast<std::size_t>(indexPath.row)]
      .toString();
}

int EvenMoreViewController::numberOfSectionsInTableView(ui::TableView&) {
  // Until the first viewWillAppear fills evenMoreArray_, it is not an array, so the table shows
  // zero sections.
  return evenMoreArray_.isArray() ? static_cast<int>(evenMoreArray_.size()) : 0;
}

int EvenMoreViewController::numberOfRowsInSection(ui::TableView&, int section) {
  const core::Value rows = evenMoreArray_[static_cast<std::size_t>(section)];
  return rows.isArray() ? static_cast<int>(rows.size()) : 0;
}

double EvenMoreViewController::heightForHeaderInSection(ui::TableView&, int) { return 10; }

// A 10-point gap in the menu colour that separates the sections, matching
// heightForHeaderInSection.
std::shared_ptr<ui::View> EvenMoreViewController::viewForHeaderInSection(ui::TableView& tableView, int) {
  auto gap = std::make_shared<ui::View>(ui::Rect(0, 0, tableView.bounds().size.width, 10));
  gap->setBackgroundColor(menuColor());
  return gap;
}

std::shared_ptr<ui::TableViewCell> EvenMoreViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                               ui::IndexPath indexPath) {
  const std::string text = rowText(indexPath);
  const bool updateRow = text == "检查更新";
  // The update row gets its own reuse identifier, so its badge subview never shows up on another
  // row's reused cell.
  const std::string identifier = updateRow ? kUpdateCellIdentifier : kCellIdentifier;
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  // Styling runs only for new cells; reused cells keep their backgrounds and their 0.3 icon scale.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
    auto selected = std::make_shared<ui::ImageView>(ui::Image::named("even_cellbackground"));
    selected->setBackgroundColor(ui::Color::rgb255(60, 68, 82));
    cell->setSelectedBackgroundView(selected);
    auto background =
        std::make_shared<ui::ImageView>(ui::Rect(0, 0, tableView.bounds().size.width, kRowHeight));
    background->setImage(ui::Image::named("even_item_background"));
    background->setBackgroundColor(menuColor());
    cell->setBackgroundView(background);
    cell->textLabel()->setTextColor(ui::Color::white());
    cell->textLabel()->setBackgroundColor(ui::Color::clear());
    cell->imageView()->setTransform(ui::Transform::scale(0.3, 0.3));
  }
  cell->textLabel()->setText(text);
  if (const RowLook* look = lookFor(text)) {
    cell->imageView()->setImage(ui::Image::named(look->icon));
    cell->imageView()->setHighlightedImage(ui::Image::named(look->highlightedIcon));
  }
  // The badge is checked again each time the update row is drawn, so a reload adds it or removes
  // it.
  if (updateRow) updateImage(*cell, kUpdateBadgeTag);
  return cell;
}

// The badge is found by tag. When updates exist and a badge is already there, the method returns
// early, so repeated reloads never stack badges. With no updates, any existing badge is removed.
void EvenMoreViewController::updateImage(ui::TableViewCell& cell, int imageTag) {
  ui::View* badge = cell.viewWithTag(imageTag);
  if (hasUpdates(*context_)) {
    if (badge) return;
    auto image = std::make_shared<ui::ImageView>(ui::Rect(130, 10, 30, 20));
    image->setImage(ui::Image::named("newContent.png"));
    image->setBackgroundColor(ui::Color::rgb255(230, 60, 50));
    image->layer().setCornerRadius(6);
    image->setTag(imageTag);
    cell.addSubview(image);
  } else if (badge) {
    badge->removeFromSuperview();
  }
}

void EvenMoreViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  // The row is deselected at once, so it does not stay highlighted after the pushed action.
  tableView.deselectRowAtIndexPath(indexPath, false);
  pushViewController(rowText(indexPath));
}

// Only visible cells are searched; the result is nullptr when the table is not built or the row is
// off screen.
ui::TableViewCell* EvenMoreViewController::cellForRowText(const std::string& text) const {
  if (!evenMoreTableView_) return nullptr;
  for (ui::TableViewCell* cell : evenMoreTableView_->visibleCells())
    if (cell->textLabel() && cell->textLabel()->text() == text) return cell;
  return nullptr;
}

// Dispatches on the displayed text; any text not listed does nothing. Some branches log a
// statistics event here, while find test and check update log it inside their own methods.
void EvenMoreViewController::pushViewController(const std::string& text) {
  if (text == "意见反馈") {
    VDAppStatistics::logEvent(VDAppStatistics::kFeedback);
    if (auto screen = makeScreen(*context_, "feedback")) configModalviewController(screen);
  } else if (text == "软件分享") {
    if (auto screen = makeScreen(*context_, "softShare")) configModalviewController(screen);
  } else if (text == "软件设置") {
    VDAppStatistics::logEvent(VDAppStatistics::kSetting);
    auto screen = makeScreen(*context_, "softSetting");
    if (!screen) return;
    // setIsTest(false) is applied only when the factory's screen really is an
    // AnsweringSettingsScreen; otherwise the screen is presented unchanged.
    if (auto* settings = dynamic_cast<AnsweringSettingsScreen*>(screen.get())) settings->setIsTest(false);
    configModalviewController(screen);
  } else if (text == "关于软件") {
    VDAppStatistics::logEvent(VDAppStatistics::kAbove);
    // pushToWebView reads the file name and title from these members, so they must be set before
    // it is called.
    htmlFileName_ = "AboutSoft.html";
    title_ = text;
    pushToWebView();
  } else if (text == "软件评价") {
    VDAppStatistics::logEvent(VDAppStatistics::kNetworkCount);
    rateApplication();
  } else if (text == "查找试题") {
    findTest();
  } else if (text == "选择科目") {
    VDAppStatistics::logEvent(VDAppStatistics::kChooseSubject);
    toSelectSubject();
  } else if (text == "检查更新") {
    examineUpdate();
  }
}

void EvenMoreViewController::rateApplication() {
  auto alert = std::make_shared<UIAlertViewBlock>(
      "Vardo", "给Vardo评个分吧",
      [context = std::weak_ptr<AppContext>(context_)](bool cancelled, int) {
        const auto app = context.lock();
        if (cancelled || !app) return;
        const core::Bundle& bundle = core::Bundle::main();
        const std::string host = bundle.objectForInfoDictionaryKey(kStoreHostKey).toString();
        const long long id = bundle.objectForInfoDictionaryKey(kStoreIDKey).toInt();
        char path[160];
        // The store id from the Info dictionary is narrowed to int and formatted into kReviewPath.
        // snprintf cuts any result longer than 159 characters.
        std::snprintf(path, sizeof path, kReviewPath, static_cast<int>(id));
        app->openURL("itms-apps://" + host + path);
      },
      "不了，谢谢", std::vector<std::string>{"评分"});
  alert->show();
}

void EvenMoreViewController::findTest() {
  // Without a local bank file, a bank download starts instead, and neither the statistics event
  // nor the find-test screen follows.
  if (!context_->paths().isHavefileName()) {
    downLibrary();
    return;
  }
  VDAppStatistics::logEvent(VDAppStatistics::kFindTest);
  if (isLoggedIn(*context_)) {
    if (auto screen = makeScreen(*context_, "findTest")) configModalviewController(screen);
    return;
  }
  // A logged-out user gets an alert whose confirm button opens only the login screen; find test is
  // not opened afterwards.
  const auto weak = ui::weakScreen(*this);
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), core::localized("unLogin"),
      [weak](bool cancelled, int) {
        auto self = weak.lock();
        if (self && !cancelled) self->userLoginClicked();
      },
      "取消", std::vector<std::string>{"登录"});
  alert->show();
}

// Wraps the screen in its own navigation controller and gives the screen a back item that
// dismisses it. Only the latest presentation is remembered, so presenting a second screen replaces
// the reference to the first.
void EvenMoreViewController::configModalviewController(std::shared_ptr<ui::ViewController> screen) {
  auto nav = std::make_shared<ui::NavigationController>(screen);
  const auto weak = ui::weakScreen(*this);
  screen->navigationItem().setLeftBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Bordered, [weak](auto&) {
        if (auto self = weak.lock()) self->closeCurrentModalViewController();
      }));
  currentModalViewController_ = nav;
  presentViewController(nav, true);
}

void EvenMoreViewController::closeCurrentModalViewController() {
  // Does nothing when no modal screen is remembered. Clearing the reference after dismissing makes
  // a second close a no-op.
  if (!currentModalViewController_) return;
  currentModalViewController_->dismissViewController(true);
  currentModalViewController_.reset();
}

void EvenMoreViewController::toSelectSubject() {
  auto subject = makeScreen(*context_, "selectSubject");
  auto sort = makeScreen(*context_, "selectSort");
  // Both screens are built, and the bundle name picks one; the match is against exactly "vardo".
  // The shell is told about the chosen screen before it is presented.
  const bool vardo = core::Bundle::main().objectForInfoDictionaryKey("CFBundleName").toString() == "vardo";
  auto screen = vardo ? sort : subject;
  if (!screen) return;
  if (AppShell* app = context_->shell()) app->setViewController(screen);
  configModalviewController(screen);
}

void EvenMoreViewController::pushToWebView() {
  auto screen = makeScreen(*context_, "softUsingHelpContent");
  if (!screen) return;
  // The title and file are passed on only when the factory's screen is a HelpContentScreen.
  if (auto* help = dynamic_cast<HelpContentScreen*>(screen.get())) {
    help->setNavTitle(title_);
    help->setHtmlFileName(htmlFileName_);
  }
  configModalviewController(screen);
}

void EvenMoreViewController::updateUI() {
  if (evenMoreTableView_) evenMoreTableView_->reloadData();
}

// ---- header and login state ----

ui::Label* EvenMoreViewController::nickNameLabel() const {
  // The nick name label is found by its tag under the logged-in header; the result is nullptr
  // before loadView has run.
  return hasLoggedonView_ ? dynamic_cast<ui::Label*>(hasLoggedonView_->viewWithTag(kNickNameTag)) : nullptr;
}

void EvenMoreViewController::refreshHeader() {
  const core::Value info = userInfo(*context_);
  if (ui::Label* nick = nickNameLabel()) {
    // A missing or non-string "NickName" gives an empty label. A logged-in user with an empty nick
    // name is shown as "vardo", while a logged-out user's label stays empty.
    nick->setText(info["NickName"].isString() ? info["NickName"].str() : std::string());
    if (isLoggedIn(*context_) && nick->text().empty()) nick->setText("vardo");
  }
  if (userHeaderImageView_) {
    const std::optional<std::string> avatar = AvatarFile::existing(info);
    // The avatar comes from an existing file for this record; with no such file the image is
    // cleared.
    userHeaderImageView_->setImage(avatar ? ui::Image::withContentsOfFile(*avatar) : nullptr);
  }
}

void EvenMoreViewController::showLoggedIn(bool loggedIn) {
  // Before the view is loaded this does nothing, so the header keeps its built state until a later
  // call.
  if (!isViewLoaded()) return;
  notLoggedinView_->setHidden(loggedIn);
  hasLoggedonView_->setHidden(!loggedIn);
}

void EvenMoreViewController::userLoginClicked() {
  auto login = makeScreen(*context_, "login");
  if (!login) return;
  // Only an AutoLoginScreen gets this screen as its login delegate. The login screen is presented
  // without the back item and is not kept in currentModalViewController_.
  if (auto* screen = dynamic_cast<AutoLoginScreen*>(login.get())) screen->setDelegate(weakAs<LoginDelegate>());
  presentViewController(std::make_shared<ui::NavigationController>(login), true);
}

void EvenMoreViewController::userCenterClicked() {
  // The flag is set before opening my centre, and it suppresses didLoginSuccess on later
  // appearances until userLogout clears it.
  isIntoCenter_ = true;
  toCenterClick();
}

void EvenMoreViewController::toCenterClick() {
  if (auto screen = makeScreen(*context_, "myCenter")) configModalviewController(screen);
}

void EvenMoreViewController::didLoginSuccess() {
  // The header shows who logged in (the session holds the new user by now).
  refreshHeader();
  showLoggedIn(true);
}

void EvenMoreViewController::userLogout() {
  // The session is ended through the shell. The reload afterwards lets the table redraw the badge
  // against the changed session.
  if (AppShell* app = context_->shell()) app->endUserSession();
  showLoggedIn(false);
  isIntoCenter_ = false;
  updateUI();
}

// ---- question bank ----

void EvenMoreViewController::examineUpdate() {
  VDAppStatistics::logEvent(VDAppStatistics::kCheckUpdate);
  // With no pending updates, only the up-to-date alert is shown and no download starts.
  if (!hasUpdates(*context_)) {
    FailurePresenter::alert("", kUpToDateMessage, "");
    return;
  }
  // No reply keeps the update list the menu had.
  BankDownload::start(
      context_, {.isEvenMore = true},
      ui::whileAlive(*this, [](EvenMoreViewController& self, const std::optional<UpdateCentreReply>& reply) {
        if (reply) self.updateUI();
      }));
}

void EvenMoreViewController::downLibrary() {
  // Once the download reports back, the rows are rebuilt and reloaded for the bank that is now
  // present.
  BankDownload::start(context_, {}, ui::whileAlive(*this, [](EvenMoreViewController& self) {
                        self.evenMoreArray_ = self.loadArrayData();
                        self.updateUI();
                      }));
}

// ---- first-use prompt ----

void EvenMoreViewController::showPromptImage() {
  core::UserDefaults& defaults = core::UserDefaults::standard();
  // When the flag reads false, it is stored as false and no prompt is shown. The prompt appears
  // only while "isFirstEvenMore" reads true, and this method never writes true.
  if (!defaults.boolForKey("isFirstEvenMore")) {
    defaults.setBool("isFirstEvenMore", false);
    return;
  }
  AppShell* app = context_->shell();
  ui::Window* window = app ? app->window() : nullptr;
  const ui::Application* application = ui::Application::current();
  if (!window || !application) return;
  // A half-transparent button the size of the application frame is placed on the window above
  // every screen. Tapping it removes it through hidePromptImage.
  auto prompt = std::make_shared<ui::Button>(application->applicationFrame());
  prompt->setBackgroundImage(ui::Image::named("prompt2"));
  prompt->setBackgroundColor(ui::Color::rgb255(0, 0, 0, 0.5));
  const auto weak = ui::weakScreen(*this);
  prompt->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = weak.lock()) self->hidePromptImage(sender);
  });
  window->addSubview(prompt);
}

// Removes the tapped prompt button itself; the defaults flag is left as it was.
void EvenMoreViewController::hidePromptImage(ui::View& sender) { sender.removeFromSuperview(); }
