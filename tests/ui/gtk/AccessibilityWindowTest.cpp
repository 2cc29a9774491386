// What a screen reader hears of the window: the application under a session bus of its own (the test
// program starts one, and the desktop's accessibility bus comes with it), its accessibility tree read
// back as a screen reader reads it (tests/ui/gtk/read_accessible_tree.py, through at-spi), on the home
// screen, the login screen, an alert and the answering screen with its question page.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "service/ServiceShell.h"
#include "tests/support/AppLaunch.h"
#include "tests/support/FixedReachability.h"
#include "tests/support/RunningApp.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "ui/ActionSheet.h"
#include "ui/AlertLayer.h"
#include "ui/AlertPanel.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDescription.h"
#include "ui/TextField.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "widgets/SidePanelController.h"

extern char** environ;

using gtktest::WindowSession;

namespace {

struct Node {
  int depth = 0;
  std::string role, name, description, states;
  std::optional<std::string> text;  // what its text interface reads (none without one)
  bool has(const std::string& state) const {
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
  }
};

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The tree as the accessibility bus gives it; empty until the application has registered.
class Tree {
 public:
  std::vector<Node> nodes;

  // Reads it beside the running window (with VD_A11Y_DUMP set, prints what it read) (which answers the reader's questions meanwhile).
  // With `pages`, the trees the web processes put on the bus for their pages follow the window's, each
  // under a node of role "page".
  static Tree read(WindowSession& s, bool pages = false) {
    Tree tree;
    const std::string out = std::filesystem::temp_directory_path() / ("vd-a11y-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = out + ".err";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string script = std::string(std::getenv("VD_SOURCE_DIR") ? std::getenv("VD_SOURCE_DIR") : ".") +
                               "/tests/ui/gtk/read_accessible_tree.py";
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), pages ? "--pages" : nullptr, nullptr};
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "the reader did not start";
    if (rc != 0) return tree;
    int status = 0;
    bool ended = false;
    s.waitFor([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    std::ifstream errors(err);
    const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    std::filesystem::remove(err);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader failed (" << ended << ", status " << status << "): " << said;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::stringstream split(line);
      std::string field;
      while (std::getline(split, field, '\t')) fields.push_back(unescaped(field));
      fields.resize(6);
      if (fields[0] == "page") {
        tree.nodes.push_back({-1, "page", fields[1], "", "", std::nullopt});
        continue;
      }
      std::optional<std::string> text;
      if (!fields[5].empty()) text = fields[5].substr(1);
      tree.nodes.push_back({std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4], text});
    }
    std::filesystem::remove(out);
    if (std::getenv("VD_A11Y_DUMP")) std::fprintf(stderr, "%s\n", tree.dump().c_str());
    return tree;
  }

  // Reads it again until `done` holds of it (or 30 seconds pass); the last reading.
  static Tree until(WindowSession& s, const std::function<bool(const Tree&)>& done, bool pages = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Tree tree = read(s, pages);
    while (!done(tree) && std::chrono::steady_clock::now() < deadline) tree = read(s, pages);
    return tree;
  }

  const Node* find(const std::string& role, const std::string& name) const {
    for (const auto& n : nodes)
      if (n.role == role && n.name == name) return &n;
    return nullptr;
  }
  // The nodes of the window (before the pages).
  std::vector<const Node*> window() const {
    std::vector<const Node*> out;
    for (const auto& n : nodes) {
      if (n.depth < 0) break;
      out.push_back(&n);
    }
    return out;
  }
  // Whether a page's tree has a node that says `text`.
  bool pageSays(const std::string& text) const {
    bool inPage = false;
    for (const auto& n : nodes) {
      inPage = inPage || n.depth < 0;
      if (inPage && n.depth >= 0 && n.name.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The nodes under nodes[i].
  std::vector<const Node*> inside(const Node* parent) const {
    std::vector<const Node*> out;
    std::size_t i = static_cast<std::size_t>(parent - nodes.data()) + 1;
    for (; i < nodes.size() && nodes[i].depth > parent->depth; ++i) out.push_back(&nodes[i]);
    return out;
  }
  bool mentions(const std::string& text) const {
    for (const auto& n : nodes)
      if (n.name.find(text) != std::string::npos || n.description.find(text) != std::string::npos ||
          (n.text && n.text->find(text) != std::string::npos))
        return true;
    return false;
  }
  // Where the first node of `role` named `name` comes in the reading (-1 when nowhere).
  int indexOf(const std::string& role, const std::string& name) const {
    const Node* n = find(role, name);
    return n ? static_cast<int>(n - nodes.data()) : -1;
  }
  // Controls a person would press that have no name to hear.
  std::vector<std::string> unnamedControls() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < nodes.size() && nodes[i].depth >= 0; ++i) {
      const Node& n = nodes[i];
      if ((n.role == "push button" || n.role == "check box" || n.role == "page tab") && n.name.empty() &&
          n.has("visible"))
        out.push_back(n.role + " #" + std::to_string(i));
    }
    return out;
  }
  std::string dump() const {
    std::string out;
    for (const auto& n : nodes)
      out += std::string(2 * std::max(n.depth, 0), ' ') + n.role + " \"" + n.name + "\" (" + n.description +
             ") [" + n.states + "]" + (n.text ? " =" + *n.text : std::string()) + "\n";
    return out;
  }
};

// Does what a screen reader does when its user activates the node named `name` (its first action),
// through the accessibility bus; false when there is no such node or the action failed.
bool activateNode(WindowSession& s, const std::string& name) {
  const std::string script = std::string(std::getenv("VD_SOURCE_DIR") ? std::getenv("VD_SOURCE_DIR") : ".") +
                             "/tests/ui/gtk/read_accessible_tree.py";
  const std::string pid = std::to_string(::getpid());
  const char* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), "--activate", name.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int rc = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  bool ended = false;
  s.waitFor([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With VD_A11Y_DUMP set, prints the controls on show, with their pictures' names (for the picture table).
void printControls(const ui::View& view) {
  if (!std::getenv("VD_A11Y_DUMP") || view.isHidden()) return;
  if (dynamic_cast<const ui::Control*>(&view)) std::fprintf(stderr, "%s\n", view.describeSelf().c_str());
  for (const auto& child : view.subviews()) printControls(*child);
}

// The application as it starts for a person, with the home screen on show.
class AppInWindow {
 public:
  AppInWindow() : home_("vd-gtk-a11y") {
    core::Bundle::resetMain();
    registerEveryScreen();
    auto& defaults = core::UserDefaults::standard();
    defaults.setBool("isFirstOpen", true);  // a later start: no welcome pages
    defaults.setBool("isFirstMain", false);
    defaults.setBool("isFirstLoginApp", false);
    defaults.setBool("isAutoLogon", false);
    defaults.synchronize();
    window_ = std::make_unique<WindowSession>();
    AppServices services;
    testsupport::connectServiceShell(services);
    services.reachabilityForInternetConnection = [] { return std::make_shared<testsupport::FixedReachability>(2); };
    delegate_ = std::make_shared<AppDelegate>(services);
    s().app().setDelegate(delegate_);
    EXPECT_TRUE(s().app().launch());
    s().open();
    VDHelper::showMainVC(*testsupport::runningApp().context());
    home_screen_ = dynamic_cast<MainInterfaceViewController1*>(delegate_->mainInterfaceVC().get());
    EXPECT_NE(home_screen_, nullptr);
    EXPECT_TRUE(s().waitFor([&] { return home_screen_ && home_screen_->isViewLoaded(); }));
    s().settle();
  }
  ~AppInWindow() {
    window_.reset();
    setServiceShell({});
  }

  WindowSession& s() { return *window_; }
  MainInterfaceViewController1* home() { return home_screen_; }
  AppDelegate& delegate() { return *delegate_; }

  std::string top() {
    ui::NavigationController* nav = home_screen_ ? home_screen_->navigationController() : nullptr;
    return nav && nav->topViewController() ? nav->topViewController()->className() : std::string();
  }
  LoginViewController* openLogin() {
    s().click(WindowSession::frameOf(*home_screen_->loginButton()).center());
    EXPECT_TRUE(s().waitFor([&] { return top() == "LoginViewController"; }));
    s().settle();
    return dynamic_cast<LoginViewController*>(home_screen_->navigationController()->topViewController());
  }

 private:
  testsupport::TempHome home_;
  std::unique_ptr<WindowSession> window_;
  std::shared_ptr<AppDelegate> delegate_;
  MainInterfaceViewController1* home_screen_ = nullptr;
};

}  // namespace

// The application and its window are named as the desktop entry names them, and the home screen's
// controls are buttons with the names on them, or their pictures' meanings; no mirror is heard as an
// anonymous widget.
TEST(AccessibilityWindow, TheHomeScreenIsHeardByItsNames) {
  AppInWindow app;
  printControls(app.s().app().keyWindow());
  const Tree tree = Tree::until(app.s(), [](const Tree& t) { return t.find("push button", "登录"); });
  ASSERT_FALSE(tree.nodes.empty()) << "the application is not on the accessibility bus";
  EXPECT_EQ(tree.nodes[0].role, "application");
  EXPECT_EQ(tree.nodes[0].name, "瓦朵题库");
  EXPECT_EQ(tree.nodes[0].description, "瓦朵题库");
  ASSERT_GE(tree.nodes.size(), 2u);
  EXPECT_EQ(tree.nodes[1].role, "frame");
  EXPECT_EQ(tree.nodes[1].name, "瓦朵题库") << "the window's title";
  EXPECT_NE(tree.find("push button", "登录"), nullptr) << tree.dump();
  const auto unnamed = tree.unnamedControls();
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, first " << unnamed.front() << "\n"
                               << tree.dump();
  for (const auto& n : tree.nodes) EXPECT_NE(n.name, "VdMirror") << tree.dump();
}

// The login screen is read as it shows, top to bottom: its fields are text boxes named by their
// placeholders, whose text a screen reader reads back, the user name's, never the password's; the two
// check boxes say whether they are ticked.
TEST(AccessibilityWindow, TheLoginScreenTellsItsFieldsAndChecksButNeverThePassword) {
  AppInWindow app;
  LoginViewController* login = app.openLogin();
  ASSERT_NE(login, nullptr);
  ui::TextField& name = *login->usernameField();
  ui::TextField& password = *login->pwdField();
  app.s().click(WindowSession::frameOf(name).center());
  ASSERT_TRUE(app.s().waitFor([&] { return name.isEditing(); }));
  app.s().type("user01");
  app.s().click(WindowSession::frameOf(password).center());
  ASSERT_TRUE(app.s().waitFor([&] { return password.isEditing(); }));
  app.s().type("secret1");
  ASSERT_TRUE(app.s().waitFor([&] { return name.text() == "user01" && password.text() == "secret1"; }));
  ASSERT_TRUE(password.isSecureTextEntry());
  printControls(app.s().app().keyWindow());

  const Tree tree = Tree::until(app.s(), [&](const Tree& t) {
    const Node* field = t.find("text", name.placeholder());
    return field && field->text == "user01";
  });
  const Node* nameBox = tree.find("text", name.placeholder());
  ASSERT_NE(nameBox, nullptr) << tree.dump();
  EXPECT_EQ(nameBox->text, "user01") << tree.dump();
  EXPECT_TRUE(nameBox->has("editable"));
  const Node* passwordBox = tree.find("text", password.placeholder());
  ASSERT_NE(passwordBox, nullptr) << tree.dump();
  EXPECT_EQ(passwordBox->text, std::nullopt) << "a secure field has no text to read";
  EXPECT_FALSE(tree.mentions("secret1")) << "the password is exposed:\n" << tree.dump();

  // Top to bottom: the bar, the fields, the check boxes, the buttons.
  const std::vector<std::pair<std::string, std::string>> reading = {
      {"push button", "返回"},
      {"label", "登录"},
      {"text", name.placeholder()},
      {"text", password.placeholder()},
      {"check box", "记住密码"},
      {"check box", "自动登录"},
      {"push button", login->loginButton()->currentTitle()},
      {"push button", "注册"},
      {"push button", "找回密码"}};
  int previous = -1;
  for (const auto& [role, label] : reading) {
    const int at = tree.indexOf(role, label);
    EXPECT_GT(at, previous) << role << " \"" << label << "\" is not read after the one above it:\n"
                            << tree.dump();
    previous = std::max(previous, at);
  }

  const Node* remember = tree.find("check box", "记住密码");
  const Node* automatic = tree.find("check box", "自动登录");
  ASSERT_NE(remember, nullptr) << tree.dump();
  ASSERT_NE(automatic, nullptr) << tree.dump();
  EXPECT_EQ(remember->has("checked"), login->btnSavePwd()->isSelected());
  EXPECT_EQ(automatic->has("checked"), login->btnAutoLogin()->isSelected());
  EXPECT_NE(tree.find("push button", login->loginButton()->currentTitle()), nullptr) << tree.dump();
  const auto unnamed = tree.unnamedControls();
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, first " << unnamed.front() << "\n"
                               << tree.dump();

  // A field made secure while it shows (as the registration form turns its number field into a password
  // field) has no text to read from then on; made plain again, it reads its text again.
  name.setSecureTextEntry(true);
  const Tree secured = Tree::until(app.s(), [&](const Tree& t) {
    const Node* box = t.find("text", name.placeholder());
    return box && !box->text;
  });
  ASSERT_NE(secured.find("text", name.placeholder()), nullptr) << secured.dump();
  EXPECT_EQ(secured.find("text", name.placeholder())->text, std::nullopt) << secured.dump();
  EXPECT_FALSE(secured.mentions("user01")) << secured.dump();
  name.setSecureTextEntry(false);
  const Tree plain = Tree::until(app.s(), [&](const Tree& t) {
    const Node* box = t.find("text", name.placeholder());
    return box && box->text == "user01";
  });
  ASSERT_NE(plain.find("text", name.placeholder()), nullptr) << plain.dump();
  EXPECT_EQ(plain.find("text", name.placeholder())->text, "user01") << plain.dump();

  // A click on "自动登录" ticks it (and "记住密码" with it), and the tree says so.
  app.s().click(WindowSession::frameOf(*login->btnAutoLogin()).center());
  ASSERT_TRUE(app.s().waitFor([&] { return login->btnAutoLogin()->isSelected(); }));
  const Tree ticked = Tree::until(app.s(), [](const Tree& t) {
    const Node* box = t.find("check box", "自动登录");
    return box && box->has("checked");
  });
  ASSERT_NE(ticked.find("check box", "自动登录"), nullptr);
  EXPECT_TRUE(ticked.find("check box", "自动登录")->has("checked")) << ticked.dump();
  EXPECT_TRUE(ticked.find("check box", "记住密码")->has("checked")) << ticked.dump();
}

// The side menu of a logged-in user: its header (a picture, the nick name and "个人中心" under one button
// that opens my centre) is one button named by its texts, heard once; the menu button keeps its name.
TEST(AccessibilityWindow, TheMenusHeaderIsOneButtonNamedByItsTexts) {
  AppInWindow app;
  app.delegate().userSession().set("userInfo", core::Dictionary{{"UserName", "user01"}, {"NickName", "小明"}});
  auto* side = dynamic_cast<SidePanelController*>(app.delegate().sidePanelVC().get());
  ASSERT_NE(side, nullptr);
  side->toggleLeftPanel();
  ASSERT_TRUE(app.s().waitFor([&] { return side->state() == SidePanelController::kLeftVisible; }));
  app.s().settle();
  const Tree tree = Tree::until(app.s(), [](const Tree& t) { return t.find("push button", "小明, 个人中心"); });
  EXPECT_NE(tree.find("push button", "小明, 个人中心"), nullptr) << tree.dump();
  EXPECT_EQ(tree.find("label", "小明"), nullptr) << "the nick name is heard twice:\n" << tree.dump();
  const auto unnamed = tree.unnamedControls();
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, first " << unnamed.front() << "\n"
                               << tree.dump();
}

// The login pressed with no user name: the alert is a dialog named by its title, its message its
// description, its button inside it; once answered it is gone from the tree. An action sheet is a
// dialog with its buttons; a disabled button is heard as disabled.
TEST(AccessibilityWindow, AnAlertIsADialogWithItsMessageAndButtons) {
  AppInWindow app;
  LoginViewController* login = app.openLogin();
  ASSERT_NE(login, nullptr);
  ui::AlertLayer& alerts = app.s().app().keyWindow().alertLayer();
  app.s().click(WindowSession::frameOf(*login->loginButton()).center());
  ASSERT_TRUE(app.s().waitFor([&] { return alerts.topPanel() != nullptr; }));
  app.s().settle();
  ui::AlertPanel& panel = *alerts.topPanel();
  ASSERT_EQ(panel.numberOfButtons(), 1);
  const std::string title = panel.title();
  const std::string button = panel.buttonTitleAtIndex(0);
  ASSERT_FALSE(title.empty());

  const Tree tree = Tree::until(app.s(), [&](const Tree& t) { return t.find("dialog", title); });
  const Node* dialog = tree.find("dialog", title);
  ASSERT_NE(dialog, nullptr) << tree.dump();
  EXPECT_FALSE(dialog->description.empty());
  EXPECT_NE(dialog->description.find("用户名"), std::string::npos) << dialog->description;
  bool buttonInside = false;
  for (const Node* n : tree.inside(dialog)) buttonInside = buttonInside || (n->role == "push button" && n->name == button);
  EXPECT_TRUE(buttonInside) << tree.dump();

  app.s().click(WindowSession::frameOf(*panel.buttonView(0)).center());
  ASSERT_TRUE(app.s().waitFor([&] { return alerts.topPanel() == nullptr; }));
  const Tree after = Tree::until(app.s(), [&](const Tree& t) { return !t.find("dialog", title); });
  EXPECT_EQ(after.find("dialog", title), nullptr) << after.dump();

  // An action sheet is a dialog too, with its buttons; a control the screen disables is heard as
  // disabled (both set up here through the model, as a screen would).
  auto sheet = std::make_shared<ui::ActionSheet>(std::string("选择头像"), std::weak_ptr<ui::ActionSheetDelegate>(),
                                                 std::string("取消"), std::nullopt,
                                                 std::vector<std::string>{"从相册选择"});
  sheet->showInView(login->view());
  login->loginButton()->setEnabled(false);
  const Tree withSheet = Tree::until(app.s(), [](const Tree& t) { return t.find("dialog", "选择头像"); });
  const Node* sheetNode = withSheet.find("dialog", "选择头像");
  ASSERT_NE(sheetNode, nullptr) << withSheet.dump();
  std::vector<std::string> sheetButtons;
  for (const Node* n : withSheet.inside(sheetNode))
    if (n->role == "push button") sheetButtons.push_back(n->name);
  EXPECT_EQ(sheetButtons, (std::vector<std::string>{"从相册选择", "取消"})) << withSheet.dump();
  const Node* disabled = withSheet.find("push button", login->loginButton()->currentTitle());
  ASSERT_NE(disabled, nullptr) << withSheet.dump();
  EXPECT_FALSE(disabled->has("sensitive")) << withSheet.dump();
  const Node* enabled = withSheet.find("push button", "注册");
  ASSERT_NE(enabled, nullptr) << withSheet.dump();
  EXPECT_TRUE(enabled->has("sensitive")) << withSheet.dump();
  sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
}

// The answering screen: its buttons are heard by their names or their pictures' meanings, the page view
// is in the window's tree, and the question page's own content (the question and its options) is on
// the accessibility bus, exported by the page's web process.
TEST(AccessibilityWindow, TheQuestionPageReachesTheBus) {
  AppInWindow app;
  auto screen = testsupport::answeringScreenOver(testsupport::runningFactory(),
                                                 testsupport::sampleChoiceQuestions(2));
  ASSERT_NE(screen, nullptr);
  app.home()->navigationController()->pushViewController(screen, false);
  auto shown = std::make_shared<bool>(false);
  auto asking = std::make_shared<bool>(false);
  ASSERT_TRUE(app.s().waitFor([&] {
    auto web = screen->pageWebView(1);
    if (*shown || !web || *asking) return *shown;
    *asking = true;
    web->stringByEvaluatingJavaScriptFromString("String(document.body && document.body.innerText.indexOf('第1题') >= 0)",
                                                [shown, asking](const std::string& r) {
                                                  *shown = r == "true";
                                                  *asking = false;
                                                });
    return false;
  })) << "the first page did not show";
  if (screen->styleHud()) {
    app.s().click({20, 400});
    ASSERT_TRUE(app.s().waitFor([&] { return screen->styleHud() == nullptr; }));
  }
  app.s().settle();
  printControls(app.s().app().keyWindow());

  const Tree tree = Tree::until(
      app.s(), [](const Tree& t) { return t.pageSays("第1题：下列哪一项是正确的？") && t.pageSays("选项B"); },
      true);
  EXPECT_TRUE(tree.pageSays("第1题：下列哪一项是正确的？")) << tree.dump();
  EXPECT_TRUE(tree.pageSays("选项B")) << tree.dump();
  bool pageView = false;
  for (const Node* n : tree.window()) pageView = pageView || n->name == "WebKitWebView" || n->role == "document web";
  EXPECT_TRUE(pageView) << "the page view is not in the window's tree:\n" << tree.dump();
  const auto unnamed = tree.unnamedControls();
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, first " << unnamed.front() << "\n"
                               << tree.dump();
}

// The question from the application's root, as the window's own tree holds it: the group's instructions,
// the question's number and text, each option a radio button with its text and whether it is chosen, the
// page's tools by their names. An option activated through the accessibility interface answers the
// question as a tap on it does: the page marks it, and the tree says it is chosen, wrong, and which is
// right, with the explanation.
TEST(AccessibilityWindow, TheQuestionIsHeardFromTheWindowAndAnsweredThroughIt) {
  AppInWindow app;
  const QuestionsArray questions = testsupport::sampleChoiceQuestions(2);
  auto screen = testsupport::answeringScreenOver(app.delegate().context()->factory(), questions);
  ASSERT_NE(screen, nullptr);
  app.home()->navigationController()->pushViewController(screen, false);
  const Tree tree = Tree::until(app.s(), [](const Tree& t) { return t.find("radio button", "D.选项D"); });
  const Node* title = tree.find("label", "1/2、第1题：下列哪一项是正确的？");
  ASSERT_NE(title, nullptr) << tree.dump();
  EXPECT_NE(tree.find("label", "1、每题只有一个正确答案"), nullptr) << tree.dump();
  int previous = tree.indexOf("label", "1/2、第1题：下列哪一项是正确的？");
  for (const char* name : {"A.选项A", "B.选项B", "C.选项C", "D.选项D"}) {
    const Node* option = tree.find("radio button", name);
    ASSERT_NE(option, nullptr) << name << "\n" << tree.dump();
    EXPECT_FALSE(option->has("checked")) << name;
    EXPECT_TRUE(option->has("sensitive")) << name;
    EXPECT_GT(tree.indexOf("radio button", name), previous) << name << " is not read after the one above it";
    previous = tree.indexOf("radio button", name);
  }
  for (const char* tool : {"收藏", "笔记", "批阅"})
    EXPECT_NE(tree.find("push button", tool), nullptr) << tool;
  const auto unnamed = tree.unnamedControls();
  EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " controls without a name, first " << unnamed.front()
                               << "\n"
                               << tree.dump();

  ASSERT_TRUE(activateNode(app.s(), "B.选项B")) << "the option has no action to do";
  ASSERT_TRUE(app.s().waitFor([&] { return questions[0]->reply == "B"; }))
      << "the question was not answered";
  EXPECT_EQ(questions[0]->state, AnswerState::Wrong);
  const Tree answered = Tree::until(app.s(), [](const Tree& t) {
    const Node* b = t.find("radio button", "B.选项B");
    return b && b->has("checked");
  });
  const Node* chosen = answered.find("radio button", "B.选项B");
  ASSERT_NE(chosen, nullptr) << answered.dump();
  EXPECT_TRUE(chosen->has("checked")) << answered.dump();
  EXPECT_EQ(chosen->description, "答错了");
  EXPECT_FALSE(chosen->has("sensitive")) << "a marked option can be chosen again";
  const Node* right = answered.find("radio button", "A.选项A");
  ASSERT_NE(right, nullptr);
  EXPECT_FALSE(right->has("checked"));
  EXPECT_EQ(right->description, "正确答案");
  EXPECT_NE(answered.find("label", "您的选择 :B (答错了)"), nullptr) << answered.dump();
  EXPECT_NE(answered.find("label", "正确答案: A"), nullptr) << answered.dump();
  // The page itself was answered, as by a tap.
  ui::WebView* page = screen->pageWebView(1).get();
  ASSERT_NE(page, nullptr);
  auto result = std::make_shared<std::string>();
  page->stringByEvaluatingJavaScriptFromString(
      "String(document.getElementById('radio_B').checked) + ' ' + "
      "getComputedStyle(document.getElementById('Explain_Area')).display",
      [result](const std::string& r) { *result = r; });
  EXPECT_TRUE(app.s().waitFor([&] { return !result->empty(); }));
  EXPECT_EQ(*result, "true block");
}
