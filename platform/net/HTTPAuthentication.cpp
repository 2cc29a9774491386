/*
 * Parses "WWW-Authenticate" and "Proxy-Authenticate" challenges and answers them with Basic,
 * Digest (MD5 only) or NTLM (v1, or v2 when the server sends target information) authorization
 * headers. fromResponse picks the best challenge it can answer and keeps it in a new object. apply
 * writes the request's header from the credentials and moves step_ on. validity reads a later 401
 * or 407 response to decide whether the exchange goes on, the credentials were refused, or the
 * response is about something else. NTLM messages are built by hand as little-endian byte strings,
 * with nettle providing MD4, MD5, HMAC-MD5 and DES.
 */
#include "platform/net/HTTPAuthentication.h"

#include <locale.h>
#include <nettle/des.h>
#include <nettle/hmac.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

namespace net {
namespace {

// Byte-wise; the cast to unsigned char keeps bytes of 0x80 and above from reaching tolower as
// negative values.
std::string lowerCased(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only spaces and tabs are stripped; an all-blank input gives an empty string.
std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// The HTTP token characters: a scheme name or parameter name is a run of these.
bool isAuthTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Splits at commas outside double quotes.
std::vector<std::string> splitItems(std::string_view s) {
  // A backslash inside quotes is copied together with the next character, so an escaped quote does
  // not end the quoted part. Empty items are kept and an empty input gives one empty item: "a,,b"
  // gives "a", "" and "b".
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted && c == '\\' && i + 1 < s.size()) {
      cur += c;
      cur += s[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(trimmed(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trimmed(cur));
  return out;
}

// "name=value" (value possibly quoted) → true with the parts.
bool parseParam(const std::string& item, std::string& name, std::string& value) {
  // The name stops at the first non-token character or '='. For `realm="x\"y"` the name is "realm"
  // and the value is x"y, with the backslash dropped.
  std::size_t i = 0;
  while (i < item.size() && isAuthTokenChar(item[i]) && item[i] != '=') ++i;
  if (i == 0) return false;
  std::size_t j = i;
  while (j < item.size() && (item[j] == ' ' || item[j] == '\t')) ++j;
  if (j >= item.size() || item[j] != '=') return false;
  std::string rest = trimmed(std::string_view(item).substr(j + 1));
  // For "TlRM==" the name is "TlRM" and the rest is "=", so the item is refused and the caller
  // keeps it whole as a token.
  if (rest.empty() || rest[0] == '=') return false;  // a Base64 token's padding, not a parameter
  name = lowerCased(item.substr(0, i));
  if (rest[0] == '"') {
    value.clear();
    // An unclosed quote takes everything up to the end; text after the closing quote is ignored.
    for (std::size_t k = 1; k < rest.size() && rest[k] != '"'; ++k) {
      if (rest[k] == '\\' && k + 1 < rest.size()) ++k;
      value += rest[k];
    }
  } else {
    value = rest;
  }
  return true;
}

// Two lower-case digits per byte, high nibble first.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Digest hashes are written as lower-case hex text, so every hash fed into another goes through
// this.
std::string md5hex(std::string_view text) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t d[MD5_DIGEST_SIZE];
  md5_digest(&ctx, sizeof d, d);
  return hex(d, sizeof d);
}

// UTF-8 to UTF-16LE (invalid bytes are taken as Latin-1).
std::string utf16le(std::string_view s) {
  // The lead byte alone picks the sequence length; continuation bytes are not checked, only their
  // low 6 bits are taken. A sequence cut off by the end of the text falls back to one byte, used
  // as a Latin-1 code point. "é" (C3 A9) gives code point E9 and the bytes E9 00.
  std::string out;
  auto put = [&out](std::uint32_t u) {
    out += static_cast<char>(u & 0xff);
    out += static_cast<char>((u >> 8) & 0xff);
  };
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xf0 && i + 3 < s.size()) {
      cp = ((c & 7u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 63u) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 63u) << 6) | (static_cast<unsigned char>(s[i + 3]) & 63u);
      n = 4;
    } else if (c >= 0xe0 && i + 2 < s.size()) {
      cp = ((c & 15u) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 63u) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 63u);
      n = 3;
    } else if (c >= 0xc0 && i + 1 < s.size()) {
      cp = ((c & 31u) << 6) | (static_cast<unsigned char>(s[i + 1]) & 63u);
      n = 2;
    }
    // A code point above the BMP becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // D83D then DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xd800 + (cp >> 10));
      put(0xdc00 + (cp & 0x3ff));
    } else {
      put(cp);
    }
    i += n;
  }
  return out;
}

// Overwrites bytes that must already exist: callers size the string first.
void putLE16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
void putLE32(std::string& s, std::size_t at, std::uint32_t v) {
  putLE16(s, at, v & 0xffff);
  putLE16(s, at + 2, v >> 16);
}
// No bounds check: the caller makes sure at + 4 fits in s.
std::uint32_t getLE32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t getLE16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}

// The length is given explicitly so the trailing NUL counts as one of the 8 signature bytes.
constexpr std::string_view kNTLMSignature{"NTLMSSP\0", 8};
// The flag bit in a server challenge's flags (offset 20) that says a target information block is
// present.
constexpr std::uint32_t kNTLMNegotiateTargetInfo = 0x00800000;
// A larger target information block refuses the challenge.
constexpr std::size_t kNTLMMaxTargetInfo = 8 * 1024;
// AV pair ids: the end-of-list pair and the 8-byte server timestamp.
constexpr std::uint32_t kAvEOL = 0, kAvTimestamp = 7;

// The raw 16-byte digest, not hex: used as key material for NTLM.
std::string md4Of(std::string_view bytes) {
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::string out(MD4_DIGEST_SIZE, '\0');
  md4_digest(&ctx, MD4_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

// The raw 16-byte MAC, not hex.
std::string hmacMD5(std::string_view key, std::string_view data) {
  hmac_md5_ctx ctx;
  hmac_md5_set_key(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
  hmac_md5_update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
  std::string out(MD5_DIGEST_SIZE, '\0');
  hmac_md5_digest(&ctx, MD5_DIGEST_SIZE, reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

// Upper case of a UTF-8 text by Unicode's simple case mapping (the C.UTF-8 locale's), ASCII only when
// that locale is missing. Bytes that are not valid UTF-8 are kept as they are.
std::string upperUtf8(std::string_view s) {
  // Made once; newlocale gives null when C.UTF-8 is missing, and then only ASCII is upper-cased.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    if (i + n > s.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) n = 1;  // not a sequence: the byte alone
    // The lead byte keeps 7 - n bits: 5 for a 2-byte, 4 for a 3-byte and 3 for a 4-byte sequence.
    std::uint32_t cp = n == 1 ? c : c & (0x7fu >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 63u);
    std::uint32_t up = cp;
    if (cp < 0x80)
      up = static_cast<std::uint32_t>(std::toupper(static_cast<int>(cp)));
    else if (n > 1 && utf8 != static_cast<locale_t>(nullptr))
      up = static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    // Unchanged or out-of-range results copy the original bytes. Otherwise the result is encoded
    // again and may change length. "é" (C3 A9) is code point E9, upper-cased to C9, written C3 89.
    if (up == cp || up >= 0x110000) {
      out.append(s.substr(i, n));
    } else if (up < 0x80) {
      out += static_cast<char>(up);
    } else if (up < 0x800) {
      out += static_cast<char>(0xc0 | (up >> 6));
      out += static_cast<char>(0x80 | (up & 63));
    } else if (up < 0x10000) {
      out += static_cast<char>(0xe0 | (up >> 12));
      out += static_cast<char>(0x80 | ((up >> 6) & 63));
      out += static_cast<char>(0x80 | (up & 63));
    } else {
      out += static_cast<char>(0xf0 | (up >> 18));
      out += static_cast<char>(0x80 | ((up >> 12) & 63));
      out += static_cast<char>(0x80 | ((up >> 6) & 63));
      out += static_cast<char>(0x80 | (up & 63));
    }
    i += n;
  }
  return out;
}

// Now as Windows time: 100-nanosecond units since 1601-01-01.
std::uint64_t windowsTimeNow() {
  using namespace std::chrono;
  // A clock before 1970 is clamped to 1970. The constant is the 1601-to-1970 gap in seconds,
  // scaled to microseconds; the sum times 10 gives 100-nanosecond units.
  auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  if (since1970 < 0) since1970 = 0;
  return (static_cast<std::uint64_t>(since1970) + 11644473600ull * 1000000ull) * 10ull;
}

// A 7-byte key spread over 8 DES key bytes.
void desEncrypt7(const std::uint8_t* key7, const std::uint8_t* data8, std::uint8_t* out8) {
  // Each output byte takes the next 7 key bits in its top bits; des_fix_parity then sets the low
  // bit of each byte to odd parity.
  std::uint8_t k[8];
  k[0] = key7[0];
  k[1] = static_cast<std::uint8_t>((key7[0] << 7) | (key7[1] >> 1));
  k[2] = static_cast<std::uint8_t>((key7[1] << 6) | (key7[2] >> 2));
  k[3] = static_cast<std::uint8_t>((key7[2] << 5) | (key7[3] >> 3));
  k[4] = static_cast<std::uint8_t>((key7[3] << 4) | (key7[4] >> 4));
  k[5] = static_cast<std::uint8_t>((key7[4] << 3) | (key7[5] >> 5));
  k[6] = static_cast<std::uint8_t>((key7[5] << 2) | (key7[6] >> 6));
  k[7] = static_cast<std::uint8_t>(key7[6] << 1);
  des_fix_parity(8, k, k);
  des_ctx ctx;
  des_set_key(&ctx, k);  // a weak key still encrypts; NTLM does not reject them
  des_encrypt(&ctx, 8, out8, data8);
}

// Two hex characters per byte: randomHex(8) gives the 16-character Digest cnonce.
std::string randomHex(std::size_t bytes) {
  std::random_device rd;
  std::string s;
  for (std::size_t i = 0; i < bytes; ++i) {
    auto b = static_cast<std::uint8_t>(rd() & 0xff);
    s += hex(&b, 1);
  }
  return s;
}

// A Digest challenge this client can answer: it carries a nonce, and names no algorithm but MD5.
bool isAnswerableDigest(const AuthChallenge& c) {
  if (c.params.find("nonce") == c.params.end()) return false;
  auto algorithm = c.params.find("algorithm");
  // Compared case-insensitively; any other name, "MD5-sess" included, makes the challenge
  // unanswerable.
  return algorithm == c.params.end() || lowerCased(algorithm->second) == "md5";
}

// Case-insensitive. 0 marks a scheme this client cannot answer, which fromResponse skips.
int schemeRank(const std::string& scheme) {
  std::string s = lowerCased(scheme);
  if (s == "ntlm") return 3;
  if (s == "digest") return 2;
  if (s == "basic") return 1;
  return 0;
}

// The fixed spelling stored in scheme_: apply and validity compare against these exact strings.
std::string canonicalScheme(const std::string& scheme) {
  switch (schemeRank(scheme)) {
    case 3:
      return "NTLM";
    case 2:
      return "Digest";
    case 1:
      return "Basic";
    default:
      return "";
  }
}

}  // namespace

// Challenges from all header values are collected in order. An item that starts a challenge keeps
// its remainder as one parameter or as a token. Parameter items that follow attach to the last
// challenge, with a repeated name keeping its last value. Other items, and parameters before any
// challenge, are dropped. `Digest realm="a", nonce="n", Basic realm="b"` gives a Digest challenge
// with realm and nonce and a Basic one with realm.
std::vector<AuthChallenge> parseAuthChallenges(const std::vector<std::string>& headerValues) {
  std::vector<AuthChallenge> out;
  for (const std::string& value : headerValues) {
    for (const std::string& item : splitItems(value)) {
      if (item.empty()) continue;
      std::string name, v;
      // A new challenge starts with a scheme name followed by a space or nothing.
      std::size_t i = 0;
      while (i < item.size() && isAuthTokenChar(item[i])) ++i;
      // `realm="a"` is not a start: its token is followed by '='.
      bool startsChallenge = i > 0 && (i == item.size() || item[i] == ' ' || item[i] == '\t');
      if (startsChallenge) {
        AuthChallenge c;
        c.scheme = item.substr(0, i);
        std::string rest = trimmed(std::string_view(item).substr(i));
        if (!rest.empty()) {
          if (parseParam(rest, name, v))
            c.params[name] = v;
          else
            c.token = rest;
        }
        out.push_back(std::move(c));
      } else if (!out.empty() && parseParam(item, name, v)) {
        out.back().params[name] = v;
      }
    }
  }
  return out;
}

std::vector<AuthChallenge> HTTPAuthentication::challengesOf(const HTTPMessage& response, bool& proxy) {
  // A 407 reads the proxy's challenges and marks the exchange as being with the proxy; any other
  // status reads the server's.
  proxy = response.statusCode() == 407;
  const char* header = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
  std::vector<std::string> values;
  const HeaderList& lines =
      response.headerLines().empty() ? response.allHeaderFields() : response.headerLines();
  for (const auto& [name, value] : lines)
    if (lowerCased(name) == lowerCased(header)) values.push_back(value);
  return parseAuthChallenges(values);
}

// Only a 401 or 407 can start an exchange; anything else, or a response with no answerable
// challenge, gives nullptr.
std::shared_ptr<HTTPAuthentication> HTTPAuthentication::fromResponse(const HTTPMessage& response) {
  if (response.statusCode() != 401 && response.statusCode() != 407) return nullptr;
  bool proxy = false;
  auto challenges = challengesOf(response, proxy);
  const AuthChallenge* best = nullptr;
  for (const auto& c : challenges) {
    int rank = schemeRank(c.scheme);
    if (rank == 2 && !isAnswerableDigest(c)) continue;
    // NTLM ranks above Digest above Basic; on a tie the first challenge wins. A Digest challenge
    // naming SHA-256 is skipped, so a Basic challenge beside it is chosen.
    if (rank > 0 && (!best || rank > schemeRank(best->scheme))) best = &c;
  }
  if (!best) return nullptr;
  auto auth = std::shared_ptr<HTTPAuthentication>(new HTTPAuthentication);
  auth->proxy_ = proxy;
  auth->scheme_ = canonicalScheme(best->scheme);
  auth->takeChallenge(*best);
  return auth;
}

// Returns false only for an NTLM token that is not a well-formed server challenge, which then
// leaves the NTLM fields and step_ as they were. An NTLM challenge without a token only records
// the challenge.
bool HTTPAuthentication::takeChallenge(const AuthChallenge& c) {
  challenge_ = c;
  if (scheme_ == "NTLM" && !c.token.empty()) {
    auto msg = base64Decode(c.token);
    // A server challenge is at least 32 bytes: signature, message type 2 at offset 8, flags at 20,
    // server challenge at 24.
    if (!msg || msg->size() < 32 || msg->compare(0, 8, kNTLMSignature) != 0 || getLE32(*msg, 8) != 2)
      return false;
    // A server that sends its target information (flag and a non-empty block) is answered with NTLMv2.
    std::string targetInfo;
    std::optional<std::uint64_t> serverTime;
    // The target information's length is at 40 and its offset at 44.
    if ((getLE32(*msg, 20) & kNTLMNegotiateTargetInfo) && msg->size() >= 48 && getLE16(*msg, 40) > 0) {
      std::size_t length = getLE16(*msg, 40), offset = getLE32(*msg, 44);
      // Written as length > size - offset so that offset + length cannot overflow.
      if (length > kNTLMMaxTargetInfo || offset > msg->size() || length > msg->size() - offset) return false;
      targetInfo = msg->substr(offset, length);
      // AV pairs: id (2 bytes), length (2), value; the list ends with an end-of-list pair.
      bool ended = false;
      for (std::size_t at = 0; !ended;) {
        // at never passes the block's end, because each pair's length is checked before stepping,
        // so these subtractions cannot wrap. A block without an end-of-list pair is refused.
        if (targetInfo.size() - at < 4) return false;
        std::uint32_t id = getLE16(targetInfo, at), n = getLE16(targetInfo, at + 2);
        if (targetInfo.size() - at - 4 < n) return false;
        if (id == kAvEOL) ended = true;
        if (id == kAvTimestamp && n == 8)
          serverTime = getLE32(targetInfo, at + 4) | (std::uint64_t{getLE32(targetInfo, at + 8)} << 32);
        at += 4 + n;
      }
    }
    // The 8-byte server challenge; step 2 lets apply send the authenticate message next.
    ntlmChallenge_ = msg->substr(24, 8);
    ntlmTargetInfo_ = std::move(targetInfo);
    ntlmServerTime_ = serverTime;
    step_ = 2;
  }
  // A new nonce restarts the nonce count, so the next answer sends nc=00000001.
  if (scheme_ == "Digest") nonceCount_ = 0;
  return true;
}

// Empty when the challenge named no realm.
std::string HTTPAuthentication::realm() const {
  auto it = challenge_.params.find("realm");
  return it == challenge_.params.end() ? std::string() : it->second;
}

// Other means the response is not part of this exchange: another proxy/server side, or no
// challenge of this scheme. When several match, the last one is used.
HTTPAuthentication::Validity HTTPAuthentication::validity(const HTTPMessage& response) {
  std::lock_guard lock(mutex_);
  bool proxy = false;
  auto challenges = challengesOf(response, proxy);
  if (proxy != proxy_) return Validity::Other;
  const AuthChallenge* same = nullptr;
  for (const auto& c : challenges)
    if (canonicalScheme(c.scheme) == scheme_) same = &c;
  if (!same) return Validity::Other;
  if (scheme_ == "NTLM") {
    // After the negotiate message, the server's challenge is taken and answered with the
    // authenticate message.
    if (step_ == 1 && !same->token.empty()) return takeChallenge(*same) ? Validity::Valid : Validity::Other;
    // A challenge after the authenticate message means the credentials were refused.
    if (step_ >= 3) return Validity::BadCredentials;
    if (step_ == 0) return Validity::Valid;
    return Validity::Other;  // negotiate sent, but no server challenge came back
  }
  // Nothing has been sent yet, so the challenge is still to be answered.
  if (step_ == 0) return Validity::Valid;
  if (scheme_ == "Digest") {
    // A fresh nonce is taken only from a challenge that could have started the exchange: a stale one
    // without a nonce, or with an algorithm other than MD5, is not answered.
    auto stale = same->params.find("stale");
    // Only a stale Digest challenge with an answerable nonce gets the credentials sent again: step
    // 0 lets the next apply answer it.
    if (stale != same->params.end() && lowerCased(stale->second) == "true" && isAnswerableDigest(*same)) {
      takeChallenge(*same);
      step_ = 0;
      return Validity::Valid;
    }
  }
  // A repeated challenge after an answer means the credentials were refused.
  return Validity::BadCredentials;
}

bool HTTPAuthentication::apply(HTTPMessage& request, const AuthCredentials& credentials) {
  std::lock_guard lock(mutex_);
  const char* header = proxy_ ? "Proxy-Authorization" : "Authorization";
  // The exchange moves on only when the answer could be set (a value with a line break cannot).
  auto answer = [&](const std::string& value, int step) {
    // On failure step_ stays put and apply returns false.
    if (!request.setHeaderFieldValue(header, value)) return false;
    step_ = step;
    return true;
  };
  if (scheme_ == "Basic") return answer(basicHeader(credentials.username, credentials.password), 1);
  if (scheme_ == "Digest") {
    const auto& p = challenge_.params;
    std::string nonce = p.count("nonce") ? p.at("nonce") : "";
    std::string r = realm();
    const core::URL& url = request.requestURL();
    // The request target as sent: path (or "/") plus query.
    std::string uri = url.path.empty() ? "/" : url.path;
    if (url.query) uri += "?" + *url.query;
    std::string qop;
    // The offered qop values are split at commas; "auth" is chosen when offered, and without a qop
    // parameter the older form without nc and cnonce is used.
    if (p.count("qop")) {
      for (const std::string& q : splitItems(p.at("qop")))
        if (lowerCased(q) == "auth") qop = "auth";
      if (qop.empty()) return false;  // only "auth-int" offered
    }
    char nc[9];
    // Eight hex digits of the incremented count: the first answer to a nonce sends "00000001".
    std::snprintf(nc, sizeof nc, "%08x", ++nonceCount_);
    std::string cnonce = randomHex(8);
    std::string response = digestResponse(credentials.username, r, credentials.password,
                                          request.requestMethod(), uri, nonce, nc, cnonce, qop);
    // Quoted-string form: quotes and backslashes get a backslash.
    auto quote = [](const std::string& s) {
      std::string out = "\"";
      for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\"";
    };
    std::string value = "Digest username=" + quote(credentials.username) + ", realm=" + quote(r) +
                        ", nonce=" + quote(nonce) + ", uri=" + quote(uri) + ", response=" + quote(response);
    // The algorithm is echoed as the server wrote it, unquoted.
    if (p.count("algorithm")) value += ", algorithm=" + p.at("algorithm");
    if (p.count("opaque")) value += ", opaque=" + quote(p.at("opaque"));
    if (!qop.empty()) value += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + quote(cnonce);
    return answer(value, 1);
  }
  // NTLM
  if (step_ < 2) return answer("NTLM " + base64Encode(ntlmType1Message()), 1);
  // With an empty user name nothing is sent and false is returned.
  if (credentials.username.empty()) return false;
  std::string nt, lm;
  if (ntlmTargetInfo_.empty()) {
    // Without target information this is NTLMv1: the same 24-byte NT response fills both fields.
    nt = lm = ntlmResponse(credentials.password, ntlmChallenge_);  // LM response: the NT response again
  } else {
    std::random_device rd;
    std::string clientChallenge(8, '\0');
    for (char& b : clientChallenge) b = static_cast<char>(rd() & 0xff);
    // The server's timestamp is used when it sent one, else the local clock.
    nt = ntlmv2Response(credentials.password, credentials.username, credentials.domain, ntlmChallenge_,
                        clientChallenge, ntlmServerTime_.value_or(windowsTimeNow()), ntlmTargetInfo_);
    // With the server's own time in its target information, no LMv2 response goes out (zeros instead).
    lm = ntlmServerTime_ ? std::string(24, '\0')
                         : lmv2Response(credentials.password, credentials.username, credentials.domain,
                                        ntlmChallenge_, clientChallenge);
  }
  std::string domain = utf16le(credentials.domain);
  std::string user = utf16le(credentials.username);
  std::string host = utf16le("VARDO");
  // A 64-byte header: signature, message type 3 at 8, six security buffers (length, length again,
  // offset) at 12 to 52, flags at 60. The payloads follow in the same order.
  std::string msg(64, '\0');
  msg.replace(0, 8, kNTLMSignature);
  putLE32(msg, 8, 3);
  std::size_t offset = 64;
  // Offsets count from 64 in order. With 24-byte v1 responses, lm is at 64, nt at 88 and the
  // domain at 112.
  auto secbuf = [&](std::size_t at, const std::string& data) {
    putLE16(msg, at, static_cast<std::uint32_t>(data.size()));
    putLE16(msg, at + 2, static_cast<std::uint32_t>(data.size()));
    putLE32(msg, at + 4, static_cast<std::uint32_t>(offset));
    offset += data.size();
  };
  secbuf(12, lm);
  secbuf(20, nt);
  secbuf(28, domain);
  secbuf(36, user);
  secbuf(44, host);
  // The empty session key buffer gets the offset just past all payloads.
  secbuf(52, "");
  putLE32(msg, 60, 0x00008201);  // Unicode, NTLM, always sign
  msg += lm + nt + domain + user + host;
  // Step 3 makes a later challenge of this scheme count as refused credentials.
  return answer("NTLM " + base64Encode(msg), 3);
}

// "user:password" in Base64: "a" and "b" give "Basic YTpi".
std::string HTTPAuthentication::basicHeader(std::string_view user, std::string_view password) {
  std::string text(user);
  text += ':';
  text += password;
  return "Basic " + base64Encode(text);
}

// HA1 = MD5(user:realm:password) and HA2 = MD5(method:uri), in hex. Without qop the response is
// MD5(HA1:nonce:HA2); with qop, nc, cnonce and qop go between nonce and HA2.
std::string HTTPAuthentication::digestResponse(const std::string& user, const std::string& realm,
                                               const std::string& password, const std::string& method,
                                               const std::string& uri, const std::string& nonce,
                                               const std::string& nc, const std::string& cnonce,
                                               const std::string& qop) {
  std::string ha1 = md5hex(user + ":" + realm + ":" + password);
  std::string ha2 = md5hex(method + ":" + uri);
  if (qop.empty()) return md5hex(ha1 + ":" + nonce + ":" + ha2);
  return md5hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

// 32 bytes: signature, message type 1, flags at 12, then empty domain and workstation buffers
// whose offsets at 20 and 28 point past the header.
std::string HTTPAuthentication::ntlmType1Message() {
  std::string msg(32, '\0');
  msg.replace(0, 8, kNTLMSignature);
  putLE32(msg, 8, 1);
  putLE32(msg, 12, 0x00008207);  // Unicode, OEM, request target, NTLM, always sign
  putLE32(msg, 20, 32);          // empty domain and workstation, offsets past the header
  putLE32(msg, 28, 32);
  return msg;
}

// The 16-byte MD4 of the UTF-16LE password is zero-padded to 21 bytes. Each of its three 7-byte
// parts is a DES key encrypting the 8-byte challenge, giving 24 bytes. A challenge shorter than 8
// bytes is zero-padded.
std::string HTTPAuthentication::ntlmResponse(const std::string& password, const std::string& challenge) {
  std::string pw = utf16le(password);
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, pw.size(), reinterpret_cast<const std::uint8_t*>(pw.data()));
  std::uint8_t key[21] = {};
  md4_digest(&ctx, MD4_DIGEST_SIZE, key);
  std::uint8_t data[8] = {};
  std::copy_n(challenge.begin(), std::min<std::size_t>(8, challenge.size()), data);
  std::string out(24, '\0');
  for (int i = 0; i < 3; ++i)
    desEncrypt7(key + 7 * i, data, reinterpret_cast<std::uint8_t*>(out.data()) + 8 * i);
  return out;
}

std::string HTTPAuthentication::ntlmv2Key(const std::string& password, const std::string& user,
                                          const std::string& domain) {
  // Only the user name is upper-cased; the domain is used as given.
  return hmacMD5(md4Of(utf16le(password)), utf16le(upperUtf8(user) + domain));
}

std::string HTTPAuthentication::ntlmv2Response(const std::string& password, const std::string& user,
                                               const std::string& domain, const std::string& serverChallenge,
                                               const std::string& clientChallenge, std::uint64_t time,
                                               const std::string& targetInfo) {
  // The blob: this 8-byte header, the 8-byte little-endian time, the 8-byte client challenge, 4
  // zero bytes, the target information, then 4 more zero bytes.
  std::string blob("\x01\x01\0\0\0\0\0\0", 8);
  for (int i = 0; i < 8; ++i) blob += static_cast<char>((time >> (8 * i)) & 0xff);
  blob += clientChallenge.substr(0, 8);
  blob.resize(24, '\0');  // a short client challenge is padded
  blob.append(4, '\0');
  blob += targetInfo;
  blob.append(4, '\0');
  std::string proof = hmacMD5(ntlmv2Key(password, user, domain), serverChallenge + blob);
  // A 16-byte proof plus the 32-byte fixed part of the blob: 48 bytes plus the target
  // information's length.
  return proof + blob;
}

std::string HTTPAuthentication::lmv2Response(const std::string& password, const std::string& user,
                                             const std::string& domain, const std::string& serverChallenge,
                                             const std::string& clientChallenge) {
  // 16-byte MAC plus the 8-byte client challenge: 24 bytes.
  return hmacMD5(ntlmv2Key(password, user, domain), serverChallenge + clientChallenge) + clientChallenge;
}

// Each 3 bytes become 4 characters. A trailing single byte gives 2 characters and "==", two bytes
// give 3 and "="; an empty input gives an empty string.
std::string HTTPAuthentication::base64Encode(std::string_view in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                      (static_cast<unsigned char>(in[i + 1]) << 8) | static_cast<unsigned char>(in[i + 2]);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += t[v & 63];
  }
  if (i + 1 == in.size()) {
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    std::uint32_t v =
        (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += t[v >> 18];
    out += t[(v >> 12) & 63];
    out += t[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Reads 6 bits per character and emits a byte whenever 8 are gathered; leftover bits are dropped.
// Decoding stops at the first '=', so padding is optional. Any character outside the alphabet,
// whitespace included, gives nullopt. "TQ==" gives "M"; an empty input gives an empty string, not
// nullopt.
std::optional<std::string> HTTPAuthentication::base64Decode(std::string_view in) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace net
