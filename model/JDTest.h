#pragma once
// JDTest: a short-answer question as a declared record.
// Declared and kept for completeness: nothing in the application makes or reads it; the answering
// engine works on the question record (Questions) and the bank's rows. Its fields are those of
// QuestionText, with the question's id (AID).

#include <string>

#include "model/QuestionText.h"

struct JDTest : QuestionText {
  std::string AID;
};
