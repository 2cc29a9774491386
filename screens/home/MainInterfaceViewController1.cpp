/*
 * The home screen shows a header of login and register buttons over a three-column grid of
 * function buttons built from HomeFunction's table. A tap goes through Verify: bank check, stored
 * module, logged event, login gate and resume offer. It then reaches openFunction, which pushes a
 * screen or asks a client (RandomTest, MyNote) whose reply opens one. Keychain reads, question-set
 * builds and record restores run on workers with a weak handle to the screen, so their replies are
 * dropped once it is gone. Each appearance reloads the shared LastPracticeRecord and tries the
 * first-install unpack.
 */
#include "screens/home/MainInterfaceViewController1.h"

#include <cstdlib>
#include <optional>
#include <utility>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/BankUpdateCheck.h"
#include "app/Session.h"
#include "app/VDAppStatistics.h"
#include "app/VDNetworkHelper.h"
#include "app/VDViewControllerFactory.h"
#include "bank/QuestionBank.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/TaskAndReply.h"
#include "platform/runloop/ThreadChecker.h"
#include "platform/security/Keychain.h"
#include "questions/AnsweringScreen.h"
#include "questions/TestBuilder.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/AutoLoginScreen.h"
#include "screens/common/EvenMoreMenuRefresh.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/MainNoteScreen.h"
#include "screens/home/FirstInstallUnpack.h"
#include "screens/home/HomeFunction.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"
#include "util/KeychainItemStore.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

bool isLoggedIn(const AppContext& context) { return context.user().has_value(); }

}  // namespace

MainInterfaceViewController1::MainInterfaceViewController1(std::shared_ptr<AppContext> context)
    : lastRecord_(std::make_shared<LastPracticeRecord>(context)), context_(std::move(context)) {}

void MainInterfaceViewController1::registerScreen() {
  VDViewControllerFactory::registerScreen<MainInterfaceViewController1>();
}

// Buttons are stored by tag, so tags outside 1 to 13, such as the header tags, give nullptr.
ui::Button* MainInterfaceViewController1::functionButton(int tag) const {
  return tag >= 1 && tag <= 13 ? buttons_[tag].get() : nullptr;
}

// ---- view ----

void MainInterfaceViewController1::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  // The scroller takes the root's bounds and follows its size, so the grid scrolls inside whatever
  // frame the screen gets.
  theScroller_ = std::make_shared<ui::ScrollView>(root->bounds());
  theScroller_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(theScroller_);

  // Targets hold only a weak handle, so the buttons never keep the screen alive, and a tap after
  // it is gone does nothing.
  auto weak = ui::weakScreen(*this);
  loginButton_ = std::make_shared<ui::Button>(ui::Rect(170, 6, 70, 30));
  loginButton_->setTag(kLoginButtonTag);
  loginButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = weak.lock()) self->loginClick(static_cast<ui::Button&>(sender));
  });
  registButton_ = std::make_shared<ui::Button>(ui::Rect(245, 6, 70, 30));
  registButton_->setTag(kRegistButtonTag);
  registButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
    if (auto self = weak.lock()) self->registClick(static_cast<ui::Button&>(sender));
  });
  // Blue titles on the white screen (a custom button's default title colour is white).
  for (auto* header : {loginButton_.get(), registButton_.get()}) {
    header->setTitleColor(ui::Color::rgb255(30, 90, 170), ui::kControlStateNormal);
    header->setTitleColor(ui::Color::rgb255(120, 160, 210), ui::kControlStateHighlighted);
    header->titleLabel().setFont(ui::Font::system(15));
  }
  theScroller_->addSubview(loginButton_);
  theScroller_->addSubview(registButton_);

  // Three columns; rows of 82 points below the header.
  int index = 0;
  for (const HomeFunction& f : HomeFunction::all()) {
    // The column is index % 3 and the row is index / 3. For example, index 4 gives x = 10 + 1·102
    // = 112 and y = 44 + 1·82 = 126. A 96×76 button leaves 6-point gaps.
    const double x = 10 + (index % 3) * 102;
    const double y = 44 + (index / 3) * 82;
    auto button = std::make_shared<ui::Button>(ui::Rect(x, y, 96, 76));
    button->setTag(f.tag);
    // Capturing `f` by reference is valid because it points into the static table.
    button->addTarget(ui::ControlEvent::TouchUpInside, [weak, &f](ui::Control& sender) {
      auto self = weak.lock();
      if (!self) return;
      // Exam information skips Verify, so it needs no bank or login.
      if (f.open == HomeFunction::Open::ExamInfo)
        self->ExamInfoClick();
      else
        self->Verify(sender);
    });
    buttons_[f.tag] = button;
    theScroller_->addSubview(button);
    ++index;
  }
  setView(root);
}

// Returns early while the view is not loaded. The titles also serve as state, since loginClick and
// registClick decide by them.
void MainInterfaceViewController1::updateHeaderButtons() {
  if (!loginButton_) return;
  if (const std::optional<SessionUser> user = context_->user()) {
    std::string name = user->nickName;
    // Prefers the nickname, then the user name, then "已登录".
    if (name.empty()) name = user->userName;
    loginButton_->setTitle(name.empty() ? std::string("已登录") : name);
    registButton_->setTitle("注销");
  } else {
    loginButton_->setTitle("登录");
    registButton_->setTitle("注册");
  }
}

void MainInterfaceViewController1::viewDidLoad() {
  AppShell* app = context_->shell();
  // 1. The home title goes on this screen's navigation item.
  if (app) app->setMainNavigationItem(sharedNavigationItem());
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
      "退出", ui::BarButtonItem::Style::Bordered, [weak = ui::weakScreen(*this)](auto&) {
        if (auto self = weak.lock()) self->exitApp();
      }));
  // 2. The application information and the title.
  if (!context_->userSession()["appInfo"]["Name"].toString().empty())
    VDNetworkHelper::setMinNavigationTitle(*context_);
  else
    VDNetworkHelper::getAppInfo(context_, context_->subject().product.value);
  // 3. The grid.
  theScroller_->setContentSize({kContentWidth, kContentHeight});
  for (const HomeFunction& f : HomeFunction::all()) {
    ui::Button& b = *buttons_[f.tag];
    // Images are set here, after loadView made the buttons, one per table row, so each buttons_
    // entry exists.
    b.setBackgroundImage(ui::Image::create(f.up)->resizable({}), ui::kControlStateNormal);
    b.setBackgroundImage(ui::Image::create(f.down)->resizable({}), ui::kControlStateHighlighted);
    b.setExclusiveTouch(true);  // one function at a time: a second finger on another button does nothing
  }
  updateHeaderButtons();
  // Without a shell the screen stops after the header: no notices, prompts or automatic login.
  if (!app) return;
  // 4. The notices, once per launch.
  if (app->isFirstOpenMain()) {
    getAnnouncement();
    // The flag is cleared after asking, so later loads of this screen within the launch ask for no
    // notices.
    app->setIsFirstOpenMain(false);
  }
  // 5. The first-login prompt.
  const std::optional<SessionUser> user = context_->user();
  if (user && user->loginCount == 1 && app->isfirstLogin()) {
    // The shell flag is cleared before the prompt, so only one prompt shows even if the screen
    // loads again.
    app->setIsfirstLogin(false);
    firstLogin();
  }
  // 6. Automatic login.
  if (!isLoggedIn(*context_)) autoLogin();
  // 7. The first-start prompt image.
  showPromptImage();
}

// False when a user is logged in or the session records a logout. Otherwise the "isAutoLogon"
// default must be set and isUnLogon_ clear. It is checked both before the keychain read and when
// the read is back.
bool MainInterfaceViewController1::wantsAutoLogin() const {
  if (isLoggedIn(*context_) || context_->userSession()["isUserLogout"].toBool()) return false;
  return core::UserDefaults::standard().boolForKey("isAutoLogon") && !isUnLogon_;
}

void MainInterfaceViewController1::autoLogin() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!wantsAutoLogin()) return;
  // The kept account is read on the keychain's queue (the keyring may be slow, locked or silent); the
  // login starts when it comes, unless a user logged in or the automatic login was called off meanwhile.
  rl::postTaskAndReply(
      sec::Keychain::queue(), ui::weakScreen(*this),
      [] {
        KeychainItemStore keychain(kKeychainIdentifier);
        // Returns the pair (account, password). Either may be empty, which autoLoginAs ignores.
        return std::make_pair(keychain.objectForKey(sec::kSecAttrAccount),
                              keychain.objectForKey(sec::kSecValueData));
      },
      [](MainInterfaceViewController1& self, std::pair<std::string, std::string> saved) {
        if (self.wantsAutoLogin()) self.autoLoginAs(saved.first, saved.second);
      });
}

void MainInterfaceViewController1::autoLoginAs(const std::string& account, const std::string& password) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (account.empty() || password.empty()) return;

  std::shared_ptr<ui::ViewController> login =
      context_->factory().instantiateViewControllerWithIdentifier("login");
  // The login screen must implement AutoLoginScreen. autologinVC_ keeps it alive while the login
  // runs, since the local pointer ends here.
  auto* screen = dynamic_cast<AutoLoginScreen*>(login.get());
  if (!screen) return;  // no login screen in this build
  autologinVC_ = login;
  // Success comes back to didLoginSuccess. Both the contents and the visible text of the fields
  // are set before the login starts.
  screen->setDelegate(weakAs<LoginDelegate>());
  screen->setUsernameFieldContent(account);
  screen->setPwdFieldContent(password);
  screen->setUsernameFieldText(account);
  screen->setPwdFieldText(password);
  screen->loginAction();
}

void MainInterfaceViewController1::didLoginSuccess() {
  VD_DCHECK_ON_MAIN_THREAD();
  updateHeaderButtons();
  // Loads the new user's last record so a resume offer can be answered.
  if (isLoggedIn(*context_)) getLastLearningRecordByUser();
}

void MainInterfaceViewController1::showPromptImage() {
  auto& defaults = core::UserDefaults::standard();
  // With the default unset or false, the method writes false and shows nothing. Only a true value
  // shows the prompt.
  if (!defaults.boolForKey("isFirstMain")) {
    defaults.setBool("isFirstMain", false);
    return;
  }
  ui::Application* application = ui::Application::current();
  if (!application) return;
  ui::Window& window = application->keyWindow();
  // The prompt covers the key window's bounds in front of everything, so a tap anywhere dismisses
  // it.
  promptButton_ = std::make_shared<ui::Button>(window.bounds());
  promptButton_->setBackgroundImage(ui::Image::create("prompt1"), ui::kControlStateNormal);
  promptButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak = ui::weakScreen(*this)](ui::Control&) {
    if (auto self = weak.lock()) self->hidePromptImage();
  });
  window.addFrontView(promptButton_);
}

void MainInterfaceViewController1::hidePromptImage() {
  // Safe to call with no prompt shown, and it drops the button either way.
  if (promptButton_) promptButton_->removeFromSuperview();
  promptButton_.reset();
}

void MainInterfaceViewController1::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // Refreshes after screens such as login or register return.
  updateHeaderButtons();
}

void MainInterfaceViewController1::viewDidAppear(bool animated) {
  if (AppShell* app = context_->shell()) app->setMainNavigationItem(sharedNavigationItem());
  // Reloads the record on each appearance, since an answering screen may have saved a new run. The
  // unpack is tried each time, but start does nothing while one runs.
  if (isLoggedIn(*context_)) getLastLearningRecordByUser();
  examineExam();
}

// ---- actions ----

void MainInterfaceViewController1::pushScreen(const std::string& identifier, const std::string& title) {
  // Does nothing when the factory has no such screen or there is no navigation controller. An
  // empty title keeps the screen's own.
  auto vc = context_->factory().instantiateViewControllerWithIdentifier(identifier);
  ui::NavigationController* nav = navigationController();
  if (!vc || !nav) return;
  if (!title.empty()) vc->setTitle(title);
  nav->pushViewController(vc, true);
}

void MainInterfaceViewController1::Verify(const ui::View& sender) {
  const HomeFunction* f = HomeFunction::forTag(sender.tag());
  // The bank first: a missing bank starts its download instead of the function.
  const bool haveBank = context_->paths().isHavefileName();
  downLibrary(haveBank);
  if (!haveBank || !f || f->open == HomeFunction::Open::ExamInfo) return;

  AppShell* app = context_->shell();
  if (f->module != 0 && app) app->setCurrentModule(f->module);
  // Functions without a label log before the login gate. Those with one log only after passing it,
  // like tag 10.
  if (!f->eventLabel) VDAppStatistics::logEvent(f->event);
  // When no user is logged in, checkLoginGate shows its login offer and returns false.
  if (f->login && !checkLoginGate(f->tag)) return;
  if (f->eventLabel) VDAppStatistics::logEvent(f->event, f->eventLabel);

  if (!f->resume) {
    openFunction(f->tag);
    return;
  }
  // The resume question, or the function, once the record is known; taps while one waits for it open
  // nothing more.
  if (functionWaiting_) return;
  // Set until the answer comes, so repeated taps while the record loads queue no second answer.
  functionWaiting_ = true;
  isHaveRecord(f->module, [weak = ui::weakScreen(*this), tag = f->tag](bool have) {
    auto self = weak.lock();
    if (!self) return;
    self->functionWaiting_ = false;
    // Looked up again by tag, which came from a row of the table, so it is found.
    const HomeFunction* function = HomeFunction::forTag(tag);
    if (have)
      self->alertViewBlock(function->identifier, false);
    else
      self->openFunction(tag);
  });
}

void MainInterfaceViewController1::openFunction(int tag) {
  VD_DCHECK_ON_MAIN_THREAD();
  const HomeFunction* f = HomeFunction::forTag(tag);
  if (!f) return;
  switch (f->open) {
    case HomeFunction::Open::Push:
    case HomeFunction::Open::ExamInfo:
      pushScreen(f->identifier, f->title ? f->title : "");
      break;
    case HomeFunction::Open::Random:
      // The client is kept in a member while its request runs. A later tap replaces it. The reply
      // arrives in didGetRandomTest.
      randomBll_ = std::make_shared<RandomTest>(context_->services());
      randomBll_->delegate = weakAs<RandomTestDelegate>();
      randomBll_->getRandomTest(context_->subject().product.value, "20");
      break;
    case HomeFunction::Open::Notes:
      myNoteBll_ = std::make_shared<MyNote>(context_->services(), context_->sessionEntryReader());
      myNoteBll_->delegate = weakAs<MyNoteDelegate>();
      // Asks for the first page. The reply arrives in didGetMyNotes, which pushes the notes
      // screen.
      myNoteBll_->GetMyNotes(1);
      break;
  }
}

void MainInterfaceViewController1::ExamInfoClick() {
  // Relies on kExamInfoTag naming a row of the table. That row's title "考试资讯" is set on the pushed
  // screen.
  const HomeFunction* f = HomeFunction::forTag(kExamInfoTag);
  VDAppStatistics::logEvent(f->event);
  pushScreen(f->identifier, f->title);
}

void MainInterfaceViewController1::loginClick(const ui::Button& sender) {
  // When logged in, the title is the user's name and a tap does nothing.
  if (sender.currentTitle() == "登录") pushScreen("login");
}

void MainInterfaceViewController1::registClick(const ui::Button& sender) {
  const std::string title = sender.currentTitle();
  if (title == "注册")
    pushScreen("register");
  else if (title == "注销")
    confirmLogout();
}

void MainInterfaceViewController1::confirmLogout() {
  auto alert = std::make_shared<UIAlertViewBlock>(
      "", kLogoutMessage,
      [weak = ui::weakScreen(*this)](bool cancelled, int) {
        auto self = weak.lock();
        // Cancelling changes nothing. Confirming stops the shell's automatic-login timer, keeps
        // the "已注销" toast in hudView_ and logs out.
        if (!self || cancelled) return;
        if (AppShell* app = self->context_->shell()) app->stopAutoLoginTimer();
        self->hudView_ = FailurePresenter::toast(self->view(), "已注销");
        self->Canceled();
      },
      "取消", std::vector<std::string>{"确定"});
  alert->show();
}

void MainInterfaceViewController1::Canceled() {
  AppShell* app = context_->shell();
  // Without a shell, nothing is logged out and the header stays as it is.
  if (!app) return;
  app->logOut();
  lastRecord_->forget();  // a read still on its way is of the user who left
  updateHeaderButtons();
}

void MainInterfaceViewController1::exitApp() {
  if (AppShell* app = context_->shell()) app->askToQuit();
}

// ---- operations ----

bool MainInterfaceViewController1::checkLoginGate(int) {
  if (isLoggedIn(*context_)) return true;
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kLoginGateMessage,
      [weak = ui::weakScreen(*this)](bool cancelled, int) {
        auto self = weak.lock();
        if (!self || cancelled) return;
        auto login = self->context_->factory().instantiateViewControllerWithIdentifier("login");
        if (login) self->configModalviewController(login);
      },
      "取消", std::vector<std::string>{"登录"});
  alert->show();
  return false;
}

void MainInterfaceViewController1::configModalviewController(std::shared_ptr<ui::ViewController> vc) {
  // The screen gets its own navigation controller with a "返回" button. The reference is kept so
  // closeCurrentModalViewController can dismiss it.
  auto nav = std::make_shared<ui::NavigationController>(vc);
  vc->navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withTitle(
      "返回", ui::BarButtonItem::Style::Bordered, [weak = ui::weakScreen(*this)](auto&) {
        if (auto self = weak.lock()) self->closeCurrentModalViewController();
      }));
  currentModalViewController_ = nav;
  presentViewController(nav, true);
}

void MainInterfaceViewController1::closeCurrentModalViewController() {
  // Does nothing when no modal screen is open.
  if (!currentModalViewController_) return;
  currentModalViewController_->dismissViewController(true);
  currentModalViewController_.reset();
}

void MainInterfaceViewController1::firstLogin() {
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), core::localized("firstLoginMessage"),
      [weak = ui::weakScreen(*this)](bool cancelled, int) {
        auto self = weak.lock();
        // Confirming opens the personal-data screen.
        if (self && !cancelled) self->pushScreen("personalData");
      },
      "取消", std::vector<std::string>{"确定"});
  alert->show();
}

void MainInterfaceViewController1::getAnnouncement() {
  // Keeps the first three characters of the bundle version, so "2.3.1" gives "2.3". A shorter
  // version is kept whole.
  const std::string version =
      core::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion").toString().substr(0, 3);
  auto system = std::make_shared<System>(context_->services());
  system->delegate = weakAs<SystemDelegate>();
  system->getServiceAnnouncement(version, context_->subject().product.value);
}

void MainInterfaceViewController1::didServiceAnnouncement(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Notices come unasked: a reply that is not a list of notices (each a list whose element 1 is the
  // notice's text) shows nothing and says nothing.
  const core::Value body = json["Body"];
  // Any malformed element drops every notice. For example, [[7, "text"]] passes, but [[7]] or more
  // than kMaxAnnouncements entries show nothing.
  if (!ok || !body.isArray() || body.size() == 0 || body.size() > System::kMaxAnnouncements) return;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (!body[i].isArray() || body[i].size() < 2 || !body[i][1].isString()) return;
  }
  AppShell* app = context_->shell();
  Session* session = context_->session();
  if (!app || !session) return;
  // The notices are stored in the session before the "inform" screen is created, and informVC_
  // keeps that screen alive while it overlays the window.
  session->setEntry("Inform", body);
  informVC_ = context_->factory().instantiateViewControllerWithIdentifier("inform");
  if (informVC_ && app->window()) app->window()->addOverlay(informVC_);
}

void MainInterfaceViewController1::getAppInfo(const std::string& bankShortName) {
  VD_DCHECK_ON_MAIN_THREAD();
  AppShell* app = context_->shell();
  // Reachable: asks through a User client whose reply comes to didAppInfo. Unreachable: shows the
  // offline notice. No shell: does nothing.
  if (app && app->isReachable()) {
    userBll_ = std::make_shared<User>(context_->services());
    userBll_->delegate = weakAs<UserDelegate>();
    userBll_->appInfo(bankShortName);
  } else if (app) {
    FailurePresenter::offline(*context_);
  }
}

void MainInterfaceViewController1::didAppInfo(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (ok && FailurePresenter::bodyIsRecord(json)) {
    // Storing the body lets viewDidLoad find "Name" next time and skip the request.
    context_->userSession().set("appInfo", json["Body"]);
    VDNetworkHelper::setMinNavigationTitle(*context_);
    return;
  }
  FailurePresenter::notice(FailurePresenter::failureMessage(json));
}

void MainInterfaceViewController1::didCheckAppVersion(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) return;
  auto digits = [](std::string text) {
    // Drops the dots and reads the rest as one integer, so "1.2.3" gives 123 and "1.2.4" gives
    // 124, which flags an update. Text with no leading digits reads as 0.
    std::erase(text, '.');
    return std::strtoll(text.c_str(), nullptr, 10);
  };
  const long long remote = digits(json["results"][0]["version"].toString());
  const long long local = digits(core::Bundle::main().shortVersion());
  if (Session* session = context_->session()) {
    core::Value down = session->downSession();
    if (down.isDictionary()) down.set("isHaveAppUpdate", local < remote);
  }
}

void MainInterfaceViewController1::didGetRandomTest(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!ok) {
    // A failure shows the reply's text, or the no-data message when it has none.
    if (json["LoginState"].toInt() == 2) return;  // the forced logout has its own alert
    FailurePresenter::notice(FailurePresenter::replyText(json, core::localized("nodataMessage")));
    return;
  }
  // The set reads the bank: built on a worker, opened when it is back (and only while this screen is).
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      [body = TestBuilder::copyForBuild(json["Body"]), bank = context_->bankLocation()] {
        return TestBuilder::buildQuestionSet(body, bank);
      },
      [](MainInterfaceViewController1& self, TestBuilder::BuiltSet built) { self.openRandomPractice(built); });
}

void MainInterfaceViewController1::openRandomPractice(const TestBuilder::BuiltSet& built) {
  VD_DCHECK_ON_MAIN_THREAD();
  const std::optional<QuestionsArray>& tests = built.questions;
  // A missing or empty set shows the builder's refusal, or the no-data message when there is none.
  if (!tests || tests->empty()) {
    FailurePresenter::notice(built.refusal.empty() ? core::localized("nodataMessage") : built.refusal);
    return;
  }
  AnsweringLauncher::open(*context_, *this, *tests, nullptr,
                          [mode = static_cast<AnsweringMode>(testMode_)](AnsweringScreen& screen) {
                            screen.setOriginalMode(mode);
                            screen.setUnSaveRecord(true);
                            screen.setIsAllow(false);
                          });
}

void MainInterfaceViewController1::didGetMyNotes(bool ok, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  auto vc = context_->factory().instantiateViewControllerWithIdentifier("mainNote");
  ui::NavigationController* nav = navigationController();
  if (!vc || !nav) return;
  // The list opens with the first page, or empty; a reply that is not an empty page nor a list of notes
  // (within the client's limit) also says what went wrong.
  const core::Value body = json["Body"];
  // The notes screen is pushed whatever the reply, getting the body only when it is a usable list
  // and Nil otherwise.
  const bool noNotes = body.isArray() && body.size() == 0;
  const bool usable = ok && FailurePresenter::bodyIsRecordList(json, MyNote::kMaxNotesPerPage);
  if (auto* notes = dynamic_cast<MainNoteScreen*>(vc.get())) notes->setJson(usable ? body : core::Value());
  nav->pushViewController(vc, true);
  // The forced logout of "LoginState" 2 has its own alert.
  if (!usable && !noNotes && json["LoginState"].toInt() != 2)
    FailurePresenter::notice(FailurePresenter::failureMessage(json));
}

// ---- question bank ----

void MainInterfaceViewController1::downLibrary(bool haveBank) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Only a missing bank starts a download, after the session's download state is reset.
  if (haveBank) return;
  Session* session = context_->session();
  if (!session) return;
  session->setDownloadState(DownloadState{});
  BankUpdateCheck::downloadDBWithCancelBlock(
      context_, [] {},
      [weak = std::weak_ptr<AppContext>(context_)](bool) {
        // May run on the update run's thread: the update centre is asked on the bank's worker, the
        // session and the menu are touched on the main thread.
        rl::performOnMainThread(
            [weak] {
              const auto context = weak.lock();
              if (!context) return;
              auto bank = QuestionBank::make(context->paths().bankPaths(), context->services());
              // The bank captures itself in its callback, so it stays alive until the update reply
              // comes.
              bank->checkUpdate([bank, weak](std::optional<UpdateCentreReply> reply) {
                const auto context = weak.lock();
                AppShell* app = context ? context->shell() : nullptr;
                Session* session = context ? context->session() : nullptr;
                if (!app || !session) return;
                if (reply) session->setUpdateReply(reply);
                // The more-menu refreshes only when the shell's screen offers EvenMoreMenuRefresh.
                if (auto* menu = dynamic_cast<EvenMoreMenuRefresh*>(app->evenMoreVC().get())) {
                  menu->setEvenMoreArray(menu->loadArrayData());
                  menu->reloadEvenMoreTable();
                }
              });
            },
            false);
      },
      [] {});
}

// ---- first-install unpack ----

void MainInterfaceViewController1::examineExam() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto paths = FirstInstallUnpack::paths(context_->paths(), context_->services());
  // No usable subject means no unpack. The shell's gate, when present, runs first on the worker.
  if (!paths) return;
  std::function<void()> gate;
  if (AppShell* app = context_->shell()) gate = app->services().unpackGate;
  FirstInstallUnpack::start(std::move(*paths), std::move(gate));
}

// ---- resume of the last practice ----

void MainInterfaceViewController1::getLastLearningRecordByUser() { lastRecord_->load(); }

void MainInterfaceViewController1::isHaveRecord(int module, std::function<void(bool)> answer) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The answer waits inside LastPracticeRecord until the latest read is back.
  lastRecord_->isHaveRecord(module, std::move(answer));
}

void MainInterfaceViewController1::processingData(std::function<void(RestoredRun)> done) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Rebuilds the run from the stored record on a worker. `done` runs only while this screen still
  // exists.
  restoreLearningRecordInBackground<MainInterfaceViewController1>(
      ui::weakScreen(*this), LastPracticeRecord::learningRecord(lastRecord_->element()),
      context_->bankLocation(), [done = std::move(done)](MainInterfaceViewController1&, RestoredRun run) {
        if (done) done(std::move(run));
      });
}

void MainInterfaceViewController1::alertViewBlock(const std::string& identifier, bool isAllowSave) {
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kResumeMessage,
      [weak = ui::weakScreen(*this), identifier, isAllowSave](bool cancelled, int) {
        auto self = weak.lock();
        if (!self) return;
        // "否" pushes the function's screen fresh. "是" restores the stored run and opens it.
        if (cancelled) {
          self->pushScreen(identifier);
          return;
        }
        self->processingData([weak, isAllowSave](RestoredRun run) {
          if (auto screen = weak.lock()) screen->pushToExamingVC(run, isAllowSave);
        });
      },
      "否", std::vector<std::string>{"是"});
  alert->show();
}

void MainInterfaceViewController1::pushToExamingVC(const RestoredRun& input, bool isAllowSave) {
  VD_DCHECK_ON_MAIN_THREAD();
  // An empty run shows the restore's refusal, or the no-data message when there is none.
  if (input.tests.empty()) {
    // The run's questions are no longer in the bank, or its set is too large to open.
    FailurePresenter::notice(input.refusal.empty() ? core::localized("nodataMessage") : input.refusal);
    return;
  }
  AnsweringLauncher::resume(*context_, *this, input,
                            [isAllowSave](AnsweringScreen& screen) { screen.setIsAllow(isAllowSave); });
}
