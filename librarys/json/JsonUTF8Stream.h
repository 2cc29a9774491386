#pragma once
// The bytes of a JSON text being read and the read position. Input may arrive in pieces: the bytes
// before the read position are dropped only when more bytes are appended, so a reader that finds a
// token cut off by the end of the buffer can put the position back and read the token again, whole,
// once the rest has arrived.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class JsonUTF8Stream {
 public:
  JsonUTF8Stream();

  // Drops the bytes already read (those before index()), then appends the new ones.
  void appendData(const std::uint8_t* bytes, std::size_t length);
  // As appendData(), but when every byte so far has been read the new bytes are read where they are,
  // without a copy, until keepRemainder(): the caller keeps them alive until then.
  void borrowData(const std::uint8_t* bytes, std::size_t length);
  // Ends a borrowing: the bytes not yet read are copied into the stream's own buffer (the read
  // position moves to the first of them). Nothing happens when nothing is borrowed.
  void keepRemainder();

  // The byte at the read position; false at the end. The position does not move.
  bool getUnichar(std::uint8_t* ch) const {
    if (index_ >= length_) return false;
    *ch = bytes_[index_];
    return true;
  }
  // Advances by one (even when it then fails), then behaves as getUnichar().
  bool getNextUnichar(std::uint8_t* ch) {
    ++index_;
    return getUnichar(ch);
  }
  // Advances over plain string content: every byte that is not a control byte (below 0x20), not a
  // quotation mark and not a backslash. False when the buffer ends first (the position is then at the
  // end); otherwise the content bytes passed over, the position resting on the stop byte, and (when
  // `validUTF8` is given) whether those bytes are valid UTF-8 by the rules of isValidUTF8().
  bool getStringFragment(std::string_view* fragment, bool* validUTF8 = nullptr);
  // A whole short string at once: when the read position is on a quotation mark and the string's
  // content ends within the sixteen bytes after it, at a closing quotation mark, holding no escape or
  // control byte and valid UTF-8 of the common kind that getStringFragment() checks as it goes (any
  // other content goes the long way), `content` is that content, the position moves past the
  // closing quotation mark and the answer is true. Otherwise false, and the position does not move.
  inline bool getShortString(std::string_view* content);
  void skip() { ++index_; }
  // Space, tab, line feed and carriage return; nothing else counts as white space.
  void skipWhitespace() {
    const std::size_t end = length_;
    while (index_ < end) {
      const std::uint8_t b = bytes_[index_];
      if (b != ' ' && b != '\t' && b != '\n' && b != '\r') break;
      ++index_;
    }
  }
  bool haveRemainingCharacters(std::size_t count) const {
    return index_ <= length_ && length_ - index_ >= count;
  }
  // Advances over `chars` when the bytes at the read position are exactly those; false otherwise.
  bool skipCharacters(const char* chars, std::size_t length);
  std::string_view stringWithRange(std::size_t start, std::size_t length) const;

  std::size_t index() const { return index_; }
  void setIndex(std::size_t index) { index_ = index; }
  std::size_t length() const { return length_; }

  // Strict UTF-8: no overlong forms, no surrogate code points, nothing above U+10FFFF.
  static bool isValidUTF8(std::string_view bytes);

#if defined(__SSE2__)
  // The bytes of a block of sixteen that end string content (a quotation mark, a backslash, a control
  // byte), as bits.
  static unsigned stopBits(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v))));
  }
  // Whether the bytes above 0x7F (`highBits`) among the bytes `content` of a block are whole
  // three-byte characters led by E1 to EC or EE to EF, the one shape most non-ASCII text has (any two
  // continuation bytes make a valid character there). Such a character may run across blocks:
  // `pending` holds the continuation bytes due at the start of the block (bits 0 and 1), and then
  // those due past its content (bits 16 and 17 for the next block; lower bits when the content ends
  // within the block, which leaves a character cut off).
  static bool plainThreeByteCharacters(__m128i v, unsigned content, unsigned highBits,
                                       std::uint32_t& pending) {
    const auto bitsOf = [](__m128i matches) { return static_cast<unsigned>(_mm_movemask_epi8(matches)); };
    const unsigned leads = bitsOf(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))),
                                                 _mm_set1_epi8(static_cast<char>(0xE0)))) &
                           content;
    const unsigned continuations =
        bitsOf(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                              _mm_set1_epi8(static_cast<char>(0x80)))) &
        content;
    // E0 and ED leads allow a narrower range of the byte after them.
    const unsigned narrow = bitsOf(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED)))));
    const std::uint32_t due =
        (static_cast<std::uint32_t>(leads) << 1) | (static_cast<std::uint32_t>(leads) << 2) | pending;
    pending = due & ~static_cast<std::uint32_t>(content);
    return highBits == (leads | continuations) && (narrow & leads) == 0 && continuations == (due & content);
  }
#endif

 private:
  void refresh();

  std::vector<std::uint8_t> data_;  // the stream's own bytes
  // The bytes being read: data_'s, or a caller's while they are borrowed.
  const std::uint8_t* bytes_ = nullptr;
  std::size_t length_ = 0;
  bool borrowed_ = false;
  std::size_t index_ = 0;
};

bool JsonUTF8Stream::getShortString(std::string_view* content) {
#if defined(__SSE2__)
  if (index_ >= length_ || length_ - index_ < 17 || bytes_[index_] != '"') return false;
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes_ + index_ + 1));
  const unsigned stops = stopBits(v);
  if (stops == 0) return false;
  const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
  if (bytes_[index_ + 1 + at] != '"') return false;
  const unsigned inside = (1u << at) - 1u;
  const unsigned highBits = static_cast<unsigned>(_mm_movemask_epi8(v)) & inside;
  std::uint32_t pending = 0;
  if (highBits != 0 && (!plainThreeByteCharacters(v, inside, highBits, pending) || pending != 0))
    return false;
  *content = std::string_view(reinterpret_cast<const char*>(bytes_) + index_ + 1, at);
  index_ += at + 2;
  return true;
#else
  (void)content;
  return false;
#endif
}
