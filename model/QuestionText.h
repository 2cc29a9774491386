#pragma once
// QuestionText: the fields every declared question record shares (JDTest, TKTest, BTestItem and, through
// ChoiceQuestionText, the choice questions): the answer, its explanation, the question's id, its place
// in the sort order and its title. Every field is text.

#include <string>

struct QuestionText {
  std::string Answer;
  std::string Explain;
  std::string ID;
  std::string SortID;
  std::string Title;
};
