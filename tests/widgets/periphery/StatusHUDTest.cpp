// The status overlay: box layout, placement, notice durations, activity counting, masks and
// notifications, on the manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <numbers>
#include <thread>

#include "WidgetTestSupport.h"
#include "platform/core/NotificationCenter.h"
#include "ui/Canvas.h"
#include "ui/Notifications.h"
#include "ui/test/Harness.h"
#include "widgets/HUDActivityIndicator.h"
#include "widgets/StatusHUD.h"

namespace {

// A 320 x 460 button lies under the overlay and counts its taps; SetUp also records the name and
// userInfo of the three StatusHUD notices, in the order they are posted.
struct StatusFixture : ::testing::Test {
  ui::test::Harness h;
  std::vector<std::string> notices;
  std::vector<core::Value> infos;
  int buttonTaps = 0;

  void SetUp() override {
    h.setRoot(widgettest::screen([this](ui::View& v) {
      auto b = std::make_shared<ui::Button>(ui::Rect{0, 0, 320, 460});
      b->setTitle("背后的按钮");
      b->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { ++buttonTaps; });
      v.addSubview(b);
    }));
    // All three observers are registered with this fixture as owner, so the single
    // removeObserver(this) in TearDown drops every one of them.
    for (const char* name : {StatusHUD::kWillDisappearNotification, StatusHUD::kDidDisappearNotification,
                             StatusHUD::kDidReceiveTouchEventNotification}) {
      core::NotificationCenter::defaultCenter().addObserver(
          name,
          [this](const core::Notification& n) {
            notices.push_back(n.name);
            infos.push_back(n.userInfo);
          },
          this);
    }
  }
  void TearDown() override {
    // Dismissing and then settling lets any fade finish before the observers go, so one test's
    // late notices cannot reach the next.
    hud().dismiss();
    h.settle();
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // appearance() is shared by every StatusHUD; resetting it keeps a font change, such as the
    // 15-point one below, from leaking into later tests.
    StatusHUD::appearance() = {};
  }
  StatusHUD& hud() { return *hud_; }
  // The overlay of the test's application, over its screen.
  std::shared_ptr<StatusHUD> hud_ = std::make_shared<StatusHUD>(ui::Rect{0, 0, 320, 480});
  // Valid only while shown: after a dismissal has finished, hudView() is null (see
  // DisappearNoticesCarryTheText).
  ui::Rect box() { return hud().hudView()->bounds(); }
};

}  // namespace

// Fixed metrics: the bold 16-point font is 8 points per ASCII character, 16 per Chinese one, 19.2 per line,
// rounded up over the whole text.
TEST_F(StatusFixture, BoxLayout) {
  // The cases fit these numbers: with text, the box is the text width plus 24 but never under 124
  // wide (48-point "加载中" still gives 124, 200-point wide text gives 224); a 19.2-point line is 20
  // high and two lines are 39, adding 19 to the box's 100.
  struct Case {
    const char* name;
    std::function<void()> show;
    ui::Size box;
    ui::Rect label;
    ui::Point picture;  // the image view's centre
  };
  const std::string wide(25, 'a');      // 200 points: one line at the widest
  const std::string longText(40, 'x');  // 320 points: two lines of at most 200, 39 high
  const Case cases[] = {
      {"spinner without text", [this] { hud().show(); }, {100, 100}, {}, {50, 50}},
      {"spinner with text",
       [this] { hud().showWithStatus("加载中"); },
       {124, 100},
       {0, 66, 124, 20},
       {62, 36}},
      {"text only", [this] { hud().showOnlyStatus("已复制", 2); }, {124, 40}, {0, 9, 124, 20}, {62, 36}},
      {"wide text only", [&] { hud().showOnlyStatus(wide, 2); }, {224, 40}, {0, 9, 224, 20}, {112, 36}},
      {"ring with two lines",
       [&] { hud().showProgress(0.5, longText); },
       {224, 119},
       {12, 66, 200, 39},
       {112, 36}},
      {"image with text",
       [this] { hud().showSuccessWithStatus("成功"); },
       {124, 100},
       {0, 66, 124, 20},
       {62, 36}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is dismissed and settled before the next one, so its box size does not carry over.
    c.show();
    EXPECT_EQ(box().size, c.box);
    EXPECT_EQ(hud().stringLabel()->frame(), c.label);
    EXPECT_EQ(hud().imageView()->center(), c.picture);
    hud().dismiss();
    h.settle();
  }
}

TEST_F(StatusFixture, TextWidthIsRoundedUpToAnEvenNumber) {
  StatusHUD::appearance().hudFont = ui::Font::boldSystem(15);  // 7.5 points per ASCII character
  hud().showOnlyStatus(std::string(15, 'a'), 2);          // 112.5 measured as 113
  // 113 is rounded up to the even number 114, and the 24 points of padding make 138.
  EXPECT_EQ(box().width(), 114 + 24);
}

TEST_F(StatusFixture, SpinnerAndRingPlacement) {
  hud().show();
  // The spinner's centre sits half a point right of and below the middle of the 100-point box;
  // with text it moves to 62.5, 40.5, while the ring sits at 62, 36.
  EXPECT_EQ(hud().spinnerView()->center(), (ui::Point{50.5, 50.5}));
  EXPECT_TRUE(hud().spinnerView()->isAnimating());
  EXPECT_EQ(hud().ringLayer(), nullptr);
  hud().showProgress(0.25, "下载");
  EXPECT_EQ(hud().spinnerView()->center(), (ui::Point{62.5, 40.5}));
  EXPECT_FALSE(hud().spinnerView()->isAnimating());
  ASSERT_NE(hud().ringLayer(), nullptr);
  EXPECT_EQ(hud().ringLayer()->center(), (ui::Point{62, 36}));
  EXPECT_DOUBLE_EQ(hud().ringLayer()->strokeEnd(), 0.25);
  // The background ring is always drawn in full; only the front ring follows the progress, here
  // 0.25.
  EXPECT_DOUBLE_EQ(hud().backgroundRingLayer()->strokeEnd(), 1);
  hud().showWithStatus("等待");
  // Showing a status without progress removes the ring again.
  EXPECT_EQ(hud().ringLayer(), nullptr);
}

TEST_F(StatusFixture, PlacementByOrientationAndKeyboard) {
  struct Case {
    const char* name;
    ui::InterfaceOrientation orientation;
    double keyboard;
    ui::Point center;
    double rotation;
  };
  // Upright, the box sits 24 points above the middle of 480; upside down it sits 24 points below
  // it. In landscape it moves 16 points to either side of x = 160, with a quarter turn to match.
  const Case cases[] = {
      {"portrait", ui::InterfaceOrientation::Portrait, 0, {160, 216}, 0},
      {"upside down", ui::InterfaceOrientation::PortraitUpsideDown, 0, {160, 264}, std::numbers::pi},
      {"landscape left", ui::InterfaceOrientation::LandscapeLeft, 0, {144, 240}, -std::numbers::pi / 2},
      {"landscape right", ui::InterfaceOrientation::LandscapeRight, 0, {176, 240}, std::numbers::pi / 2},
      // 480 + 2 x 20 - 216 = 304 usable points
      {"portrait with keyboard", ui::InterfaceOrientation::Portrait, 216, {160, 136}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = StatusHUD::placement({320, 480}, {320, 20}, c.keyboard, c.orientation);
    EXPECT_EQ(p.center, c.center);
    EXPECT_DOUBLE_EQ(p.rotation, c.rotation);
  }
  // A real show in portrait uses the same placement as the first case.
  hud().show();
  EXPECT_EQ(hud().hudView()->center(), (ui::Point{160, 216}));
}

TEST_F(StatusFixture, KeyboardNoticesMoveTheBox) {
  hud().showWithStatus("保存中");
  core::Value frame = core::Value::newDictionary();
  frame.dict().set("width", 320);
  frame.dict().set("height", 216);
  core::Value info = core::Value::newDictionary();
  info.dict().set(StatusHUD::kKeyboardFrameBeginUserInfoKey, frame);
  info.dict().set(ui::kKeyboardAnimationDurationUserInfoKey, 0.25);
  // The keyboard's height, 216, is read from the begin frame under kKeyboardFrameBeginUserInfoKey,
  // and the box moves to the same 136 as the "portrait with keyboard" case, animated over the 0.25
  // s from the notice.
  core::NotificationCenter::defaultCenter().post(ui::kKeyboardWillShowNotification, core::Value(), info);
  EXPECT_EQ(hud().hudView()->center(), (ui::Point{160, 136}));
  auto move = h.animations().last(*hud().hudView(), ui::AnimatableProperty::Center);
  ASSERT_TRUE(move.has_value());
  EXPECT_DOUBLE_EQ(move->duration, 0.25);
  hud().setStatus("还在保存");  // a new text keeps the place
  EXPECT_EQ(hud().hudView()->center(), (ui::Point{160, 136}));
  core::NotificationCenter::defaultCenter().post(ui::kKeyboardWillHideNotification);
  // Hiding the keyboard returns the box to the plain portrait centre.
  EXPECT_EQ(hud().hudView()->center(), (ui::Point{160, 216}));
}

TEST_F(StatusFixture, NoticeDurations) {
  // The four values fit 0.3 s plus 0.06 s per character: 0.3 for none, 0.9 for 10, 6.3 for 100,
  // and 0.54 for four Chinese characters, counted as characters and not as their 12 UTF-8 bytes.
  EXPECT_DOUBLE_EQ(StatusHUD::displayDurationForString(""), 0.3);
  EXPECT_DOUBLE_EQ(StatusHUD::displayDurationForString("0123456789"), 0.9);
  EXPECT_DOUBLE_EQ(StatusHUD::displayDurationForString(std::string(100, 'x')), 6.3);
  EXPECT_DOUBLE_EQ(StatusHUD::displayDurationForString("保存成功"), 0.54);  // four characters

  struct Case {
    const char* name;
    std::function<void()> show;
    double stays;
  };
  // Image notices stay for the computed duration, while the text-only notice stays for the 2.0 s
  // it was given; each one must still be visible 0.05 s before its time and gone 0.05 s after it.
  const Case cases[] = {
      {"image, 10 characters", [this] { hud().showErrorWithStatus("0123456789"); }, 0.9},
      {"image, 100 characters", [this] { hud().showImage(nullptr, std::string(100, 'x')); }, 6.3},
      {"text only", [this] { hud().showOnlyStatus("已复制", 2.0); }, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    h.advance(c.stays - 0.05);
    EXPECT_TRUE(hud().isVisible());
    h.advance(0.1);
    EXPECT_FALSE(hud().isVisible());
    h.settle();
    EXPECT_EQ(hud().overlayView(), nullptr);
  }
}

TEST_F(StatusFixture, ASecondShowCancelsTheFadeOut) {
  hud().showOnlyStatus("已复制", 1.0);
  EXPECT_TRUE(hud().hasFadeOutTimer());
  // A show without a duration cancels the pending fade timer, so the overlay is still up 5 s
  // later.
  hud().showWithStatus("加载中");
  EXPECT_FALSE(hud().hasFadeOutTimer());
  h.advance(5);
  EXPECT_TRUE(hud().isVisible());
}

TEST_F(StatusFixture, PopActivityDismissesAtTheLastOne) {
  hud().show();
  hud().showWithStatus("加载中");
  // Each show counts one activity; popActivity hides the overlay only when the count reaches 0,
  // and never lets it go below 0.
  EXPECT_EQ(hud().activityCount(), 2u);
  hud().popActivity();
  EXPECT_TRUE(hud().isVisible());
  hud().popActivity();
  EXPECT_FALSE(hud().isVisible());
  EXPECT_EQ(hud().activityCount(), 0u);
  hud().popActivity();  // nothing left: stays at 0
  EXPECT_EQ(hud().activityCount(), 0u);
  // A ring at exactly 0 counts one activity; one further along does not.
  hud().showProgress(0);
  hud().showProgress(0.5);
  EXPECT_EQ(hud().activityCount(), 1u);
}

TEST_F(StatusFixture, DisappearNoticesCarryTheText) {
  hud().showWithStatus("加载中");
  hud().dismiss();
  // The will-disappear notice is posted at once, and did-disappear one kFadeDuration later; both
  // carry the status under kStatusUserInfoKey, and both views are released once the fade ends.
  ASSERT_EQ(notices, std::vector<std::string>{StatusHUD::kWillDisappearNotification});
  h.advance(StatusHUD::kFadeDuration);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], StatusHUD::kDidDisappearNotification);
  for (const auto& info : infos)
    EXPECT_EQ(info.dict().get(StatusHUD::kStatusUserInfoKey).toString(), "加载中");
  EXPECT_EQ(hud().overlayView(), nullptr);
  EXPECT_EQ(hud().hudView(), nullptr);

  notices.clear();
  infos.clear();
  hud().show();
  hud().dismiss();
  h.settle();
  ASSERT_EQ(notices.size(), 2u);
  // With no status, both notices carry a nil userInfo.
  for (const auto& info : infos) EXPECT_TRUE(info.isNil());
}

TEST_F(StatusFixture, ShownAgainDuringTheFadeOutStaysShown) {
  hud().show();
  hud().dismiss();
  hud().showWithStatus("又来了");
  h.settle();
  EXPECT_TRUE(hud().isVisible());
  EXPECT_NE(hud().overlayView(), nullptr);
  // A show during the fade-out keeps the overlay: only the will-disappear notice was posted, never
  // did-disappear.
  EXPECT_EQ(notices, std::vector<std::string>{StatusHUD::kWillDisappearNotification});
}

TEST_F(StatusFixture, MasksDecideWhoGetsTheTouches) {
  hud().showWithStatus("请稍候");
  // With no mask, the tap reaches the button behind the overlay and posts no touch notice; the
  // accessibility label is the status.
  EXPECT_TRUE(h.tap(ui::Point{160, 300}));
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(hud().accessibilityLabel(), "请稍候");

  // With each of the three masks, the overlay takes the tap: the button's count stays at 1, and
  // each tap posts one touch notice, three in all.
  for (auto mask : {StatusHUD::MaskType::Clear, StatusHUD::MaskType::Black, StatusHUD::MaskType::Gradient}) {
    hud().showWithStatus("请稍候", mask);
    EXPECT_TRUE(h.tap(ui::Point{160, 300}));
  }
  EXPECT_EQ(buttonTaps, 1);
  EXPECT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices.back(), StatusHUD::kDidReceiveTouchEventNotification);
}

TEST_F(StatusFixture, MasksDraw) {
  struct Case {
    StatusHUD::MaskType mask;
    std::size_t ops;
    ui::DrawOpKind kind;
  };
  // None and Clear draw nothing; Black draws one rectangle fill, and Gradient draws one radial
  // gradient.
  const Case cases[] = {{StatusHUD::MaskType::None, 0, ui::DrawOpKind::FillRect},
                        {StatusHUD::MaskType::Clear, 0, ui::DrawOpKind::FillRect},
                        {StatusHUD::MaskType::Black, 1, ui::DrawOpKind::FillRect},
                        {StatusHUD::MaskType::Gradient, 1, ui::DrawOpKind::RadialGradient}};
  for (const auto& c : cases) {
    hud().showWithMaskType(c.mask);
    ui::Canvas canvas;
    hud().draw(canvas, hud().bounds());
    ASSERT_EQ(canvas.operations().size(), c.ops);
    if (c.ops) {
      EXPECT_EQ(canvas.operations()[0].kind, c.kind);
    }
  }
  hud().showWithMaskType(StatusHUD::MaskType::Black);
  ui::Canvas canvas;
  hud().draw(canvas, hud().bounds());
  // The Black mask is filled with black at alpha 0.5.
  EXPECT_EQ(canvas.operations()[0].fill, ui::Color::black().withAlpha(0.5));
}

TEST_F(StatusFixture, AnotherThreadsCallIsPostedToTheMainThreadWithoutWaiting) {
  // The worker ends before the main loop runs at all: none of its calls may wait for the main thread.
  std::thread worker([&] { hud().showOnlyStatus("来自后台", 2.0); });
  worker.join();
  EXPECT_FALSE(hud().isVisible());  // posted, not yet shown
  // The posted call runs only when the main queue is drained, and visibility is read one fade
  // duration after that.
  h.drainMain();
  h.advance(StatusHUD::kFadeDuration);
  EXPECT_TRUE(hud().isVisible());
}
