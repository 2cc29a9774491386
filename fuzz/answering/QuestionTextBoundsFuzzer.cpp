// Arbitrary bytes as a question's text, under small limits (so that cuts happen) and the page's own.
// Whatever the text, what the page gets stays within the bytes and the elements given, holds no "<!",
// "<?" or "</" and a sign other than a letter or ">" (nothing the page's parser could begin a comment
// with), and is a text the bounds take whole when read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screens/answering/QuestionTextBounds.h"

namespace {

void expect(bool ok) {
  if (!ok) std::abort();
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void boundedHolds(std::string_view text, std::size_t bytes, std::size_t elements) {
  const BoundedText b = QuestionTextBounds::bound(text, bytes, elements);
  expect(b.text.size() <= bytes);
  expect(b.elements <= elements);
  for (std::size_t i = b.text.find('<'); i != std::string::npos; i = b.text.find('<', i + 1)) {
    const char next = i + 1 < b.text.size() ? b.text[i + 1] : 'a';
    expect(next != '!' && next != '?');
    if (next == '/' && i + 2 < b.text.size()) expect(isLetter(b.text[i + 2]) || b.text[i + 2] == '>');
  }
  const BoundedText again = QuestionTextBounds::bound(b.text, bytes, elements);
  expect(!again.cut);
  expect(again.text == b.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  boundedHolds(text, 64, 8);
  boundedHolds(text, QuestionTextBounds::kMaxTextBytes, QuestionTextBounds::kMaxTextElements);
  return 0;
}
