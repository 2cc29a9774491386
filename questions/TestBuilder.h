#pragma once
// TestBuilder: turns a question set into the ordered questions of a run. The server never sends question
// content: a question set ("Body" of a server reply, or the stored "TestsJSON" of a learning record,
// parsed) names the questions of each question-type group by id, and the content of every question is
// read from the chosen subject's local question bank (TestDAO) and flattened into Questions records.
//
// The bank read is the caller's BankLocation, taken where the choice of subject is known (the main
// thread) and handed to the build by value.
//
// A question set is a dictionary:
//   "ID"        the set's id (a chapter id for chapter sets); every question's Cptid is "%@" of it
//   "Name"      the set's name; every question's Chapter
//   "Score", "TestType"  carried, not used
//   "Sessions"  array of sessions, one per question-type group, taken in array order, each with
//     "Type"         a QuestionType text; a session of any other type is skipped
//     "Description"  the group's instructions (Style_Explain); "StyleID", "Style"; "Score", "TestCount"
//     "<P>Testid"    the question ids of the group: decimal ids joined by ",", blanks (space, tab, line
//                    breaks) around an id allowed ("1, 2"); a number is taken as its text. P is A, B, A3,
//                    X, PD, JD or TK for ATEST, BTEST, A3TEST, XTEST, PDTEST, JDTEST, TKTEST. A list
//                    holding anything but digits, commas and blanks skips its session; a piece that is no
//                    id ("1 2", "") gives nothing.
//     "<P>Test"      the user's favourites among them: ids joined by ","; absent or null for none
//
// Order: sessions in set order; inside a session the rows in the order the bank returns them (by id,
// not by the order of the list). Ids the bank does not hold, and rows it cannot decipher, give nothing.
// One question per row of ATEST, XTEST, PDTEST, JDTEST, TKTEST; one per sub-question of the A3TEST and
// BTEST case rows, which share their case's AID, FrontTitle and favourite flags (BTEST also its option
// list and option count). IsFirst marks the first question each session produced.
//
// A question is a favourite when its AID is one of the ids of the session's favourite list, compared id
// by id (so "1234" does not make 123 a favourite).
//
// The conversion reads the bank on the calling thread (any thread: a screen builds its set on a worker
// through rl::postTaskAndReply), one connection per set, a bounded number of ids a query
// (TestDAO::kIdsPerQuery); a missing body or session list gives nothing, anything else unusable gives
// fewer questions.
// Limits: a real subject holds some ten thousand questions (12,955 in the largest seen); a set of ten
// times that opens. A set of more than kMaxSessions sessions, or whose id lists name more than
// kMaxQuestionIds ids in all (a reply that is hostile, not a subject), gives no questions and a refusal:
// the text the screen shows the user instead of an empty set (buildQuestionSet).
//
// Every screen builds its set off the main thread: a server's set in the builders' blocks
// (ChapterTestBuilder, ExamTestBuilder) and in the screens that read a reply themselves, a stored run
// in restoreLearningRecordInBackground (RestoredRun.h). setBuildHookForTesting lets a test see where a
// build runs.
//
// The instance operations generateTests and chapterTests do nothing here; ChapterTestBuilder and
// ExamTestBuilder fetch a set from the server with them. Builders are made with std::make_shared and
// kept by their caller until their block has run: a block whose builder is gone is not called.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dao/BankLocation.h"
#include "model/QuestionType.h"
#include "model/Questions.h"
#include "platform/core/Value.h"
#include "platform/runloop/ScopedRestorer.h"

class TestBuilder : public std::enable_shared_from_this<TestBuilder> {
 public:
  // A real set names up to some ten thousand questions in a handful of sessions.
  static constexpr std::size_t kMaxSessions = 1000;
  static constexpr std::size_t kMaxQuestionIds = 500000;

  // A question set as built: its questions (nothing as changeJSonToTestArrayByDB gives nothing), or,
  // for a set past the limits, nothing and the refusal the user is told.
  struct BuiltSet {
    std::optional<QuestionsArray> questions;
    std::string refusal;  // "" unless the set was refused for its size
  };

  // ok, the whole reply (Nil when none came), the questions built from its "Body" (nothing when none
  // were built) and, for a set refused for its size, what the user is told ("" otherwise).
  using TestsBlock = std::function<void(bool ok, const core::Value& reply,
                                        const std::optional<QuestionsArray>& questions, const std::string& refusal)>;
  // ok and the whole reply (Nil when none came).
  using ReplyBlock = std::function<void(bool ok, const core::Value& reply)>;

  virtual ~TestBuilder() = default;

  // The questions of a question set from the bank at `bank`; nothing when the set is Nil, null, not a
  // dictionary, or its "Sessions" is not an array. An empty array when no session gave a question.
  static std::optional<QuestionsArray> changeJSonToTestArrayByDB(const core::Value& body,
                                                                 const BankLocation& bank);
  // The same, with the refusal of a set past the limits.
  static BuiltSet buildQuestionSet(const core::Value& body, const BankLocation& bank);
  // Whether the set would give at least one question (false for a set past the limits), reading the
  // bank only until it finds one: for an offer to reopen a stored set, without building it all.
  static bool namesAQuestion(const core::Value& body, const BankLocation& bank);
  // The refusals: "这组题目列出了600,000道题，超过了一次最多能打开的500,000道，无法打开。" and the same for
  // the sessions ("题型组").
  static std::string tooManyQuestionsText(std::size_t ids);
  static std::string tooManySessionsText(std::size_t sessions);
  // For tests: runs `hook` at the start of every changeJSonToTestArrayByDB (and buildQuestionSet,
  // namesAQuestion: each reads the bank), on the thread that builds (to see that thread, or to hold a build
  // while the screen that asked is closed) until the restorer goes.
  [[nodiscard]] static rl::ScopedRestorer setBuildHookForTesting(std::function<void()> hook);
  // What a worker gets to build from: a deep copy of `body` when it is a dictionary, else null (which
  // builds nothing, as `body` would), so a huge list of the wrong shape is never copied.
  static core::Value copyForBuild(const core::Value& body);

  // ---- the steps, for the subclasses and tests ----
  // One record from the set's copy ("ID", "Name", "Score", "TestType"), the session's copy and the test
  // dictionary a per-type step made ("AID", "ID", "Title", "FrontTitle", "Answer", "Explain",
  // "ItemNum", "ChoiceItems", "SortID", "Isfav", "FavID", "IsFirst", and "A3TestID" or "BTestID").
  static std::shared_ptr<Questions> getQuestionsByparmsBody(const core::Value& body,
                                                            const core::Value& session,
                                                            const core::Value& test);
  // The questions of one session's rows (as TestDAO reads them) of a question type, by the type's row
  // of the builder's table: one question a row, or one a sub-question of a case row's "Items" (A3TEST,
  // BTEST); rows and sub-questions that are not dictionaries, and case rows without a list of them, give
  // nothing. IsFirst marks the first question made.
  static QuestionsArray analysisRows(QuestionType type, const core::Array& rows, const core::Value& body,
                                     const core::Value& session);
  // Sets "Isfav" (boolean) and "FavID" ("1" or "-1") of the test dictionary for `row`'s "AID", from the
  // session copy's "FavIDList".
  static void setIsFav(const core::Value& session, core::Value& test, const core::Value& row);
  // Copies the source session's favourite list (under its type's key, "ATest" for ATEST) into the new
  // session dictionary as "FavIDList"; nothing for a session of no question type.
  static void setParmsSessioin(core::Value& newSession, const core::Value& session);

  // Fetch a set from the server and hand it to the block on the main thread; nothing here.
  virtual void generateTests(TestsBlock block) {}
  virtual void chapterTests(ReplyBlock block) {}

  // The bank the fetched sets are built from (the chosen subject's, as the caller takes it).
  const BankLocation& bank() const { return bank_; }
  void setBank(BankLocation bank) { bank_ = std::move(bank); }

 private:
  BankLocation bank_;
};
