// Text views: multi-line input that offers every change to its delegate with UTF-16 ranges, takes the
// keyboard on a tap while editable, and ends editing when asked, when it leaves the window or when it
// stops being editable.

#include <gtest/gtest.h>

#include <functional>

#include "Screens.h"
#include "platform/core/NotificationCenter.h"
#include "ui/NativeTextEdit.h"
#include "ui/Notifications.h"
#include "ui/TextView.h"
#include "ui/test/Harness.h"

using namespace ui;
using uitest::screen;

namespace {

struct RecordingTextViewDelegate : TextViewDelegate {
  std::vector<std::string> calls;
  bool allowBegin = true;
  bool allowEnd = true;
  std::function<bool(Range16, const std::string&)> allowChange;
  bool textViewShouldBeginEditing(TextView&) override {
    calls.push_back("shouldBegin");
    return allowBegin;
  }
  void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
  bool textViewShouldEndEditing(TextView&) override {
    calls.push_back("shouldEnd");
    return allowEnd;
  }
  void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
  bool shouldChangeTextInRange(TextView&, Range16 r, const std::string& s) override {
    // Formats an offer as "change location,length \"text\"", with the range in UTF-16 units. For
    // example, typing "笔" into an empty view gives `change 0,0 "笔"`.
    calls.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " \"" + s +
                    "\"");
    return !allowChange || allowChange(r, s);
  }
  void textViewDidChange(TextView& v) override { calls.push_back("didChange \"" + v.text() + "\""); }
};

// Builds a window whose root screen holds `note`, which reports to the recording delegate, and
// `other`, which has no delegate. Focus can therefore move between the two views.
struct TextViewStage {
  test::Harness h;
  std::shared_ptr<TextView> note;
  std::shared_ptr<TextView> other;
  // Initialised before the constructor body runs, so the delegate already exists when the screen
  // lambda hands it to `note`.
  std::shared_ptr<RecordingTextViewDelegate> delegate = std::make_shared<RecordingTextViewDelegate>();
  int backgroundTaps = 0;
  TextViewStage() {
    auto root = screen("Form", [this](View& v) {
      note = std::make_shared<TextView>(Rect(10, 10, 300, 100));
      note->setDelegate(delegate);
      v.addSubview(note);
      other = std::make_shared<TextView>(Rect(10, 150, 300, 100));
      v.addSubview(other);
    });
    h.setRoot(root);
  }
};

}  // namespace

// Ranges count UTF-16 units. "笔" and "\n" take one unit each, so "😀" goes in at 2. Being a
// surrogate pair, it makes the text five units long.
TEST(TextView, TypingOffersEachCharacterAndReportsEachChange) {
  TextViewStage s;
  ASSERT_TRUE(s.h.type(*s.note, "笔\n😀"));
  EXPECT_EQ(s.note->text(), "笔\n😀");
  // shouldBegin and didBegin come once, before the first character, because typing first takes the
  // keyboard.
  const std::vector<std::string> expected = {"shouldBegin",      "didBegin",           "change 0,0 \"笔\"",
                                             "didChange \"笔\"", "change 1,0 \"\n\"",  "didChange \"笔\n\"",
                                             "change 2,0 \"😀\"", "didChange \"笔\n😀\""};
  EXPECT_EQ(s.delegate->calls, expected);

  s.delegate->calls.clear();
  // The first backspace removes the whole pair at units 2..3, which gives the range 2,2. Once the
  // text is empty, the remaining backspaces delete nothing and ask nothing.
  EXPECT_EQ(s.h.backspace(*s.note, 5), 3) << "three characters to delete, then nothing is asked";
  EXPECT_EQ(s.note->text(), "");
  EXPECT_EQ(s.delegate->calls.front(), "change 2,2 \"\"");
  // Three deletions, each with one change offer and one didChange, make six calls.
  EXPECT_EQ(s.delegate->calls.size(), 6u);
}

// Refusing " " turns "a b c" into "abc". Only the three accepted characters post a notification.
// setText bypasses both the delegate and the notification.
TEST(TextView, RefusedChangesLeaveTheTextAndProgramChangesTellNobody) {
  TextViewStage s;
  int posted = 0;
  auto& center = core::NotificationCenter::defaultCenter();
  auto token = center.addObserver(kTextViewTextDidChangeNotification, [&](const core::Notification& n) {
    // Counts only notifications sent by `note`, so changes to other views do not count.
    if (n.sender.get() == static_cast<void*>(s.note.get())) ++posted;
  });
  s.delegate->allowChange = [](Range16, const std::string& t) { return t != " "; };
  s.h.type(*s.note, "a b c");
  EXPECT_EQ(s.note->text(), "abc");
  EXPECT_EQ(posted, 3);
  s.delegate->calls.clear();
  s.note->setText("由程序写入");
  EXPECT_TRUE(s.delegate->calls.empty());
  EXPECT_EQ(posted, 3);
  // Removed before `s` and `posted`, which the observer captures by reference, go out of scope.
  center.removeObserver(token);
}

TEST(TextView, FocusFollowsConsentAndEditingEndsWhenAskedOrWhenItLeaves) {
  TextViewStage s;
  s.delegate->allowBegin = false;
  EXPECT_FALSE(s.h.type(*s.note, "x"));
  EXPECT_EQ(s.note->text(), "");

  s.delegate->allowBegin = true;
  // Editing starts with the delegate's consent, so the next step tests a refusal to give up the
  // keyboard.
  ASSERT_TRUE(s.h.focus(*s.note));
  s.delegate->allowEnd = false;
  EXPECT_FALSE(s.h.focus(*s.other)) << "the editing view refuses to give up the keyboard";
  s.delegate->allowEnd = true;
  s.delegate->calls.clear();
  ASSERT_TRUE(s.h.focus(*s.other));
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"shouldEnd", "didEnd"}));
  EXPECT_EQ(s.h.window().firstResponder(), s.other.get());

  ASSERT_TRUE(s.h.focus(*s.note));
  s.delegate->calls.clear();
  // Even with `false`, the delegate is still asked whether editing may end.
  s.h.window().endEditing(false);
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"shouldEnd", "didEnd"}));

  ASSERT_TRUE(s.h.focus(*s.note));
  s.delegate->calls.clear();
  // Leaving the view tree ends editing without asking: only didEnd is reported, and the window is
  // left with no first responder.
  s.note->removeFromSuperview();
  EXPECT_EQ(s.delegate->calls, (std::vector<std::string>{"didEnd"})) << "no shouldEnd when it leaves";
  EXPECT_EQ(s.h.window().firstResponder(), nullptr);
}

// `view` sits inside `catcher`, so a touch that the text view does not keep travels up the
// responder chain to `catcher`.
TEST(TextView, AReadOnlyViewTakesNoKeyboardAndPassesTheTouchOn) {
  // A view that counts the touches that reach it along the responder chain.
  struct Catcher : View {
    using View::View;
    int ended = 0;
    void touchesBegan(const TouchSet&) override {}
    // Counting only touchesEnded is enough to tell whether a tap was passed on.
    void touchesEnded(const TouchSet&) override { ++ended; }
  };
  test::Harness h;
  std::shared_ptr<TextView> view;
  std::shared_ptr<Catcher> catcher;
  h.setRoot(screen("Form", [&](View& v) {
    catcher = std::make_shared<Catcher>(Rect(0, 0, 320, 200));
    v.addSubview(catcher);
    view = std::make_shared<TextView>(Rect(10, 10, 300, 100));
    catcher->addSubview(view);
  }));

  ASSERT_TRUE(h.focus(*view));
  EXPECT_EQ(catcher->ended, 0) << "an editable view keeps its touch";
  // Turning editing off while focused ends editing and gives up the first responder.
  view->setEditable(false);
  EXPECT_FALSE(view->isEditing()) << "no longer editable: editing ends";
  EXPECT_EQ(h.window().firstResponder(), nullptr);
  // The focus tap now fails, and the tap is delivered to the superview instead, so `ended` becomes
  // 1.
  EXPECT_FALSE(h.focus(*view));
  EXPECT_EQ(catcher->ended, 1) << "the tap went on to the superview";
  EXPECT_FALSE(view->userInsertText("x"));
}

// A window's native text widget counts characters; the delegate must see the same edit in UTF-16 units,
// and the widget must learn whether to make the edit itself or show the model's text.
TEST(TextView, ANativeEditReachesTheDelegateInUtf16AndTellsThePeerWhatToShow) {
  // `start` and `end` are character offsets in the native widget; -1 stands for the end of the
  // text. `asked` is the first delegate call, and `after` is the text that results.
  struct Case {
    const char* name;
    int start, end;
    const char* text;
    bool allow;
    bool rewrite;  // the delegate changes the text itself as it allows the change
    NativeEdit outcome;
    const char* asked;  // "" when the delegate is not asked
    const char* after;
  };
  // Character offsets map to UTF-16 units in "a中😀b" as a→0, 中→1, 😀→2, b→4, end→5. So characters
  // 1..4 become 1,4, and the offset 9 is clamped to 5. An edit that replaces nothing with nothing
  // is Taken without asking. In the rewritten case, "c" still lands at unit 5, this time of the
  // text the delegate wrote.
  const Case cases[] = {
      {"insert after a pair", 3, 3, "x", true, false, NativeEdit::Taken, "change 4,0 \"x\"", "a中😀xb"},
      {"delete the pair", 2, 3, "", true, false, NativeEdit::Taken, "change 2,2 \"\"", "a中b"},
      {"replace across it", 1, 4, "Z", true, false, NativeEdit::Taken, "change 1,4 \"Z\"", "aZ"},
      {"insert at the end", -1, -1, "!", true, false, NativeEdit::Taken, "change 5,0 \"!\"", "a中😀b!"},
      {"an offset past the end", 9, 9, "!", true, false, NativeEdit::Taken, "change 5,0 \"!\"", "a中😀b!"},
      {"removing nothing", 2, 2, "", true, false, NativeEdit::Taken, "", "a中😀b"},
      {"refused", 0, 1, "", false, false, NativeEdit::Refused, "change 0,1 \"\"", "a中😀b"},
      {"rewritten", 4, 4, "c", true, true, NativeEdit::Rewritten, "change 5,0 \"c\"", "A中😀bc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stage for each case, so no delegate log or text carries over between cases.
    TextViewStage s;
    ASSERT_TRUE(s.h.focus(*s.note));
    // Set after focusing. setText asks nothing, and the clear also removes the shouldBegin and
    // didBegin that the focus produced.
    s.note->setText("a中😀b");
    s.delegate->calls.clear();
    // Captures the case by reference; the rewrite happens inside the offer itself, before the edit
    // is applied.
    s.delegate->allowChange = [&](Range16, const std::string&) {
      if (c.rewrite) s.note->setText("A中😀b");
      return c.allow;
    };
    EXPECT_EQ(offerNativeEdit(*s.note, c.start, c.end, c.text), c.outcome);
    EXPECT_EQ(s.note->text(), c.after);
    EXPECT_EQ(s.delegate->calls.empty() ? "" : s.delegate->calls.front(), std::string(c.asked));
  }

  TextViewStage idle;
  // An unfocused view refuses any native edit and keeps its text.
  EXPECT_EQ(offerNativeEdit(*idle.note, 0, 0, "x"), NativeEdit::Refused) << "a view that does not edit";
  EXPECT_EQ(idle.note->text(), "");
}
