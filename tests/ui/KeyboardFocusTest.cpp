// The keyboard's way round a window: the focus chain in reading order over what a person can reach, Tab
// between text fields keeping what was typed, Return and Space pressing controls, Escape answering an
// alert or going back, Left and Right turning pages, the page keys, and the quit command.

#include "ui/KeyboardFocus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Screens.h"
#include "platform/core/NotificationCenter.h"
#include "platform/runloop/Timer.h"
#include "ui/GestureRecognizer.h"
#include "ui/NavigationBar.h"
#include "ui/Notifications.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/test/Harness.h"

using namespace ui;
using uitest::addButton;
using uitest::screen;

namespace {

// What a person would call a stop.
std::string nameOf(const KeyboardFocus::Stop& s) {
  if (auto* b = dynamic_cast<Button*>(s.view)) return b->currentTitle();
  if (auto* f = dynamic_cast<TextField*>(s.view)) return f->placeholder();
  if (dynamic_cast<Switch*>(s.view)) return "switch";
  if (dynamic_cast<SegmentedControl*>(s.view)) return "segment " + std::to_string(s.segment);
  if (auto* c = dynamic_cast<TableViewCell*>(s.view)) return c->textLabel()->text();
  if (dynamic_cast<WebView*>(s.view)) return "page";
  return s.view->className();
}

std::vector<std::string> namesOf(const std::vector<KeyboardFocus::Stop>& stops) {
  std::vector<std::string> out;
  for (const auto& s : stops) out.push_back(nameOf(s));
  return out;
}

struct Rows : TableViewDataSource, TableViewDelegate {
  std::vector<int> selected;
  int numberOfRowsInSection(TableView&, int) override { return 3; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath ip) override {
    auto cell = std::make_shared<TableViewCell>();
    cell->textLabel()->setText("row " + std::to_string(ip.row));
    if (ip.row == 2) addButton(*cell, "删除", {240, 7, 60, 30});  // the row is reached through it
    return cell;
  }
  void didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip.row); }
};

// A form under a navigation bar with a way back: fields, a switch beside the second one, a segmented
// control, a button, a table whose last row holds a button; a tap catcher under it all, and controls that
// cannot be reached.
struct Form {
  std::shared_ptr<NavigationController> nav;
  TextField* user = nullptr;
  TextField* password = nullptr;
  Switch* remember = nullptr;
  SegmentedControl* mode = nullptr;
  int logins = 0;
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();

  explicit Form(test::Harness& h) {
    auto form = screen("Form", [this](View& v) {
      v.setBackgroundColor(Color::white());
      auto catcher = std::make_shared<Button>(v.bounds());
      v.addSubview(catcher);  // no title, no picture: not a stop
      auto field = [&](const char* placeholder, double y) {
        auto f = std::make_shared<TextField>(Rect(20, y, 200, 30));
        f->setPlaceholder(placeholder);
        v.addSubview(f);
        return f.get();
      };
      password = field("密码", 60);  // added first, shows second
      user = field("用户名", 20);
      auto sw = std::make_shared<Switch>(Rect(230, 62, Switch::kWidth, Switch::kHeight));
      remember = sw.get();
      v.addSubview(sw);
      auto seg = std::make_shared<SegmentedControl>(std::vector<std::string>{"手机", "邮箱"}, Rect(20, 100, 280, 30));
      mode = seg.get();
      v.addSubview(seg);
      addButton(v, "登录", {20, 140, 280, 40}, [this] { ++logins; });
      addButton(v, "隐藏", {20, 190, 100, 30})->setHidden(true);
      addButton(v, "不可用", {130, 190, 100, 30})->setEnabled(false);
      auto table = std::make_shared<TableView>(Rect(0, 230, 320, 150));
      table->setDataSource(rows);
      table->setDelegate(rows);
      v.addSubview(table);
      table->reloadData();
    });
    auto first = screen("First");
    first->navigationItem().setTitle("首页");
    nav = std::make_shared<NavigationController>(first);
    h.setRoot(nav);
    nav->pushViewController(form, false);
    h.settle();
  }
};

class KeyboardFocusTest : public ::testing::Test {
 protected:
  test::Harness h;
  KeyboardFocus keys{h.window()};
  std::string focusedName() {
    const auto f = keys.focused();
    return f ? nameOf(*f) : "";
  }
};

}  // namespace

TEST_F(KeyboardFocusTest, TheChainRunsInReadingOrderOverWhatCanBeReached) {
  Form form(h);
  EXPECT_EQ(namesOf(keys.chain()),
            (std::vector<std::string>{"首页", "用户名", "密码", "switch", "segment 0", "segment 1", "登录", "row 0",
                                      "row 1", "删除"}));
  // Tab goes round, Shift+Tab back; the ring shows until the pointer is used.
  EXPECT_FALSE(keys.ringShown());
  std::vector<std::string> visited;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(keys.press(Key::Tab));
    visited.push_back(focusedName());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"首页", "用户名", "密码"}));
  EXPECT_TRUE(keys.ringShown());
  EXPECT_TRUE(form.password->isEditing());
  EXPECT_FALSE(form.user->isEditing());
  ASSERT_TRUE(keys.press(Key::Tab, true));
  EXPECT_EQ(focusedName(), "用户名");
  ASSERT_TRUE(keys.press(Key::Tab, true));
  ASSERT_TRUE(keys.press(Key::Tab, true));
  EXPECT_EQ(focusedName(), "删除") << "Shift+Tab goes round the start";
  EXPECT_FALSE(form.user->isEditing());
  keys.pointerUsed();
  EXPECT_FALSE(keys.ringShown());

  // An alert takes the chain to its buttons alone.
  auto alert = std::make_shared<AlertView>("提示", "确定要登录吗？", std::weak_ptr<AlertViewDelegate>(),
                                           std::string("取消"), std::vector<std::string>{"确定"});
  alert->show();
  EXPECT_EQ(namesOf(keys.chain()), (std::vector<std::string>{"取消", "确定"}));
}

TEST_F(KeyboardFocusTest, TabMovesBetweenFieldsAndKeepsWhatWasTyped) {
  Form form(h);
  ASSERT_TRUE(h.type(*form.user, "user01"));
  EXPECT_EQ(focusedName(), "用户名") << "the field that edits has the focus";
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_TRUE(form.password->isEditing());
  ASSERT_TRUE(h.type(*form.password, "secret1"));
  EXPECT_EQ(form.user->text(), "user01");
  EXPECT_EQ(form.password->text(), "secret1");
  // In a field, Space and the arrows are the field's; Return is its return key.
  EXPECT_FALSE(keys.press(Key::Space));
  EXPECT_FALSE(keys.press(Key::Right));
  int returns = 0;
  struct Delegate : TextFieldDelegate {
    int* returns;
    bool textFieldShouldReturn(TextField& f) override {
      ++*returns;
      f.resignFirstResponder();
      return true;
    }
  };
  auto delegate = std::make_shared<Delegate>();
  delegate->returns = &returns;
  form.password->setDelegate(delegate);
  EXPECT_TRUE(keys.press(Key::Return));
  EXPECT_EQ(returns, 1);
  EXPECT_FALSE(form.password->isEditing());
}

TEST_F(KeyboardFocusTest, ReturnAndSpacePressTheFocusedControl) {
  Form form(h);
  auto tabTo = [&](const std::string& name) {
    for (int i = 0; i < 12 && focusedName() != name; ++i) keys.press(Key::Tab);
    return focusedName() == name;
  };
  ASSERT_TRUE(tabTo("登录"));
  EXPECT_TRUE(keys.press(Key::Return));
  EXPECT_TRUE(keys.press(Key::Space));
  EXPECT_EQ(form.logins, 2);
  ASSERT_TRUE(tabTo("switch"));
  const bool was = form.remember->isOn();
  EXPECT_TRUE(keys.press(Key::Space));
  EXPECT_NE(form.remember->isOn(), was);
  ASSERT_TRUE(tabTo("segment 1"));
  EXPECT_TRUE(keys.press(Key::Return));
  EXPECT_EQ(form.mode->selectedSegmentIndex(), 1);
  ASSERT_TRUE(tabTo("row 1"));
  EXPECT_TRUE(keys.press(Key::Return));
  EXPECT_EQ(form.rows->selected, std::vector<int>{1});
  EXPECT_EQ(focusedName(), "row 1") << "the focus stays where it was pressed";
}

TEST_F(KeyboardFocusTest, EscapeAnswersTheAlertWithItsCancelButtonOrGoesBack) {
  Form form(h);
  struct Answers : AlertViewDelegate {
    std::vector<int> clicked;
    void clickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
  };
  auto answers = std::make_shared<Answers>();
  auto ask = [&] {
    auto alert = std::make_shared<AlertView>("提示", "继续吗？", answers, std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->show();
    h.settle();
  };
  ask();
  EXPECT_TRUE(keys.press(Key::Escape));
  h.settle();
  ask();
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_TRUE(keys.press(Key::Tab));
  EXPECT_EQ(focusedName(), "确定");
  EXPECT_TRUE(keys.press(Key::Return));
  h.settle();
  EXPECT_EQ(answers->clicked, (std::vector<int>{0, 1}));
  EXPECT_EQ(h.alert(), nullptr);
  // No alert without a cancel button is answered by Escape.
  auto only = std::make_shared<AlertView>("提示", "请稍候", answers);
  only->addButtonWithTitle("好");
  only->show();
  EXPECT_FALSE(keys.press(Key::Escape));
  only->dismissWithClickedButtonIndex(0, false);
  h.settle();
  // Without an alert: back one screen, and no further than the first.
  EXPECT_TRUE(keys.press(Key::Escape));
  h.settle();
  EXPECT_EQ(form.nav->viewControllers().size(), 1u);
  EXPECT_FALSE(keys.press(Key::Escape));
}

TEST_F(KeyboardFocusTest, LeftAndRightTurnPagesAsASwipeDoes) {
  struct Turns : ScrollViewDelegate {
    int ended = 0;
    void scrollViewDidEndDecelerating(ScrollView&) override { ++ended; }
  };
  auto turns = std::make_shared<Turns>();
  std::shared_ptr<ScrollView> pages;
  h.setRoot(screen("Pages", [&](View& v) {
    pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 400));
    pages->setPagingEnabled(true);
    pages->setContentSize({960, 400});
    pages->setScrollViewDelegate(turns);
    for (int i = 0; i < 3; ++i) pages->addSubview(std::make_shared<WebView>(Rect(320.0 * i, 0, 320, 400)));
    v.addSubview(pages);
  }));
  h.settle();
  EXPECT_EQ(namesOf(keys.chain()), std::vector<std::string>{"page"}) << "only the page on show";
  EXPECT_TRUE(keys.press(Key::Right));
  h.settle();
  EXPECT_EQ(pages->contentOffset().x, 320);
  EXPECT_EQ(turns->ended, 1);
  EXPECT_TRUE(keys.press(Key::Right));
  h.settle();
  EXPECT_FALSE(keys.press(Key::Right)) << "no page after the last";
  EXPECT_TRUE(keys.press(Key::Left));
  h.settle();
  EXPECT_EQ(pages->contentOffset().x, 320);
  EXPECT_EQ(turns->ended, 3);

  // The page keys scroll the page on show, by its height less a line.
  auto* page = dynamic_cast<WebView*>(pages->subviews()[1].get());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(keys.press(Key::PageDown));
  EXPECT_TRUE(keys.press(Key::PageUp));
  const auto& ran = h.web(*page).evaluated();
  ASSERT_GE(ran.size(), 2u);
  EXPECT_EQ(ran[ran.size() - 2], "window.scrollBy(0, 360)");
  EXPECT_EQ(ran.back(), "window.scrollBy(0, -360)");
}

TEST_F(KeyboardFocusTest, PageKeysScrollAListAndQuitAsksTheApplication) {
  std::shared_ptr<ScrollView> list;
  h.setRoot(screen("List", [&](View& v) {
    list = std::make_shared<ScrollView>(Rect(0, 0, 320, 300));
    list->setContentSize({320, 1000});
    addButton(*list, "第一项", {10, 10, 300, 40});
    v.addSubview(list);
  }));
  h.settle();
  EXPECT_TRUE(keys.press(Key::PageDown));
  EXPECT_EQ(list->contentOffset().y, 260);
  EXPECT_TRUE(keys.press(Key::PageUp));
  EXPECT_EQ(list->contentOffset().y, 0);

  struct Delegate : ApplicationDelegate {
    int asked = 0;
    bool didFinishLaunching(Application&) override { return true; }
    bool quitRequested(Application&) override {
      ++asked;
      return true;
    }
  };
  EXPECT_FALSE(keys.press(Key::Quit)) << "nobody to ask";
  auto delegate = std::make_shared<Delegate>();
  h.app().setDelegate(delegate);
  EXPECT_TRUE(keys.press(Key::Quit));
  EXPECT_EQ(delegate->asked, 1);
}

namespace {

std::shared_ptr<TextField> addField(View& v, const char* placeholder, Rect frame) {
  auto f = std::make_shared<TextField>(frame);
  f->setPlaceholder(placeholder);
  v.addSubview(f);
  return f;
}

// A button that logs its title when pressed.
void addLogged(View& v, const std::string& title, Rect frame, std::vector<std::string>& log) {
  addButton(v, title, frame, [&log, title] { log.push_back(title); });
}

struct FormCase {
  const char* what;
  std::function<void(View&, std::vector<std::string>&)> build;
  const char* field;  // the field Return is pressed in
  std::vector<std::string> pressed;
};

}  // namespace

// Return in the last field of a form presses the form's default button after the field's own return
// key; in any other field it is the field's return key alone.
TEST_F(KeyboardFocusTest, ReturnInTheLastFieldPressesTheFormsDefaultButton) {
  const auto check = Image::create("check_off", {16, 16});
  const auto checked = Image::create("check_on", {16, 16});
  const FormCase cases[] = {
      {"a login: check boxes and the wide button below the password",
       [&](View& v, std::vector<std::string>& log) {
         addField(v, "用户名", {80, 20, 220, 30});
         addField(v, "密码", {80, 60, 220, 30});
         for (const auto& [title, x] : {std::pair{"记住密码", 20.0}, std::pair{"自动登录", 170.0}}) {
           auto box =
               addButton(v, title, {x, 100, 130, 30}, [&log, t = std::string(title)] { log.push_back(t); });
           box->setImage(check, kControlStateNormal);
           box->setImage(checked, kControlStateSelected);
         }
         addLogged(v, "登录", {20, 140, 280, 36}, log);
         addLogged(v, "注册", {20, 190, 130, 30}, log);
       },
       "密码",
       {"登录"}},
      {"a field before the last one",
       [&](View& v, std::vector<std::string>& log) {
         addField(v, "用户名", {80, 20, 220, 30});
         addField(v, "密码", {80, 60, 220, 30});
         addLogged(v, "登录", {20, 140, 280, 36}, log);
       },
       "用户名",
       {}},
      {"a code field with its own button beside it, the form's below",
       [&](View& v, std::vector<std::string>& log) {
         addField(v, "手机号", {80, 20, 220, 30});
         addField(v, "短信验证码", {80, 60, 110, 30});
         addLogged(v, "获取验证码", {196, 60, 110, 30}, log);
         addLogged(v, "绑定", {20, 110, 280, 36}, log);
       },
       "短信验证码",
       {"绑定"}},
      {"a message line with its send button beside it",
       [&](View& v, std::vector<std::string>& log) {
         addLogged(v, "全部意见", {20, 10, 100, 30}, log);
         addField(v, "请输入您的意见", {8, 380, 244, 34});
         addLogged(v, "发送", {258, 380, 54, 34}, log);
       },
       "请输入您的意见",
       {"发送"}},
      {"no button after the field",
       [&](View& v, std::vector<std::string>& log) {
         addLogged(v, "上一步", {20, 10, 100, 30}, log);
         addField(v, "关键字", {20, 60, 280, 30});
       },
       "关键字",
       {}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    h.setRoot(screen("Form", [&](View& v) { c.build(v, log); }));
    h.settle();
    auto* field = h.field(c.field);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(h.focus(*field));
    EXPECT_TRUE(keys.press(Key::Return));
    h.settle();
    EXPECT_EQ(log, c.pressed);
  }

  // A field whose delegate keeps the return key presses nothing more.
  std::vector<std::string> log;
  h.setRoot(screen("Form", [&](View& v) {
    addField(v, "密码", {80, 60, 220, 30});
    addLogged(v, "登录", {20, 140, 280, 36}, log);
  }));
  h.settle();
  struct Keeps : TextFieldDelegate {
    bool textFieldShouldReturn(TextField&) override { return false; }
  };
  auto keeps = std::make_shared<Keeps>();
  h.field("密码")->setDelegate(keeps);
  ASSERT_TRUE(h.focus(*h.field("密码")));
  EXPECT_TRUE(keys.press(Key::Return));
  EXPECT_TRUE(log.empty());

  // In an alert's last field: the alert's default button.
  struct Answers : AlertViewDelegate {
    std::vector<int> clicked;
    void clickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
  };
  auto answers = std::make_shared<Answers>();
  auto alert =
      std::make_shared<AlertView>("登录", "", answers, std::string("取消"), std::vector<std::string>{"登录"});
  alert->setAlertViewStyle(AlertView::Style::LoginAndPasswordInput);
  alert->show();
  h.settle();
  ASSERT_TRUE(alert->textFieldAtIndex(0)->isEditing()) << "the first field takes the keyboard";
  EXPECT_TRUE(keys.press(Key::Return));
  h.settle();
  EXPECT_TRUE(answers->clicked.empty()) << "Return in the first field";
  ASSERT_TRUE(h.focus(*alert->textFieldAtIndex(1)));
  EXPECT_TRUE(keys.press(Key::Return));
  h.settle();
  EXPECT_EQ(answers->clicked, std::vector<int>{1});
}

namespace {

// A container that lays a menu beside its content and a catcher of taps over the strip of the content
// that stays uncovered, as a side panel does; a tap on the catcher or Escape closes it.
class Drawer : public ViewController {
 public:
  std::shared_ptr<View> content, menu, catcher;
  std::vector<std::string> log;
  int closes = 0;

  void viewDidLoad() override {
    menu = std::make_shared<View>(Rect(0, 0, 320, 460));
    menu->setHidden(true);
    view().addSubview(menu);
    addLogged(*menu, "菜单一", {0, 40, 256, 44}, log);
    addLogged(*menu, "菜单二", {0, 84, 256, 44}, log);
    content = std::make_shared<View>(Rect(0, 0, 320, 460));
    content->setBackgroundColor(Color::white());
    view().addSubview(content);
    auto toggle = addButton(*content, "≡", {5, 7, 44, 30}, [this] { open(); });
    addLogged(*content, "功能", {10, 100, 96, 76}, log);
  }
  void open() {
    if (catcher) return;
    menu->setHidden(false);
    content->setFrame({256, 0, 320, 460});
    catcher = std::make_shared<View>(content->bounds());
    catcher->addGestureRecognizer(
        std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) { close(); }));
    content->addSubview(catcher);
  }
  void close() {
    ++closes;
    content->setFrame({0, 0, 320, 460});
    menu->setHidden(true);
    catcher->removeFromSuperview();
    catcher.reset();
  }
  bool accessibilityPerformEscape() override {
    if (!catcher) return false;
    close();
    return true;
  }
};

}  // namespace

// A menu laid beside the screen: the button that opened it stays in the chain through the catcher laid
// over the rest (and closes it), the half-covered controls do not; Escape closes it from inside the
// menu, and the focus goes back to the button it was on before.
TEST_F(KeyboardFocusTest, EscapeLeavesASideMenuAndTheFocusGoesBack) {
  auto drawer = std::make_shared<Drawer>();
  h.setRoot(drawer);
  h.settle();
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(focusedName(), "≡");
  ASSERT_TRUE(keys.press(Key::Return));
  h.settle();
  ASSERT_NE(drawer->catcher, nullptr);
  EXPECT_EQ(namesOf(keys.chain()), (std::vector<std::string>{"≡", "菜单一", "菜单二"}));
  EXPECT_EQ(focusedName(), "≡") << "the focus stays on the button that opened the menu";
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(focusedName(), "菜单二");
  EXPECT_TRUE(keys.press(Key::Escape));
  h.settle();
  EXPECT_EQ(drawer->closes, 1);
  EXPECT_EQ(focusedName(), "≡") << "back where it was before the menu";
  EXPECT_FALSE(keys.press(Key::Escape)) << "nothing left to close";
  // Opened by a click, the focus is on the button still; pressed, it closes the menu.
  keys.pointerUsed();
  drawer->open();
  ASSERT_EQ(focusedName(), "≡");
  ASSERT_TRUE(keys.press(Key::Tab, true));
  ASSERT_EQ(focusedName(), "菜单二");
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(focusedName(), "≡");
  EXPECT_TRUE(keys.press(Key::Space));
  EXPECT_EQ(drawer->closes, 2);
  // With no focus at all, Escape closes it as well.
  KeyboardFocus fresh(h.window());
  drawer->open();
  EXPECT_FALSE(fresh.focused());
  EXPECT_TRUE(fresh.press(Key::Escape));
  EXPECT_EQ(drawer->closes, 3);
  EXPECT_TRUE(drawer->log.empty()) << "no menu row and no covered function was pressed";
}

// A notice or a first visit's guide laid over the window takes the focus as it shows, with no key
// pressed before: Return presses it (the guide) or its first button (the notice's "关闭"), Escape
// closes either; then the focus is back on what it was on.
TEST_F(KeyboardFocusTest, ANoticeOrAGuideTakesTheFocusAndGoesWithEscapeOrReturn) {
  std::vector<std::string> log;
  h.setRoot(screen("Home", [&](View& v) { addLogged(v, "章节练习", {10, 40, 96, 76}, log); }));
  h.settle();
  auto guide = [&] {
    auto picture = std::make_shared<Button>(h.window().bounds());
    picture->setBackgroundImage(Image::create("prompt1", {320, 480}));
    picture->addTarget(ControlEvent::TouchUpInside, [](Control& c) { c.removeFromSuperview(); });
    h.window().addFrontView(picture);
    return picture;
  };
  struct Notice : ViewController {
    std::vector<std::string>* log = nullptr;
    void viewDidLoad() override {
      view().setBackgroundColor(Color::gray(0, 0.5));
      addButton(view(), "关闭", {15, 250, 120, 38}, [this] { view().window()->removeOverlay(*this); });
      addButton(view(), "下一条", {145, 250, 120, 38}, [this] { log->push_back("下一条"); });
    }
  };
  auto notice = [&] {
    auto n = std::make_shared<Notice>();
    n->log = &log;
    h.window().addOverlay(n);
    return n;
  };
  for (Key key : {Key::Return, Key::Escape}) {
    SCOPED_TRACE(key == Key::Return ? "Return" : "Escape");
    auto picture = guide();
    EXPECT_EQ(focusedName(), "") << "a picture has no title";
    EXPECT_EQ(keys.focused()->view, picture.get());
    EXPECT_TRUE(keys.press(key));
    h.settle();
    EXPECT_EQ(picture->superview(), nullptr);

    auto n = notice();
    EXPECT_EQ(focusedName(), "关闭");
    EXPECT_TRUE(keys.press(key));
    h.settle();
    EXPECT_EQ(n->view().window(), nullptr);
    EXPECT_EQ(focusedName(), "");
  }
  // Over a focus the keys put somewhere, and back to it.
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(focusedName(), "章节练习");
  auto n = notice();
  EXPECT_EQ(focusedName(), "关闭");
  ASSERT_TRUE(keys.press(Key::Tab));
  EXPECT_EQ(focusedName(), "下一条");
  EXPECT_TRUE(keys.press(Key::Escape));
  h.settle();
  EXPECT_EQ(focusedName(), "章节练习");
  EXPECT_TRUE(log.empty());
}

// A button that shows nothing but lies over a name and a hint (a header) is a stop; one laid under a
// form, with the form's labels above it, is not.
TEST_F(KeyboardFocusTest, AButtonOverTextsIsAStopAndACatcherUnderAFormIsNot) {
  ui::Button* header = nullptr;
  h.setRoot(screen("Menu", [&](View& v) {
    auto under = std::make_shared<Button>(v.bounds());
    v.addSubview(under);
    auto title = std::make_shared<Label>(Rect(20, 120, 200, 30), "修改笔记");
    v.addSubview(title);
    auto box = std::make_shared<View>(Rect(0, 0, 256, 90));
    box->addSubview(std::make_shared<Label>(Rect(85, 22, 160, 24), "小明"));
    box->addSubview(std::make_shared<Label>(Rect(85, 48, 160, 20), "个人中心"));
    auto over = std::make_shared<Button>(box->bounds());
    header = over.get();
    box->addSubview(over);
    v.addSubview(box);
  }));
  h.settle();
  const auto chain = keys.chain();
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain.front().view, header);
  std::vector<std::string> texts;
  for (const Label* l : header->labelsUnder()) texts.push_back(l->text());
  EXPECT_EQ(texts, (std::vector<std::string>{"小明", "个人中心"}));
}

namespace {

// A screen of pages under a bar that lies over their top (a translucent navigation bar), with buttons
// below: five pages that turn sideways, each turn logged where it comes to rest, the screen taking no
// touches for a while after each turn (its next page loading).
struct Pager : ViewController {
  std::shared_ptr<ScrollView> pages;
  std::vector<std::shared_ptr<WebView>> webs;
  std::vector<double> arrived;  // where each turn came to rest
  std::shared_ptr<rl::Timer> loading;
  std::vector<std::string> log;
  struct Turns : ScrollViewDelegate {
    Pager* pager = nullptr;
    void scrollViewDidEndDecelerating(ScrollView& s) override { pager->turned(s.contentOffset().x); }
  };
  std::shared_ptr<Turns> turns = std::make_shared<Turns>();

  void viewDidLoad() override {
    view().setBackgroundColor(Color::white());
    pages = std::make_shared<ScrollView>(Rect(0, 0, 320, 380));
    pages->setPagingEnabled(true);
    pages->setContentSize({1600, 380});
    turns->pager = this;
    pages->setScrollViewDelegate(turns);
    for (int i = 0; i < 5; ++i) {
      webs.push_back(std::make_shared<WebView>(Rect(320.0 * i, 0, 320, 380)));
      pages->addSubview(webs.back());
    }
    view().addSubview(pages);
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 44));
    bar->setBackgroundColor(Color::black().withAlpha(0.8));
    addLogged(*bar, "返回", {5, 7, 50, 30}, log);
    addLogged(*bar, "≡", {270, 7, 44, 30}, log);
    view().addSubview(bar);
    addLogged(view(), "上一题", {6, 390, 60, 44}, log);
    addLogged(view(), "下一题", {254, 390, 60, 44}, log);
  }
  void turned(double x) {
    arrived.push_back(x);
    view().setUserInteractionEnabled(false);
    loading = rl::Timer::scheduled(0.2, false, [this](rl::Timer&) { view().setUserInteractionEnabled(true); });
  }
  WebView* onShow() const { return webs[static_cast<std::size_t>(pages->contentOffset().x / 320)].get(); }
};

std::vector<std::string> namesOf(const std::vector<KeyboardFocus::Stop>& stops, const Pager& pager) {
  std::vector<std::string> out;
  for (const auto& s : stops) {
    const auto page = std::find_if(pager.webs.begin(), pager.webs.end(), [&](const auto& w) { return w.get() == s.view; });
    out.push_back(page != pager.webs.end() ? "page " + std::to_string(page - pager.webs.begin()) : nameOf(s));
  }
  return out;
}

// A view laid on the window that only tells something: it covers the screens and holds no control. With
// `tapAway`, a tap anywhere on it takes it away (a banner over a dimmed cover).
std::shared_ptr<View> cover(Window& window, bool tapAway) {
  auto shown = std::make_shared<View>(window.bounds());
  auto box = std::make_shared<Label>(Rect(60, 200, 200, 40), "已经是最后一题");
  box->setBackgroundColor(Color::black().withAlpha(0.8));
  if (tapAway) {
    auto dim = std::make_shared<View>(shown->bounds());
    dim->setBackgroundColor(Color::black().withAlpha(0.4));
    std::weak_ptr<View> weak = shown;
    dim->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
      if (auto v = weak.lock(); v && g.state() == GestureState::Ended) v->removeFromSuperview();
    }));
    shown->addSubview(dim);
  }
  shown->addSubview(box);
  window.addSubview(shown);
  return shown;
}

class PagerKeys : public KeyboardFocusTest {
 protected:
  void SetUp() override {
    pager = std::make_shared<Pager>();
    h.setRoot(pager);
    h.settle();
  }
  // Lets the clock run until the turns and loads are over.
  std::string focusName() {
    const auto f = keys.focused();
    return f ? namesOf({*f}, *pager).front() : "";
  }
  void settleTurns() {
    for (int i = 0; i < 100 && (keys.keysWaiting() > 0 || keys.isBusy()); ++i) h.advance(0.05);
    h.advance(0.3);
  }
  std::shared_ptr<Pager> pager;
};

}  // namespace

// A page under a bar that lies over its top is read after the bar: the chain runs bar, page, foot, and
// the page's stop is what shows of it below the bar.
TEST_F(PagerKeys, APageUnderABarReadsAfterIt) {
  EXPECT_EQ(namesOf(keys.chain(), *pager),
            (std::vector<std::string>{"返回", "≡", "page 0", "上一题", "下一题"}));
  const auto chain = keys.chain();
  EXPECT_EQ(chain[2].frame, Rect(0, 44 + Window::kStatusBarHeight, 320, 380 - 44));
}

// Keys that come while the window is busy (a page turn settling, the screen taking no touches while the
// next page loads) wait, and are acted on in the order they came once it is ready; the focus stays
// where it was meanwhile.
TEST_F(PagerKeys, KeysDuringATurnWaitAndAreActedOnInOrder) {
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(keys.focused()->view, pager->webs[0].get());
  ASSERT_TRUE(keys.press(Key::Right));
  EXPECT_TRUE(keys.isBusy()) << "the turn settles";
  for (Key key : {Key::Right, Key::Left, Key::Left, Key::Right}) EXPECT_TRUE(keys.press(key));
  EXPECT_EQ(keys.keysWaiting(), 4u);
  EXPECT_EQ(keys.focused()->view, pager->webs[0].get()) << "the focus stays while the turn runs";
  settleTurns();
  EXPECT_EQ(pager->arrived, (std::vector<double>{320, 640, 320, 0, 320}));
  EXPECT_EQ(keys.keysWaiting(), 0u);
  EXPECT_TRUE(pager->log.empty()) << "no key went to a button meanwhile";
}

// A view that only tells something (a toast) holds the keys until it goes; one that a tap takes away
// (a banner) is taken away by the key, which then acts.
TEST_F(PagerKeys, AToastHoldsTheKeysAndABannerGoesWithTheFirstKey) {
  ASSERT_TRUE(keys.press(Key::Tab));
  ASSERT_EQ(nameOf(*keys.focused()), "返回");
  auto toast = cover(h.window(), false);
  EXPECT_TRUE(keys.press(Key::Tab));
  EXPECT_TRUE(keys.press(Key::Tab));
  h.advance(0.5);
  EXPECT_EQ(keys.keysWaiting(), 2u);
  EXPECT_EQ(nameOf(*keys.focused()), "返回") << "the ring stays where it was under the toast";
  toast->removeFromSuperview();
  h.advance(0.1);
  EXPECT_EQ(keys.keysWaiting(), 0u);
  EXPECT_EQ(keys.focused()->view, pager->webs[0].get()) << "both Tabs were acted on";

  auto banner = cover(h.window(), true);
  EXPECT_TRUE(keys.press(Key::Right));
  EXPECT_EQ(banner->superview(), nullptr) << "the key took the banner away";
  settleTurns();
  EXPECT_EQ(pager->arrived, (std::vector<double>{320}));
  EXPECT_TRUE(pager->log.empty());
}

// A screen says where the reader is after a page turn: the focus lands on that page once the screen
// takes touches again, whichever stop it was on (the button pressed, the bar); a key that moves the
// focus before it lands has the last word.
TEST_F(PagerKeys, TheFocusLandsWhereTheScreenSays) {
  const auto turnTo = [&](int page) {
    pager->pages->setContentOffset({320.0 * page, 0});
    pager->turned(320.0 * page);
    core::NotificationCenter::defaultCenter().post(kAccessibilityLayoutChangedNotification,
                                                   std::shared_ptr<void>(pager->webs[static_cast<std::size_t>(page)]));
  };
  for (const char* from : {"返回", "下一题", "page 0"}) {
    SCOPED_TRACE(from);
    pager->pages->setContentOffset({0, 0});
    for (int i = 0; i < 8 && focusName() != from; ++i) keys.press(Key::Tab);
    ASSERT_EQ(focusName(), from);
    turnTo(1);
    EXPECT_EQ(focusName(), from) << "not while the screen is busy";
    settleTurns();
    EXPECT_EQ(keys.focused()->view, pager->webs[1].get());
    EXPECT_TRUE(keys.ringShown());
  }
  turnTo(2);
  ASSERT_TRUE(keys.press(Key::Tab, true));  // waits for the screen, then moves from the page it landed on
  settleTurns();
  EXPECT_EQ(nameOf(*keys.focused()), "≡");
  // A turn by the pointer lands too, without the ring.
  keys.pointerUsed();
  turnTo(3);
  settleTurns();
  EXPECT_EQ(keys.focused()->view, pager->webs[3].get());
  EXPECT_FALSE(keys.ringShown());
}

// A click on a control puts the focus there without the ring; a sheet it opened and Escape closes gives
// the focus back to it, with the ring, as the keys are in use now; when the screen made its row anew as
// the sheet went (a list reloading), to the control that stands where it stood, also after the keys
// moved inside the sheet.
TEST_F(KeyboardFocusTest, ASheetClosedWithEscapeGivesTheFocusBackWithTheRing) {
  struct Sheet : ViewController {
    std::function<void()> closed;
    void viewDidLoad() override {
      view().setBackgroundColor(Color::gray(0, 0.5));
      auto box = std::make_shared<TextView>(Rect(20, 120, 280, 120));
      view().addSubview(box);
      addButton(view(), "保存", {20, 250, 120, 38});
      addButton(view(), "取消", {180, 250, 120, 38}, [this] {
        view().window()->removeOverlay(*this);
        if (closed) closed();
      });
    }
    void viewDidAppear(bool) override { dynamic_cast<TextView&>(*view().subviews().front()).becomeFirstResponder(); }
  };
  struct Case {
    const char* what;
    bool reloads;  // the row is made anew as the sheet goes
    int tabs;      // Tabs inside the sheet before Escape
  };
  for (const Case& c : {Case{"the same row", false, 0}, Case{"the row made anew", true, 0},
                        Case{"the row made anew, the keys moved in the sheet", true, 2}}) {
    SCOPED_TRACE(c.what);
    const bool reloads = c.reloads;
    std::vector<std::string> log;
    std::shared_ptr<View> row;
    std::function<void()> makeRow;
    makeRow = [&] {
      if (row) row->removeFromSuperview();
      row = std::make_shared<View>(Rect(0, 60, 320, 40));
      addLogged(*row, "添加", {20, 0, 120, 40}, log);
      addButton(*row, "修改", {180, 0, 120, 40}, [&] {
        auto sheet = std::make_shared<Sheet>();
        if (reloads) sheet->closed = makeRow;
        h.window().addOverlay(sheet);
      });
      h.topScreen()->view().addSubview(row);
    };
    h.setRoot(screen("Notes"));
    h.settle();
    makeRow();
    keys.pointerUsed();
    Button* edit = h.button("修改");
    const Point at = h.visibleRect(*edit).center();
    keys.pointerUsed(at);
    ASSERT_TRUE(h.tap(at));
    h.settle();
    ASSERT_NE(dynamic_cast<TextView*>(keys.focused()->view), nullptr) << "the sheet's box edits";
    EXPECT_FALSE(keys.ringShown());
    for (int i = 0; i < c.tabs; ++i) EXPECT_TRUE(keys.press(Key::Tab));
    EXPECT_TRUE(keys.press(Key::Escape));
    h.settle();
    EXPECT_EQ(h.window().overlays().size(), 0u);
    ASSERT_TRUE(keys.focused());
    EXPECT_EQ(keys.focused()->view, h.button("修改")) << "back on what opened the sheet";
    EXPECT_TRUE(keys.ringShown());
    EXPECT_TRUE(log.empty());
  }
}
