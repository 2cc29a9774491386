// The answering screen from the keyboard (the window's keyboard focus over the harness's window): after
// every move the focus is on the question on show; keys pressed while a move runs or the group's
// instructions show are kept and acted on in order; Escape does what the back button does; while the
// keys are in use the navigation bar stays where the keys reach it.

#include "screens/answering/StyleExplainBanner.h"
#include "tests/screens/answering/AnsweringFixture.h"
#include "ui/KeyboardFocus.h"
#include "ui/NavigationBar.h"

namespace answering_test {
namespace {

class Keys : public AnsweringFixture {
 protected:
  void SetUp() override {
    AnsweringFixture::SetUp();
    keys_ = std::make_unique<ui::KeyboardFocus>(h().window());
  }
  void TearDown() override {
    keys_.reset();
    AnsweringFixture::TearDown();
  }
  ui::KeyboardFocus& keys() { return *keys_; }
  ui::View* focused() {
    const auto f = keys().focused();
    return f ? f->view : nullptr;
  }
  // The page view that shows the question on show.
  ui::View* pageOnShow() {
    for (int i = 1; i <= 3; ++i) {
      auto web = screen().pageWebView(i);
      if (web && web->frame().origin.x == screen().pageScrollView()->contentOffset().x) return web.get();
    }
    return nullptr;
  }
  // Runs the pages' loads and the clock until no key waits and the screen takes touches again.
  void settleKeys() {
    for (int i = 0; i < 200 && (keys().keysWaiting() > 0 || keys().isBusy()); ++i) run(0.02);
    run(0.1);
  }
  void tabTo(ui::View* target) {
    for (int i = 0; i < 12 && focused() != target; ++i) keys().press(ui::Key::Tab);
    ASSERT_EQ(focused(), target);
  }
  ui::View* barButton(const char* title) {
    auto* b = h().barButton(title);
    return b;
  }

  std::unique_ptr<ui::KeyboardFocus> keys_;
};

// Reading order: the bar's buttons, the page, the foot; after a move by the Right key, by the next
// button pressed from the keyboard, or by the previous button, the focus is on the new question's page,
// wherever it was.
TEST_F(Keys, AfterAMoveTheFocusIsOnTheNewQuestion) {
  open(questions(6), 2);
  std::vector<ui::View*> chain;
  for (const auto& stop : keys().chain()) chain.push_back(stop.view);
  ASSERT_GE(chain.size(), 5u);
  EXPECT_EQ(chain[0], barButton("返回"));
  EXPECT_EQ(chain[2], pageOnShow()) << "the page reads after the bar over it";
  EXPECT_EQ(chain.back(), screen().nextButton());

  struct Case {
    const char* what;
    std::function<ui::View*()> from;
    ui::Key key;
    int to;
  };
  const Case cases[] = {
      {"Right on the page", [&] { return pageOnShow(); }, ui::Key::Right, 3},
      {"Right on 返回", [&] { return barButton("返回"); }, ui::Key::Right, 4},
      {"Return on 下一题", [&] { return static_cast<ui::View*>(screen().nextButton()); }, ui::Key::Return, 5},
      {"Space on 上一题", [&] { return static_cast<ui::View*>(screen().previousButton()); }, ui::Key::Space, 4},
      {"Left on the page", [&] { return pageOnShow(); }, ui::Key::Left, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(tabTo(c.from()));
    EXPECT_TRUE(keys().press(c.key));
    settleKeys();
    EXPECT_EQ(current(), c.to);
    EXPECT_EQ(focused(), pageOnShow());
    EXPECT_TRUE(keys().ringShown());
  }
  // A move by the pointer puts the focus there too, without the ring.
  keys().pointerUsed();
  ASSERT_TRUE(tapMove(screen().nextButton()));
  settleKeys();
  EXPECT_EQ(focused(), pageOnShow());
  EXPECT_FALSE(keys().ringShown());
}

// Eight Rights at a question whose group shows its instructions, 0.9 s apart (the banner shows 5 s, and
// again for the next group), make eight moves; so do keys pressed faster than a move runs, in order.
TEST_F(Keys, NoKeyIsLostDuringAMoveOrABanner) {
  QuestionsArray tests;
  for (int n = 0; n < 4; ++n) tests.push_back(question(n, "单选题", "每题只有一个正确答案"));
  for (int n = 4; n < 12; ++n) tests.push_back(question(n, "多选题", "每题有多个正确答案"));
  dismissBanner_ = false;
  open(tests, 0);
  ASSERT_NE(screen().styleHud(), nullptr);
  int bannersMet = 0;
  for (int i = 0; i < 8; ++i) {
    if (screen().styleHud()) ++bannersMet;
    EXPECT_TRUE(keys().press(ui::Key::Right));
    run(0.9);
  }
  settleKeys();
  EXPECT_EQ(current(), 8);
  EXPECT_EQ(bannersMet, 2) << "each group's instructions showed as the keys came";
  EXPECT_EQ(screen().style_ExplainArr().size(), 2u);

  // Left, Left, Right, Left pressed at once: each waits for the move before it.
  for (ui::Key key : {ui::Key::Left, ui::Key::Left, ui::Key::Right, ui::Key::Left}) keys().press(key);
  EXPECT_GT(keys().keysWaiting(), 0u);
  settleKeys();
  EXPECT_EQ(current(), 6);
  EXPECT_EQ(focused(), pageOnShow());
}

// Escape does what the back button does (the screen goes, and a record is kept as back keeps it), and
// nothing else, whatever shows: the page focused, the group's instructions, the options panel, the bar
// scrolled away.
TEST_F(Keys, EscapeGoesBackAsTheBackButtonDoes) {
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"page focused", [&] { tabTo(pageOnShow()); }},
      {"instructions on show", [&] { ASSERT_NE(screen().styleHud(), nullptr); }},
      {"options panel open", [&] { screen().hiddenMoreView(); }},
      {"bar scrolled away",
       [&] {
         auto& bar = nav_->navigationBar();
         bar.setFrame({0, -64, bar.frame().width(), bar.frame().height()});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dismissBanner_ = std::string(c.what) != "instructions on show";
    open(questions(3), 1);
    screen().setIsAllow(false);
    c.before();
    const auto* examming = &screen();
    EXPECT_TRUE(keys().press(ui::Key::Escape));
    settleKeys();
    h().settle(1);
    EXPECT_NE(nav_->topViewController(), examming);
    EXPECT_EQ(nav_->viewControllers().size(), 1u) << "one screen back, no more";
    EXPECT_TRUE(screen().isAllow()) << "not what the back button does";
    EXPECT_EQ(h().alert(), nullptr);
  }
}

// While the keys are in use the navigation bar does not follow a page scrolled up; one that followed
// before the keys came comes back when they do.
TEST_F(Keys, TheBarStaysWhereTheKeysReachIt) {
  open(questions(3), 0);
  ui::NavigationBar& bar = nav_->navigationBar();
  const double atRest = bar.frame().origin.y;
  auto* page = dynamic_cast<ui::WebView*>(pageOnShow());
  ASSERT_NE(page, nullptr);
  ui::ScrollView& inner = page->scrollView();
  inner.setContentSize({320, 3000});
  const auto scrollBy = [&](double dy) {
    inner.setContentOffset({0, inner.contentOffset().y + dy});
  };
  scrollBy(30);
  scrollBy(30);
  ASSERT_LT(bar.frame().origin.y, atRest) << "the pointer's reader: the bar follows the page";
  keys().press(ui::Key::Tab);
  EXPECT_EQ(bar.frame().origin.y, atRest) << "the keys came: the bar is back";
  scrollBy(200);
  scrollBy(200);
  EXPECT_EQ(bar.frame().origin.y, atRest);
  for (int i = 0; i < 12 && focused() != barButton("返回"); ++i) keys().press(ui::Key::Tab);
  EXPECT_EQ(focused(), barButton("返回")) << "Tab reaches the bar";
}

}  // namespace
}  // namespace answering_test
