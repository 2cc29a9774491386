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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/VDHelper.h"
#include "app/VDNetworkHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "questions/AnsweringScreen.h"
#include "screens/AllScreens.h"
#include "screens/account/LoginViewController.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/home/MainInterfaceViewController1.h"
#include "screens/settings/SettingViewController.h"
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
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/KeyboardFocus.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScreenDescription.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/TabBar.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"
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
  std::string actions;              // the names of the actions it offers, comma-separated
  bool has(const std::string& state) const {
    return ("," + states + ",").find("," + state + ",") != std::string::npos;
  }
  bool offers(const std::string& action) const {
    return ("," + actions + ",").find("," + action + ",") != std::string::npos;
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
      fields.resize(7);
      if (fields[0] == "page") {
        tree.nodes.push_back({-1, "page", fields[1], "", "", std::nullopt, ""});
        continue;
      }
      std::optional<std::string> text;
      if (!fields[5].empty()) text = fields[5].substr(1);
      tree.nodes.push_back(
          {std::atoi(fields[0].c_str()), fields[1], fields[2], fields[3], fields[4], text, fields[6]});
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
  // Controls that can take the focus but offer a screen reader nothing to press them with.
  std::vector<std::string> focusableWithoutAction() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < nodes.size() && nodes[i].depth >= 0; ++i) {
      const Node& n = nodes[i];
      const bool control = n.role == "push button" || n.role == "check box" || n.role == "radio button" ||
                           n.role == "list item" || n.role == "page tab";
      if (control && n.has("focusable") && !n.offers("control.press") && !n.offers("control.toggle"))
        out.push_back(n.role + " \"" + n.name + "\"");
    }
    return out;
  }
  std::string dump() const {
    std::string out;
    for (const auto& n : nodes)
      out += std::string(2 * std::max(n.depth, 0), ' ') + n.role + " \"" + n.name + "\" (" + n.description +
             ") [" + n.states + "]" + (n.text ? " =" + *n.text : std::string()) +
             (n.actions.empty() ? std::string() : " {" + n.actions + "}") + "\n";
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

// A screen reader's ear for the focus: the reader listens on the bus, as a screen reader does, for every
// object that takes the focus (read_accessible_tree.py --focus-events), while the test drives the window.
class FocusListener {
 public:
  struct Event {
    std::string role, name, states;
  };

  explicit FocusListener(WindowSession& s) : s_(s) {
    const std::string base =
        std::filesystem::temp_directory_path() / ("vd-a11y-focus-" + std::to_string(::getpid()));
    out_ = base + ".out";
    err_ = base + ".err";
    int in[2];
    if (::pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string script = std::string(std::getenv("VD_SOURCE_DIR") ? std::getenv("VD_SOURCE_DIR") : ".") +
                               "/tests/ui/gtk/read_accessible_tree.py";
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"/usr/bin/python3", script.c_str(), pid.c_str(), "--focus-events", nullptr};
    const int rc = posix_spawn(&child_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (rc != 0) {
      ::close(in[1]);
      child_ = -1;
      return;
    }
    ::fcntl(in[1], F_SETFD, FD_CLOEXEC);
    input_ = in[1];
    listening_ = s_.waitFor([&] { return lines().size() > 0 && lines()[0] == "listening"; });
  }
  ~FocusListener() {
    if (input_ >= 0) ::close(input_);  // its end
    if (child_ > 0) {
      int status = 0;
      if (!s_.waitFor([&] { return ::waitpid(child_, &status, WNOHANG) == child_; }, 30)) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &status, 0);
      }
    }
    std::filesystem::remove(out_);
    std::filesystem::remove(err_);
  }
  FocusListener(const FocusListener&) = delete;
  FocusListener& operator=(const FocusListener&) = delete;

  // Whether it listens (its error output when it does not).
  bool listening() const { return listening_; }
  std::string errors() const {
    std::ifstream in(err_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The objects that took the focus so far, in order.
  std::vector<Event> events() const {
    std::vector<Event> out;
    const auto all = lines();
    for (std::size_t i = 1; i < all.size(); ++i) {
      std::vector<std::string> fields;
      std::stringstream split(all[i]);
      std::string field;
      while (std::getline(split, field, '\t')) fields.push_back(unescaped(field));
      fields.resize(3);
      out.push_back({fields[0], fields[1], fields[2]});
    }
    return out;
  }
  // Waits for an object to take the focus after the first `seen` events that `wanted` holds of.
  std::optional<Event> next(std::size_t seen, const std::function<bool(const Event&)>& wanted) {
    std::optional<Event> found;
    s_.waitFor(
        [&] {
          const auto all = events();
          for (std::size_t i = seen; i < all.size() && !found; ++i)
            if (wanted(all[i])) found = all[i];
          return found.has_value();
        },
        60);
    return found;
  }

 private:
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(out_);
    std::string line;
    // Only whole lines: the reader may be writing the next one.
    while (std::getline(in, line))
      if (!in.eof()) out.push_back(line);
    return out;
  }

  WindowSession& s_;
  std::string out_, err_;
  pid_t child_ = -1;
  int input_ = -1;
  bool listening_ = false;
};

// Text nobody edits offers none of the editing actions (GTK's text widgets have them, enabled unless told).
void expectNoEditingOnReadOnlyText(const Tree& tree) {
  std::string offered;
  for (const auto& n : tree.nodes) {
    if (n.has("editable")) continue;
    for (const char* editing : {"clipboard.cut", "clipboard.paste", "selection.delete", "text.undo"})
      if (n.offers(editing)) offered += n.role + " \"" + n.name + "\" offers " + editing + "\n";
  }
  EXPECT_EQ(offered, "") << tree.dump();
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
// controls are buttons with the names on them, or their pictures' meanings, each focusable with an action
// to press it by; no mirror is heard as an anonymous widget.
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
  EXPECT_EQ(tree.focusableWithoutAction(), std::vector<std::string>{}) << tree.dump();
  int focusable = 0;
  for (const Node* n : tree.window()) focusable += n->role == "push button" && n->has("focusable");
  EXPECT_GE(focusable, 16) << "the tiles, 登录 and the menu can take the focus\n" << tree.dump();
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
  EXPECT_EQ(ticked.focusableWithoutAction(), std::vector<std::string>{}) << ticked.dump();
  EXPECT_TRUE(ticked.find("check box", "自动登录")->offers("control.toggle")) << ticked.dump();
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
  // The page view is in the window's tree, named by its question.
  bool pageView = false;
  for (const Node* n : tree.window()) pageView = pageView || n->name == "1/2、第1题：下列哪一项是正确的？";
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

namespace {

// What a person sees of a control: its title or text, the placeholder of an empty field, a row's texts,
// and for a control that shows only a picture, what the picture says (the home screen's tiles print their
// function's name; the other pictures are signs).
const std::map<std::string, std::string> kPictureTexts = {
    {"canon_section_exercise_up", "章节练习"}, {"canon_simulate_exam_up", "模拟考试"},
    {"canon_examgride_up", "考试指南"},        {"canon_random_exercise_up", "随机练习"},
    {"canon_fast_learning_up", "快速学习"},    {"canon_myfav_up", "我的收藏"},
    {"canon_errorredo_up", "错题重做"},        {"canon_learning_records_up", "学习记录"},
    {"canon_test_chart_up", "试题排行"},       {"canon_findtest_up", "查找试题"},
    {"canon_analy_up", "统计分析"},            {"canon_note_up", "我的笔记"},
    {"canon_examinfo_up", "考试资讯"},         {"SidePanelMenu", "菜单"},
    {"ic_t_submit", "交卷"},                   {"ic_t_submit2", "批阅"},
    {"ic_t_wrongredo", "试题纠错"},
};

std::string pictureText(const std::shared_ptr<ui::Image>& image) {
  if (!image) return {};
  std::string name = image->name();
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  for (const char* end : {".png", "@2x"})
    if (name.size() > std::strlen(end) && name.ends_with(end)) name.resize(name.size() - std::strlen(end));
  const auto it = kPictureTexts.find(name);
  return it == kPictureTexts.end() ? "(a picture " + name + ")" : it->second;
}

void textsOf(const ui::View& view, std::string& out) {
  if (view.isHidden()) return;
  if (auto* label = dynamic_cast<const ui::Label*>(&view); label && !label->text().empty())
    out += (out.empty() ? "" : ", ") + label->text();
  for (const auto& child : view.subviews()) textsOf(*child, out);
}

std::string visibleText(const ui::KeyboardFocus::Stop& stop) {
  ui::View* v = stop.view;
  if (auto* segments = dynamic_cast<ui::SegmentedControl*>(v)) return segments->titleForSegmentAtIndex(stop.segment);
  if (auto* field = dynamic_cast<ui::TextField*>(v)) return field->placeholder();
  if (auto* tab = dynamic_cast<ui::TabBarButton*>(v)) return tab->item().title();
  if (auto* bar = dynamic_cast<ui::BarButtonView*>(v); bar && bar->item()) {
    if (!bar->item()->title().empty()) return bar->item()->title();
    return pictureText(bar->item()->image());
  }
  if (auto* button = dynamic_cast<ui::Button*>(v)) {
    if (!button->currentTitle().empty()) return button->currentTitle();
    std::string texts;
    for (const auto& child : button->subviews()) textsOf(*child, texts);
    if (!texts.empty()) return texts;
    return pictureText(button->currentImage() ? button->currentImage() : button->currentBackgroundImage());
  }
  std::string texts;
  if (dynamic_cast<ui::Switch*>(v)) {  // what its row says beside it
    for (ui::View* row = v->superview(); row; row = row->superview())
      if (dynamic_cast<ui::TableViewCell*>(row)) {
        textsOf(*row, texts);
        return texts;
      }
  }
  textsOf(*v, texts);
  return texts;
}

// Tabs `tabs` times with real keys: each Tab must raise a focus event, heard by the listener, for the
// control the ring moved to, with a role and the name it shows; inside a page, for the page's next control
// or text in reading order, by the name its outline gives (what the page shows). The page moves its focus
// later than the window, so the event and the model's focus are waited for together. Returns what was
// heard, "role: name" a Tab.
std::vector<std::string> tabWalk(WindowSession& s, FocusListener& ear, std::size_t tabs) {
  std::vector<std::string> heard;
  ui::KeyboardFocus& focus = s.presenter().keyboardFocus();
  int inPage = -1;  // the outline item the page's focus was last heard on
  for (std::size_t i = 0; i < tabs; ++i) {
    const std::size_t seen = ear.events().size();
    s.key("Tab");
    std::optional<FocusListener::Event> event;
    std::string wanted;
    int pageItem = -1;
    s.waitFor(
        [&] {
          const auto stop = focus.focused();
          if (!stop) return false;
          const auto all = ear.events();
          auto* page = dynamic_cast<ui::WebView*>(stop->view);
          wanted = page ? "the page's next item after #" + std::to_string(inPage) : visibleText(*stop);
          for (std::size_t k = seen; k < all.size() && !event; ++k) {
            const FocusListener::Event& e = all[k];
            if (!page) {
              if (e.name == wanted) event = e;
              continue;
            }
            if (e.role == "filler") continue;  // the widget that holds the page, as it takes GTK's focus
            const ui::PageOutline& outline = page->outline();
            for (int item = inPage + 1; item < static_cast<int>(outline.size()) && !event; ++item)
              if (outline[static_cast<std::size_t>(item)].name == e.name) {
                event = e;
                pageItem = item;
              }
          }
          return event.has_value();
        },
        60);
    inPage = pageItem;
    if (!event) {
      std::string all;
      for (std::size_t k = seen; k < ear.events().size(); ++k)
        all += ear.events()[k].role + ": " + ear.events()[k].name + "; ";
      const auto stop = focus.focused();
      ADD_FAILURE() << "Tab " << i + 1 << " to " << (stop ? stop->view->describeSelf() : "nothing")
                    << ": no focus event for \"" << wanted << "\" (heard: " << all << ")" << ear.errors();
      heard.push_back("(nothing)");
      continue;
    }
    EXPECT_FALSE(event->role.empty()) << event->name;
    EXPECT_NE(event->role, "filler") << event->name;
    EXPECT_NE(("," + event->states + ",").find(",focused,"), std::string::npos) << event->name << ": " << event->states;
    if (pageItem < 0) {  // the window's own control says it can take the focus, as a GTK widget does
      EXPECT_NE(("," + event->states + ",").find(",focusable,"), std::string::npos) << event->name << ": " << event->states;
    }
    heard.push_back(event->role + ": " + event->name);
    if (std::getenv("VD_A11Y_DUMP")) std::fprintf(stderr, "Tab %zu: %s [%s]\n", i + 1, heard.back().c_str(), event->states.c_str());
    s.settle();
  }
  return heard;
}

}  // namespace

// A screen reader follows the keyboard: on the home, login and answering screens every Tab raises a
// focus event for the control the ring moved to, with its role and the name it shows (a tile by the
// whole of its name), as a GTK widget's focus does.
TEST(AccessibilityWindow, EveryTabIsHeardWithTheRoleAndNameOfTheControl) {
  AppInWindow app;
  FocusListener ear(app.s());
  ASSERT_TRUE(ear.listening()) << ear.errors();
  ui::KeyboardFocus& focus = app.s().presenter().keyboardFocus();

  const std::size_t homeStops = focus.chain().size();
  ASSERT_GE(homeStops, 16u);
  const auto home = tabWalk(app.s(), ear, homeStops + 1);
  EXPECT_NE(std::find(home.begin(), home.end(), "push button: 试题排行"), home.end());
  EXPECT_EQ(home.back(), home.front()) << "round the end";

  // On to 登录 (the grid scrolled back to it), pressed through its action as a screen reader presses it.
  tabWalk(app.s(), ear, 2);
  ASSERT_EQ(focus.focused()->view, app.home()->loginButton());
  ASSERT_TRUE(activateNode(app.s(), "登录"));
  ASSERT_TRUE(app.s().waitFor([&] { return app.top() == "LoginViewController"; }));
  app.s().settle();
  const auto form = tabWalk(app.s(), ear, focus.chain().size() + 1);
  for (const char* control : {"text: 用户名/邮箱/手机号", "text: 请输入密码", "check box: 记住密码", "push button: 找回密码"})
    EXPECT_NE(std::find(form.begin(), form.end(), control), form.end()) << control;

  // The answering screen: the bar, the page (its own controls, heard from the page's web process), the
  // bottom buttons.
  QuestionsArray questions = testsupport::sampleChoiceQuestions(3);
  for (const auto& q : questions) q->Style_Explain.clear();  // no instructions banner over the keys
  auto screen = testsupport::answeringScreenOver(app.delegate().context()->factory(), questions);
  ASSERT_NE(screen, nullptr);
  app.home()->navigationController()->pushViewController(screen, false);
  ASSERT_TRUE(app.s().waitFor([&] {
    auto web = screen->pageWebView(1);
    return web && !web->outline().empty() && screen->view().isUserInteractionEnabled();
  }));
  // What shows over the screen as it opens goes first (the keys reach nothing under it).
  ASSERT_TRUE(app.s().waitFor([&] { return focus.chain().size() > 1; }));
  app.s().settle();
  // Once round: the window's controls and each of the page's.
  const auto answering = tabWalk(app.s(), ear, focus.chain().size() + 8);
  for (const char* control : {"push button: 返回", "push button: 上一题", "push button: 下一题", "radio button: A.选项A",
                              "radio button: D.选项D", "push button: 笔记"})
    EXPECT_NE(std::find(answering.begin(), answering.end(), control), answering.end()) << control;
}

// A screen's bar is a tool bar named by its title, read before the screen's content: on the home screen
// (its title shown by a title view) and on the answering screen (the chapter).
TEST(AccessibilityWindow, BarsAreNamedAndReadFirst) {
  AppInWindow app;
  app.delegate().userSession().set("appInfo", core::Dictionary{{"Name", "常识综合（样例）"}});
  VDNetworkHelper::setMinNavigationTitle(*app.delegate().context());
  // The first tool bar comes before the control named `content`.
  const auto barFirst = [](const Tree& t, const std::string& content) {
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      if (t.nodes[i].role == "tool bar") return static_cast<int>(i) < t.indexOf("push button", content);
      if (t.nodes[i].name == content) return false;
    }
    return false;
  };
  const Tree home = Tree::until(app.s(), [](const Tree& t) {
    for (const auto& n : t.nodes)
      if (n.role == "tool bar" && n.name.starts_with("常识综合（样例）v")) return true;
    return false;
  });
  const Node* homeBar = nullptr;
  for (const auto& n : home.nodes)
    if (n.role == "tool bar") homeBar = &n;
  ASSERT_NE(homeBar, nullptr) << home.dump();
  EXPECT_TRUE(homeBar->name.starts_with("常识综合（样例）v")) << home.dump();
  EXPECT_TRUE(barFirst(home, "章节练习")) << home.dump();

  auto screen = testsupport::answeringScreenOver(app.delegate().context()->factory(),
                                                 testsupport::sampleChoiceQuestions(2), "第二章");
  ASSERT_NE(screen, nullptr);
  app.home()->navigationController()->pushViewController(screen, false);
  // The screen's controls reach the tree over several turns: the order is judged once the last of
  // those below is in it.
  const Tree answering = Tree::until(app.s(), [](const Tree& t) {
    return t.find("tool bar", "第二章") && t.find("radio button", "A.选项A") && t.find("push button", "试题纠错");
  });
  ASSERT_NE(answering.find("tool bar", "第二章"), nullptr) << answering.dump();
  EXPECT_LT(answering.indexOf("tool bar", "第二章"), answering.indexOf("label", "1/2、第1题：下列哪一项是正确的？"))
      << answering.dump();
  EXPECT_TRUE(barFirst(answering, "试题纠错")) << answering.dump();
}

// The answering screen tells only the question on show (the neighbouring pages, laid out beside it, are
// hidden from the tree, also after a page turn), its pictures by their places, the favourite as a toggle
// that says whether it is pressed, and its texts offer no editing actions.
TEST(AccessibilityWindow, OnlyTheQuestionOnShowIsHeardWithItsPicturesAndFavourite) {
  AppInWindow app;
  QuestionsArray questions = testsupport::sampleChoiceQuestions(3);
  for (const auto& q : questions) q->Style_Explain.clear();  // no instructions banner over the keys
  questions[0]->IsFav = true;
  questions[1]->MainTitle = "第2题：图中[map1.png]是哪条河？";
  auto screen = testsupport::answeringScreenOver(app.delegate().context()->factory(), questions);
  ASSERT_NE(screen, nullptr);
  app.home()->navigationController()->pushViewController(screen, false);
  const auto titleOf = [](int n) {
    return std::to_string(n) + "/3、第" + std::to_string(n) + "题：" + (n == 2 ? "图中 是哪条河？" : "下列哪一项是正确的？");
  };
  const auto heard = [&](const Tree& t) {
    std::vector<int> out;
    for (int n = 1; n <= 3; ++n)
      if (t.find("label", titleOf(n))) out.push_back(n);
    return out;
  };
  const Tree first = Tree::until(app.s(), [&](const Tree& t) { return t.find("radio button", "D.选项D"); });
  EXPECT_EQ(heard(first), std::vector<int>{1}) << first.dump();
  std::vector<const Node*> stars;
  for (const auto& n : first.nodes)
    if (n.name == "收藏") stars.push_back(&n);
  ASSERT_EQ(stars.size(), 2u) << "the title's star and the tool" << first.dump();
  for (const Node* star : stars) {
    EXPECT_EQ(star->role, "push button") << first.dump();
    EXPECT_TRUE(star->has("pressed")) << "a favourite's star is pressed\n" << first.dump();
  }
  expectNoEditingOnReadOnlyText(first);

  // The next question: heard alone, its picture by its place, its star not pressed (once what shows over
  // the screen as it opens has gone: the keys reach nothing under it).
  ASSERT_TRUE(app.s().waitFor([&] { return app.s().presenter().keyboardFocus().chain().size() > 1; }));
  app.s().key("Right");
  ASSERT_TRUE(app.s().waitFor([&] { return screen->testPager()->currentTest() == questions[1]; }));
  app.s().settle();
  const Tree second = Tree::until(app.s(), [&](const Tree& t) { return heard(t) == std::vector<int>{2}; });
  EXPECT_EQ(heard(second), std::vector<int>{2}) << "the neighbours are heard too\n" << second.dump();
  const Node* picture = second.find("image", "图片1");
  ASSERT_NE(picture, nullptr) << second.dump();
  EXPECT_GT(second.indexOf("image", "图片1"), second.indexOf("label", titleOf(2))) << "read after its text";
  const Node* star = second.find("push button", "收藏");
  ASSERT_NE(star, nullptr) << second.dump();
  EXPECT_FALSE(star->has("pressed")) << second.dump();
}

// The other kinds of control as the keys reach them: the settings' switches (named by their rows) and rows,
// a screen's segments, an alert's button; a switch, a segment and an alert's button pressed through their
// actions do what a click does, and the tree says so; a selected row is heard selected; a label and a text
// view that only show text offer no editing.
TEST(AccessibilityWindow, SwitchesRowsAndSegmentsAreHeardAndPressedThroughTheirActions) {
  AppInWindow app;
  FocusListener ear(app.s());
  ASSERT_TRUE(ear.listening()) << ear.errors();
  ui::KeyboardFocus& focus = app.s().presenter().keyboardFocus();
  ui::NavigationController& nav = *app.home()->navigationController();
  const VDViewControllerFactory& factory = app.delegate().context()->factory();

  auto settings = std::dynamic_pointer_cast<SettingViewController>(
      factory.instantiateViewControllerWithIdentifier(SettingViewController::kIdentifier));
  ASSERT_NE(settings, nullptr);
  nav.pushViewController(settings, false);
  ASSERT_TRUE(app.s().waitFor([&] { return settings->isViewLoaded() && focus.chain().size() > 2; }));
  app.s().settle();
  const auto heard = tabWalk(app.s(), ear, focus.chain().size());
  const auto has = [&](const std::string& prefix) {
    return std::any_of(heard.begin(), heard.end(), [&](const std::string& h) { return h.starts_with(prefix); });
  };
  EXPECT_TRUE(has("check box: ")) << "no switch heard (GTK 4.8 tells a switch as a check box)";
  EXPECT_TRUE(has("list item: ")) << "no row heard";
  ui::Switch& night = *settings->switchNightMode();
  std::string nightRow;
  for (const auto& stop : focus.chain())
    if (stop.view == &night) nightRow = visibleText(stop);
  ASSERT_FALSE(nightRow.empty());
  const bool wasOn = night.isOn();
  ASSERT_TRUE(activateNode(app.s(), nightRow));
  ASSERT_TRUE(app.s().waitFor([&] { return night.isOn() != wasOn; })) << "the switch's action did not turn it";
  const Tree turned = Tree::until(app.s(), [&](const Tree& t) {
    const Node* n = t.find("check box", nightRow);
    return n && n->has("checked") != wasOn;
  });
  ASSERT_NE(turned.find("check box", nightRow), nullptr) << turned.dump();
  EXPECT_NE(turned.find("check box", nightRow)->has("checked"), wasOn) << turned.dump();
  // A row the table selects is heard selected, the others selectable only.
  ui::TableView& table = *settings->tableView();
  ui::TableViewCell* firstRow = table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
  ASSERT_NE(firstRow, nullptr);
  std::string firstRowText;
  textsOf(*firstRow, firstRowText);
  table.selectRowAtIndexPath(ui::IndexPath::forRow(0, 0), false);
  const Tree withSelection = Tree::until(app.s(), [&](const Tree& t) {
    const Node* n = t.find("list item", firstRowText);
    return n && n->has("selected");
  });
  std::vector<std::string> selectedRows;
  for (const auto& n : withSelection.nodes)
    if (n.role == "list item" && n.has("selected")) selectedRows.push_back(n.name);
  EXPECT_EQ(selectedRows, std::vector<std::string>{firstRowText}) << withSelection.dump();
  table.deselectRowAtIndexPath(ui::IndexPath::forRow(0, 0), false);
  nav.popViewController(false);
  app.s().settle();

  // A screen of segments, and an alert over it: its button heard as the keys reach it, and pressed.
  auto plain = std::make_shared<ui::ViewController>();
  plain->setTitle("排行");
  auto segments = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"错题排行", "收藏排行"},
                                                         ui::Rect{20, 80, 280, ui::SegmentedControl::kHeight});
  segments->setSelectedSegmentIndex(0);
  plain->view().setBackgroundColor(ui::Color::white());
  plain->view().addSubview(segments);
  // Texts it only shows: a label and a text view nobody edits.
  auto caption = std::make_shared<ui::Label>(ui::Rect{20, 130, 280, 30});
  caption->setText("本周排行");
  plain->view().addSubview(caption);
  auto notice = std::make_shared<ui::TextView>(ui::Rect{20, 170, 280, 120});
  notice->setText("排行每天更新一次");
  notice->setEditable(false);
  plain->view().addSubview(notice);
  nav.pushViewController(plain, false);
  ASSERT_TRUE(app.s().waitFor([&] { return focus.chain().size() >= 3; }));
  app.s().settle();
  const auto segmentHeard = tabWalk(app.s(), ear, focus.chain().size());
  for (const char* segment : {"radio button: 错题排行", "radio button: 收藏排行"})
    EXPECT_NE(std::find(segmentHeard.begin(), segmentHeard.end(), segment), segmentHeard.end()) << segment;
  ASSERT_TRUE(activateNode(app.s(), "收藏排行"));
  ASSERT_TRUE(app.s().waitFor([&] { return segments->selectedSegmentIndex() == 1; }))
      << "the segment's action did not select it";
  const Tree selected = Tree::until(app.s(), [&](const Tree& t) {
    const Node* n = t.find("radio button", "收藏排行");
    return n && n->has("checked");
  });
  ASSERT_NE(selected.find("radio button", "收藏排行"), nullptr) << selected.dump();
  EXPECT_TRUE(selected.find("radio button", "收藏排行")->has("checked")) << selected.dump();
  EXPECT_FALSE(selected.find("radio button", "错题排行")->has("checked")) << selected.dump();
  EXPECT_TRUE(selected.mentions("本周排行") && selected.mentions("排行每天更新一次")) << selected.dump();
  expectNoEditingOnReadOnlyText(selected);
  for (const auto& n : selected.nodes)
    EXPECT_FALSE(n.role == "scroll pane" && n.has("focusable")) << "a text view's scroller says it takes the focus\n"
                                                                << selected.dump();

  auto alert = std::make_shared<ui::AlertView>("提示", "没有任何信息", std::weak_ptr<ui::AlertViewDelegate>(),
                                               std::optional<std::string>("确定"), std::vector<std::string>{});
  alert->show();
  ui::AlertLayer& alerts = app.s().app().keyWindow().alertLayer();
  ASSERT_TRUE(app.s().waitFor([&] { return alerts.topPanel() != nullptr; }));
  app.s().settle();
  const auto alertHeard = tabWalk(app.s(), ear, 1);
  EXPECT_EQ(alertHeard, std::vector<std::string>{"push button: 确定"});
  ASSERT_TRUE(activateNode(app.s(), "确定"));
  EXPECT_TRUE(app.s().waitFor([&] { return alerts.topPanel() == nullptr; })) << "the alert's button was not pressed";
}
