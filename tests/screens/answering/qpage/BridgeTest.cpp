// The page bridge (the page's "vdprotocol://" commands), the marking of replies, what a loaded page
// restores by mode, and the image viewer.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "QuestionPageSupport.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/URL.h"
#include "screens/answering/ImageBrowserViewController.h"
#include "tests/support/RunningApp.h"

namespace qpage {
namespace {

using Strings = std::vector<std::string>;

// Tests of the question page's link bridge, reply marking, answer restore and image viewer, all
// driven through the PageSuite fixture. A test shows a question page, sets the owner's mode or
// flags, and drives the page's web view double: it navigates to links, primes or defers script
// results, and advances the clock. It then checks four things: whether navigate let the load
// through, the question's state and reply, the screen calls recorded in owner->calls, and the
// scripts the page evaluated. Most cases clear owner->calls and note web().evaluated().size() just
// before the action, so scripts(0, before) holds only what that action ran.
class Bridge : public PageSuite {};

// Every vdprotocol link makes navigate return false, so the web view never loads it; a known
// command adds exactly one call to the owner. An ordinary https address returns true and reaches
// no screen method.
TEST_F(Bridge, CommandsReachTheScreenAndEveryAddressOfTheSchemeIsRefused) {
  struct Case {
    const char* url;
    Strings calls;
  };
  const Case cases[] = {
      {"vdprotocol://analysisClick/", {"analysisClick"}},
      {"vdprotocol://noteClick/%E7%AC%94%E8%AE%B0", {"openMyNote"}},
      {"vdprotocol://wrongredoClick/x", {"errorFeedback"}},
      {"vdprotocol://favClick/", {"favClick"}},
      {"vdprotocol://chongzuoClick/%E9%87%8D%E5%81%9A", {"againTest"}},
      {"vdprotocol://markClick/", {"markClick"}},
      // Anything the page has no control for changes nothing and saves nothing.
      {"vdprotocol://markclick/", {}},  // commands keep their case
      {"vdprotocol://somethingElse/1/2", {}},
      {"vdprotocol://", {}},
      {"vdprotocol:///B", {}},
      {"vdprotocol://replyclickOK", {}},  // a reply without an answer marks nothing
  };
  // One ATEST page serves every case, so no case may leave state that changes the next.
  show(makeQuestion("ATEST", "A"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Calls are cleared per case so each comparison sees only that link's calls.
    owner->calls.clear();
    EXPECT_FALSE(web().navigate(c.url));
    EXPECT_EQ(owner->calls, c.calls);
  }
  owner->calls.clear();
  EXPECT_TRUE(web().navigate("https://example.org/help.html"));
  EXPECT_TRUE(owner->calls.empty());
}

// In practice mode a wrong reply adds markExamPapers:YES before the save; a right one saves only.
// Exam mode drops both the mark and updateAnalysisImage(). For example, ATEST with answer "A",
// practice, reply "B": the state becomes Wrong, the calls are markExamPapers:YES then
// saveToLastLearningRecord, and the scripts are updateAnalysisImage() then userDisAnalysis().
TEST_F(Bridge, RepliesAreMarkedByTypeAndMode) {
  struct Case {
    const char* type;
    const char* answer;
    AnsweringMode mode;
    const char* url;
    AnswerState state;
    const char* reply;
    Strings calls;
    Strings scripts;
  };
  const Case cases[] = {
      {"ATEST",
       "A",
       AnsweringMode::Practice,
       "vdprotocol://replyclick/B",
       AnswerState::Wrong,
       "B",
       {"markExamPapers:YES", "saveToLastLearningRecord"},
       {"updateAnalysisImage()", "userDisAnalysis()"}},
      {"PDTEST",
       "A",
       AnsweringMode::Practice,
       "vdprotocol://replyclick/A",
       AnswerState::Right,
       "A",
       {"saveToLastLearningRecord"},
       {"updateAnalysisImage()", "userDisAnalysis()"}},
      {"ATEST",
       "A",
       AnsweringMode::Exam,
       "vdprotocol://replyclick/B",
       AnswerState::Wrong,
       "B",
       {"saveToLastLearningRecord"},
       {"userDisAnalysis()"}},
      {"BTEST",
       "丙",
       AnsweringMode::Practice,
       "vdprotocol://replyclick/%E4%B8%99",
       AnswerState::Right,
       "丙",
       {"saveToLastLearningRecord"},
       {"updateAnalysisImage()", "userDisAnalysis()"}},
      // A checkbox tap in practice mode keeps a partial choice; "确认" marks it.
      {"XTEST",
       "AC",
       AnsweringMode::Practice,
       "vdprotocol://replyclick/AB",
       AnswerState::NotAnswered,
       "AB",
       {"saveToLastLearningRecord"},
       {}},
      {"XTEST",
       "AC",
       AnsweringMode::Practice,
       "vdprotocol://replyclickOK/AB",
       AnswerState::Wrong,
       "AB",
       {"markExamPapers:YES", "saveToLastLearningRecord"},
       {"updateAnalysisImage()"}},
      {"A3TEST",
       "AC",
       AnsweringMode::Practice,
       "vdprotocol://replyclickOK/AC",
       AnswerState::Right,
       "AC",
       {"saveToLastLearningRecord"},
       {"updateAnalysisImage()"}},
      {"A3TEST",
       "AC",
       AnsweringMode::Exam,
       "vdprotocol://replyclick/",
       AnswerState::NotAnswered,
       "",
       {"saveToLastLearningRecord"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.url);
    // The mode is set before show so the page is built for it.
    owner->mode = c.mode;
    // Emptying the question list keeps one case's questions out of the next.
    setQuestions({});
    auto q = makeQuestion(c.type, c.answer);
    // The third option is renamed "丙", so the escaped link must match that name rather than a
    // letter.
    if (std::string(c.type) == "BTEST") q->ChoiceItems[2].set("Name", "丙");
    show(q);
    owner->calls.clear();
    // Scripts run by the initial restore are left out by starting the count here.
    const std::size_t before = web().evaluated().size();
    EXPECT_FALSE(web().navigate(c.url));
    EXPECT_EQ(q->state, c.state);
    EXPECT_EQ(q->reply, c.reply);
    EXPECT_EQ(owner->calls, c.calls);
    EXPECT_EQ(scripts(0, before), c.scripts);
  }
}

// Only an answer the question can have is kept: its options' names (one for a single-answer page; in
// their order and each once for A3TEST/XTEST), within the cap. Anything else is ignored: nothing is
// marked, stored, saved or sent in the reply log.
TEST_F(Bridge, OnlyAnswersTheQuestionCanHaveAreKept) {
  // The cap is a byte count and applies to every answer type.
  const std::size_t cap = BaseTestHtmlViewController::kMaxReplyBytes;
  std::string escapedPastCap;
  // Each three-character escape stands for one byte, so even after decoding this argument is one
  // byte over the cap.
  for (std::size_t i = 0; i <= cap; ++i) escapedPastCap += "%41";
  // These arguments are refused for every type and mode: stray escapes, markup, letters outside
  // A–D, lower case, duplicates, a leading space, a NUL, one byte past the cap, and 1<<20 =
  // 1,048,576 bytes.
  const std::string malformed[] = {"%",
                                   "-1",
                                   "%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                                   "<script>alert(1)</script>",
                                   "E",
                                   "Z",
                                   "a",
                                   "AA",
                                   "BA",
                                   "ABCDE",
                                   " A",
                                   "A%00",
                                   std::string(cap + 1, 'B'),
                                   std::string(1 << 20, 'B'),
                                   escapedPastCap};
  struct Case {
    const char* type;
    Strings valid;      // each marked (every type's answer is "A")
    Strings malformed;  // each ignored, besides the ones above
  };
  // Single-answer types accept one option name only and refuse "". A3TEST and XTEST accept names
  // in option order, each once; A3TEST also accepts "". So "AC" is kept but "CA" and "DD" are not.
  const Case cases[] = {
      {"ATEST", {"A", "D"}, {"", "AB", "AD"}},
      {"BTEST", {"B", "C"}, {"", "CD"}},
      {"PDTEST", {"A", "B"}, {"", "AB"}},
      {"A3TEST", {"A", "AC", "ABCD", "BD", ""}, {"CA", "ACA", "DD", "ABCDA"}},
      {"XTEST", {"D", "ACD", "%41%43"}, {"DA", "CC", "ACDD"}},
  };
  // Validity must not depend on mode, so every case runs in both modes.
  for (const AnsweringMode mode : {AnsweringMode::Practice, AnsweringMode::Exam}) {
    for (const Case& c : cases) {
      const bool multiple = BaseTestHtmlViewController::isMultipleTest(c.type);
      // Each send builds a fresh question with answer "A", so no earlier reply carries over. It
      // returns the question and the script-count mark.
      const auto send = [&](const std::string& argument) {
        owner->mode = mode;
        setQuestions({});
        auto q = makeQuestion(c.type, "A");
        show(q);
        owner->calls.clear();
        const std::size_t before = web().evaluated().size();
        // A multiple-answer page marks its reply with its confirm button in practice mode.
        const char* command = multiple && mode == AnsweringMode::Practice ? "replyclickOK/" : "replyclick/";
        EXPECT_FALSE(web().navigate(std::string("vdprotocol://") + command + argument));
        return std::make_tuple(q, before);
      };
      for (const std::string& reply : c.valid) {
        SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(static_cast<int>(mode)) + " valid '" +
                     reply + "'");
        auto [q, before] = send(reply);
        // The expected reply is the decoded text; value_or keeps the raw argument when decoding
        // fails.
        const std::string decoded = core::removingPercentEscapes(reply).value_or(reply);
        EXPECT_EQ(q->reply, decoded);
        // A valid empty reply, such as A3TEST's "", leaves the question unanswered.
        if (decoded.empty()) {
          EXPECT_EQ(q->state, AnswerState::NotAnswered);
        } else {
          // Only the exact answer counts as right, so A3TEST "AC" against "A" is Wrong.
          EXPECT_EQ(q->state, decoded == "A" ? AnswerState::Right : AnswerState::Wrong);
        }
        EXPECT_FALSE(owner->calls.empty());
        // The save is always the last call, whether or not markExamPapers:YES comes before it.
        EXPECT_EQ(owner->calls.back(), "saveToLastLearningRecord");
      }
      // Each type is checked against the shared list plus its own malformed replies.
      Strings ignored(std::begin(malformed), std::end(malformed));
      ignored.insert(ignored.end(), c.malformed.begin(), c.malformed.end());
      for (const std::string& reply : ignored) {
        SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(static_cast<int>(mode)) + " malformed '" +
                     reply.substr(0, 40) + "'");
        auto [q, before] = send(reply);
        EXPECT_EQ(q->state, AnswerState::NotAnswered);
        EXPECT_EQ(q->reply, "");
        // The streamed first call is evaluated only when the expectation fails.
        EXPECT_TRUE(owner->calls.empty()) << owner->calls.front();
        EXPECT_EQ(scripts(0, before), Strings{});
      }
    }
  }
}

// A reply link no page of the question sends changes nothing: several arguments where the page sends one
// (its argument is escaped, so it never holds a "/"), an argument a free-text page never sends, "确认"'s
// command from a page without that button, an option the question does not have. The question keeps the
// answer it had, no script runs, nothing is saved or logged.
TEST_F(Bridge, LinksNoPageOfTheQuestionSendsChangeNothing) {
  struct Case {
    const char* type;
    AnsweringMode mode;
    const char* url;
  };
  // Each link differs from what the page sends by its argument count, its command, its mode, or an
  // option the question lacks.
  const Case cases[] = {
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick/A/B/C"},
      {"ATEST", AnsweringMode::Exam, "vdprotocol://replyclick/A/B/C"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick/A/"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick//A"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick/AB"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick/E"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclickOK/A"},
      {"ATEST", AnsweringMode::Practice, "vdprotocol://replyclick"},
      {"BTEST", AnsweringMode::Exam, "vdprotocol://replyclick/B/B"},
      {"PDTEST", AnsweringMode::Practice, "vdprotocol://replyclick/A/A"},
      {"PDTEST", AnsweringMode::Practice, "vdprotocol://replyclick/F"},
      {"XTEST", AnsweringMode::Practice, "vdprotocol://replyclick/A/C"},
      {"XTEST", AnsweringMode::Practice, "vdprotocol://replyclickOK/AC/D"},
      {"XTEST", AnsweringMode::Practice, "vdprotocol://replyclickOK/AE"},
      {"XTEST", AnsweringMode::Exam, "vdprotocol://replyclickOK/AC"},
      {"A3TEST", AnsweringMode::Reading, "vdprotocol://replyclick/AC"},
      {"A3TEST", AnsweringMode::Exam, "vdprotocol://replyclick"},
      {"JDTEST", AnsweringMode::Practice, "vdprotocol://replyclick/%E7%AD%94%E6%A1%88"},
      {"JDTEST", AnsweringMode::Practice, "vdprotocol://replyclick/"},
      {"TKTEST", AnsweringMode::Exam, "vdprotocol://replyclickOK/x"},
      {"TKTEST", AnsweringMode::Practice, "vdprotocol://replyclickOK"},
      {"TKTEST", AnsweringMode::Practice, "vdprotocol://replyclick/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(static_cast<int>(c.mode)) + " " + c.url);
    owner->mode = c.mode;
    setQuestions({});
    const bool freeText = BaseTestHtmlViewController::isFreeTextTest(c.type);
    // Choice questions get the answer "AC", so the starting reply "A" is a partial choice.
    auto q = makeQuestion(c.type, freeText ? "答案" : "AC");
    q->state = AnswerState::NotAnswered;  // a partial choice, or text not yet taken
    q->reply = freeText ? "" : "A";
    show(q);
    // The text box is primed so a free-text reply would have text to take; the empty script list
    // proves these links never read it.
    web().respond(BaseTestHtmlViewController::kTextareaScript, "框里的文字");
    owner->calls.clear();
    const std::size_t before = web().evaluated().size();
    EXPECT_FALSE(web().navigate(c.url));
    EXPECT_EQ(q->state, AnswerState::NotAnswered);
    EXPECT_EQ(q->reply, freeText ? "" : "A");
    EXPECT_EQ(owner->calls, Strings{});
    EXPECT_EQ(scripts(0, before), Strings{});
  }
}

// Options of more than one letter: a reply is their names in order, however they could be cut.
TEST(AnswerCheck, OptionsOfSeveralCharactersAndFreeText) {
  // The factory is used here without a fixture: isValidReply is checked directly against one
  // question.
  auto q = makeQuestion("XTEST", "A");
  // "A" is a prefix of "AB", so a reply may split more than one way. "AAB" is valid as A,AB;
  // "AB丙B" as AB,丙,B. "ABAB" fails because no split keeps each name once and in order.
  const char* names[] = {"A", "AB", "丙", "B"};
  for (int i = 0; i < 4; ++i) q->ChoiceItems[i].set("Name", names[i]);
  struct Case {
    const char* reply;
    bool valid;
  };
  const Case cases[] = {{"AAB", true}, {"AB", true}, {"AABB", true}, {"A丙B", true}, {"AB丙B", true},
                        {"ABAB", false}, {"丙A", false}, {"BB", false}, {"丙丙", false}, {"C", false}};
  for (const Case& c : cases) EXPECT_EQ(BaseTestHtmlViewController::isValidReply(*q, c.reply), c.valid) << c.reply;
  // Free-text types accept any text, markup and empty included, up to the byte cap.
  for (const char* type : {"JDTEST", "TKTEST"}) {
    auto text = makeQuestion(type, "答案");
    EXPECT_TRUE(BaseTestHtmlViewController::isValidReply(*text, "<script>任何文字</script>"));
    EXPECT_TRUE(BaseTestHtmlViewController::isValidReply(*text, ""));
    EXPECT_FALSE(BaseTestHtmlViewController::isValidReply(
        *text, std::string(BaseTestHtmlViewController::kMaxReplyBytes + 1, 'x')));
  }
  // A type the controller does not know accepts no reply.
  auto unknown = makeQuestion("ZTEST", "A");
  EXPECT_FALSE(BaseTestHtmlViewController::isValidReply(*unknown, "A"));
}

// Typing 5000 three-byte characters, 15,000 bytes, goes past the cap.
TEST_F(Bridge, AFreeTextAnswerIsKeptToTheCapBetweenCharacters) {
  auto q = makeQuestion("JDTEST", "标准答案");
  show(q);
  std::string typed;
  for (int i = 0; i < 5000; ++i) typed += "答";  // three bytes each
  web().respond(BaseTestHtmlViewController::kTextareaScript, typed);
  // A free-text reply link has no argument; the text is read from the box.
  web().navigate("vdprotocol://replyclick");
  EXPECT_EQ(q->state, AnswerState::FreeText);
  // Integer division rounds the cap down to whole three-byte characters, so no character is cut in
  // half.
  const std::size_t kept = BaseTestHtmlViewController::kMaxReplyBytes / 3 * 3;
  EXPECT_EQ(q->reply, typed.substr(0, kept));
}

// In exam mode a multiple-answer page marks on each tap without a confirm button. The state
// follows each tap: "A" is Wrong, "AC" is Right, and "" is NotAnswered. No exam-paper mark is ever
// sent.
TEST_F(Bridge, ExamModeChecksOfSeveralLettersFollowEachTap) {
  owner->mode = AnsweringMode::Exam;
  auto q = makeQuestion("XTEST", "AC");
  show(q);
  const std::pair<const char*, AnswerState> taps[] = {
      {"A", AnswerState::Wrong}, {"AC", AnswerState::Right}, {"", AnswerState::NotAnswered}};
  for (const auto& [reply, state] : taps) {
    SCOPED_TRACE(reply);
    web().navigate(std::string("vdprotocol://replyclick/") + reply);
    EXPECT_EQ(q->state, state);
    EXPECT_EQ(q->reply, reply);
  }
  EXPECT_EQ(std::count(owner->calls.begin(), owner->calls.end(), "markExamPapers:YES"), 0);
}

TEST_F(Bridge, FreeTextRepliesAreReadFromTheTextBoxWhenItsAnswerArrives) {
  auto q = makeQuestion("JDTEST", "标准答案");
  show(q);
  // Deferred results show that the reply is taken only in the text-box script's callback.
  web().setDeferResults(true);
  web().respond(BaseTestHtmlViewController::kTextareaScript, "我的答案");
  owner->calls.clear();
  std::size_t before = web().evaluated().size();
  EXPECT_FALSE(web().navigate("vdprotocol://replyclick"));
  EXPECT_EQ(scripts(0, before), Strings{BaseTestHtmlViewController::kTextareaScript});
  // Before delivery only the text-box script has run and nothing is saved.
  EXPECT_EQ(q->state, AnswerState::NotAnswered);  // nothing before the text is known
  EXPECT_TRUE(owner->calls.empty());
  web().deliverResults();
  EXPECT_EQ(q->state, AnswerState::FreeText);
  EXPECT_EQ(q->reply, "我的答案");
  // The explanation runs once the text is stored.
  EXPECT_EQ(scripts(0, before), (Strings{BaseTestHtmlViewController::kTextareaScript, "displayexplain()"}));
  EXPECT_EQ(owner->calls, Strings{"saveToLastLearningRecord"});

  // An empty box changes nothing: the earlier answer stays.
  web().respond(BaseTestHtmlViewController::kTextareaScript, "");
  owner->calls.clear();
  before = web().evaluated().size();
  // An empty box still saves, but it skips displayexplain() and keeps the earlier reply.
  web().navigate("vdprotocol://replyclick");
  web().deliverResults();
  EXPECT_EQ(q->state, AnswerState::FreeText);
  EXPECT_EQ(q->reply, "我的答案");
  EXPECT_EQ(scripts(0, before), Strings{BaseTestHtmlViewController::kTextareaScript});
  EXPECT_EQ(owner->calls, Strings{"saveToLastLearningRecord"});
}

// Practice mode restores analysis and result scripts. Exam mode only reselects a given reply and
// runs nothing when unanswered, even with showExplain. Reading mode shows the result with whatever
// reply there is. The case with "it's\" shows the quote and the backslash escaped inside the
// script string.
TEST_F(Bridge, ALoadedPageRestoresItsAnswerByMode) {
  struct Case {
    const char* type;
    AnsweringMode mode;
    AnswerState state;
    const char* reply;
    bool showExplain;
    Strings scripts;
  };
  const Case cases[] = {
      {"ATEST", AnsweringMode::Practice, AnswerState::NotAnswered, "", false, {"userAnalysis()"}},
      {"ATEST",
       AnsweringMode::Practice,
       AnswerState::Wrong,
       "B",
       false,
       {"userDisAnalysis()", "userDisAnalysis()", "updateAnalysisImage()", "displayRadioResult('B')"}},
      {"PDTEST",
       AnsweringMode::Practice,
       AnswerState::NotAnswered,
       "",
       true,
       {"userAnalysis()", "displayRadioResult()", "updateAnalysisImage()"}},
      {"ATEST", AnsweringMode::Exam, AnswerState::Wrong, "B", false, {"displayRadioSelect('B')"}},
      {"ATEST", AnsweringMode::Exam, AnswerState::NotAnswered, "", true, {}},
      {"ATEST",
       AnsweringMode::Exam,
       AnswerState::Wrong,
       "it's\\",
       false,
       {"displayRadioSelect('it\\'s\\\\')"}},
      {"ATEST",
       AnsweringMode::Reading,
       AnswerState::NotAnswered,
       "",
       true,
       {"userDisAnalysis()", "displayRadioResult('')"}},
      {"XTEST",
       AnsweringMode::Practice,
       AnswerState::NotAnswered,
       "A",
       false,
       {"userAnalysis()", "displayCheckboxSelect('A')"}},
      {"A3TEST",
       AnsweringMode::Practice,
       AnswerState::Right,
       "AC",
       false,
       {"userDisAnalysis()", "displayCheckBoxResult()", "userDisAnalysis()", "updateAnalysisImage()",
        "displayCheckBoxResult('AC')"}},
      {"XTEST", AnsweringMode::Exam, AnswerState::Right, "AC", false, {"displayCheckboxSelect('AC')"}},
      {"XTEST", AnsweringMode::Reading, AnswerState::NotAnswered, "", false, {"displayCheckBoxResult('')"}},
      {"JDTEST", AnsweringMode::Reading, AnswerState::NotAnswered, "", false, {"displayexplain()"}},
      {"TKTEST",
       AnsweringMode::Practice,
       AnswerState::FreeText,
       "答",
       false,
       {"userDisAnalysis()", "displayexplain()", "userDisAnalysis()", "updateAnalysisImage()"}},
      {"JDTEST",
       AnsweringMode::Practice,
       AnswerState::NotAnswered,
       "",
       true,
       {"userAnalysis()", "displayexplain()"}},
      {"JDTEST", AnsweringMode::Exam, AnswerState::FreeText, "答", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " mode " + std::to_string(static_cast<int>(c.mode)) + " reply " +
                 c.reply);
    owner->mode = c.mode;
    owner->showExplain = c.showExplain;
    setQuestions({});
    // Every type shares the answer "AC"; only state and reply vary.
    auto q = makeQuestion(c.type, "AC");
    q->state = c.state;
    q->reply = c.reply;
    show(q);
    // With no arguments, scripts() gives every script page 0 ran since it was shown.
    EXPECT_EQ(scripts(), c.scripts);
  }
}

// The completion passed to show runs once, after userDisAnalysis() and before the rest. The four
// scripts match the wrong-reply restore listed above.
TEST_F(Bridge, TheCompletionRunsAfterTheExplanationCallAndBeforeTheRestore) {
  auto q = makeQuestion("ATEST", "A");
  q->state = AnswerState::Wrong;
  q->reply = "B";
  int completions = 0;
  Strings atCompletion;
  show(q, 0, [&] {
    ++completions;
    atCompletion = web().evaluated();
  });
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(atCompletion, Strings{"userDisAnalysis()"});
  EXPECT_EQ(web().evaluated().size(), 4u);
}

TEST_F(Bridge, ReadingPagesOfTheFirstBuildRestoreTwoSecondsLateExceptTheFirstView) {
  owner->mode = AnsweringMode::Reading;
  // With firstHud set, Reading pages other than index 0 restore after a delay.
  owner->firstHud = true;
  owner->showExplain = true;
  auto a = makeQuestion("ATEST", "A");
  auto b = makeQuestion("ATEST", "B");
  setQuestions({a, b});
  show(a, 0);
  show(b, 1);
  EXPECT_EQ(scripts(0).size(), 2u);  // at once
  EXPECT_TRUE(scripts(1).empty());
  // Nothing at 1.9 s and both scripts by 2.1 s bound the delay at two seconds.
  h().advance(1.9);
  EXPECT_TRUE(scripts(1).empty());
  h().advance(0.2);
  EXPECT_EQ(scripts(1), (Strings{"userDisAnalysis()", "displayRadioResult('')"}));

  // A page gone before its time restores nothing.
  auto c = makeQuestion("ATEST", "C");
  // The factory page takes its question from the pager's current load test.
  owner->pager->setCurrentLoadTest(c);
  auto page = TestHtmlVCFactory::createTestHtmlVC("ATEST", owner, owner->webViews[2]);
  page->AsynloadWebViewHtml({});
  settle();
  // Releasing the page before the two seconds pass must cancel its restore.
  page.reset();
  h().advance(3);
  EXPECT_TRUE(scripts(2).empty());
}

class ImageBrowser : public PageSuite {};

TEST_F(ImageBrowser, ShowsItsImageWithoutBaseAndClosesOnATap) {
  // The browser comes from the app's factory by identifier and must cast to
  // ImageBrowserViewController.
  auto made = owner->context->factory().instantiateViewControllerWithIdentifier("imageBrowser");
  auto browser = std::dynamic_pointer_cast<ImageBrowserViewController>(made);
  ASSERT_NE(browser, nullptr);
  // The HTML is shown exactly as given, with the escape in the path left as written.
  browser->setWebhtml("<img src='file:///tmp/a%20b.png' />");
  owner->presentImageBrowser(browser);
  // Settling lets the presentation finish before the top screen is checked.
  h().settle();
  ASSERT_EQ(h().topScreen(), browser.get());
  auto& page = h().web(*browser->imgWebView());
  EXPECT_EQ(page.html(), "<img src='file:///tmp/a%20b.png' />");
  EXPECT_FALSE(page.baseURL().has_value());
  EXPECT_FALSE(browser->imgWebView()->scrollView().bounces());

  // A tap on the web view dismisses the browser; settling lets the dismissal finish.
  EXPECT_TRUE(h().tap(*browser->imgWebView()));
  h().settle();
  EXPECT_EQ(owner->presentedViewController(), nullptr);
  EXPECT_EQ(h().topScreen(), owner.get());
}

}  // namespace
}  // namespace qpage
