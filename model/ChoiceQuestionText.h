#pragma once
// ChoiceQuestionText: the fields of a declared choice question (ATest, XTest, PDTest, A3TestItem): those
// of every question (QuestionText) and its choices.

#include <vector>

#include "model/Item.h"
#include "model/QuestionText.h"

struct ChoiceQuestionText : QuestionText {
  std::vector<Item> Items;
};
