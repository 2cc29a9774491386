#pragma once
// Cuts the bytes of a JSON text into tokens and turns number and string tokens into values.
//
// The tokeniser works on bytes: every structural character, literal, digit, sign and escape of JSON
// is ASCII, and only the runs of plain string content between them are decoded as UTF-8. A token
// that the end of the buffered bytes cuts off gives JsonToken::Eof with the read position put back
// to its first byte, so the same token is read again, whole, once more bytes are appended.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "librarys/json/JsonUTF8Stream.h"
#include "platform/core/Value.h"

enum class JsonToken : int {
  Error = -1,  // the text is in error()
  Eof = 0,     // no complete token left in the buffer
  ArrayStart = 1,
  ArrayEnd = 2,
  ObjectStart = 3,
  ObjectEnd = 4,
  Separator = 5,          // ","
  KeyValueSeparator = 6,  // ":"
  Number = 7,
  String = 8,
  True = 9,
  False = 10,
  Null = 11,
};

class JsonTokeniser {
 public:
  JsonTokeniser() = default;

  void appendData(const std::uint8_t* bytes, std::size_t length) { stream_.appendData(bytes, length); }

  // The next token. For Number the value is an Integer (64-bit) or a Decimal; for String a String
  // (read into the value in place: when the token turns out cut off or in error, the value is left
  // holding a string, which is then no token's value).
  JsonToken getToken(core::Value* value) { return getToken(value, nullptr); }
  // As above, except that a String token's text goes to `text` (replacing what it held) and `value` is
  // left alone: for object keys, which are kept as plain strings. Inline: a document's reader asks for
  // every token through it.
  inline JsonToken getToken(core::Value* value, std::string* text);

  // As getToken() when the byte at the read position is known to start a string token (a quotation
  // mark) or a number token (a minus sign or a digit): that token is read without looking further.
  JsonToken getString(std::string* text) {
    // Most keys and many values are short strings, read at once.
    if (std::string_view content; stream_.getShortString(&content)) {
      text->assign(content);
      return JsonToken::String;
    }
    const std::size_t start = stream_.index();
    return restartOnEof(start, getStringToken(text));
  }
  JsonToken getNumber(core::Value* value) {
    const std::size_t start = stream_.index();
    return restartOnEof(start, getNumberToken(value));
  }

  const std::string& error() const { return error_; }
  JsonUTF8Stream& stream() { return stream_; }

 private:
  // A token cut off by the end of the buffer is read again from its first byte.
  JsonToken restartOnEof(std::size_t start, JsonToken token) {
    if (token == JsonToken::Eof) stream_.setIndex(start);
    return token;
  }
  // A token that starts with `ch` and is no punctuation, string or number: a literal, or an error.
  JsonToken getOtherToken(std::uint8_t ch);
  JsonToken match(const char* literal, std::size_t length, JsonToken retval);
  // A simple (one-letter) escape; false for a letter that is no escape.
  static bool decodeEscape(std::uint8_t ch, std::string& into);
  // Four hex digits at `at`, most significant first; false when one is no hex digit.
  bool decodeHexQuad(std::size_t at, std::uint16_t* quad);
  JsonToken getStringToken(std::string* text);
  // The rest of a string token whose first fragment (from the opening quote to the first byte that
  // ends plain content) has been read, for strings with escapes or with an error in them.
  [[gnu::noinline]] JsonToken getEscapedStringToken(std::string* text, std::string_view fragment, bool valid);
  JsonToken getNumberToken(core::Value* value);
  JsonToken fail(std::string text);

  JsonUTF8Stream stream_;
  std::string error_;
};

inline JsonToken JsonTokeniser::getToken(core::Value* value, std::string* text) {
  stream_.skipWhitespace();
  std::uint8_t ch = 0;
  if (!stream_.getUnichar(&ch)) return JsonToken::Eof;
  JsonToken token;
  switch (ch) {
    case '[':
      token = JsonToken::ArrayStart;
      break;
    case ']':
      token = JsonToken::ArrayEnd;
      break;
    case '{':
      token = JsonToken::ObjectStart;
      break;
    case '}':
      token = JsonToken::ObjectEnd;
      break;
    case ',':
      token = JsonToken::Separator;
      break;
    case ':':
      token = JsonToken::KeyValueSeparator;
      break;
    case '"':
      return getString(text ? text : &value->emplaceString());
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return getNumber(value);
    default:
      return getOtherToken(ch);
  }
  stream_.skip();
  return token;
}
