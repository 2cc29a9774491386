// What a run leaves on disk and sends, without a screen: the learning history (replacing the record of
// a chapter left at the same question, five runs per bank, other banks kept), the run in progress, the
// recorder that writes both from the run it is given, the chapter result file, files that cannot be read
// put aside, and the reply-log document.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "librarys/json/JsonParser.h"
#include "platform/core/Bundle.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "questions/ChapterResultFile.h"
#include "questions/LastLearningRecordFile.h"
#include "questions/LearningRecordFile.h"
#include "questions/RecordArrayFile.h"
#include "questions/ReplyLogRequest.h"
#include "questions/RunRecorder.h"
#include "tests/support/TempDir.h"
#include "util/MD5Digest.h"

namespace {

// Builds a bare question for these tests. AllTest_EplID is "e" plus the id, so question "2"
// carries "e2"; the reply-log test later expects that value as ChildTableID. Without extra
// arguments the question is unanswered and its reply is empty.
std::shared_ptr<Questions> question(const std::string& id, const std::string& type, const std::string& answer,
                                    AnswerState state = AnswerState::NotAnswered,
                                    const std::string& reply = "") {
  auto q = std::make_shared<Questions>();
  q->AllTestID = id;
  q->AllTest_EplID = "e" + id;
  q->type = type;
  q->Answer = answer;
  q->state = state;
  q->reply = reply;
  return q;
}

// Each test gets its own temporary folder, so no file written by one test is read by another.
class RecordFiles : public ::testing::Test {
 protected:
  // Stops the test before anything is written if the folder has no path, since path() would
  // otherwise give names like "/history".
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // A learning record of chapter `chapter` left at question `current` (of three), saved at `second`.
  static core::Value run(const std::string& chapter, int current, int second = 0) {
    // Of the three questions, the first is answered right with reply "A", the second is
    // unanswered, and the third is free text. `current` indexes this array, so current 1 records
    // CurrentID "2". Adding `second` to the save time gives each step in a case its own time.
    QuestionsArray tests{question("1", "ATEST", "A", AnswerState::Right, "A"), question("2", "ATEST", "B"),
                         question("3", "JDTEST", "x", AnswerState::FreeText, "文字")};
    return LearningRecordFile::record(AnsweringMode::Exam, chapter, core::Date{1700000000.0 + second}, tests,
                                      tests[static_cast<std::size_t>(current)],
                                      core::Dictionary{{"Body", core::Dictionary{{"Name", chapter}}}});
  }
  // Turns each record into "ChapterName@CurrentID". For example, run("一", 1) gives "一@2", so one
  // vector comparison checks the chapter, the question and the order of the records.
  static std::vector<std::string> chapters(const core::Value& records) {
    std::vector<std::string> out;
    for (const core::Value& r : records.array())
      out.push_back(r["ReplyRecord"]["ChapterName"].toString() + "@" +
                    r["ReplyRecord"]["CurrentID"].toString());
    return out;
  }

  // temp_ must stay declared before dir_: members are initialised in declaration order, so dir_
  // reads the path of a TempDir that already exists.
  const testsupport::TempDir temp_{"vd-runend"};
  const std::string dir_ = temp_.path();
};

TEST_F(RecordFiles, ALearningRecordListsEveryReplyAndTheCurrentQuestion) {
  const core::Value r = run("第一章", 1);
  const core::Value reply = r["ReplyRecord"];
  // run() records in AnsweringMode::Exam, which is stored as the number 1.
  EXPECT_EQ(reply["ExamingMode"].toInt(), 1);
  EXPECT_EQ(reply["ChapterName"].toString(), "第一章");
  // The save time is second 0 of run(), formatted with the same pattern the record uses.
  EXPECT_EQ(reply["SaveTime"].toString(),
            core::DateFormatter("yyyy-MM-dd HH:mm:ss").format(core::Date{1700000000.0}));
  EXPECT_EQ(reply["CurrentID"].toString(), "2");
  ASSERT_EQ(reply["TestsRecord"].size(), 3u);
  EXPECT_EQ(reply["TestsRecord"][1]["AllTestID"].toString(), "2");
  // An unanswered question still has a Reply entry, and it is an empty string rather than a
  // missing key.
  EXPECT_TRUE(reply["TestsRecord"][1]["Reply"].isString()) << "no reply is stored as an empty text";
  EXPECT_EQ(reply["TestsRecord"][1]["Reply"].toString(), "");
  EXPECT_EQ(reply["TestsRecord"][2]["Reply"].toString(), "文字");
  // TestsJSON holds the dictionary given to record() as JSON text, so its Body/Name reads back as
  // the chapter.
  EXPECT_EQ(JSONValue(r["TestsJSON"].toString())["Body"]["Name"].toString(), "第一章");
  // The file name is the MD5 text of the user name. A guest (empty name) gets no path at all.
  EXPECT_EQ(LearningRecordFile::pathFor(dir_, "user01"), dir_ + "/" + *stringFromMD5("user01"));
  EXPECT_FALSE(LearningRecordFile::pathFor(dir_, "").has_value()) << "a guest has no file";
}

TEST_F(RecordFiles, TheHistoryKeepsFiveRunsPerBankNewestFirst) {
  struct Step {
    const char* bank;
    core::Value record;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> banks;      // the banks in file order
    std::vector<std::string> firstBank;  // the records of the first bank
  };
  // Case one: the third step repeats chapter "一" at the same question, so it replaces the first
  // record and moves to the top, leaving "一@2", "二@1". Case three: GK receives six runs and keeps
  // runs 6 to 2. GK was stored last, so it comes before XX.
  const std::vector<Case> cases = {
      {"same chapter, same question: replaced, on top",
       {{"GK", run("一", 1, 1)}, {"GK", run("二", 0, 2)}, {"GK", run("一", 1, 3)}},
       {"GK"},
       {"一@2", "二@1"}},
      {"same chapter, another question: a second record",
       {{"GK", run("一", 1)}, {"GK", run("一", 2)}},
       {"GK"},
       {"一@3", "一@2"}},
      {"a sixth run drops the oldest; the other bank stays, moved down",
       {{"GK", run("1", 0)},
        {"XX", run("x", 0)},
        {"GK", run("2", 0)},
        {"GK", run("3", 0)},
        {"GK", run("4", 0)},
        {"GK", run("5", 0)},
        {"GK", run("6", 0)}},
       {"GK", "XX"},
       {"6@1", "5@1", "4@1", "3@1", "2@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes its own file, named after the case, so the histories of different cases
    // never mix.
    const LearningRecordFile file(path(c.name));
    for (const Step& s : c.steps) ASSERT_TRUE(file.store(s.bank, s.record));
    // Reads the raw property list: an array of banks, each with SoftEName and LearningRecordArr,
    // in file order.
    const core::Value banks = core::PropertyList::readFile(file.path());
    std::vector<std::string> names;
    for (const core::Value& b : banks.array()) names.push_back(b["SoftEName"].toString());
    EXPECT_EQ(names, c.banks);
    EXPECT_EQ(chapters(banks[0]["LearningRecordArr"]), c.firstBank);
  }
  // The other bank's entry is kept whole.
  EXPECT_EQ(chapters(LearningRecordFile(path(cases[2].name)).records("XX")), std::vector<std::string>{"x@1"});
}

TEST_F(RecordFiles, AnUnreadableFileIsPutAsideNotOverwritten) {
  // A property list cut off in the middle, so it cannot be parsed.
  const std::string broken = "<?xml version=\"1.0\"?><plist><array><dict><key>SoftEName";
  // Runs the same check against both the history file and the chapter result file.
  for (const std::string& name : {std::string("history"), std::string(ChapterResultFile::kChapterTestName)}) {
    SCOPED_TRACE(name);
    const std::string p = path(name);
    // The temporary stream is flushed and closed at the end of this statement, before store()
    // opens the file.
    std::ofstream(p) << broken;
    if (name == "history") {
      ASSERT_TRUE(LearningRecordFile(p).store("GK", run("一", 0)));
      // After store(), only the new entry is there: the unreadable content was not merged in.
      EXPECT_EQ(LearningRecordFile(p).read().size(), 1u);
    } else {
      ASSERT_TRUE(ChapterResultFile(p).store(ChapterResultFile::entry("7", "u", "GK", 1, 1, 100)));
      EXPECT_EQ(ChapterResultFile(p).read().size(), 1u);
    }
    std::ifstream aside(p + ".unreadable");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, broken);
    // ".unreadable" is now taken, so the next name asidePath offers carries the suffix ".2".
    EXPECT_EQ(RecordArrayFile::asidePath(p), p + ".unreadable.2");
  }
}

TEST_F(RecordFiles, TheRunInProgressIsOneElementWithOneRecord) {
  // The run in progress lives under "la/", in a file named by the MD5 of the user. Before any
  // write, read() gives nil.
  const LastLearningRecordFile file(path("la/" + *stringFromMD5("user01")));
  EXPECT_TRUE(file.read().isNil());
  ASSERT_TRUE(file.write("GKSample", run("一", 2), 7));
  // The second write replaces the file: one element remains, holding chapter "二" and module 2.
  ASSERT_TRUE(file.write("GKSample", run("二", 1), 2));  // rewritten whole
  const core::Value stored = core::PropertyList::readFile(file.path());
  ASSERT_EQ(stored.size(), 1u);
  const core::Value element = stored[0];
  EXPECT_TRUE(element["LearningRecordArr"].isDictionary()) << "one record, not an array of them";
  EXPECT_EQ(element["LearningRecordArr"]["ReplyRecord"]["ChapterName"].toString(), "二");
  EXPECT_EQ(element["CurrentModule"].toInt(), 2);
  // The package name is "AlixPay" followed by the bundle name. The next line makes sure that
  // bundle name is not empty, so the check covers more than the prefix.
  EXPECT_EQ(element["PackageName"].toString(), "AlixPay" + core::Bundle::main().bundleName());
  EXPECT_FALSE(core::Bundle::main().bundleName().empty());

  struct Match {
    const char* name;
    core::Value element;
    std::string bank;
    int module;
    bool accepted;
  };
  // The copy takes the other build's package name, so the cases that use `element` keep this
  // build's name.
  core::Value otherBuild = element.deepCopy();
  otherBuild.set("PackageName", "AlixPayOther");
  // A stored element is accepted only when its bank, module and package name all match. A nil
  // value is rejected.
  const std::vector<Match> matches = {{"this build, bank and module", file.read(), "GKSample", 2, true},
                                      {"another module", element, "GKSample", 7, false},
                                      {"another bank", element, "GKOther", 2, false},
                                      {"another build", otherBuild, "GKSample", 2, false},
                                      {"nothing stored", core::Value(), "GKSample", 2, false}};
  for (const Match& m : matches)
    EXPECT_EQ(LastLearningRecordFile::matches(m.element, m.bank, m.module), m.accepted) << m.name;

  file.remove();
  EXPECT_FALSE(std::filesystem::exists(file.path()));
  // Removing a file that is already gone is expected to do nothing.
  file.remove();  // nothing there: no error
}

// The reads the screens make when they appear wait for the disk: on the main thread of a running
// application they end a debug build, naming the read; a worker reads them.
TEST_F(RecordFiles, TheScreensReadsAreRefusedOnTheRunningMainThread) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  // In threadsafe style, gtest runs each death test's child afresh instead of forking a process
  // that already has the dispatch queue's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LastLearningRecordFile last(path("la/" + *stringFromMD5("user01")));
  const LearningRecordFile history(path("history"));
  ASSERT_TRUE(last.write("GKSample", run("一", 1), 2));
  ASSERT_TRUE(history.store("GKSample", run("一", 1)));
  // Flushes the shared writer so the records stored above are on disk before the reads below.
  core::PropertyListWriter::shared().flush();
  struct Read {
    const char* name;
    std::function<bool()> read;  // whether it read what was stored
    const char* message;
  };
  // EXPECT_DEATH treats the message as a regular expression, so the parentheses around the method
  // names are escaped.
  const Read reads[] = {
      {"run in progress", [&] { return last.read().isDictionary(); },
       "last learning record \\(LastLearningRecordFile::read\\)"},
      {"history", [&] { return history.records("GKSample").size() == 1; },
       "learning records \\(LearningRecordFile::records\\)"},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    // With blocking disallowed, as on the running main thread, the read must end the process with
    // a message that names it.
    EXPECT_DEATH(
        {
          rl::ScopedDisallowBlocking running;
          r.read();
        },
        r.message);
    // The guard stays on this thread, but the read runs on the global queue, where it is expected
    // to complete and return what was stored.
    rl::ScopedDisallowBlocking running;
    bool read = false;
    rl::DispatchQueue::global().async([&] { read = r.read(); });
    rl::DispatchQueue::global().waitIdle();
    EXPECT_TRUE(read);
  }
#endif
}

// The recorder writes the run it is given, into the folders and under the user, bank and module that
// run names; what it stores follows the run's mode, replies and user.
TEST_F(RecordFiles, TheRecorderStoresTheRunItIsGiven) {
  struct Case {
    const char* name;
    const char* user;
    AnsweringMode mode;
    bool unSaveRecord;
    bool replied;
    bool history, last;
  };
  // Expected outcomes, row by row: a run with no reply leaves the history alone but keeps the run
  // in progress; reading mode stores nothing; unSaveRecord keeps the history only; a guest stores
  // nothing.
  const Case cases[] = {
      {"a user's run with a reply", "user01", AnsweringMode::Practice, false, true, true, true},
      {"no reply given", "user01", AnsweringMode::Exam, false, false, false, true},
      {"reading mode", "user01", AnsweringMode::Reading, false, true, false, false},
      {"a run that keeps no run in progress", "user01", AnsweringMode::Practice, true, true, true, false},
      {"a guest", "", AnsweringMode::Practice, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has fresh "lr" and "la" folders, so a file found there was written by this case.
    const testsupport::TempDir folder{"vd-recorder"};
    RunRecorder::Run run;
    run.userName = c.user;
    run.subjectEName = "GKOther";
    run.learningRecordDirectory = folder.path() + "/lr";
    run.lastLearningRecordDirectory = folder.path() + "/la";
    std::filesystem::create_directories(run.learningRecordDirectory);
    std::filesystem::create_directories(run.lastLearningRecordDirectory);
    // Module 9 is checked later through matches().
    run.currentModule = 9;
    run.mode = c.mode;
    run.chapterName = "第九章";
    run.tests = {question("1", "ATEST", "A"), question("2", "JDTEST", "x")};
    if (c.replied) run.tests[1]->reply = "文字";
    // The current question is the second one, so the stored CurrentID is "2".
    run.current = run.tests[1];
    run.now = core::Date{1700000000.0};
    run.unSaveRecord = c.unSaveRecord;

    RunRecorder recorder;
    recorder.saveToLastLearningRecord(run);
    recorder.saveToLearningRecord(run);
    core::PropertyListWriter::shared().flush();
    // value_or supplies a file name when no digest is returned, so the reads below always have a
    // path.
    const std::string file = stringFromMD5(std::string(c.user)).value_or("nobody");
    const LastLearningRecordFile last(run.lastLearningRecordDirectory + "/" + file);
    const LearningRecordFile history(run.learningRecordDirectory + "/" + file);
    // Allows blocking reads on this thread, so the read check does not end the test.
    rl::ScopedAllowBlocking test;
    EXPECT_EQ(!last.read().isNil(), c.last);
    EXPECT_EQ(history.records("GKOther").size(), c.history ? 1u : 0u);
    if (c.last) {
      EXPECT_TRUE(LastLearningRecordFile::matches(last.read(), "GKOther", 9));
      EXPECT_EQ(last.read()["LearningRecordArr"]["ReplyRecord"]["CurrentID"].toString(), "2");
      EXPECT_EQ(recorder.chapterCurrentID(), "2");
      // delectLastLearningRecord removes the run in progress, as a submission does.
      recorder.delectLastLearningRecord(run);
      core::PropertyListWriter::shared().flush();
      EXPECT_TRUE(last.read().isNil()) << "a submission takes the run in progress away";
    }
    if (c.history) {
      const core::Value record = history.records("GKOther")[0]["ReplyRecord"];
      EXPECT_EQ(record["ChapterName"].toString(), "第九章");
      // The stored ExamingMode is the numeric value of the run's mode.
      EXPECT_EQ(record["ExamingMode"].toInt(), static_cast<int>(c.mode));
    }
  }
}

TEST_F(RecordFiles, OneChapterResultPerChapterUserAndBank) {
  // pathFor(false) names tkChapterCheckArr and pathFor(true) names tkChapterTestArr.
  const ChapterResultFile file(ChapterResultFile::pathFor(dir_, false));
  EXPECT_EQ(file.path(), dir_ + "/tkChapterCheckArr");
  EXPECT_EQ(ChapterResultFile::pathFor(dir_, true), dir_ + "/tkChapterTestArr");
  // An entry's arguments are chapter id, user, bank, answered count, right count and percent. The
  // chapter, user and bank together identify an entry.
  ASSERT_TRUE(file.store(ChapterResultFile::entry("7", "u1", "GK", 3, 1, 100.0 / 3)));
  ASSERT_TRUE(file.store(ChapterResultFile::entry("7", "u2", "GK", 1, 1, 100)));        // another user
  ASSERT_TRUE(file.store(ChapterResultFile::entry("8", "u1", "GK", 1, 0, 0)));          // another chapter
  ASSERT_TRUE(file.store(ChapterResultFile::entry("7", "u1", "XX", 1, 0, 0)));          // another bank
  // Same chapter, user and bank as the first entry: it replaces that entry and moves to the front.
  // The list becomes 7/u1/GK, 7/u1/XX, 8/u1/GK, 7/u2/GK.
  ASSERT_TRUE(file.store(ChapterResultFile::entry("7", "u1", "GK", 3, 2, 200.0 / 3)));  // replaces the first
  EXPECT_FALSE(file.store(ChapterResultFile::entry("", "u1", "GK", 3, 2, 50))) << "no chapter: not stored";

  const core::Value results = file.read();
  ASSERT_EQ(results.size(), 4u);
  const core::Value newest = results[0];
  EXPECT_EQ(newest["ID"].toString(), "7");
  EXPECT_EQ(newest["UserName"].toString(), "u1");
  EXPECT_EQ(newest["EName"].toString(), "GK");
  EXPECT_EQ(newest["yidaResult"].toString(), "3");
  EXPECT_EQ(newest["daduiResult"].toString(), "2");
  // 200/3 is about 66.67, and it is shown as "67%".
  EXPECT_EQ(newest["percent"].toString(), "67%");
  EXPECT_EQ(results[3]["UserName"].toString(), "u2") << "the older entries keep their order";
  EXPECT_EQ(ChapterResultFile::percentText(60), "60%");
  EXPECT_EQ(ChapterResultFile::percentText(0), "0%");
}

TEST_F(RecordFiles, TheReplyLogListsOnlyMarkedAnswers) {
  // Question 1 is right, question 2 is wrong, question 3 is free text and question 4 is
  // unanswered. Only 1 and 2 appear in ReplyLogArr, while TestNum counts 3, free text included.
  const QuestionsArray tests{question("1", "ATEST", "A", AnswerState::Right, "A"),
                             question("2", "XTEST", "AC", AnswerState::Wrong, "A"),
                             question("3", "JDTEST", "x", AnswerState::FreeText, "文字"),
                             question("4", "ATEST", "B")};
  ReplyLogRequest::Run facts;
  facts.caption = "第一章";
  facts.startTime = core::Date{1700000000.0};
  facts.now = core::Date{1700000300.0};
  facts.testKind = 2;
  facts.originalMode = AnsweringMode::Exam;
  const ReplyLogRequest whole(tests, nullptr, facts);
  const core::Value doc = whole.document();
  EXPECT_TRUE(whole.anyAnswered());
  // With no chapterID set, CptID is "-1".
  EXPECT_EQ(doc["CptID"].toString(), "-1");
  EXPECT_EQ(doc["GUID"].toString(), "");
  // Score is the count of all four questions. UserScore equals the right count.
  EXPECT_EQ(doc["Score"].toString(), "4");
  EXPECT_EQ(doc["TestNum"].toString(), "3") << "free text counts as answered";
  EXPECT_EQ(doc["RightTestNum"].toString(), "1");
  EXPECT_EQ(doc["UserScore"].toString(), "1");
  EXPECT_TRUE(doc["TestKind"].isInteger());
  EXPECT_EQ(doc["TestKind"].toInt(), 2);
  EXPECT_EQ(doc["TestType"].toString(), "3");
  const core::DateFormatter f("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(doc["ReplyStartTime"].toString(), f.format(facts.startTime));
  EXPECT_EQ(doc["ReplyDate"].toString(), f.format(facts.now));
  EXPECT_EQ(doc["ReplyEndTime"].toString(), doc["ReplyDate"].toString());
  ASSERT_EQ(doc["ReplyLogArr"].size(), 2u);
  // Parses the JSON text and compares it through describe(), which checks every field of the wrong
  // XTEST entry at once, including IsRight "False" and ChildTableID "e2".
  EXPECT_EQ(JSONValue(whole.json())["ReplyLogArr"][1].describe(),
            core::Value(core::Dictionary{{"UserScore", "0"},
                                         {"ChildTableName", "XTEST"},
                                         {"Score", "1"},
                                         {"Answer", "A"},
                                         {"IsRight", "False"},
                                         {"ChildTableID", "e2"},
                                         {"AllTestID", "2"}})
                .describe());

  // One question only (the practice log of a wrong answer).
  facts.chapterID = "111";
  // Passing one question restricts the log to it. The chapterID set above now appears as CptID.
  const core::Value one = ReplyLogRequest(tests, tests[1], facts).document();
  ASSERT_EQ(one["ReplyLogArr"].size(), 1u);
  EXPECT_EQ(one["ReplyLogArr"][0]["AllTestID"].toString(), "2");
  EXPECT_EQ(one["CptID"].toString(), "111");
  // A run whose only question is unanswered has nothing to send.
  EXPECT_FALSE(ReplyLogRequest({question("9", "ATEST", "A")}, nullptr, facts).anyAnswered());

  struct TypeCase {
    AnsweringMode original, redo;
    std::optional<std::string> type;
  };
  // With Practice as the redo mode and Practice or Reading as the original, TestType is "1". With
  // Exam on either side it is "3". Reading on both sides gives no type.
  const std::vector<TypeCase> types = {{AnsweringMode::Practice, AnsweringMode::Practice, "1"},
                                       {AnsweringMode::Exam, AnsweringMode::Practice, "3"},
                                       {AnsweringMode::Reading, AnsweringMode::Exam, "3"},
                                       {AnsweringMode::Reading, AnsweringMode::Practice, "1"},
                                       {AnsweringMode::Reading, AnsweringMode::Reading, std::nullopt}};
  for (const TypeCase& t : types) {
    EXPECT_EQ(ReplyLogRequest::testType(t.original, t.redo), t.type)
        << static_cast<int>(t.original) << "/" << static_cast<int>(t.redo);
    facts.originalMode = t.original;
    facts.redoMode = t.redo;
    // When testType returns no value, the document leaves out the TestType key altogether.
    EXPECT_EQ(ReplyLogRequest(tests, nullptr, facts).document().contains("TestType"), t.type.has_value());
  }
}

}  // namespace
