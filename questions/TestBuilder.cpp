#include "questions/TestBuilder.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dao/TestDAO.h"
#include "model/QuestionType.h"
#include "platform/core/Text.h"

namespace {

// A key of the test dictionary a step makes and the key of the row it copies ("" the same key).
struct Copy {
  const char* key;
  const char* from = "";
};

// What a question type's step takes from its rows: the keys of each row and, for the case types (A3TEST,
// BTEST), the keys of each sub-question of a row's "Items", one question each. A row of a plain type is
// one question. The favourite flags are the row's (the case's).
constexpr Copy kChoiceRow[] = {
    {"AID"}, {"Answer"}, {"Explain"}, {"ID"}, {"ItemNum"}, {"ChoiceItems", "Items"}, {"SortID"}, {"Title"}};
constexpr Copy kTextRow[] = {{"AID"}, {"Answer"}, {"Explain"}, {"ID"}, {"SortID"}, {"Title"}};
constexpr Copy kA3Case[] = {{"AID"}, {"FrontTitle"}, {"ID"}};
constexpr Copy kA3SubQuestion[] = {{"A3TestID"}, {"Answer"},  {"Explain"},
                                   {"ID"},       {"ItemNum"}, {"ChoiceItems", "Items"},
                                   {"SortID"},   {"Title"}};
constexpr Copy kBCase[] = {{"AID"}, {"ChoiceItems", "ChoiseItems"}, {"FrontTitle"}, {"ID"}, {"ItemNum"}};
constexpr Copy kBSubQuestion[] = {{"Answer"}, {"BTestID"}, {"Explain"}, {"ID"}, {"SortID"}, {"Title"}};

// Per question type: the prefix of its session keys ("A" -> "ATestid" for the ids,
// "ATest" for the favourites) and its step.
struct TypeStep {
  QuestionType type;
  const char* prefix;
  std::span<const Copy> row;
  std::span<const Copy> subQuestion;  // empty: the row is the question
};

constexpr TypeStep kTypeSteps[] = {
    {QuestionType::ATEST, "A", kChoiceRow, {}},
    {QuestionType::BTEST, "B", kBCase, kBSubQuestion},
    {QuestionType::A3TEST, "A3", kA3Case, kA3SubQuestion},
    {QuestionType::XTEST, "X", kChoiceRow, {}},
    {QuestionType::PDTEST, "PD", kChoiceRow, {}},
    {QuestionType::JDTEST, "JD", kTextRow, {}},
    {QuestionType::TKTEST, "TK", kTextRow, {}},
};

const TypeStep& stepOf(QuestionType type) {
  for (const TypeStep& step : kTypeSteps)
    if (step.type == type) return step;
  return kTypeSteps[0];  // every type has its row above
}

const TypeStep* stepFor(const core::Value& typeValue) {
  if (!typeValue.isString()) return nullptr;
  auto type = questionTypeNamed(typeValue.str());
  if (!type) return nullptr;
  return &stepOf(*type);
}

// A text field of a record: the string itself, "" for a missing value or a JSON null, "%@" of anything
// else (a number given where a text was expected).
std::string text(const core::Value& v) {
  if (v.isString()) return v.str();
  if (v.isNilOrNull()) return std::string();
  return v.describe();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The id list of a session as the text that goes to the bank: only digits, commas and blanks, at least
// one digit; nothing for anything else (so a malformed or hostile list never reaches the query).
std::optional<std::string> idListText(const core::Value& v) {
  if (!v.isString() && !v.isNumber()) return std::nullopt;
  const std::string t = v.describe();
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ',' && !isBlank(c))
      return std::nullopt;
  }
  if (!digit) return std::nullopt;
  return t;
}

std::string withThousands(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

void copy(core::Value& to, std::span<const Copy> keys, const core::Value& from) {
  for (const Copy& c : keys) to.set(c.key, from[*c.from ? c.from : c.key]);
}

std::mutex& hookMutex() {
  static std::mutex m;
  return m;
}

std::function<void()>& buildHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

rl::ScopedRestorer TestBuilder::setBuildHookForTesting(std::function<void()> hook) {
  std::function<void()> previous;
  {
    std::lock_guard lock(hookMutex());
    previous = std::exchange(buildHook(), std::move(hook));
  }
  return rl::ScopedRestorer([previous = std::move(previous)]() mutable {
    std::lock_guard lock(hookMutex());
    buildHook() = std::move(previous);
  });
}

core::Value TestBuilder::copyForBuild(const core::Value& body) {
  return body.isDictionary() ? body.deepCopy() : core::Value::null();
}

std::string TestBuilder::tooManyQuestionsText(std::size_t ids) {
  return "这组题目列出了" + withThousands(ids) + "道题，超过了一次最多能打开的" + withThousands(kMaxQuestionIds) +
         "道，无法打开。";
}

std::string TestBuilder::tooManySessionsText(std::size_t sessions) {
  return "这组题目分为" + withThousands(sessions) + "个题型组，超过了一次最多能打开的" +
         withThousands(kMaxSessions) + "组，无法打开。";
}

std::optional<QuestionsArray> TestBuilder::changeJSonToTestArrayByDB(const core::Value& body,
                                                                     const BankLocation& bank) {
  return buildQuestionSet(body, bank).questions;
}

namespace {

// What a set asks of the bank: the set's copy, its sessions that name questions (their step and copy)
// and their id lists; or nothing, or the refusal of a set past the limits.
struct SetPlan {
  struct Group {
    const TypeStep* step;
    core::Value sessionCopy;
  };
  bool isSet = false;  // a dictionary with a session list
  std::string refusal;
  core::Value bodyCopy;
  std::vector<Group> groups;
  std::vector<std::string> idLists;
};

SetPlan planOf(const core::Value& body) {
  SetPlan plan;
  if (!body.isDictionary()) return plan;
  plan.bodyCopy = core::Value::newDictionary();
  for (const char* key : {"ID", "Name", "Score", "TestType"}) plan.bodyCopy.set(key, body[key]);
  const core::Value sessions = body["Sessions"];
  if (!sessions.isArray()) return plan;
  plan.isSet = true;
  if (sessions.size() > TestBuilder::kMaxSessions) {
    plan.refusal = TestBuilder::tooManySessionsText(sessions.size());
    return plan;
  }
  std::size_t idCount = 0;
  for (const core::Value& session : sessions.array()) {
    if (!session.isDictionary()) continue;
    core::Value sessionCopy = core::Value::newDictionary();
    for (const char* key : {"Description", "Score", "StyleID", "Style", "TestCount", "Type"})
      sessionCopy.set(key, session[key]);
    TestBuilder::setParmsSessioin(sessionCopy, session);

    const TypeStep* step = stepFor(session["Type"]);
    if (!step) continue;
    auto ids = idListText(session[std::string(step->prefix) + "Testid"]);
    if (!ids) continue;
    idCount += 1 + static_cast<std::size_t>(std::count(ids->begin(), ids->end(), ','));
    plan.groups.push_back({step, std::move(sessionCopy)});
    plan.idLists.push_back(std::move(*ids));
  }
  // Told before a row is read, with the whole count.
  if (idCount > TestBuilder::kMaxQuestionIds) plan.refusal = TestBuilder::tooManyQuestionsText(idCount);
  return plan;
}

void runBuildHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hookMutex());
    hook = buildHook();
  }
  if (hook) hook();  // called with no lock held
}

}  // namespace

TestBuilder::BuiltSet TestBuilder::buildQuestionSet(const core::Value& body, const BankLocation& bank) {
  runBuildHook();
  BuiltSet built;
  SetPlan plan = planOf(body);
  if (!plan.isSet) return built;
  if (!plan.refusal.empty()) {
    built.refusal = std::move(plan.refusal);
    return built;
  }
  built.questions.emplace();
  if (plan.groups.empty()) return built;
  // All the sessions' rows through one connection.
  const std::vector<core::Array> rows = TestDAO(bank, "").getTestLists(plan.idLists);
  QuestionsArray& result = *built.questions;
  for (std::size_t i = 0; i < plan.groups.size(); ++i) {
    QuestionsArray questions =
        analysisRows(plan.groups[i].step->type, rows[i], plan.bodyCopy, plan.groups[i].sessionCopy);
    result.insert(result.end(), std::make_move_iterator(questions.begin()),
                  std::make_move_iterator(questions.end()));
  }
  return built;
}

bool TestBuilder::namesAQuestion(const core::Value& body, const BankLocation& bank) {
  runBuildHook();
  const SetPlan plan = planOf(body);
  if (!plan.isSet || !plan.refusal.empty() || plan.groups.empty()) return false;
  return TestDAO(bank, "").anyRecord(plan.idLists, [&plan](std::size_t list, const core::Value& record) {
    const SetPlan::Group& group = plan.groups[list];
    return !analysisRows(group.step->type, core::Array{record}, plan.bodyCopy, group.sessionCopy).empty();
  });
}

std::shared_ptr<Questions> TestBuilder::getQuestionsByparmsBody(const core::Value& body,
                                                                const core::Value& session,
                                                                const core::Value& test) {
  auto q = std::make_shared<Questions>();
  q->Cptid = body["ID"].describe();
  q->Chapter = text(body["Name"]);
  q->IsFav = test["Isfav"].toBool();
  q->FavId = test["FavID"].describe();
  q->styleID = session["StyleID"].describe();
  q->style = text(session["Style"]);
  q->type = text(session["Type"]);
  q->Style_Explain = text(session["Description"]);
  q->FrontTitle = text(test["FrontTitle"]);
  q->MainTitle = text(test["Title"]);
  q->ItemNum = test["ItemNum"].describe();
  q->ChoiceItems = test["ChoiceItems"];
  q->Answer = text(test["Answer"]);
  q->Explain = text(test["Explain"]);
  q->AllTestID = test["AID"].describe();
  q->AllTest_EplID = test["ID"].describe();
  q->IsFirst = test["IsFirst"].toBool();
  return q;
}

QuestionsArray TestBuilder::analysisRows(QuestionType type, const core::Array& rows, const core::Value& body,
                                         const core::Value& session) {
  const TypeStep& step = stepOf(type);
  QuestionsArray out;
  for (const core::Value& row : rows) {
    if (!row.isDictionary()) continue;
    core::Value test = core::Value::newDictionary();
    copy(test, step.row, row);
    setIsFav(session, test, row);
    if (step.subQuestion.empty()) {
      test.set("IsFirst", out.empty());
      out.push_back(getQuestionsByparmsBody(body, session, test));
      continue;
    }
    const core::Value subs = row["Items"];
    if (!subs.isArray()) continue;
    for (const core::Value& sub : subs.array()) {
      if (!sub.isDictionary()) continue;
      copy(test, step.subQuestion, sub);
      test.set("IsFirst", out.empty());
      out.push_back(getQuestionsByparmsBody(body, session, test));
    }
  }
  return out;
}

void TestBuilder::setIsFav(const core::Value& session, core::Value& test, const core::Value& row) {
  const core::Value list = session["FavIDList"];
  bool favourite = false;
  if (!list.isNilOrNull()) {
    const std::string aid = row["AID"].describe();
    for (const std::string& id : core::split(list.describe(), ",")) {
      if (core::trim(id) == aid) {
        favourite = true;
        break;
      }
    }
  }
  test.set("Isfav", favourite);
  test.set("FavID", favourite ? "1" : "-1");
}

void TestBuilder::setParmsSessioin(core::Value& newSession, const core::Value& session) {
  const TypeStep* step = stepFor(session["Type"]);
  if (!step) return;
  newSession.set("FavIDList", session[std::string(step->prefix) + "Test"]);
}
