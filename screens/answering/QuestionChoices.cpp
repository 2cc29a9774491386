/*
 * Reads a question's ChoiceItems into name and text pairs, each rendered by describe(), and wraps
 * reply-area paragraphs in a centred one-cell table.
 */
#include "screens/answering/QuestionChoices.h"

std::vector<QuestionChoice> questionChoices(const Questions& question) {
  std::vector<QuestionChoice> out;
  if (!question.ChoiceItems.isArray()) return out;
  for (const core::Value& item : question.ChoiceItems.array())
    out.push_back({item["Name"].describe(), item["Text"].describe()});
  return out;
}

std::string choiceTable(const std::string& paragraphs) {
  return "<TABLE width=\"95%\" border=0 align=\"center\" cellPadding=0 cellSpacing=3><TR> <TD "
         "class=\"TestContent\">" +
         paragraphs + "</TD></TR></TABLE>";
}
