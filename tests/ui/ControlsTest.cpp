// Controls: buttons fire on a touch released inside; text fields offer every change to their delegate
// with UTF-16 ranges.

#include <gtest/gtest.h>

#include "Screens.h"
#include "platform/core/NotificationCenter.h"
#include "ui/Notifications.h"
#include "ui/TextField.h"
#include "ui/test/Harness.h"

using namespace ui;
using uitest::screen;

namespace {

// Builds a harness whose root screen holds one 100 x 40 button at (100, 100). Each of its three
// touch events appends its name to `events`, so a test can compare the exact order of what fired.
struct ButtonStage {
  test::Harness h;
  std::vector<std::string> events;
  std::shared_ptr<Button> button;
  ButtonStage() {
    auto root = screen("Root", [this](View& v) {
      button = uitest::addButton(v, "提交", {100, 100, 100, 40});
      button->addTarget(ControlEvent::TouchDown, [this](Control&) { events.push_back("down"); });
      button->addTarget(ControlEvent::TouchUpInside, [this](Control&) { events.push_back("up-inside"); });
      button->addTarget(ControlEvent::TouchUpOutside, [this](Control&) { events.push_back("up-outside"); });
    });
    h.setRoot(root);
  }
  // The harness takes window points, so case points given relative to the button pass through here
  // first.
  Point inWindow(Point p) { return button->convertPointToView(p, nullptr); }
};

}  // namespace

TEST(Button, TouchUpInsideOnlyWhenReleasedInside) {
  struct Case {
    const char* name;
    Point down, move, up;  // in the button's coordinates
    std::vector<std::string> expected;
  };
  // The button's own bounds run from 0 to 100 across and 0 to 40 down. (50, 90) lies below it,
  // (150, 20) lies to its right, and (99, 39) is the last point still inside. A touch starting at
  // y = -30 lands above the button, so it never tracks and nothing fires, even though the release
  // is inside.
  const Case cases[] = {
      {"tap", {50, 20}, {52, 21}, {52, 21}, {"down", "up-inside"}},
      {"dragged out and released outside", {50, 20}, {50, 90}, {50, 90}, {"down", "up-outside"}},
      {"dragged out and back in", {50, 20}, {150, 20}, {99, 39}, {"down", "up-inside"}},
      {"began outside, released inside", {50, -30}, {50, 20}, {50, 20}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stage for each case keeps events and highlight state from carrying over.
    ButtonStage s;
    s.h.touchDown(s.inWindow(c.down));
    // Only touches that began on the button highlight it, and here that is the cases whose
    // `down.y` is not negative.
    EXPECT_EQ(s.button->isHighlighted(), c.down.y >= 0);
    s.h.touchMove(s.inWindow(c.move));
    s.h.touchUp(s.inWindow(c.up));
    EXPECT_EQ(s.events, c.expected);
    // However the touch ended, the release clears the highlight.
    EXPECT_FALSE(s.button->isHighlighted());
  }
}

TEST(Button, DisabledButtonSwallowsTheTouchAndSendsNothing) {
  ButtonStage s;
  bool behind = false;
  // `under` shares the button's frame and sits below it. A touch the disabled button let through
  // would reach it and set `behind`.
  auto under = std::make_shared<Button>(s.button->frame());
  under->addTarget(ControlEvent::TouchUpInside, [&](Control&) { behind = true; });
  s.button->superview()->insertSubviewBelow(under, *s.button);
  s.button->setEnabled(false);
  // `tap` still reports the touch as taken, so the disabled button absorbs it rather than passing
  // it on.
  EXPECT_TRUE(s.h.tap(*s.button));
  EXPECT_TRUE(s.events.empty());
  EXPECT_FALSE(behind);
}

// Two fingers on two buttons, the second landing while the first is held: a button marked exclusive keeps
// the other from the second finger while it tracks, and takes no finger while the other tracks.
TEST(Button, ExclusiveTouchHoldsBackASecondFingerOnAnotherButton) {
  struct Case {
    const char* name;
    bool firstExclusive, secondExclusive;
    std::vector<std::string> expected;
  };
  // Only when neither button is exclusive does the second finger get through. In every other case
  // the events hold just the first button's pair.
  const Case cases[] = {
      {"neither exclusive", false, false, {"first down", "second down", "second up", "first up"}},
      {"the held one exclusive", true, false, {"first down", "first up"}},
      {"the second one exclusive", false, true, {"first down", "first up"}},
      {"both exclusive", true, true, {"first down", "first up"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::Harness h;
    std::vector<std::string> events;
    std::shared_ptr<Button> first, second;
    h.setRoot(screen("Root", [&](View& v) {
      first = uitest::addButton(v, "上一题", {10, 100, 100, 40});
      second = uitest::addButton(v, "下一题", {200, 100, 100, 40});
      for (auto [b, label] :
           {std::pair{first.get(), std::string("first")}, std::pair{second.get(), std::string("second")}}) {
        // Lambdas cannot capture structured bindings before C++20, so the label is copied into a
        // plain variable captured by value.
        const std::string name = label;
        b->addTarget(ControlEvent::TouchDown,
                     [&events, name](Control&) { events.push_back(name + " down"); });
        b->addTarget(ControlEvent::TouchUpInside,
                     [&events, name](Control&) { events.push_back(name + " up"); });
      }
    }));
    first->setExclusiveTouch(c.firstExclusive);
    second->setExclusiveTouch(c.secondExclusive);
    // (50, 20) is the middle of each 100 x 40 button, converted to window points. Finger ids 1 and
    // 2 keep the two touches apart.
    const Point a = first->convertPointToView({50, 20}, nullptr),
                b = second->convertPointToView({50, 20}, nullptr);
    EXPECT_NE(h.touchDown(a, 1), nullptr);
    // `touchDown` returns non-null when some view took the touch.
    const bool secondTaken = h.touchDown(b, 2) != nullptr;
    EXPECT_EQ(secondTaken, !c.firstExclusive && !c.secondExclusive);
    // A second finger that was held back must not leave the second button highlighted.
    EXPECT_FALSE(second->isHighlighted() && !secondTaken);
    // The second finger lifts before the first. In the non-exclusive case this puts "second up"
    // ahead of "first up".
    h.touchUp(b, 2);
    h.touchUp(a, 1);
    EXPECT_EQ(events, c.expected);
    // Once the first finger is up, the other button takes a touch again.
    events.clear();
    // This holds in every case, so exclusivity lasts only while the other button is tracking.
    EXPECT_TRUE(h.tap(*second));
    EXPECT_EQ(events, (std::vector<std::string>{"second down", "second up"}));
  }
}

// `setTitle` with no state sets the normal title. The current title comes from the title set for
// the present state, falling back as the messages below describe.
TEST(Button, TitlesFollowTheStateWithTheNormalTitleAsFallback) {
  auto b = std::make_shared<Button>();
  b->setTitle("重新发送");
  b->setTitle("重新发送（59）", kControlStateDisabled);
  b->setTitle("选中", kControlStateSelected);
  EXPECT_EQ(b->currentTitle(), "重新发送");
  b->setEnabled(false);
  EXPECT_EQ(b->currentTitle(), "重新发送（59）");
  // The state change also reaches the label's text, not just `currentTitle`.
  EXPECT_EQ(b->titleLabel().text(), "重新发送（59）");
  b->setEnabled(true);
  b->setSelected(true);
  b->setHighlighted(true);
  EXPECT_EQ(b->currentTitle(), "选中") << "selected and highlighted falls back to selected";
  // Highlighted is still set here, and no highlighted title exists, so the normal title is shown.
  b->setSelected(false);
  EXPECT_EQ(b->currentTitle(), "重新发送");
}

namespace {

// Records every delegate call as a string in call order. `allowBegin`, `allowEnd` and
// `allowChange` let a test refuse a step.
struct RecordingFieldDelegate : TextFieldDelegate {
  std::vector<std::string> calls;
  bool allowBegin = true;
  bool allowEnd = true;
  std::function<bool(Range16, const std::string&)> allowChange;
  bool textFieldShouldBeginEditing(TextField&) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override {
    calls.push_back("shouldEnd");
    return allowEnd;
  }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
  bool shouldChangeCharactersInRange(TextField&, Range16 r, const std::string& s) override {
    calls.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " \"" + s +
                    "\"");
    // An empty `allowChange` accepts every change.
    return !allowChange || allowChange(r, s);
  }
  bool textFieldShouldReturn(TextField&) override {
    calls.push_back("return");
    return true;
  }
};

// The name field sits beside the label "用户名" and reports to the recording delegate, with
// `changedEvents` counting its EditingChanged events. The code field has no delegate and is found
// by its placeholder.
struct FieldStage {
  test::Harness h;
  std::shared_ptr<TextField> name;
  std::shared_ptr<TextField> code;
  std::shared_ptr<RecordingFieldDelegate> delegate = std::make_shared<RecordingFieldDelegate>();
  int changedEvents = 0;
  FieldStage() {
    auto root = screen("Form", [this](View& v) {
      auto label = std::make_shared<Label>(Rect(10, 10, 60, 30), "用户名");
      v.addSubview(label);
      name = std::make_shared<TextField>(Rect(80, 10, 200, 30));
      name->setDelegate(delegate);
      name->addTarget(ControlEvent::EditingChanged, [this](Control&) { ++changedEvents; });
      v.addSubview(name);
      code = std::make_shared<TextField>(Rect(80, 60, 200, 30));
      code->setPlaceholder("验证码");
      v.addSubview(code);
    });
    h.setRoot(root);
  }
};

}  // namespace

// Ranges count UTF-16 units. 中, 文 and a take one unit each, while 😀 lies outside the BMP and takes
// two (a surrogate pair). That is why b is offered at 5 rather than 4.
TEST(TextField, TypingOffersOneCharacterAtATimeWithUtf16Ranges) {
  FieldStage s;
  TextField* field = s.h.field("用户名");
  ASSERT_EQ(field, s.name.get()) << "found beside its label";
  ASSERT_TRUE(s.h.type(*field, "中文a😀b"));
  EXPECT_EQ(s.name->text(), "中文a😀b");
  const std::vector<std::string> expected = {"shouldBegin",       "didBegin",         "change 0,0 \"中\"",
                                             "change 1,0 \"文\"", "change 2,0 \"a\"", "change 3,0 \"😀\"",
                                             "change 5,0 \"b\""};
  EXPECT_EQ(s.delegate->calls, expected);
  // Five accepted characters give five EditingChanged events. Beginning to edit sends none.
  EXPECT_EQ(s.changedEvents, 5);

  s.delegate->calls.clear();
  // The return value counts deletions. The emoji goes as one two-unit range (3,2), never half a
  // pair.
  EXPECT_EQ(s.h.backspace(*field, 2), 2);
  EXPECT_EQ(s.name->text(), "中文a");
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"change 5,1 \"\"", "change 3,2 \"\""}));
}

// Refused characters do not advance the length, so the offered location is the current text
// length. For "a1b2c3d": a goes in at 0, 1 is refused, b at 1, 2 is refused, c at 2, 3 is refused,
// and d at 3 fails `location < 3`. The result is "abc".
TEST(TextField, RefusedChangesLeaveTheTextAlone) {
  FieldStage s;
  int posted = 0;
  auto& center = core::NotificationCenter::defaultCenter();
  auto token = center.addObserver(kTextFieldTextDidChangeNotification, [&](const core::Notification& n) {
    // The default center is process-wide, so only posts from the name field are counted.
    if (n.sender.get() == static_cast<void*>(s.name.get())) ++posted;
  });
  s.delegate->allowChange = [](Range16 r, const std::string& s) {
    return s.find_first_of("0123456789") == std::string::npos && r.location < 3;  // no digits, at most 3
  };
  s.h.type(*s.name, "a1b2c3d");
  EXPECT_EQ(s.name->text(), "abc");
  EXPECT_EQ(s.changedEvents, 3);
  EXPECT_EQ(posted, 3);
  // The observer captures locals by reference, so it is removed before they go out of scope.
  center.removeObserver(token);
  s.name->setText("程序设置");  // by program: nobody is asked
  // Setting text by program fires no EditingChanged.
  EXPECT_EQ(s.changedEvents, 3);
  EXPECT_EQ(s.name->text(), "程序设置");
}

TEST(TextField, BackspaceOnAnEmptyFieldAsksNobody) {
  FieldStage s;
  ASSERT_TRUE(s.h.focus(*s.name));
  // Focusing records shouldBegin and didBegin, which are cleared so only the backspace's calls
  // remain.
  s.delegate->calls.clear();
  EXPECT_EQ(s.h.backspace(*s.name), 0);
  EXPECT_TRUE(s.delegate->calls.empty());
}

// A refused begin leaves the field unfocused and makes typing fail. A refused end keeps focus
// where it is. Once allowed, handing focus to the delegate-less code field records only the name
// field's end.
TEST(TextField, FocusFollowsTheDelegatesConsent) {
  FieldStage s;
  s.delegate->allowBegin = false;
  EXPECT_FALSE(s.h.focus(*s.name));
  EXPECT_FALSE(s.name->isFirstResponder());
  EXPECT_FALSE(s.h.type(*s.name, "x"));
  EXPECT_EQ(s.name->text(), "");

  s.delegate->allowBegin = true;
  ASSERT_TRUE(s.h.focus(*s.name));
  s.delegate->allowEnd = false;
  EXPECT_FALSE(s.h.focus(*s.h.field("验证码"))) << "the editing field refuses to give up focus";
  EXPECT_TRUE(s.name->isEditing());
  s.delegate->allowEnd = true;
  s.delegate->calls.clear();
  EXPECT_TRUE(s.h.focus(*s.code));
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"shouldEnd", "didEnd"}));
  EXPECT_EQ(s.h.window().firstResponder(), s.code.get());
}

TEST(TextField, ReturnAsksTheDelegateAndLeavingTheWindowEndsEditing) {
  FieldStage s;
  ASSERT_TRUE(s.h.focus(*s.name));
  s.delegate->calls.clear();
  EXPECT_TRUE(s.h.pressReturn(*s.name));
  // Leaving the view tree ends editing without asking shouldEnd and leaves no first responder.
  s.name->removeFromSuperview();
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"return", "didEnd"}))
      << "no shouldEnd when it leaves";
  EXPECT_FALSE(s.name->isEditing());
  EXPECT_EQ(s.h.window().firstResponder(), nullptr);
}

TEST(TextField, ACoveredFieldCannotBeFocused) {
  FieldStage s;
  // A front view covering the whole window takes the touch, so typing cannot focus the field.
  auto cover = std::make_shared<View>(s.h.window().bounds());
  s.h.window().addFrontView(cover);
  EXPECT_FALSE(s.h.type(*s.name, "x"));
  EXPECT_EQ(s.name->text(), "");
}
