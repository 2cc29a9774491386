// What a screen shows for a reply it cannot use: the text each kind of reply gets under each rule of
// "empty", and how it reaches the user (an alert, a toast over the screen, a list's text).

#include "screens/common/FailurePresenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "app/AppContext.h"
#include "librarys/json/JsonParser.h"
#include "ui/test/Harness.h"
#include "widgets/ProgressHUD.h"

namespace {

// The presenter's fixed texts for a failed request and for no data. The malformed-reply text is
// taken from the presenter itself rather than spelled out here.
const std::string kFailed = "请求失败，请稍后重试";
const std::string kNoData = "暂无相关数据";
const std::string kMalformed = FailurePresenter::malformedMessage();

using Empty = FailurePresenter::Empty;

TEST(FailurePresenterText, EachReplyUnderEachRuleOfEmpty) {
  // The caller's own texts, told apart from the reply's.
  const FailurePresenter::Texts entries{"没有回复", "空的", Empty::NoEntries};
  // Texts holds the caller's no-reply text, the caller's empty text, and the rule deciding which
  // Body counts as empty.
  const FailurePresenter::Texts value{"没有回复", "空的", Empty::NoValue};
  const FailurePresenter::Texts questions{"没有回复", "空的", Empty::NoQuestions};
  struct Case {
    const char* reply;  // JSON text; "" for no reply
    std::string noEntries, noValue, noQuestions;
  };
  // How to read the table. A missing or null reply gives the first text. A non-empty string
  // Message wins under every rule. A null Body with no Message gives the empty text. [] and {}
  // count as empty for NoEntries; false and 0 count as empty for NoValue; NoQuestions also accepts
  // an object. Anything else, such as a numeric Message, a missing Body or a wrapping array, gives
  // the malformed text.
  const Case cases[] = {
      {"", "没有回复", "没有回复", "没有回复"},
      {"null", "没有回复", "没有回复", "没有回复"},
      {R"({"Body":[],"Message":"请先登录"})", "请先登录", "请先登录", "请先登录"},
      {R"({"Body":null,"Message":""})", "空的", "空的", "空的"},
      {R"({"Body":[]})", "空的", kMalformed, "空的"},
      {R"({"Body":{}})", "空的", kMalformed, "空的"},
      {R"({"Body":false})", kMalformed, "空的", kMalformed},
      {R"({"Body":0})", kMalformed, "空的", kMalformed},
      {R"({"Body":1})", kMalformed, kMalformed, kMalformed},
      {R"({"Body":{"ID":3}})", kMalformed, kMalformed, "空的"},
      {R"({"Body":[{"ID":3}],"Message":7})", kMalformed, kMalformed, kMalformed},
      {R"({"Message":""})", kMalformed, kMalformed, kMalformed},
      {R"([{"Body":[],"Message":"包在外面"}])", kMalformed, kMalformed, kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // An empty C string stands for no reply at all, so it becomes a nil Value instead of being
    // parsed.
    const core::Value reply = *c.reply ? JSONValue(c.reply) : core::Value();
    EXPECT_EQ(FailurePresenter::failureMessage(reply, entries), c.noEntries);
    EXPECT_EQ(FailurePresenter::failureMessage(reply, value), c.noValue);
    EXPECT_EQ(FailurePresenter::failureMessage(reply, questions), c.noQuestions);
  }
}

TEST(FailurePresenterText, AServersMessageIsCutAtACharacter) {
  std::string said;
  // The message is 300 copies of one multibyte character. The expected result is the bytes of the
  // first 200 copies, so the cut falls between characters, never inside one.
  for (int i = 0; i < 300; ++i) said += "错";
  const core::Value reply = JSONValue(R"({"Body":null,"Message":")" + said + R"("})");
  const std::string shown = FailurePresenter::failureMessage(reply);
  EXPECT_EQ(shown, said.substr(0, 200 * std::string("错").size()));
  // The server's message wins over the caller's texts, so empty texts under NoValue give the same
  // cut text.
  EXPECT_EQ(FailurePresenter::failureMessage(reply, {"", "", Empty::NoValue}), shown);
}

TEST(FailurePresenterText, AListShowsItsHintWhenEmptyAndWhatWentWrongOtherwise) {
  struct Case {
    const char* reply;
    std::string text;
  };
  // For a list, an empty or null Body gives the caller's hint even when Message has text. No reply
  // gives kFailed, and a Body of the wrong type gives kMalformed.
  const Case cases[] = {
      {R"({"Body":[]})", "暂无收藏"},
      {R"({"Body":null})", "暂无收藏"},
      {"", kFailed},
      {R"({"Body":null,"Message":"请先登录"})", "暂无收藏"},
      {R"({"Body":"列表"})", kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    const core::Value reply = *c.reply ? JSONValue(c.reply) : core::Value();
    EXPECT_EQ(FailurePresenter::listText(reply, "暂无收藏"), c.text);
  }
}

class FailurePresenterShown : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.setRoot(screen_);
    h_.settle();
  }
  // The top alert as "title|message|buttons...", or "" when none shows.
  std::string shown() {
    ui::AlertView* alert = h_.alert();
    if (!alert) return "";
    // Title and message joined by "|", then each button title in index order.
    std::string text = alert->title() + "|" + alert->message();
    for (int i = 0; i < alert->numberOfButtons(); ++i) text += "|" + alert->buttonTitleAtIndex(i);
    return text;
  }

  ui::test::Harness h_;
  std::shared_ptr<ui::ViewController> screen_ = std::make_shared<ui::ViewController>();
};

TEST_F(FailurePresenterShown, AlertsReadAsTheScreensShowThem) {
  struct Case {
    const char* name;
    void (*show)();
    std::string seen;
  };
  // An empty title becomes 提示 and an empty button becomes 确定. A notice is always titled 提示, and OK
  // is its default button.
  const Case cases[] = {
      {"plain", [] { FailurePresenter::alert("考试指南", "获取失败！", "OK"); }, "考试指南|获取失败！|OK"},
      {"plain, defaults", [] { FailurePresenter::alert("", "已是最新", ""); }, "提示|已是最新|确定"},
      {"untitled", [] { FailurePresenter::untitledAlert("选择有误", "确定"); }, "|选择有误|确定"},
      {"notice", [] { FailurePresenter::notice(kNoData); }, "提示|" + kNoData + "|OK"},
      {"notice, button", [] { FailurePresenter::notice("已发送", "好"); }, "提示|已发送|好"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    EXPECT_EQ(shown(), c.seen);
    ASSERT_NE(h_.alert(), nullptr);
    // Pressing the first button dismisses the alert, and after settling none remains, so each case
    // starts with no alert.
    EXPECT_TRUE(h_.press(h_.alert()->buttonTitleAtIndex(0)));
    h_.settle();
    EXPECT_EQ(shown(), "");
  }
}

TEST_F(FailurePresenterShown, AnAlertFromAWorkerShowsOnTheMainThread) {
  // Joined before checking. The alert is handed to the main thread and shows only once drainMain
  // runs that thread's queue.
  std::thread worker([] { FailurePresenter::alertFromAnyThread("提示", "空间不足", "确定"); });
  worker.join();
  EXPECT_EQ(shown(), "");  // handed over, not shown from the worker
  h_.drainMain();
  EXPECT_EQ(shown(), "提示|空间不足|确定");
}

TEST_F(FailurePresenterShown, NoOfflineAlertOnceTheApplicationIsGone) {
  const auto context = AppContext::make({});  // no shell
  // The context made with no shell; the expectation is that offline shows no alert at all.
  FailurePresenter::offline(*context);
  h_.settle();
  EXPECT_EQ(shown(), "");
}

TEST_F(FailurePresenterShown, AToastShowsOverTheScreenAndGoesByItself) {
  const auto hud = FailurePresenter::toast(screen_->view(), "已注销");
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), "已注销");
  EXPECT_EQ(ProgressHUD::HUDForView(screen_->view()), hud);
  EXPECT_EQ(shown(), "");  // a toast, not an alert
  // One unit past kToastDuration with no input: the HUD finishes and leaves the view by itself.
  h_.advance(FailurePresenter::kToastDuration + 1);
  h_.settle();
  EXPECT_TRUE(hud->isFinished());
  EXPECT_EQ(ProgressHUD::HUDForView(screen_->view()), nullptr);
}

TEST_F(FailurePresenterShown, AWindowToastReplacesTheOneOnShow) {
  // Two window toasts in a row leave one HUD with the second text; the first toast's label is gone
  // at once, not after its duration.
  FailurePresenter::toast("收藏失败");
  FailurePresenter::toast("请求失败，请稍后重试");
  const auto hud = ProgressHUD::HUDForView(h_.window());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->labelText(), "请求失败，请稍后重试");
  EXPECT_NE(h_.label("请求失败，请稍后重试"), nullptr);
  EXPECT_EQ(h_.label("收藏失败"), nullptr);
  h_.advance(FailurePresenter::kToastDuration + 1);
  h_.settle();
  EXPECT_EQ(ProgressHUD::HUDForView(h_.window()), nullptr);
}

}  // namespace
