#pragma once
// JsonCompactWriter: a whole value tree to compact JSON text in one walk, the way JsonWriter writes
// with its default settings (no white space, keys in each dictionary's own order, a depth limit). It
// writes the same text as JsonStreamWriter and refuses the same trees with the same error texts:
//   - a top level that is not a dictionary or an array: "Not valid type for JSON";
//   - a container nested deeper than the limit (the outermost is at depth 1): "Nested too deep";
//   - a string that is not UTF-8 (overlong forms, surrogate code points and anything above U+10FFFF
//     included): "Broken Unicode encoding";
//   - NaN and the infinities: "NaN is not a valid number in JSON", "+Infinity ...", "-Infinity ...";
//   - Nil, data and dates: "JSON serialisation not supported for Nil" (Data, Date).
// Strings escape the quotation mark, the backslash and the control bytes only (\b \t \n \f \r, the
// others as \u00XX); integers are written in full, decimals as their own decimal text, doubles in the
// "%.17g" form.
//
// The walk recurses once per level, so it only takes limits up to kMaxDepth (JsonWriter uses the
// stream writer beyond that, and for a limit of 0, where a container that holds itself must be found).
// The text is built in the output string itself, grown as it fills; nothing is kept of a failed write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

class JsonCompactWriter {
 public:
  static constexpr std::uint32_t kMaxDepth = 512;

  // `maxDepth` from 1 to kMaxDepth.
  explicit JsonCompactWriter(std::uint32_t maxDepth) : maxDepth_(maxDepth) {}

  // The text of `root` in `out` (replacing what it held); false with error() set on a refusal.
  bool write(const core::Value& root, std::string& out);
  const std::string& error() const { return error_; }

  // The text of a decimal number into `out`, which has room for kDecimalChars: plain digits while
  // that takes at most 38 digits ("1500", "-0.001"), otherwise one digit, a fraction and an exponent
  // ("1.5e+140"). Trailing zeros of the mantissa are dropped only while the exponent stays within what
  // the reader accepts (-128 to 127), so every decimal the reader produces is written as text that
  // reads back as the same number. The number of characters written.
  static constexpr std::size_t kDecimalChars = 64;
  static std::size_t decimalChars(const core::Decimal& decimal, char* out);

 private:
  bool writeValue(const core::Value& value, std::uint32_t depth);
  bool writeString(std::string_view text);
  // Room for `n` more bytes at the end of the text; where they go.
  char* room(std::size_t n) {
    if (out_->size() - length_ < n) grow(n);
    return out_->data() + length_;
  }
  void grow(std::size_t n);

  std::uint32_t maxDepth_;
  std::string* out_ = nullptr;
  std::size_t length_ = 0;  // of the text written so far (out_ is larger while it is built)
  std::string error_;
};
