#pragma once
// A3TestItem: one question of a case group (A3Test) as a declared record.
// Declared and kept for completeness: nothing in the application makes or reads it; the answering
// engine works on the question record (Questions) and the bank's rows. Its fields are those of
// ChoiceQuestionText.

#include "model/ChoiceQuestionText.h"

struct A3TestItem : ChoiceQuestionText {};
