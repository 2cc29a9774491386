// One header reached through the top of the tree and through its library's view (a symbolic link): both
// are the same file to #pragma once, so its class is defined once.
#include "platform/core/Value.h"
#include VD_VIEW_VALUE_H

int vdSameHeaderTwice() { return core::Value(1).isNull() ? 1 : 0; }
