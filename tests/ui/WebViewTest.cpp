// The web view's contract with its delegate and its engine, played through the harness's scripted
// engine: every navigation asked first (the first HTML load included), one end per load, scripts
// answering later.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/HeadlessWebEngine.h"
#include "ui/WebView.h"
#include "ui/test/Harness.h"

using namespace ui;

namespace {

// Writes every delegate call as a line; refuses URLs that start with `refusePrefix`.
struct WebRecorder : WebViewDelegate {
  // One line per delegate call, in order: "ask url type", "start", "finish" or "fail code".
  std::vector<std::string> log;
  std::string refusePrefix = "vdprotocol://";
  bool shouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType type) override {
    log.push_back(std::string("ask ") + url + " " + toString(type));
    // A prefix test (rfind at position 0) and case-sensitive. Returning false refuses the
    // navigation.
    return url.rfind(refusePrefix, 0) != 0;
  }
  void webViewDidStartLoad(WebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { log.push_back("finish"); }
  void didFailLoadWithError(WebView&, const core::Error& e) override {
    log.push_back("fail " + std::to_string(e.code));
  }
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_ = std::make_shared<WebView>(Rect(0, 20, 320, 460));
    web_->setDelegate(recorder_);
    h_.window().addSubview(web_);
  }
  // Takes the log and leaves it empty, so each check sees only the calls made since the previous
  // one.
  std::vector<std::string> takeLog() { return std::exchange(recorder_->log, {}); }

  test::Harness h_;
  // Created in the member initialiser, before SetUp hands it to the view.
  std::shared_ptr<WebRecorder> recorder_ = std::make_shared<WebRecorder>();
  std::shared_ptr<WebView> web_;
};

using Log = std::vector<std::string>;

}  // namespace

// File URLs, whatever their case and even as an HTML base, never reach the delegate: the load
// starts and fails with -1. HTML without a base is asked about as about:blank. A refused URL logs
// only its ask, never a start.
TEST_F(WebViewTest, EveryNavigationIsAskedFirstAndARefusedOneLoadsNothing) {
  struct Case {
    const char* name;
    std::function<void(WebView&, test::FakeWebEngine&)> act;
    Log expected;
  };
  const Case cases[] = {
      {"HTML with a base URL",
       [](WebView& v, auto&) { v.loadHTMLString("<p>题目</p>", "vdbundle://bundle/"); },
       {"ask vdbundle://bundle/ Other", "start", "finish"}},
      {"HTML with a file base URL is not shown",
       [](WebView& v, auto&) { v.loadHTMLString("<p>题目</p>", "file:///bundle/"); },
       {"start", "fail -1"}},
      {"a file URL is not shown",
       [](WebView& v, auto&) { v.loadRequest("FILE:///etc/passwd"); },
       {"start", "fail -1"}},
      {"HTML without a base URL",
       [](WebView& v, auto&) { v.loadHTMLString("<p>x</p>", std::nullopt); },
       {"ask about:blank Other", "start", "finish"}},
      {"a URL",
       [](WebView& v, auto&) { v.loadRequest("http://127.0.0.1:8080/about.html"); },
       {"ask http://127.0.0.1:8080/about.html Other", "start", "finish"}},
      {"a link the page follows",
       [](WebView&, test::FakeWebEngine& e) { EXPECT_TRUE(e.navigate("http://127.0.0.1/next")); },
       {"ask http://127.0.0.1/next LinkClicked", "start", "finish"}},
      {"a bridge link keeps its case and is refused",
       [](WebView&, test::FakeWebEngine& e) { EXPECT_FALSE(e.navigate("vdprotocol://replyclickOK/B")); },
       {"ask vdprotocol://replyclickOK/B LinkClicked"}},
      {"a refused first load",
       [](WebView& v, auto&) { v.loadRequest("vdprotocol://favClick/"); },
       {"ask vdprotocol://favClick/ Other"}},
  };
  // One engine serves all the cases. drainMain runs the queued work, and each case must leave the
  // view idle.
  auto& engine = h_.web(*web_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(*web_, engine);
    h_.drainMain();
    EXPECT_EQ(takeLog(), c.expected);
    EXPECT_FALSE(web_->isLoading());
  }
}

TEST_F(WebViewTest, LoadsBeginLaterAndEndOnce) {
  auto& engine = h_.web(*web_);
  web_->loadHTMLString("<p>a</p>", "vdbundle://bundle/b/");
  // The load call only hands the HTML and base URL to the engine; the ask, start and finish run
  // once the main queue is drained.
  EXPECT_TRUE(takeLog().empty()) << "nothing is asked inside the load call";
  EXPECT_EQ(engine.html(), "<p>a</p>");
  EXPECT_EQ(engine.baseURL(), "vdbundle://bundle/b/");
  h_.drainMain();
  EXPECT_EQ(takeLog(), (Log{"ask vdbundle://bundle/b/ Other", "start", "finish"}));

  // A held load replaced by a newer one fails as cancelled; the newer one ends once.
  engine.setHoldLoads(true);
  web_->loadRequest("http://127.0.0.1/1");
  h_.drainMain();
  EXPECT_TRUE(web_->isLoading());
  // While /1 is held, a page navigation to /2 is asked about as LinkClicked. /1 then fails with
  // -999 before /2 starts, and the second finishLoad adds nothing.
  engine.navigate("http://127.0.0.1/2");
  h_.drainMain();
  engine.finishLoad();
  engine.finishLoad();  // a stray second report
  EXPECT_EQ(takeLog(), (Log{"ask http://127.0.0.1/1 Other", "start", "ask http://127.0.0.1/2 LinkClicked",
                            "fail -999", "start", "finish"}));

  // Stopped while loading: cancelled at once, and nothing later.
  web_->loadRequest("http://127.0.0.1/3");
  h_.drainMain();
  // Stopping fails the load with -999 at once, so the finishLoad that follows reports nothing.
  web_->stopLoading();
  engine.finishLoad();
  EXPECT_EQ(takeLog(), (Log{"ask http://127.0.0.1/3 Other", "start", "fail -999"}));

  // A failure ends the load without a finish; a load stopped before it began says nothing at all.
  web_->loadRequest("http://127.0.0.1/4");
  h_.drainMain();
  engine.failLoad("offline");
  // /5 is requested and stopped before the queue is drained, so not even its ask reaches the
  // delegate.
  web_->loadRequest("http://127.0.0.1/5");
  web_->stopLoading();
  h_.drainMain();
  EXPECT_EQ(takeLog(), (Log{"ask http://127.0.0.1/4 Other", "start", "fail -1"}));
  // Counted over the whole test, because the engine stays the same throughout.
  EXPECT_EQ(engine.stopCount(), 2);
}

TEST_F(WebViewTest, ScriptsAnswerAsTextNowOrLater) {
  auto& engine = h_.web(*web_);
  // A script with a scripted answer gets that answer; any other script gets "". Without deferral,
  // the callback runs before the evaluation call returns.
  engine.respond("document.getElementById('textarea_reply').value", "我的回答 abc");
  std::vector<std::string> results;
  auto collect = [&](const std::string& r) { results.push_back(r); };
  web_->stringByEvaluatingJavaScriptFromString("document.getElementById('textarea_reply').value", collect);
  web_->stringByEvaluatingJavaScriptFromString("userAnalysis()", collect);
  web_->stringByEvaluatingJavaScriptFromString("updateFavImage()");  // no callback: fire and forget
  EXPECT_EQ(results, (std::vector<std::string>{"我的回答 abc", ""}));
  EXPECT_EQ(engine.evaluated().back(), "updateFavImage()");

  // Deferred, as WebKit answers: nothing until delivery, then in order.
  results.clear();
  // With deferral, answers wait for deliverResults and then arrive in call order; a nullopt answer
  // becomes "".
  engine.setDeferResults(true);
  engine.respondWith([](const std::string& s) -> std::optional<std::string> {
    return s == "1+1" ? std::optional<std::string>("2") : std::nullopt;
  });
  web_->stringByEvaluatingJavaScriptFromString("1+1", collect);
  web_->stringByEvaluatingJavaScriptFromString("undefined", collect);
  EXPECT_TRUE(results.empty());
  engine.deliverResults();
  EXPECT_EQ(results, (std::vector<std::string>{"2", ""}));
}

TEST_F(WebViewTest, PageScrollingReachesTheScrollViewDelegate) {
  struct Watcher : ScrollViewDelegate {
    std::vector<Point> offsets;
    void scrollViewDidScroll(ScrollView& s) override { offsets.push_back(s.contentOffset()); }
  };
  auto watcher = std::make_shared<Watcher>();
  web_->scrollView().setScrollViewDelegate(watcher);
  // The scroll view fills the web view's bounds: origin 0,0, size 320x460.
  EXPECT_EQ(web_->scrollView().frame(), web_->bounds());
  // Sets the content size to 320x1500 and the offset to 0,120; the delegate hears exactly one
  // scroll.
  h_.web(*web_).scrollPage({0, 120}, {320, 1500});
  EXPECT_EQ(web_->scrollView().contentSize(), (Size{320, 1500}));
  EXPECT_EQ(watcher->offsets, (std::vector<Point>{{0, 120}}));
  web_->setFrame({0, 20, 320, 300});
  // After the web view is resized, the scroll view follows the new bounds, 320x300 at 0,0.
  EXPECT_EQ(web_->scrollView().frame(), (Rect{0, 0, 320, 300}));
}

TEST(HeadlessWebEngine, LoadsEndAtOnceAndScriptsAnswerNothing) {
  test::Harness h;
  h.app().setWebEngineFactory({});  // what vardo --headless uses
  auto web = std::make_shared<WebView>(Rect(0, 0, 320, 480));
  auto recorder = std::make_shared<WebRecorder>();
  web->setDelegate(recorder);
  EXPECT_NE(dynamic_cast<HeadlessWebEngine*>(&web->engine()), nullptr);
  web->loadHTMLString("<p>x</p>", std::nullopt);
  // Both loads are queued before draining, so the HTML load is never asked about and only /a runs.
  web->loadRequest("http://127.0.0.1/a");  // replaces the first before it ran
  h.drainMain();
  EXPECT_EQ(recorder->log, (Log{"ask http://127.0.0.1/a Other", "start", "finish"}));
  std::string result = "unset";
  web->stringByEvaluatingJavaScriptFromString("document.title", [&](const std::string& r) { result = r; });
  // The headless engine answers every script with "" and calls back before the evaluation returns.
  EXPECT_EQ(result, "");
}
