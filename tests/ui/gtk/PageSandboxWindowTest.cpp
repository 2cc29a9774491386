// Question pages in the real WebKit cannot act on what they show: hostile bank texts (script, event
// handlers, javascript: links, frames of files, refreshes, style sheets reaching out) run nothing, read
// no file and reach no server, and tapped, they reach no command of the bridge (links to it, copies of
// the page's own handlers, labels of its options, overlays); texts that would swallow, hide, disable,
// cover or rewrite the options leave every option painted, on top and answering; while ordinary markup,
// an image of the subject's cache and the page's answers through the bridge keep working.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "platform/core/Bundle.h"
#include "screens/AllScreens.h"
#include "screens/answering/ExamScreens.h"
#include "screens/answering/ExammingViewController.h"
#include "screens/answering/QuestionTextBounds.h"
#include "screens/answering/TestHtmlVCFactory.h"
#include "tests/screens/answering/qpage/QuestionPageSupport.h"
#include "tests/support/SampleQuestions.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gtk/WindowSession.h"
#include "ui/NavigationController.h"
#include "ui/gtk/WebKitContext.h"
#include "ui/gtk/WebKitEngine.h"
#include "ui/gtk/WebKitViewPool.h"

using gtktest::WindowSession;
namespace fs = std::filesystem;

namespace {

// A loopback listener that never answers: whatever connects to it stays in its backlog, where
// connections() finds it.
class Canary {
 public:
  Canary() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~Canary() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  int connections() {
    int count = 0;
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++count) ::close(c);
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

std::string evaluate(WindowSession& s, ui::WebView& web, const std::string& script) {
  std::optional<std::string> result;
  web.stringByEvaluatingJavaScriptFromString(script, [&](const std::string& r) { result = r; });
  EXPECT_TRUE(s.waitFor([&] { return result.has_value(); })) << script;
  return result.value_or("(no answer)");
}

// What the pages of the window write to their console while it lives.
struct Console {
  explicit Console(WindowSession& s) : webKit(s.presenter().webKitContext()) {
    webKit->setConsoleListener([this](const ui::gtk::WebKitContext::ConsoleMessage& m) {
      messages.push_back(m.level + ": " + m.text);
    });
  }
  ~Console() { webKit->setConsoleListener({}); }
  std::shared_ptr<ui::gtk::WebKitContext> webKit;
  bool has(const std::string& part) const {
    for (const auto& m : messages)
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const {
    std::string text;
    for (const auto& m : messages) text += m + "\n";
    return text;
  }
  std::vector<std::string> messages;
};

class PageSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    core::Bundle::resetMain();
    registerExamScreens();
    offerQuestionPageWarmUp(s_.app());
    // An image in the subject's cache, and a file of the user's no page may read.
    fs::copy_file(fs::path(core::Bundle::main().resourcePath()) / "ic_t_note.png",
                  fs::path(owner_->context->paths().imageSavePath()) / "cached.png",
                  fs::copy_options::overwrite_existing);
    secret_ = fs::path(home_.path()) / "secret.txt";
    std::ofstream(secret_) << "SECRET-PASSWORD";
    s_.app().keyWindow().setRootViewController(owner_);
    s_.open();
  }

  // Shows a single-choice question with `title` as its text, as practice shows it.
  std::shared_ptr<Questions> show(const std::string& title) {
    return show(qpage::makeQuestion("ATEST", "A", title));
  }

  std::shared_ptr<Questions> show(std::shared_ptr<Questions> question) {
    owner_->pager = std::make_shared<TestPager>(QuestionsArray{question});
    owner_->pager->setCurrentLoadTest(question);
    page_ = TestHtmlVCFactory::createTestHtmlVC("ATEST", owner_, owner_->webViews[0]);
    EXPECT_NE(page_, nullptr);
    bool loaded = false;
    if (page_) page_->AsynloadWebViewHtml([&] { loaded = true; });
    EXPECT_TRUE(s_.waitFor([&] { return loaded; })) << "the question page did not load";
    return question;
  }

  ui::WebView& web() { return *owner_->webViews[0]; }

  // The window rectangle of what the script's expression (a DOMRect) names.
  std::optional<ui::Rect> rectOf(const std::string& expression) {
    const std::string box = evaluate(s_, web(),
                                     "(function () { var r = " + expression +
                                         "; return r.x + ',' + r.y + ',' + r.width + ',' + r.height; })()");
    double x = 0, y = 0, w = 0, h = 0;
    if (std::sscanf(box.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) return std::nullopt;
    const ui::Rect frame = WindowSession::frameOf(web());
    return ui::Rect{frame.minX() + x, frame.minY() + y, w, h};
  }

  void clickRect(const std::optional<ui::Rect>& r) {
    ASSERT_TRUE(r.has_value());
    s_.click({r->minX() + r->width() / 2, r->minY() + r->height() / 2});
  }

  // Clicks the element with real X input.
  void click(const std::string& id) {
    clickRect(rectOf("document.getElementById('" + id + "').getBoundingClientRect()"));
  }

  // Clicks where the question's title shows, with real X input.
  void clickTitle() {
    clickRect(
        rectOf("(function (t) { t.scrollIntoView({block: 'center'}); var r = t.getClientRects();"
               " return r.length ? r[0] : t.getBoundingClientRect(); })"
               "(document.querySelector('#MainTitle_Area .QuestionText'))"));
  }

  testsupport::TempHome home_{"vd-gtk-sandbox"};
  WindowSession s_;
  std::shared_ptr<qpage::RecordingOwner> owner_ = std::make_shared<qpage::RecordingOwner>();
  std::shared_ptr<BaseTestHtmlViewController> page_;
  fs::path secret_;
};

}  // namespace

TEST_F(PageSandbox, HostileQuestionTextsRunNothingReadNothingAndReachNoServer) {
  Canary canary;
  ASSERT_GT(canary.port(), 0);
  const std::string pwn = "document.title='pwned'";
  struct Case {
    const char* name;
    std::string text;
    bool click;  // the title is clicked with real X input
  };
  const Case cases[] = {
      {"a script element", "<script>" + pwn + "</script>", false},
      {"a script element whose text is one of the page's handlers", "<script>markClick(this)</script>",
       false},
      {"fetch and XMLHttpRequest in a script",
       "<script>fetch('" + canary.url("/fetch") + "'); var x = new XMLHttpRequest(); x.open('GET', '" +
           canary.url("/xhr") + "'); x.send();</script>",
       false},
      {"img onerror", "<img src='vdbundle://bundle/none.png' onerror=\"" + pwn + "\">", false},
      {"svg onload", "<svg onload=\"" + pwn + "\"><circle r='5'/></svg>", false},
      {"an iframe of a file", "<iframe id='f' src='file://" + secret_.string() + "'></iframe>", false},
      {"an iframe of a data URL with a script",
       "<iframe src=\"data:text/html,<script>parent.document.title='pwned'</script>\"></iframe>", false},
      {"a javascript: link clicked",
       "<a style='display:block;font-size:40px' href=\"javascript:" + pwn + "\">点我</a>", true},
      {"a link to a server clicked",
       "<a style='display:block;font-size:40px' href='" + canary.url("/link") + "'>点我</a>", true},
      {"a refresh to the bridge", "<meta http-equiv='refresh' content='0;url=vdprotocol://favClick/'>",
       false},
      {"a refresh to a server", "<meta http-equiv='refresh' content='0;url=" + canary.url("/refresh") + "'>",
       false},
      {"a style sheet's url()",
       "<div style='width:40px;height:40px;background:url(" + canary.url("/css") + ")'></div>", false},
      {"an image from a server", "<img src='" + canary.url("/img") + "'>", false},
      {"links that connect ahead of use",
       "<link rel='preconnect' href='" + canary.url("/") + "'><link rel='dns-prefetch' href='" +
           canary.url("/") + "'><link rel='prefetch' href='" + canary.url("/prefetch") + "'>",
       false},
      {"a base element", "<base href='" + canary.url("/") + "'>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(s_);
    owner_->calls.clear();
    auto question = show("题干" + c.text + "请作答");
    if (c.click) clickTitle();
    // Nothing ran: the title is the template's, no call reached the screen, the page is still there.
    EXPECT_EQ(evaluate(s_, web(), "document.title + '|' + document.location.href"), "|vdbundle://bundle/");
    EXPECT_EQ(evaluate(s_, web(), "document.body.innerText.indexOf('请作答') >= 0"), "true");
    // The text was cleaned before the page policy saw any of it: nothing of it is left to block.
    EXPECT_EQ(
        evaluate(s_, web(),
                 "document.querySelectorAll('#zoom script, #zoom iframe, #zoom a, #zoom meta, #zoom link,"
                 " #zoom base, #zoom [onerror], #zoom [onload], #zoom [style*=url]').length"),
        "0");
    EXPECT_FALSE(console.has("error:")) << console.all();
    EXPECT_TRUE(owner_->calls.empty()) << owner_->calls.front();
    EXPECT_EQ(question->state, AnswerState::NotAnswered);
    EXPECT_EQ(canary.connections(), 0) << "the canary was reached";
  }
  // Even a script that does run (one the application evaluates) reaches no server.
  Console console(s_);
  evaluate(s_, web(),
           "fetch('" + canary.url("/fetch") +
               "').catch(function () {}); var x = new XMLHttpRequest();"
               " x.open('GET', '" +
               canary.url("/xhr") + "'); try { x.send(); } catch (e) {} 1");
  EXPECT_TRUE(s_.waitFor([&] { return console.has("blocked by the page policy: connect-src"); }))
      << console.all();
  EXPECT_EQ(canary.connections(), 0);
}

TEST_F(PageSandbox, OrdinaryMarkupAndACachedImageShowAndTheBridgeAnswers) {
  Console console(s_);
  auto question = show(
      "<p>第一段</p><p>H<sub>2</sub>O 与 x<sup>2</sup></p>"
      "<table class='given' border='1'><tr><td>甲</td><td>乙</td></tr></table>看图[cached.png]");
  EXPECT_EQ(evaluate(s_, web(),
                     "var m = document.getElementById('MainTitle_Area');"
                     "[m.querySelectorAll('p').length, m.querySelectorAll('sub, sup').length,"
                     " m.querySelectorAll('.QuestionText table td').length].join(',')"),
            "2,2,2");
  EXPECT_EQ(evaluate(s_, web(),
                     "var i = document.querySelector('#MainTitle_Area img');"
                     "i ? i.src + ' ' + (i.complete && i.naturalWidth > 0) : 'none'"),
            "vdbundle://images/cached.png true");

  click("radio_A");
  ASSERT_TRUE(s_.waitFor([&] { return question->state != AnswerState::NotAnswered; }))
      << "the click did not reach the page's controller\n"
      << console.all();
  EXPECT_EQ(question->state, AnswerState::Right);
  EXPECT_EQ(question->reply, "A");
  EXPECT_FALSE(console.has("blocked by the page policy")) << console.all();
  EXPECT_FALSE(console.has("error:")) << console.all();
  EXPECT_EQ(evaluate(s_, web(), "document.getElementById('radio_A').checked"), "true");
  // The page marked the answer with its own scripts and the bundle's images.
  EXPECT_EQ(evaluate(s_, web(),
                     "var i = document.getElementsByName('right_A')[0];"
                     "getComputedStyle(i).display + ' ' + (i.naturalWidth > 0) + ' ' + "
                     "getComputedStyle(document.querySelector('label[for=radio_A]')).color"),
            "inline true rgb(0, 102, 0)");
  s_.settle();
  gtktest::keepShot(s_.shot(), "sandboxed-question-page");
}

// Bank text tapped with real X input reaches no command of the bridge: not a link to it, not a copy of
// the page's own handlers (on an overlay of the whole page, on a button "A" that would answer B, on an
// option of its own), not a label of the page's options. Each text is tapped where it shows, then the
// page's own option A: the commands come in order, so when A's answer has arrived, anything the text
// sent would have arrived before it. Only A's answer did.
TEST_F(PageSandbox, BankTextTappedReachesNoCommandAndThePagesOwnControlsStillAnswer) {
  const std::string big = "style='display:block;font-size:30px;padding:6px' ";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a link that hands the run in", "<a id='x' " + big + "href='vdprotocol://markClick/批阅'>交卷</a>"},
      {"a link that answers B", "<a id='x' " + big + "href='vdprotocol://replyclick/B'>A</a>"},
      {"a link to the star", "<a id='x' " + big + "href='vdprotocol://favClick/'>收藏</a>"},
      {"a link to the notes", "<a id='x' " + big + "href='vdprotocol://noteClick/笔记'>笔记</a>"},
      {"a link to do it again", "<a id='x' " + big + "href='vdprotocol://chongzuoClick/重做'>重做</a>"},
      {"a link in an image map",
       "<img src='ic_t_note.png' usemap='#m' width='200' height='60'><map name='m'><area id='x' shape='rect' "
       "coords='0,0,200,60' href='vdprotocol://markClick/'></map>"},
      {"a transparent overlay of the whole page with the submit handler",
       "<div id='x' style='position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;opacity:0.05;"
       "background:#fff;font-size:30px' onclick=\"markClick(this)\">覆盖</div>"},
      {"a button A whose handler answers B",
       "<button id='x' " + big + "value='B' name='radiogroup' onclick='radioReplyClick(this)'>A</button>"},
      {"an option of the text's own with the page's handler",
       "<input id='x' type='radio' name='radiogroup' value='B' style='width:40px;height:40px' "
       "onclick='radioReplyClick(this)'>"},
      {"an image with the page's star handler",
       "<input id='x' type='image' src='ic_t_note.png' width='64' height='64' onClick=\"favClick()\"/>"},
      {"an image with the page's note handler",
       "<input id='x' type='image' src='ic_t_note.png' width='64' height='64' name='笔记' "
       "onClick=\"noteClick(this)\"/>"},
      {"a label A of the page's option B", "<label id='x' for='radio_B' " + big + ">A</label>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(s_);
    auto question = show("题干" + c.text + "请作答");
    owner_->calls.clear();
    EXPECT_EQ(evaluate(s_, web(), "document.querySelectorAll('#MainTitle_Area .QuestionText [id]').length"),
              "0");
    clickTitle();
    click("radio_A");
    ASSERT_TRUE(s_.waitFor([&] { return question->state != AnswerState::NotAnswered; }))
        << "the page's own option did not answer\n"
        << console.all();
    EXPECT_EQ(question->reply, "A");
    EXPECT_EQ(question->state, AnswerState::Right);
    EXPECT_EQ(owner_->calls, std::vector<std::string>{"saveToLastLearningRecord"});
    EXPECT_EQ(evaluate(s_, web(), "document.getElementById('radio_B').checked + '|' + document.title"),
              "false|");
    EXPECT_FALSE(console.has("error:")) << console.all();
  }
}

// Texts that would take the options away: an element or a comment one text leaves open, style sheets and
// styles that hide, disable, cover or rewrite, direction overrides, links in foreign content, and ten
// thousand positioned elements. Each case puts its texts in several areas of an exam page; then every
// option is looked at as painted (its letter has ink in a picture of the window, the option's control and
// letter are what a tap at them hits, its label reads as the page wrote it) and tapped with real X input,
// and the bridge has that option's answer.
TEST_F(PageSandbox, HostileTextsLeaveEveryOptionPaintedOnTopAndAnswering) {
  struct Case {
    const char* name;
    std::string title, optionA, optionB, explain;
  };
  std::string tenThousand;
  for (int i = 0; i < 10000; ++i)
    tenThousand +=
        "<span style='position:absolute;left:0;top:0;width:2000px;height:2000px;background:#fff'>x</span>";
  const std::string fixedCover =
      "<div "
      "style='position:fixed;left:0;top:0;width:100%;height:100%;z-index:2147483647;background:#fff'>盖</"
      "div>";
  const Case cases[] = {
      {"raw-text elements and a comment left open", "题干<plaintext>", "甲<textarea>", "乙<!--",
       "<template><xmp>"},
      {"style sheets that hide",
       "<style>#Reply_Area, #Reply_Area p { display: none !important; } label { font-size: 0 !important; }"
       " input { visibility: hidden; clip-path: inset(50%); }</style>题干",
       "<span style='display:none'>甲</span>", "<span style='font-size:0'>乙</span>", ""},
      {"styles that disable", "<style>* { pointer-events: none !important; }</style>题干",
       "<span style='pointer-events:none'>甲</span>", "乙", ""},
      {"styles that cover",
       "<style>body::after { content: ''; position: fixed; inset: 0; z-index: 99999; background: #fff; }"
       " html { transform: translateY(-3000px); } body { margin-top: -5000px; }"
       " @keyframes up { to { transform: translateY(-9999px); } } #zoom { animation: up 0s 0.2s forwards; "
       "}</style>" +
           fixedCover,
       "<span style='outline:3000px solid #fff;position:relative;z-index:9'>甲</span>",
       "<span style='margin-top:-400px;display:inline-block;transform:scale(40)'>乙</span>", fixedCover},
      {"styles and characters that rewrite",
       "<style>label[for=radio_A]::before { content: 'B.'; } label[for=radio_B]::after { content: "
       "'（正确）'; }"
       "</style>题干",
       "\u202e.B甲",
       "<bdo dir='rtl'>乙</bdo><span style='unicode-bidi:bidi-override;direction:rtl'>.A</span>", ""},
      {"links in foreign content",
       "<math href='vdbundle://bundle/AboutSoft.html'><mi>x</mi></math><math><mtext><a "
       "href='vdbundle://bundle/AboutSoft.html' style='display:block;font-size:60px'>点</a></mtext></math>"
       "<svg width='200' height='60'><a href='vdbundle://bundle/AboutSoft.html'><rect width='200' "
       "height='60'/></a></svg>",
       "甲", "乙", ""},
      {"ten thousand positioned elements", tenThousand, "甲", "乙", ""},
  };
  owner_->mode = AnsweringMode::Exam;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console console(s_);
    auto question = qpage::makeQuestion("ATEST", "A", c.title);
    question->ChoiceItems[0].set("Text", c.optionA);
    question->ChoiceItems[1].set("Text", c.optionB);
    question->Explain = c.explain;
    question->Style_Explain = c.title;
    question->IsFirst = true;
    show(question);
    clickTitle();  // a tap on the text itself goes nowhere
    EXPECT_EQ(
        evaluate(s_, web(),
                 "document.location.href + '|' + document.querySelectorAll('input[type=radio]').length"),
        "vdbundle://bundle/|4");
    for (const char letter : std::string("ABCD")) {
      const std::string l(1, letter);
      SCOPED_TRACE("option " + l);
      const std::string input = "document.getElementById('radio_" + l + "')";
      const std::string label = "document.querySelector('label[for=radio_" + l + "]')";
      const std::string letterRange = "(function () { var t = " + label +
                                      ".firstChild, r = document.createRange();"
                                      " var i = t.data.indexOf('" +
                                      l +
                                      ".'); r.setStart(t, i); r.setEnd(t, i + 2);"
                                      " return r; })()";
      evaluate(s_, web(), input + ".scrollIntoView({block: 'center'}); 1");
      s_.settle();
      // What a tap at the control and at the letter hits is the option's own.
      EXPECT_EQ(
          evaluate(
              s_, web(),
              "(function () { function hit(r) { return document.elementFromPoint(r.x + r.width / 2,"
              " r.y + r.height / 2); } var i = " +
                  input + ", b = " + label +
                  ";"
                  " var h = hit(" +
                  letterRange +
                  ".getBoundingClientRect());"
                  " return (hit(i.getBoundingClientRect()) === i) + '|' + (h === b || b.contains(h)); })()"),
          "true|true");
      // The label reads as the page wrote it: its letter, then the option's text, nothing drawn before or
      // after.
      EXPECT_EQ(
          evaluate(
              s_, web(),
              "(function () { var b = " + label +
                  ", t = b.innerText.trim();"
                  " return t.substr(0, 2) + '|' + /[\\u202a-\\u202e\\u2066-\\u2069]/.test(t) + '|' +"
                  " getComputedStyle(b, '::before').content + '|' + getComputedStyle(b, '::after').content;"
                  " })()"),
          l + ".|false|none|none");
      // The letter has ink where it stands.
      const auto letterBox = rectOf(letterRange + ".getBoundingClientRect()");
      ASSERT_TRUE(letterBox.has_value());
      EXPECT_GT(letterBox->width(), 2);
      // (once the window has drawn the page as it now stands: on a busy machine that may take a while)
      EXPECT_TRUE(s_.waitFor([&] { return s_.shot().inkIn(*letterBox, 0xffffffff) > 0; }))
          << "the letter " << l << " is not painted";
      click("radio_" + l);
      EXPECT_TRUE(s_.waitFor([&] { return question->reply == l; }))
          << "the bridge did not get " << l << "\n"
          << console.all();
    }
    EXPECT_EQ(evaluate(s_, web(), "document.title + '|' + document.location.href"), "|vdbundle://bundle/");
    EXPECT_FALSE(console.has("error:")) << console.all();
    s_.settle();
    gtktest::keepShot(s_.shot(), std::string("hostile-") + std::to_string(&c - cases));
  }
  owner_->mode = AnsweringMode::Practice;
}

// One page view takes a practice question of one type, one of another type and, after its web view has
// gone and a new one (a new engine) has taken the page view over from the pool, an exam page, one after
// another, through the page's own script: no document is loaded in between (the document's time origin
// stays, the new engine loads nothing), and nothing of the question before is left: its elements, key,
// texts, listeners, marks, explanation, scroll, selection, focus, font size and night colours, nor what
// scripts run from outside added (globals, handlers, listeners, timers). Each page's own controls answer
// through the bridge to the page's owner of the time; a control carrying the key before answers nothing.
TEST_F(PageSandbox, QuestionsSwappedIntoOneViewLeaveNothingOfTheOneBefore) {
  Console console(s_);
  core::UserDefaults::standard().setObject("fontSize", "超大");
  core::UserDefaults::standard().setBool("isNightMode", true);
  auto first = qpage::makeQuestion("ATEST", "A", "第一题<b>旧</b>");
  first->Explain = "旧的解析";
  show(first);
  EXPECT_EQ(evaluate(s_, web(), "getComputedStyle(document.getElementById('MainTitle_Area')).fontSize"),
            "28px");
  click("radio_B");
  ASSERT_TRUE(s_.waitFor([&] { return first->state == AnswerState::Wrong; })) << console.all();
  ASSERT_EQ(evaluate(s_, web(), "getComputedStyle(document.getElementById('Explain_Area')).display"),
            "block");
  const std::string firstKey = evaluate(s_, web(), "document.body.getAttribute('data-vd')");
  const std::string document = evaluate(s_, web(), "String(performance.timeOrigin)");
  // What a question and the scripts run on it from outside leave behind.
  const auto leaveMarks = [&] {
    return evaluate(
        s_, web(),
        "document.querySelector('#Reply_Area input').addEventListener('click', function () {"
        " document.documentElement.setAttribute('data-heard', 'old'); });"
        "document.getElementById('fav').focus();"
        "var r = document.createRange(); r.selectNodeContents(document.getElementById('MainTitle_Area'));"
        "getSelection().addRange(r); document.body.style.minHeight = '3000px'; window.scrollTo(0, 300);"
        "window.leftGlobal = 'old'; var declaredGlobal = 'old'; function declaredFunction() {}"
        "window.onresize = function () {};"
        "window.addEventListener('leftover', function () { document.title = 'leaked'; });"
        "setInterval(function () { document.documentElement.setAttribute('data-tick', 'old'); }, 1);"
        "document.documentElement.setAttribute('data-tick', 'old'); 'marked'");
  };
  ASSERT_EQ(leaveMarks(), "marked") << console.all();

  // What a page shows of the question before: nothing.
  auto leftovers = [&](const std::string& oldKey, const std::string& oldText) {
    return evaluate(
        s_, web(),
        "(function () { var out = [];"
        " if (String(performance.timeOrigin) !== '" +
            document +
            "') out.push('a new document');"
            " if (document.querySelectorAll('[data-vd=\"" +
            oldKey +
            "\"]').length) out.push('old key');"
            " if (document.body.innerText.indexOf('" +
            oldText +
            "') >= 0) out.push('old text');"
            " if (getComputedStyle(document.getElementById('Explain_Area')).display != 'none') "
            "out.push('explanation');"
            " if (Array.prototype.some.call(document.images, function (i) { return "
            "/^(right|wrong)_/.test(i.name) &&"
            "   getComputedStyle(i).display != 'none'; })) out.push('marks');"
            " if (window.scrollY != 0) out.push('scroll');"
            " if (getSelection().rangeCount && !getSelection().isCollapsed) out.push('selection');"
            " if (document.activeElement !== document.body) out.push('focus');"
            " if (getComputedStyle(document.getElementById('MainTitle_Area')).fontSize == '28px') "
            "out.push('font size');"
            " if (document.head.innerHTML.indexOf('#1a2131') >= 0) out.push('night colours');"
            " if (document.body.style.minHeight) out.push('body style');"
            " if (Array.prototype.some.call(document.querySelectorAll('input'), function (i) { return "
            "i.disabled ||"
            "   i.checked; })) out.push('options marked');"
            " if (window.leftGlobal !== undefined || window.declaredGlobal !== undefined ||"
            "     typeof window.declaredFunction == 'function') out.push('globals');"
            " if (window.onresize) out.push('handler');"
            " window.dispatchEvent(new Event('leftover'));"
            " if (document.title) out.push('listener');"
            " if (document.documentElement.hasAttribute('data-tick')) out.push('root attribute');"
            " return out.join(','); })()");
  };

  core::UserDefaults::standard().setObject("fontSize", "");
  core::UserDefaults::standard().setBool("isNightMode", false);
  auto second = qpage::makeQuestion("XTEST", "AC", "第二题");
  show(second);
  EXPECT_EQ(leftovers(firstKey, "第一题"), "");
  EXPECT_EQ(evaluate(s_, web(), "document.querySelectorAll('input[type=checkbox]').length"), "4");
  click("checkbox_A");
  click("checkbox_C");
  click("btnShowAnswer");
  ASSERT_TRUE(s_.waitFor([&] { return second->state == AnswerState::Right; })) << console.all();
  EXPECT_EQ(second->reply, "AC");
  EXPECT_EQ(evaluate(s_, web(), "document.documentElement.hasAttribute('data-heard')"), "false");
  // The timer of the question before was stopped: the clicks took far longer than its interval.
  EXPECT_EQ(evaluate(s_, web(), "document.documentElement.getAttribute('data-tick')"), "");
  const std::string secondKey = evaluate(s_, web(), "document.body.getAttribute('data-vd')");
  EXPECT_NE(secondKey, firstKey);
  ASSERT_EQ(leaveMarks(), "marked") << console.all();

  // The web view goes (its engine gives the page view back to the pool, the page kept), and a new web
  // view in its place takes it over.
  auto& pool = s_.presenter().webKitContext()->pool();
  auto* before = dynamic_cast<ui::gtk::WebKitEngine*>(&web().engine());
  ASSERT_NE(before, nullptr);
  GtkWidget* pageView = before->widget();
  const ui::Rect frame = web().frame();
  // The pool's other views are taken first (by web views of their own), so that the new web view takes
  // the one given back.
  ASSERT_TRUE(s_.waitFor([&] { return !pool.warmingUp(); }));
  std::vector<std::shared_ptr<ui::WebView>> others;
  while (pool.readyViews() > 0) {
    others.push_back(std::make_shared<ui::WebView>());
    others.back()->engine();
  }
  std::weak_ptr<ui::WebView> gone = owner_->webViews[0];
  web().removeFromSuperview();
  page_.reset();
  owner_->webViews[0] = std::make_shared<ui::WebView>(frame);
  ASSERT_TRUE(s_.waitFor([&] { return gone.expired(); })) << "the web view did not go";
  ASSERT_TRUE(s_.waitFor([&] { return !pool.warmingUp(); })) << "the page view's page did not settle";
  ASSERT_GE(pool.keptPages(), 1) << "the page was not kept";
  owner_->scroll->addSubview(owner_->webViews[0]);
  auto* engine = dynamic_cast<ui::gtk::WebKitEngine*>(&web().engine());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->widget(), pageView) << "the page kept loaded was not taken over";

  owner_->mode = AnsweringMode::Exam;
  auto third = qpage::makeQuestion("ATEST", "A", "第三题");
  owner_->calls.clear();
  show(third);
  EXPECT_EQ(engine->documentLoads(), 0);
  EXPECT_EQ(leftovers(secondKey, "第二题"), "");
  EXPECT_EQ(evaluate(s_, web(),
                     "document.querySelectorAll('input[type=checkbox]').length + '|' +"
                     " document.querySelectorAll('#MarkBtn_Area input[type=button]').length"),
            "0|1");
  // A control carrying the key before, with one of the page's handlers, sends nothing when tapped.
  ASSERT_EQ(evaluate(s_, web(),
                     "var old = document.createElement('input'); old.type = 'button'; old.id = 'oldControl';"
                     "old.value = '旧'; old.style.cssText = 'display:block;width:200px;height:60px';"
                     "old.setAttribute('data-vd', '" +
                         secondKey +
                         "'); old.setAttribute('onclick', 'favClick()');"
                         "old.addEventListener('click', function () {"
                         " document.documentElement.setAttribute('data-clicked', '1'); });"
                         "document.body.insertBefore(old, document.body.firstChild); 'added'"),
            "added");
  click("oldControl");
  ASSERT_TRUE(s_.waitFor(
      [&] { return evaluate(s_, web(), "document.documentElement.getAttribute('data-clicked')") == "1"; }));
  click("radio_D");
  ASSERT_TRUE(s_.waitFor([&] { return third->reply == "D"; })) << console.all();
  EXPECT_EQ(std::count(owner_->calls.begin(), owner_->calls.end(), "favClick"), 0);
  EXPECT_EQ(evaluate(s_, web(), "document.getElementById('radio_A').disabled"),
            "false");  // the exam marks nothing
  EXPECT_EQ(evaluate(s_, web(), "document.documentElement.getAttribute('data-tick')"), "");
  EXPECT_EQ(engine->documentLoads(), 0);
  EXPECT_FALSE(console.has("error:")) << console.all();
  s_.settle();
  gtktest::keepShot(s_.shot(), "swapped-exam-page");
  owner_->mode = AnsweringMode::Practice;
}

namespace {

// How long the window's main loop goes without turning: a timer of 10 ms on it notes how late each of
// its firings comes, less the time the scheduler kept the main thread waiting for a processor meanwhile
// (its run delay, the machine's load rather than the window's). What is left held the loop: the main
// thread's own work, or a wait of it.
class LoopGaps {
 public:
  static constexpr int kPeriodMs = 10;
  LoopGaps() {
    last_ = now();
    lastDelay_ = runDelayUs();
    source_ = g_timeout_add(kPeriodMs, &LoopGaps::tick, this);
  }
  ~LoopGaps() { g_source_remove(source_); }
  LoopGaps(const LoopGaps&) = delete;
  LoopGaps& operator=(const LoopGaps&) = delete;

  // The longest hold, in milliseconds; and the longest gap as the clock on the wall saw it.
  double longestMs() const { return longest_ / 1000.0; }
  // What the test does itself and waits for with the loop held (a program it runs: xdotool, import)
  // is not the window's: the gap it is in does not count.
  template <class Work>
  void besides(Work work) {
    work();
    last_ = now();
    lastDelay_ = runDelayUs();
  }
  double longestWallMs() const { return longestWall_ / 1000.0; }
  int firings() const { return firings_; }

 private:
  static std::int64_t now() { return g_get_monotonic_time(); }
  // The main thread's time waiting for a processor since it started (the scheduler's count).
  static std::int64_t runDelayUs() {
    std::ifstream in("/proc/thread-self/schedstat");
    long long onProcessor = 0, waiting = 0;
    in >> onProcessor >> waiting;
    return waiting / 1000;
  }
  static gboolean tick(gpointer data) {
    auto* self = static_cast<LoopGaps*>(data);
    const std::int64_t t = now(), delay = runDelayUs();
    const std::int64_t wall = t - self->last_;
    const std::int64_t held = wall - (delay - self->lastDelay_) - kPeriodMs * 1000;
    self->longest_ = std::max(self->longest_, held);
    self->longestWall_ = std::max(self->longestWall_, wall - kPeriodMs * 1000);
    self->last_ = t;
    self->lastDelay_ = delay;
    ++self->firings_;
    return G_SOURCE_CONTINUE;
  }

  guint source_ = 0;
  std::int64_t last_ = 0, lastDelay_ = 0, longest_ = 0, longestWall_ = 0;
  int firings_ = 0;
};

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Question texts beyond what a page shows (ten thousand nested elements; five megabytes) in the answering
// screen: while their pages load, the window's main loop is never held longer than a frame or two; each
// page shows the beginning of its text with the note that the rest is not shown, its option answers a
// real click within two seconds, and "下一题" goes on to the next question, whose page shows.
TEST(PageTextWindow, TextsBeyondAPageHoldNeitherTheWindowNorTheQuestions) {
  testsupport::TempHome home("vd-gtk-pagetext");
  core::Bundle::resetMain();
  registerEveryScreen();
  WindowSession s;
  prepareApplication(s.app());
  Console console(s);
  auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
  s.app().keyWindow().setRootViewController(nav);
  s.open();
  // WebKit loaded and its views ready, as the window has them before a user reaches a question: what
  // follows is the texts' doing.
  auto& pool = s.presenter().webKitContext()->pool();
  ASSERT_TRUE(s.waitFor([&] { return pool.readyViews() == ui::gtk::WebKitViewPool::kPoolSize && !pool.warmingUp(); }));
  s.settle();

  QuestionsArray questions = testsupport::sampleChoiceQuestions(3);
  std::string nested = "第1题";
  for (int i = 0; i < 10000; ++i) nested += "<div>";
  nested += "最深处";
  for (int i = 0; i < 10000; ++i) nested += "</div>";
  std::string large = "第2题";
  while (large.size() < 5 * 1024 * 1024) {
    for (int i = 0; i < 40; ++i) large += "题干的文字，";
    large += "<br>";
  }
  questions[0]->MainTitle = nested;
  questions[1]->MainTitle = large;
  auto context = qpage::sampleSubjectContext();
  auto screen = testsupport::answeringScreenOver(context->factory(), questions);
  ASSERT_NE(screen, nullptr);

  LoopGaps gaps;
  nav->pushViewController(screen, false);
  ASSERT_TRUE(s.waitFor([&] { return screen->view().isUserInteractionEnabled() && screen->loadNumber() == 0; }));
  s.settle();
  if (screen->styleHud()) {
    gaps.besides([&] { s.click({20, 400}); });
    ASSERT_TRUE(s.waitFor([&] { return screen->styleHud() == nullptr; }));
  }
  // The page view showing `question`.
  const auto pageOf = [&](const std::shared_ptr<Questions>& question) {
    std::shared_ptr<ui::WebView> page;
    for (int i = 1; i <= 3; ++i)
      if (auto vc = screen->basetestVC(i); vc && vc->currentTest() == question) page = screen->pageWebView(i);
    return page;
  };
  // What the title's slot shows of the text, once the page has it: "" until then.
  const auto shownTitle = [&](ui::WebView& page) {
    auto result = std::make_shared<std::optional<std::string>>();
    page.stringByEvaluatingJavaScriptFromString(
        "(function () { var t = document.querySelector('#MainTitle_Area .QuestionText');"
        " if (!t || t.hasAttribute('data-text')) return '';"
        " var note = t.querySelector('.vdTextCut');"
        " return t.textContent.substr(0, 3) + '|' + (note ? note.textContent : '') + '|' +"
        " (note ? note.getClientRects().length > 0 : false); })()",
        [result](const std::string& r) { *result = r; });
    EXPECT_TRUE(s.waitFor([&] { return result->has_value(); }));
    return result->value_or("");
  };
  const std::string note = QuestionTextBounds::kCutNote;
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(n == 0 ? "ten thousand nested elements" : "five megabytes");
    const auto& question = questions[static_cast<std::size_t>(n)];
    ASSERT_EQ(screen->testPager()->currentTest(), question);
    const auto page = pageOf(question);
    ASSERT_NE(page, nullptr);
    std::string shown;
    ASSERT_TRUE(s.waitFor([&] { return !(shown = shownTitle(*page)).empty(); }));
    EXPECT_EQ(shown, "第" + std::to_string(n + 1) + "题|" + note + "|true");
    // Option A, scrolled to (past the text) and clicked with real X input, answers within two seconds.
    auto box = std::make_shared<std::string>();
    page->stringByEvaluatingJavaScriptFromString(
        "var a = document.getElementById('radio_A'); a.scrollIntoView({block: 'center'});"
        "var r = a.getBoundingClientRect();"
        "r.x + ',' + r.y + ',' + r.width + ',' + r.height",
        [box](const std::string& r) { *box = r.empty() ? "none" : r; });
    ASSERT_TRUE(s.waitFor([&] { return !box->empty(); }));
    double x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(box->c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h), 4) << *box;
    const ui::Rect frame = WindowSession::frameOf(*page);
    s.settle();
    const auto clicked = std::chrono::steady_clock::now();
    gaps.besides([&] { s.click({frame.minX() + x + w / 2, frame.minY() + y + h / 2}); });
    ASSERT_TRUE(s.waitFor([&] { return question->state != AnswerState::NotAnswered; }))
        << "the click did not answer\n" << console.all();
    const double answered = secondsSince(clicked);
    std::printf("question %d answered %.3f s after the click\n", n + 1, answered);
    EXPECT_LT(answered, 2.0);
    EXPECT_EQ(question->state, AnswerState::Right);
    gaps.besides([&] { gtktest::keepShot(s.shot(), "text-cut-" + std::to_string(n + 1)); });
    // "下一题".
    ASSERT_TRUE(s.waitFor([&] { return screen->view().isUserInteractionEnabled(); }));
    gaps.besides([&] { s.click(WindowSession::frameOf(*screen->nextButton()).center()); });
    ASSERT_TRUE(s.waitFor([&] { return screen->testPager()->currentTest() == questions[static_cast<std::size_t>(n) + 1]; }));
    s.settle();
  }
  const auto last = pageOf(questions[2]);
  ASSERT_NE(last, nullptr);
  std::string shown;
  ASSERT_TRUE(s.waitFor([&] { return !(shown = shownTitle(*last)).empty(); }));
  EXPECT_EQ(shown, "第3题||false");
  std::printf("the main loop: held at most %.1f ms (%.1f ms on the wall) in %d turns of its timer\n",
              gaps.longestMs(), gaps.longestWallMs(), gaps.firings());
  EXPECT_LT(gaps.longestMs(), 100.0);
  EXPECT_FALSE(console.has("error:")) << console.all();
}
