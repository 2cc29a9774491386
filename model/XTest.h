#pragma once
// XTest: a multiple-answer choice question as a declared record.
// Declared and kept for completeness: nothing in the application makes or reads it; the answering
// engine works on the question record (Questions) and the bank's rows. Its fields are those of
// ChoiceQuestionText, with the question's id (AID).

#include <string>

#include "model/ChoiceQuestionText.h"

struct XTest : ChoiceQuestionText {
  std::string AID;
};
