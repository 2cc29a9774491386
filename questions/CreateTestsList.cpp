/*
 * Turns a question into its list row. The title and answer are read as text, the answer is
 * expanded into option texts letter by letter, and both pass through the image-marker regex. The
 * Questions overload rebuilds the same dictionary, so records and server replies follow one path.
 */
#include "questions/CreateTestsList.h"

#include <vector>

#include "platform/core/Regex.h"
#include "platform/core/Text.h"

namespace {

constexpr const char* kImageMarker = R"(\[{1}(\S)*?\.(gif|jpg|jpeg|png|bmp)\]{1})";

// A text of the question: the string itself, "" for a missing value or a JSON null, "%@" otherwise.
std::string questionText(const core::Value& v) {
  if (v.isString()) return v.str();
  if (v.isNilOrNull()) return std::string();
  return v.describe();
}

// The characters of a text (code points, each as its UTF-8 bytes).
std::vector<std::string> characters(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    // Relies on nextCodePoint moving i past one whole code point, so a multibyte letter stays
    // whole.
    core::nextCodePoint(s, i);
    out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::string answerText(const core::Value& answerValue, const core::Value& items) {
  const std::string answer = questionText(answerValue);
  const std::vector<std::string> letters = characters(answer);
  // A one-character answer always takes this branch, even without options (it then gives ""); an
  // empty answer has no letters and comes out as "".
  if (letters.size() == 1) return CreateTestsList::analysisAnswerText(answer, items);
  if (!items.isArray() || items.size() == 0) return answer;
  std::string out;
  // Answer "AC" with options A "x" and C "z" gives "x。z。"; a letter that has no option still adds
  // "。".
  for (const std::string& letter : letters) out += CreateTestsList::analysisAnswerText(letter, items) + "。";
  return out;
}

}  // namespace

QuestionListRow CreateTestsList::analysisListItem(const core::Value& question) {
  QuestionListRow row;
  // describe() turns a numeric id into text.
  row.AID = question["AllTestID"].describe();
  row.Title = changeString(questionText(question["FrontTitle"]) + questionText(question["MainTitle"]));
  row.AnswerText = changeString(answerText(question["Answer"], question["ChoiceItems"]));
  return row;
}

QuestionListRow CreateTestsList::analysisListItem(const Questions& q) {
  return analysisListItem(core::Value(core::Dictionary{{"AllTestID", q.AllTestID},
                                                       {"FrontTitle", q.FrontTitle},
                                                       {"MainTitle", q.MainTitle},
                                                       {"Answer", q.Answer},
                                                       {"ChoiceItems", q.ChoiceItems}}));
}

std::string CreateTestsList::analysisAnswerText(const std::string& letter, const core::Value& items) {
  if (!items.isArray()) return std::string();
  for (const core::Value& item : items.array())
    if (questionText(item["Name"]) == letter) return questionText(item["Text"]);
  return std::string();
}

std::string CreateTestsList::changeString(const std::string& s) {
  auto marker = core::Regex::cached(kImageMarker, core::Regex::CaseInsensitive);
  // A pattern that fails to compile leaves the text unchanged; otherwise "见[a1.PNG]" becomes
  // "见[图]".
  return marker->valid() ? marker->replaceAll(s, "[图]") : s;
}
