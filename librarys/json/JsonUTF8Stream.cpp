#include "librarys/json/JsonUTF8Stream.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The stream's own buffer is needed only for input that arrives in pieces (the bytes of a whole text
// are read where they are), so it is not made until then.
JsonUTF8Stream::JsonUTF8Stream() { refresh(); }

void JsonUTF8Stream::refresh() {
  bytes_ = data_.data();
  length_ = data_.size();
}

void JsonUTF8Stream::appendData(const std::uint8_t* bytes, std::size_t length) {
  keepRemainder();
  if (index_ > 0) {
    const std::size_t drop = index_ < data_.size() ? index_ : data_.size();
    data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(drop));
    index_ = 0;
  }
  if (length > 0) data_.insert(data_.end(), bytes, bytes + length);
  refresh();
}

void JsonUTF8Stream::borrowData(const std::uint8_t* bytes, std::size_t length) {
  if (borrowed_ || index_ < length_ || !bytes) {
    appendData(bytes, length);
    return;
  }
  data_.clear();
  index_ = 0;
  bytes_ = bytes;
  length_ = length;
  borrowed_ = true;
}

void JsonUTF8Stream::keepRemainder() {
  if (!borrowed_) return;
  const std::size_t from = index_ < length_ ? index_ : length_;
  data_.assign(bytes_ + from, bytes_ + length_);
  index_ = 0;
  borrowed_ = false;
  refresh();
}

namespace {

// The number of continuation bytes a lead byte announces and the allowed range of the byte after
// it (which excludes overlong forms, UTF-16 surrogates and code points above U+10FFFF); 0 for a byte
// that cannot start a sequence.
struct Lead {
  std::uint8_t need;
  std::uint8_t lo;
  std::uint8_t hi;
};

Lead leadOf(std::uint8_t b) {
  if (b >= 0xE1 && b <= 0xEC) return {2, 0x80, 0xBF};  // most of the BMP, CJK included
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b == 0xEE || b == 0xEF) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// Whether the sequence starting at p (lead byte included) is well formed, given that `available`
// bytes from p on may be looked at.
bool validSequence(const std::uint8_t* p, std::size_t available, const Lead& lead) {
  if (lead.need == 0 || available <= lead.need) return false;
  if (p[1] < lead.lo || p[1] > lead.hi) return false;
  for (std::size_t k = 2; k <= lead.need; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
  }
  return true;
}

#if defined(__SSE2__)
// How many of the `limit` (at most sixteen) bytes at p, from a character boundary on, are whole
// characters of the kinds most text is made of (ASCII, two-byte characters led by C2 to DF, three-byte
// ones led by E1 to EC, EE or EF, whose continuation bytes may be any): all of them, or fewer when a
// character the sixteen cut off ends them; 0 when some other byte (a lead of another kind, a stray
// continuation byte, a sequence too short) comes among them, which a byte-by-byte look then decides.
// Sixteen bytes are read whatever the limit.
inline unsigned commonCharacters(const std::uint8_t* p, unsigned limit) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned inside = limit >= 16 ? 0xFFFFu : (1u << limit) - 1u;
  const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & inside;
  if (high == 0) return limit;
  auto mask = [&](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)) & inside; };
  auto bitsAre = [&](int bits, int value) {
    return mask(_mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(bits))),
                               _mm_set1_epi8(static_cast<char>(value))));
  };
  auto byteIs = [&](int value) { return mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)))); };
  const unsigned continuations = bitsAre(0xC0, 0x80);
  const unsigned leads2 = bitsAre(0xE0, 0xC0) & ~(byteIs(0xC0) | byteIs(0xC1));
  const unsigned leads3 = bitsAre(0xF0, 0xE0) & ~(byteIs(0xE0) | byteIs(0xED));
  // A character whose continuation bytes lie past the sixteen: the window ends before its lead.
  const unsigned cut = (leads3 & 0xC000u) | (leads2 & 0x8000u);
  const unsigned passed = cut ? static_cast<unsigned>(__builtin_ctz(cut)) : limit;
  const unsigned window = (1u << passed) - 1u;
  const unsigned l2 = leads2 & window;
  const unsigned l3 = leads3 & window;
  const unsigned expected = (l2 << 1) | (l3 << 1) | (l3 << 2);
  // Every byte above 0x7F in the window is one of those leads or exactly the continuation bytes they
  // announce, and those lie within the window (an expected bit past it matches no bit of the left side).
  if ((continuations & window) != expected || (high & window) != (l2 | l3 | expected)) return 0;
  return passed;
}
#endif

// Whether bytes[i, end) is valid UTF-8, where the bytes up to `readable` (not before `end`) may be
// read.
bool validUTF8(const std::uint8_t* bytes, std::size_t i, std::size_t end, std::size_t readable) {
  while (i < end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while they are common characters. The last few, when fewer than sixteen
    // bytes may be read, are copied after a zero filling.
    unsigned passed;
    do {
      const std::size_t left = end - i;
      const unsigned limit = left < 16 ? static_cast<unsigned>(left) : 16u;
      if (readable - i >= 16) {
        passed = commonCharacters(bytes + i, limit);
      } else {
        std::uint8_t last[16] = {};
        std::memcpy(last, bytes + i, left);
        passed = commonCharacters(last, limit);
      }
      if (passed >= left) return true;
      i += passed;
    } while (passed != 0);
#else
    while (end - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= end) break;
#endif
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = leadOf(bytes[i]);
    if (!validSequence(bytes + i, end - i, lead)) return false;
    i += lead.need + 1u;
  }
  return true;
}

}  // namespace

bool JsonUTF8Stream::getStringFragment(std::string_view* fragment, bool* validUTF8) {
  const std::size_t end = length_;
  if (index_ >= end) return false;
  const std::size_t start = index_;
  const std::uint8_t* bytes = bytes_;
  std::size_t i = start;
  // First the byte that ends the content, noting on the way whether any byte above 0x7F comes before
  // it; only then, and only for content that is not plain ASCII, whether the content is valid UTF-8.
  // (A multi-byte character can never hold one of the stop bytes, which are all ASCII.)
  bool high = false;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  while (end - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmpeq_epi8(_mm_min_epu8(v, control), v))));
    const unsigned highBits = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (stops) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
      high = high || (highBits & ((1u << at) - 1u)) != 0;
      i += at;
      goto found;
    }
    high = high || highBits != 0;
    i += 16;
  }
#endif
  for (; i < end; ++i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x20 || b == '"' || b == '\\') goto found;
    high = high || b >= 0x80;
  }
  index_ = end;
  return false;
found:
  index_ = i;
  *fragment = std::string_view(reinterpret_cast<const char*>(bytes) + start, i - start);
  if (validUTF8) *validUTF8 = !high || ::validUTF8(bytes, start, i, end);
  return true;
}

bool JsonUTF8Stream::skipCharacters(const char* chars, std::size_t length) {
  if (!haveRemainingCharacters(length)) return false;
  if (std::memcmp(bytes_ + index_, chars, length) != 0) return false;
  index_ += length;
  return true;
}

std::string_view JsonUTF8Stream::stringWithRange(std::size_t start, std::size_t length) const {
  if (start > length_) return {};
  if (length > length_ - start) length = length_ - start;
  return std::string_view(reinterpret_cast<const char*>(bytes_) + start, length);
}

bool JsonUTF8Stream::isValidUTF8(std::string_view text) {
  return validUTF8(reinterpret_cast<const std::uint8_t*>(text.data()), 0, text.size(), text.size());
}
