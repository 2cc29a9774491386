/*
 * Turns a native widget's code-point replacement into a UTF-16 range and offers it to the input
 * through userReplace. It then compares the resulting text with the splice it expected, to tell
 * the peer whether to keep its own edit.
 */
#include "ui/NativeTextEdit.h"

#include <algorithm>
#include <string>

#include "platform/core/Text.h"

namespace ui {

namespace {

// The byte offset of character `chars` in `text`: its end for a negative offset or one past it.
std::size_t byteOffsetOfCharacter(std::string_view text, int chars) {
  if (chars < 0) return text.size();
  std::size_t at = 0;
  for (int i = 0; i < chars && at < text.size(); ++i) core::nextCodePoint(text, at);
  return at;
}

}  // namespace

NativeEdit offerNativeEdit(TextInput& input, int start, int end, std::string_view utf8) {
  const std::string before = input.text();
  const std::size_t from = byteOffsetOfCharacter(before, start);
  // std::max turns an end before the start into an empty range at the start.
  const std::size_t to = std::max(from, byteOffsetOfCharacter(before, end));
  if (utf8.empty() && to == from) return NativeEdit::Taken;
  const std::string_view text(before);
  const Range16 range{core::utf16Length(text.substr(0, from)),
                      core::utf16Length(text.substr(from, to - from))};
  if (!input.userReplace(range, utf8)) return NativeEdit::Refused;
  std::string expected = before;
  expected.replace(from, to - from, utf8);
  // Equal text means the peer's own edit matches the model; any difference means the delegate also
  // changed the text.
  return input.text() == expected ? NativeEdit::Taken : NativeEdit::Rewritten;
}

}  // namespace ui
