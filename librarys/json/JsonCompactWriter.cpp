#include "librarys/json/JsonCompactWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "librarys/json/JsonUTF8Stream.h"

namespace {

// The escape of one such byte into `out` (room for 6); its length.
std::size_t compactEscape(std::uint8_t b, char* out) {
  char short_ = 0;
  switch (b) {
    case '"':
      short_ = '"';
      break;
    case '\\':
      short_ = '\\';
      break;
    case '\b':
      short_ = 'b';
      break;
    case '\t':
      short_ = 't';
      break;
    case '\n':
      short_ = 'n';
      break;
    case '\f':
      short_ = 'f';
      break;
    case '\r':
      short_ = 'r';
      break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char u[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      std::memcpy(out, u, 6);
      return 6;
    }
  }
  out[0] = '\\';
  out[1] = short_;
  return 2;
}

// From `i` on: the index of the first byte of bytes[0, n) that needs an escape, or n. `plain` tells
// whether the bytes from `i` to there are known to be valid UTF-8 (ASCII and whole three-byte
// characters of the common kind, checked sixteen bytes at a time); when it is false they may still be
// valid, and JsonUTF8Stream::isValidUTF8() decides.
std::size_t compactPlainRun(const std::uint8_t* bytes, std::size_t i, std::size_t n, bool& plain) {
#if defined(__SSE2__)
  bool checked = true;        // every byte above 0x7F so far is part of such a character
  std::uint32_t pending = 0;  // continuation bytes due at the start of the next block (bits 0 and 1)
  while (i < n) {
    const std::size_t left = n - i;
    __m128i v;
    if (left >= 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    } else {
      // The last few bytes, followed by zero bytes, which end the content as a control byte does.
      alignas(16) std::uint8_t tail[16] = {};
      std::memcpy(tail, bytes + i, left);
      v = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
    }
    const unsigned stops = JsonUTF8Stream::stopBits(v);
    const unsigned content = stops ? (1u << __builtin_ctz(stops)) - 1u : 0xFFFFu;
    const unsigned highBits = static_cast<unsigned>(_mm_movemask_epi8(v)) & content;
    if (checked && (highBits | pending) != 0) {
      checked = JsonUTF8Stream::plainThreeByteCharacters(v, content, highBits, pending);
      if (stops) {
        checked = checked && pending == 0;  // no character cut off where the content ends
      } else {
        pending >>= 16;
      }
    }
    if (stops) {
      plain = checked;
      return i + static_cast<unsigned>(__builtin_ctz(stops));
    }
    i += 16;
  }
  plain = checked && pending == 0;
  return n;
#else
  bool high = false;
  for (; i < n && bytes[i] >= 0x20 && bytes[i] != '"' && bytes[i] != '\\'; ++i) high = high || bytes[i] >= 0x80;
  plain = !high;
  return i;
#endif
}

}  // namespace

std::size_t JsonCompactWriter::decimalChars(const core::Decimal& decimal, char* out) {
  unsigned __int128 mantissa = decimal.mantissa;
  std::int64_t exponent = decimal.exponent;
  if (mantissa == 0) {
    out[0] = '0';
    return 1;
  }
  while (mantissa % 10 == 0 && exponent < 127) {
    mantissa /= 10;
    ++exponent;
  }
  char digits[40];
  std::int64_t n = 0;
  for (unsigned __int128 m = mantissa; m != 0; m /= 10) digits[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
  std::reverse(digits, digits + n);

  constexpr std::int64_t kMaxDigits = 38;
  char* p = out;
  if (decimal.negative) *p++ = '-';
  auto put = [&p](const char* from, std::int64_t count) {
    std::memcpy(p, from, static_cast<std::size_t>(count));
    p += count;
  };
  if (exponent >= 0 && n + exponent <= kMaxDigits) {
    put(digits, n);
    std::memset(p, '0', static_cast<std::size_t>(exponent));
    p += exponent;
  } else if (exponent < 0 && -exponent < n) {
    put(digits, n + exponent);
    *p++ = '.';
    put(digits + n + exponent, -exponent);
  } else if (exponent < 0 && 1 - exponent <= kMaxDigits) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(-exponent - n));
    p += -exponent - n;
    put(digits, n);
  } else {
    const std::int64_t scientific = exponent + n - 1;
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      put(digits + 1, n - 1);
    }
    *p++ = 'e';
    *p++ = scientific >= 0 ? '+' : '-';
    p = std::to_chars(p, out + kDecimalChars, scientific >= 0 ? scientific : -scientific).ptr;
  }
  return static_cast<std::size_t>(p - out);
}

void JsonCompactWriter::grow(std::size_t n) {
  out_->resize(std::max({out_->size() * 2, length_ + n, std::size_t{256}}));
}

bool JsonCompactWriter::write(const core::Value& root, std::string& out) {
  error_.clear();
  if (!root.isDictionary() && !root.isArray()) {
    error_ = "Not valid type for JSON";
    return false;
  }
  out.clear();
  out_ = &out;
  length_ = 0;
  const bool ok = writeValue(root, 0);
  out.resize(ok ? length_ : 0);
  out_ = nullptr;
  return ok;
}

bool JsonCompactWriter::writeString(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  // Most strings need no escape: their bytes and the two quotation marks.
  char* at = room(n + 2);
  *at++ = '"';
  std::size_t i = 0;
  for (;;) {
    bool plain = false;
    const std::size_t end = compactPlainRun(bytes, i, n, plain);
    if (!plain && !JsonUTF8Stream::isValidUTF8(text.substr(i, end - i))) {
      error_ = "Broken Unicode encoding";
      return false;
    }
    std::memcpy(at, bytes + i, end - i);
    at += end - i;
    if (end == n) break;
    // An escape: room for it and for whatever is left of the string (and its closing mark).
    length_ = static_cast<std::size_t>(at - out_->data());
    at = room(6 + (n - end - 1) + 1);
    at += compactEscape(bytes[end], at);
    i = end + 1;
  }
  *at++ = '"';
  length_ = static_cast<std::size_t>(at - out_->data());
  return true;
}

bool JsonCompactWriter::writeValue(const core::Value& value, std::uint32_t depth) {
  using Type = core::Value::Type;
  char* at;
  switch (value.type()) {
    case Type::String:
      return writeString(value.str());
    case Type::Integer:
      at = room(24);
      length_ = static_cast<std::size_t>(std::to_chars(at, at + 24, value.integer()).ptr - out_->data());
      return true;
    case Type::Decimal:
      at = room(kDecimalChars);
      length_ += decimalChars(value.decimal(), at);
      return true;
    case Type::Double: {
      const double d = value.toDouble();
      if (std::isnan(d)) {
        error_ = "NaN is not a valid number in JSON";
        return false;
      }
      if (std::isinf(d)) {
        error_ = d > 0 ? "+Infinity is not a valid number in JSON" : "-Infinity is not a valid number in JSON";
        return false;
      }
      // The "%.17g" form, independent of the locale's decimal point.
      at = room(32);
      length_ = static_cast<std::size_t>(
          std::to_chars(at, at + 32, d, std::chars_format::general, 17).ptr - out_->data());
      return true;
    }
    case Type::Bool:
      if (value.boolean()) {
        std::memcpy(room(4), "true", 4);
        length_ += 4;
      } else {
        std::memcpy(room(5), "false", 5);
        length_ += 5;
      }
      return true;
    case Type::Null:
      std::memcpy(room(4), "null", 4);
      length_ += 4;
      return true;
    case Type::Dictionary: {
      if (++depth > maxDepth_) {
        error_ = "Nested too deep";
        return false;
      }
      // The handle keeps the entries alive while they are written (the value holds them too).
      const core::Dictionary dict = value.dict();
      *room(1) = '{';
      ++length_;
      bool first = true;
      for (const auto& [key, item] : dict.entries()) {
        if (!first) {
          *room(1) = ',';
          ++length_;
        }
        first = false;
        if (!writeString(key)) return false;
        *room(1) = ':';
        ++length_;
        if (!writeValue(item, depth)) return false;
      }
      *room(1) = '}';
      ++length_;
      return true;
    }
    case Type::Array: {
      if (++depth > maxDepth_) {
        error_ = "Nested too deep";
        return false;
      }
      const core::Array array = value.array();
      *room(1) = '[';
      ++length_;
      bool first = true;
      for (const core::Value& item : array.items()) {
        if (!first) {
          *room(1) = ',';
          ++length_;
        }
        first = false;
        if (!writeValue(item, depth)) return false;
      }
      *room(1) = ']';
      ++length_;
      return true;
    }
    default:
      error_ = std::string("JSON serialisation not supported for ") + core::Value::typeName(value.type());
      return false;
  }
}
