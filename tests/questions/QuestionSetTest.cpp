// Question sets built from the sample question bank: the flat order of a set's sessions and the fields of
// each record, favourites, and what is skipped or refused.

#include <gmock/gmock.h>

#include "platform/core/Text.h"
#include "questions/TestBuilder.h"
#include "tests/questions/ExamTestSupport.h"
#include "tests/support/LargeBank.h"

namespace examtest {
namespace {

using ::testing::ElementsAre;
using QuestionSet = SampleBankTest;

core::Value session(const char* type, const char* prefix, core::Value ids,
                    core::Value favourites = core::Value()) {
  core::Value s = core::Dictionary{{"Type", type}, {std::string(prefix) + "Testid", std::move(ids)}};
  if (!favourites.isNil()) s.set(std::string(prefix) + "Test", std::move(favourites));
  return s;
}

core::Value body(core::Array sessions) {
  return core::Dictionary{{"ID", 111}, {"Name", "地理常识"}, {"Sessions", std::move(sessions)}};
}

TEST_F(QuestionSet, SessionsFlattenInSetOrderWithCasesSplitIntoTheirSubQuestions) {
  core::Value a = session("ATEST", "A", "1003,1001,1999", "1003");
  a.set("Description", "每题有四个备选答案。");
  a.set("StyleID", 1);
  a.set("Style", "单项选择题");
  const core::Value set =
      body({a, session("A3TEST", "A3", "1343,1018", "1343"), session("BTEST", "B", "1117"),
            session("XTEST", "X", "1013"), session("JDTEST", "JD", "1020")});
  const auto tests = TestBuilder::changeJSonToTestArrayByDB(set, bank());
  ASSERT_TRUE(tests);

  struct Expected {
    const char* aid;
    const char* eplId;  // the question's own row id: a sub-question's for case types
    const char* type;
    bool first;
    const char* answer;
    const char* itemNum;
    bool favourite;
  };
  // Rows come by id whatever the order of the list; 1999 is not in the bank. Only the first question
  // of each session carries IsFirst, also when its session has a second case.
  const Expected expected[] = {
      {"1001", "101", "ATEST", true, "C", "4", false},
      {"1003", "103", "ATEST", false, "C", "4", true},
      {"1018", "6101", "A3TEST", true, "B", "4", false},
      {"1018", "6102", "A3TEST", false, "C", "4", false},
      {"1018", "6103", "A3TEST", false, "ABD", "4", false},
      {"1343", "6106", "A3TEST", false, "B", "4", true},
      {"1343", "6107", "A3TEST", false, "C", "4", true},
      {"1343", "6108", "A3TEST", false, "B", "4", true},
      {"1117", "7101", "BTEST", true, "A", "5", false},
      {"1117", "7102", "BTEST", false, "C", "5", false},
      {"1117", "7103", "BTEST", false, "D", "5", false},
      {"1013", "201", "XTEST", true, "ABCE", "5", false},
      {"1020", "401", "JDTEST", true, "", "(null)", false},
  };
  ASSERT_EQ(tests->size(), std::size(expected));
  for (std::size_t i = 0; i < tests->size(); ++i) {
    const Questions& q = *(*tests)[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(std::to_string(i) + " " + e.aid);
    EXPECT_EQ(q.AllTestID, e.aid);
    EXPECT_EQ(q.AllTest_EplID, e.eplId);
    EXPECT_EQ(q.type, e.type);
    EXPECT_EQ(q.IsFirst, e.first);
    if (*e.answer) {
      EXPECT_EQ(q.Answer, e.answer);
    }
    EXPECT_EQ(q.ItemNum, e.itemNum);
    EXPECT_EQ(q.IsFav, e.favourite);
    EXPECT_EQ(q.FavId, e.favourite ? "1" : "-1");
    EXPECT_EQ(q.Cptid, "111");
    EXPECT_EQ(q.Chapter, "地理常识");
    EXPECT_EQ(q.state, AnswerState::NotAnswered);
    EXPECT_EQ(q.reply, "");
    EXPECT_FALSE(q.MainTitle.empty());
  }
  const QuestionsArray& t = *tests;
  // The session's group fields, numbers written as text.
  EXPECT_EQ(t[0]->styleID, "1");
  EXPECT_EQ(t[0]->style, "单项选择题");
  EXPECT_EQ(t[0]->Style_Explain, "每题有四个备选答案。");
  EXPECT_EQ(t[2]->styleID, "(null)");
  // A case's sub-questions share its stem; plain questions have none; each sub-question of an A3TEST
  // case has its own options, those of a BTEST case share the case's list.
  EXPECT_EQ(t[0]->FrontTitle, "");
  EXPECT_EQ(t[0]->MainTitle, "世界上面积最大的大洋是（　）。");
  EXPECT_EQ(t[0]->ChoiceItems[2]["Text"].toString(), "太平洋");
  for (int i : {2, 3, 4}) EXPECT_EQ(t[i]->FrontTitle, t[2]->FrontTitle);
  EXPECT_TRUE(core::hasPrefix(t[2]->FrontTitle, "小明暑假从上海出发"));
  EXPECT_NE(t[5]->FrontTitle, t[2]->FrontTitle);
  EXPECT_EQ(t[2]->MainTitle, "上海位于哪条河流的入海口附近（　）？");
  EXPECT_EQ(t[3]->ChoiceItems[2]["Text"].toString(), "新疆维吾尔自治区");
  EXPECT_EQ(t[8]->ChoiceItems.size(), 5u);
  EXPECT_EQ(t[8]->ChoiceItems, t[10]->ChoiceItems);
  EXPECT_EQ(t[8]->FrontTitle, "下列历史事件分别发生在哪个朝代？");
  EXPECT_EQ(t[8]->MainTitle, "焚书坑儒");
  EXPECT_TRUE(t[12]->ChoiceItems.isNil());
  EXPECT_TRUE(core::hasPrefix(t[12]->Answer, "1. 冬季盛行偏北风"));
}

TEST_F(QuestionSet, FavouritesMatchWholeIdsOfTheList) {
  struct Case {
    const char* name;
    core::Value list;             // Nil: no list at all
    std::vector<bool> favourite;  // of 1001, 1002, 1003
  };
  const Case cases[] = {
      // "10011" holds "1001" as a part only: 1001 is not a favourite.
      {"part of a longer id", "10011,1002", {false, true, false}},
      {"one id", "1003", {false, false, true}},
      {"blanks around ids", " 1001 , 1003", {true, false, true}},
      {"a number", 1002, {false, true, false}},
      {"null", core::Value::null(), {false, false, false}},
      {"absent", core::Value(), {false, false, false}},
      {"empty", "", {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tests = TestBuilder::changeJSonToTestArrayByDB(
        body({session("ATEST", "A", "1001,1002,1003", c.list)}), bank());
    ASSERT_TRUE(tests);
    ASSERT_THAT(idsOf(*tests), ElementsAre("1001", "1002", "1003"));
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*tests)[i]->IsFav, c.favourite[i]) << i;
  }
}

TEST_F(QuestionSet, UnusableSessionsAreSkippedAndTheOthersBuilt) {
  // Refused: ids the bank lacks, no question type (types are upper case), a list with anything but
  // digits and commas, a list under another type's key, an entry that is no session, a row that does
  // not decipher (1901). Taken: a number as its text.
  const core::Value set = body(
      {session("ATEST", "A", "1999,1998"), session("NOTEST", "NO", "1001"), session("PDTEST", "PD", "1016"),
       session("ATEST", "A", "1001) OR (1=1"), session("ATEST", "A", "1003;DELETE FROM Test"),
       session("ATEST", "A", "1004;1005"), session("ATEST", "A", ""),
       session("ATEST", "A", core::Value::null()), session("XTEST", "A", "1013"), session("ATEST", "A", 1002),
       core::Value("ATEST"), session("ATEST", "A", "1901,1201"), session("atest", "A", "1006")});
  const auto tests = TestBuilder::changeJSonToTestArrayByDB(set, bank());
  ASSERT_TRUE(tests);
  EXPECT_THAT(idsOf(*tests), ElementsAre("1016", "1002", "1201"));
  // Each session that built something marks its first question.
  for (const auto& q : *tests) EXPECT_TRUE(q->IsFirst) << q->AllTestID;

  // The refused lists never reached the bank: it still answers for every question.
  const auto all = TestBuilder::changeJSonToTestArrayByDB(
      body({session("ATEST", "A", "1001,1002,1003,1004,1005")}), bank());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 5u);
}

// An id list is read as the server writes it: blanks around an id are allowed ("1, 2"); a piece that is
// no id gives nothing, the others of its list are still read.
TEST_F(QuestionSet, IdListsMayHaveBlanksAroundTheirIds) {
  struct Case {
    const char* list;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"1001, 1002", {"1001", "1002"}},
      {" 1003 ,1001 ", {"1001", "1003"}},
      {"1001,\t1002\r\n, 1003", {"1001", "1002", "1003"}},
      {"1001, , 1002,", {"1001", "1002"}},
      {"1001 1002, 1003", {"1003"}},  // "1001 1002" is no id
      {"1002, 1002,1002", {"1002"}},
      {" , ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const auto tests =
        TestBuilder::changeJSonToTestArrayByDB(body({session("ATEST", "A", c.list, " 1002 ")}), bank());
    ASSERT_TRUE(tests);
    EXPECT_EQ(idsOf(*tests), c.ids);
    for (const auto& q : *tests) EXPECT_EQ(q->IsFav, q->AllTestID == "1002") << q->AllTestID;
  }
}

TEST_F(QuestionSet, OnlyASetWithASessionListGivesQuestions) {
  // `n` sessions of the question 1001; a list naming 1001 `n` times.
  auto sessionsOf = [](std::size_t n) {
    core::Array sessions;
    for (std::size_t i = 0; i < n; ++i) sessions.push_back(session("ATEST", "A", "1001"));
    return body(sessions);
  };
  auto idsOf = [](std::size_t n) {
    std::string ids = "1001";
    for (std::size_t i = 1; i < n; ++i) ids += ",1001";
    return core::Value(ids);
  };
  struct Case {
    const char* name;
    core::Value set;
    std::optional<std::size_t> count;  // nothing: no questions at all (not even an empty list)
  };
  const Case cases[] = {
      {"nothing", core::Value(), std::nullopt},
      {"null", core::Value::null(), std::nullopt},
      {"a text", "Sessions", std::nullopt},
      {"an array", core::Array{session("ATEST", "A", "1001")}, std::nullopt},
      {"no sessions", core::Dictionary{{"ID", 1}, {"Name", "x"}}, std::nullopt},
      {"sessions as a dictionary", core::Dictionary{{"Sessions", session("ATEST", "A", "1001")}},
       std::nullopt},
      {"null sessions", core::Dictionary{{"Sessions", core::Value::null()}}, std::nullopt},
      {"no session", body({}), 0},
      {"nothing in the bank", body({session("ATEST", "A", "1999")}), 0},
      {"sessions at the limit", sessionsOf(TestBuilder::kMaxSessions), TestBuilder::kMaxSessions},
      {"sessions past the limit", sessionsOf(TestBuilder::kMaxSessions + 1), std::nullopt},
      {"ids at the limit", body({session("ATEST", "A", idsOf(TestBuilder::kMaxQuestionIds))}), 1},
      {"ids past the limit", body({session("ATEST", "A", idsOf(TestBuilder::kMaxQuestionIds + 1))}),
       std::nullopt},
      {"ids past the limit over two sessions",
       body({session("ATEST", "A", idsOf(TestBuilder::kMaxQuestionIds)), session("ATEST", "A", "1003")}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tests = TestBuilder::changeJSonToTestArrayByDB(c.set, bank());
    ASSERT_EQ(tests.has_value(), c.count.has_value());
    if (tests) {
      EXPECT_EQ(tests->size(), *c.count);
    }
  }
}

// A subject's whole set, ten times the largest real one, is built whole and in order: every question of
// the list, by id, then the next session.
TEST_F(QuestionSet, ASetOfAHundredAndThirtyThousandQuestionsIsBuiltWhole) {
  constexpr std::size_t kCount = 130000;
  const std::string ids = testsupport::growBank(bankDir_ + "/GKSample.db", kCount);
  ASSERT_FALSE(ids.empty());
  // The copies in id order: the sample's readable single-answer questions, over and over.
  const auto originals = TestBuilder::changeJSonToTestArrayByDB(
      body({session("ATEST", "A", testsupport::copiedSampleIds(bankDir_ + "/GKSample.db"))}), bank());
  ASSERT_TRUE(originals);
  ASSERT_FALSE(originals->empty());

  const auto tests = TestBuilder::changeJSonToTestArrayByDB(
      body({session("ATEST", "A", ids, "1003"), session("PDTEST", "PD", "1016")}), bank());
  ASSERT_TRUE(tests);
  ASSERT_EQ(tests->size(), kCount + 1);
  std::size_t outOfPlace = 0, favourites = 0, firsts = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    const Questions& q = *(*tests)[i];
    if (q.AllTestID != (*originals)[i % originals->size()]->AllTestID) ++outOfPlace;
    favourites += q.IsFav;
    firsts += q.IsFirst;
  }
  EXPECT_EQ(outOfPlace, 0u);
  EXPECT_EQ(favourites, (kCount + originals->size() - 1) / originals->size()) << "1003 in every round";
  EXPECT_EQ(firsts, 1u);
  EXPECT_TRUE(tests->front()->IsFirst);
  EXPECT_EQ(tests->back()->AllTestID, "1016");
  EXPECT_TRUE(tests->back()->IsFirst);
}

// Whether a stored set still names a question of the bank is answered without building it.
TEST_F(QuestionSet, ASetNamesAQuestionWhenOneOfItsIdsGivesOne) {
  std::string pastIds = "1001";
  for (std::size_t i = 1; i <= TestBuilder::kMaxQuestionIds; ++i) pastIds += ",1001";
  struct Case {
    const char* name;
    core::Value set;
    bool names;
  };
  const Case cases[] = {
      {"a question of the bank", body({session("ATEST", "A", "1999, 1003")}), true},
      {"after sessions that give none", body({session("ATEST", "A", "1999"), session("PDTEST", "PD", "1016")}),
       true},
      {"only ids the bank lacks", body({session("ATEST", "A", "1999,1998")}), false},
      {"only a row that does not decipher", body({session("ATEST", "A", "1901")}), false},
      {"no session", body({}), false},
      {"no set", core::Value::null(), false},
      {"past the limits", body({session("ATEST", "A", pastIds)}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TestBuilder::namesAQuestion(c.set, bank()), c.names);
    const auto built = TestBuilder::changeJSonToTestArrayByDB(c.set, bank());
    EXPECT_EQ(c.names, built && !built->empty()) << "as building it would say";
  }
}

// A set past the limits is refused as a whole, with the words the user is told; a set within them is
// built and has no refusal.
TEST_F(QuestionSet, ASetPastTheLimitsIsRefusedWithItsReason) {
  std::string pastIds = "1001";
  for (std::size_t i = 1; i <= TestBuilder::kMaxQuestionIds; ++i) pastIds += ",1002";
  core::Array pastSessions;
  for (std::size_t i = 0; i <= TestBuilder::kMaxSessions; ++i) pastSessions.push_back(session("ATEST", "A", "1001"));
  struct Case {
    const char* name;
    core::Value set;
    std::string refusal;
  };
  const Case cases[] = {
      {"ids", body({session("ATEST", "A", pastIds)}),
       "这组题目列出了500,001道题，超过了一次最多能打开的500,000道，无法打开。"},
      {"ids over two sessions", body({session("ATEST", "A", "1001, 1002"), session("PDTEST", "PD", pastIds)}),
       "这组题目列出了500,003道题，超过了一次最多能打开的500,000道，无法打开。"},
      {"sessions", body(pastSessions), "这组题目分为1,001个题型组，超过了一次最多能打开的1,000组，无法打开。"},
      {"within the limits", body({session("ATEST", "A", "1001, 1002")}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestBuilder::BuiltSet built = TestBuilder::buildQuestionSet(c.set, bank());
    EXPECT_EQ(built.refusal, c.refusal);
    EXPECT_EQ(built.questions.has_value(), c.refusal.empty());
  }
}

TEST_F(QuestionSet, RecordTextsAreThePrintedFormOfTheSetsValues) {
  struct Case {
    const char* name;
    core::Value id;
    const char* cptid;
  };
  const Case cases[] = {
      {"number", 111, "111"},
      {"text", "111", "111"},
      {"fraction", JSONValue("[2.5]")[0], "2.5"},
      {"whole decimal", JSONValue("[3.0]")[0], "3"},
      {"missing", core::Value(), "(null)"},
      {"null", core::Value::null(), "<null>"},
      {"boolean", true, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Value set =
        core::Dictionary{{"Name", "第一章"}, {"Sessions", core::Array{session("PDTEST", "PD", "1016")}}};
    set.set("ID", c.id);
    const auto tests = TestBuilder::changeJSonToTestArrayByDB(set, bank());
    ASSERT_TRUE(tests);
    ASSERT_EQ(tests->size(), 1u);
    EXPECT_EQ(tests->front()->Cptid, c.cptid);
  }
}

// Each type's step on rows given as the bank reads them: what it takes from a row, or from each
// sub-question of a case row, and what it passes over.
TEST(QuestionSetStep, EachTypeTakesItsFieldsFromItsRowsOrFromTheSubQuestionsOfItsCases) {
  auto options = [](int n) {
    core::Array items;
    for (int i = 0; i < n; ++i) items.push_back(core::Dictionary{{"Name", std::string(1, char('A' + i))}});
    return core::Value(items);
  };
  const core::Array plainRows = {
      core::Dictionary{{"AID", 5},
                       {"ID", 50},
                       {"Title", "题"},
                       {"Answer", "B"},
                       {"Explain", "解"},
                       {"ItemNum", 4},
                       {"Items", options(4)},
                       {"SortID", 1}},
      "not a row",
      core::Dictionary{{"AID", 8}, {"ID", 80}, {"Title", "二"}, {"Answer", "文"}, {"SortID", 2}},
  };
  auto subQuestion = [&](int id, const char* title, int optionCount) {
    return core::Dictionary{
        {"ID", id},      {"A3TestID", 9},     {"BTestID", 9},           {"Title", title},
        {"Answer", "A"}, {"Explain", "子解"}, {"ItemNum", optionCount}, {"Items", options(optionCount)},
        {"SortID", 1}};
  };
  const core::Array caseRows = {
      core::Dictionary{{"AID", 6},
                       {"ID", 60},
                       {"FrontTitle", "病例"},
                       {"ItemNum", 5},
                       {"ChoiseItems", options(5)},
                       {"Items", core::Array{subQuestion(61, "子一", 3), "not a sub-question",
                                             subQuestion(62, "子二", 2)}}},
      core::Dictionary{{"AID", 7}, {"ID", 70}, {"FrontTitle", "无子题"}, {"Items", "none"}},
  };
  struct Expected {
    const char* aid;
    const char* eplId;
    const char* title;
    const char* frontTitle;
    const char* itemNum;
    int options;  // -1: no option list
  };
  struct Case {
    QuestionType type;
    std::vector<Expected> questions;
  };
  const std::vector<Expected> choice = {{"5", "50", "题", "", "4", 4}, {"8", "80", "二", "", "(null)", -1}};
  const std::vector<Expected> text = {{"5", "50", "题", "", "(null)", -1},
                                      {"8", "80", "二", "", "(null)", -1}};
  const Case cases[] = {
      {QuestionType::ATEST, choice},
      {QuestionType::XTEST, choice},
      {QuestionType::PDTEST, choice},
      {QuestionType::JDTEST, text},
      {QuestionType::TKTEST, text},
      // A3TEST: each sub-question its own options; BTEST: the case's list and count for all.
      {QuestionType::A3TEST, {{"6", "61", "子一", "病例", "3", 3}, {"6", "62", "子二", "病例", "2", 2}}},
      {QuestionType::BTEST, {{"6", "61", "子一", "病例", "5", 5}, {"6", "62", "子二", "病例", "5", 5}}},
  };
  const core::Value body = core::Dictionary{{"ID", 3}, {"Name", "第三章"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(questionTypeName(c.type));
    const core::Value session = core::Dictionary{{"Type", questionTypeName(c.type)}, {"FavIDList", "6,8"}};
    const bool isCase = c.type == QuestionType::A3TEST || c.type == QuestionType::BTEST;
    const QuestionsArray tests =
        TestBuilder::analysisRows(c.type, isCase ? caseRows : plainRows, body, session);
    ASSERT_EQ(tests.size(), c.questions.size());
    for (std::size_t i = 0; i < tests.size(); ++i) {
      const Questions& q = *tests[i];
      const Expected& e = c.questions[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(q.type, questionTypeName(c.type));
      EXPECT_EQ(q.AllTestID, e.aid);
      EXPECT_EQ(q.AllTest_EplID, e.eplId);
      EXPECT_EQ(q.MainTitle, e.title);
      EXPECT_EQ(q.FrontTitle, e.frontTitle);
      EXPECT_EQ(q.ItemNum, e.itemNum);
      if (e.options < 0) {
        EXPECT_TRUE(q.ChoiceItems.isNil());
      } else {
        EXPECT_EQ(q.ChoiceItems.size(), static_cast<std::size_t>(e.options));
      }
      EXPECT_EQ(q.IsFirst, i == 0);
      EXPECT_EQ(q.IsFav, std::string(e.aid) != "5");  // the list names 6 and 8
      EXPECT_EQ(q.Cptid, "3");
      EXPECT_EQ(q.Chapter, "第三章");
    }
  }
}

}  // namespace
}  // namespace examtest
