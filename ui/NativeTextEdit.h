#pragma once
// ui::offerNativeEdit: an edit a person makes in a window's native text widget (the presenter's peer of
// a text field or text view), offered to the model's input as that person's change. Native widgets count
// characters (code points); the input's delegate sees UTF-16 units (ui/Utf16.h).

#include <string_view>

#include "ui/TextInput.h"

namespace ui {

// What became of the edit: the peer makes it itself (Taken); it drops it (Refused: not editing, or the
// delegate said no); or it drops it and shows the model's text instead (Rewritten: the delegate took the
// change but also changed the text itself).
enum class NativeEdit { Taken, Refused, Rewritten };

// The characters [start, end) of the input's text replaced with `utf8`. An offset below zero or past the
// end of the text is its end; an end before the start is the start. Removing nothing is Taken unasked.
NativeEdit offerNativeEdit(TextInput& input, int start, int end, std::string_view utf8);

}  // namespace ui
