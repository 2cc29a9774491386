/*
 * Formats and parses dates against patterns of repeated letters such as "yyyy-MM-dd HH:mm", in the
 * process's local time zone or at a fixed offset from GMT. Both directions tokenize the pattern
 * into letter runs and literal text and walk them in order: format turns the date into calendar
 * fields with partsOf and writes each field, while parse reads each field off the text into
 * DateParts and turns them back into a date with dateOf, which refuses out-of-range fields. Local
 * zones go through the C library's localtime_r and mktime; fixed zones add or subtract their
 * offset around gmtime_r and timegm. Month, weekday and AM/PM names are written in English only;
 * parsing also accepts 上午 and 下午.
 */
#include "platform/core/DateFormatter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/core/Text.h"

namespace core {

// ---------------------------------------------------------------------------------------------------
// TimeZone

TimeZone TimeZone::local() { return TimeZone(); }

// A fixed zone ignores the date and daylight saving: secondsFromGMT returns this offset for every
// date.
TimeZone TimeZone::fixed(int secondsFromGMT) {
  TimeZone z;
  z.local_ = false;
  z.offset_ = secondsFromGMT;
  return z;
}

// Listed names map to whole-hour offsets; otherwise "GMT" or "UTC" followed by a sign and one to
// four digits, colons ignored. "UTC+0530" gives digits "0530", 5 hours and 30 minutes, so 19800
// seconds; a name neither listed nor carrying such a prefix gives nullopt.
std::optional<TimeZone> TimeZone::named(std::string_view name) {
  struct Named {
    const char* name;
    int hours;
  };
  static const Named table[] = {
      {"UTC", 0},         {"GMT", 0},           {"Etc/UTC", 0},
      {"Etc/GMT", 0},     {"Asia/Shanghai", 8}, {"Asia/Chongqing", 8},
      {"Asia/Harbin", 8}, {"PRC", 8},           {"Asia/Hong_Kong", 8},
      {"Asia/Taipei", 8}, {"Asia/Macau", 8},    {"Asia/Singapore", 8},
      {"Asia/Tokyo", 9},  {"Asia/Seoul", 9},
  };
  for (const auto& n : table) {
    if (name == n.name) return fixed(n.hours * 3600);
  }
  // "GMT+8", "UTC-05", "GMT+08:00", "UTC+0800"
  for (std::string_view prefix : {"GMT", "UTC"}) {
    if (!hasPrefix(name, prefix) || name.size() < prefix.size() + 2) continue;
    std::string_view rest = name.substr(prefix.size());
    const int sign = rest[0] == '+' ? 1 : rest[0] == '-' ? -1 : 0;
    if (sign == 0) return std::nullopt;
    rest.remove_prefix(1);
    std::string digits;
    for (char c : rest) {
      if (c == ':') continue;
      if (c < '0' || c > '9') return std::nullopt;
      digits += c;
    }
    int hours = 0, minutes = 0;
    if (digits.size() == 1 || digits.size() == 2) {
      hours = std::stoi(digits);
    } else if (digits.size() == 3 || digits.size() == 4) {
      hours = std::stoi(digits.substr(0, digits.size() - 2));
      minutes = std::stoi(digits.substr(digits.size() - 2));
    } else {
      return std::nullopt;
    }
    // "GMT+19" and "UTC+0860" are refused here.
    if (hours > 18 || minutes > 59) return std::nullopt;
    return fixed(sign * (hours * 3600 + minutes * 60));
  }
  return std::nullopt;
}

// A local zone asks the C library for the offset in effect at that instant, so it changes across
// daylight-saving boundaries; the fractional seconds are dropped first.
int TimeZone::secondsFromGMT(Date at) const {
  if (!local_) return offset_;
  std::time_t t = static_cast<std::time_t>(std::floor(at.secondsSince1970));
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

// ---------------------------------------------------------------------------------------------------
// Calendar fields

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m counts from 1 and must be 1 to 12.
int daysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

const char* const kMonthsShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kMonthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDaysShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kDaysLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// One token of a pattern: a letter with its repeat count and the run's text, or letter 0 with the
// literal text gathered so far.
struct Element {
  char letter = 0;  // 0: literal text
  int count = 0;
  std::string text;
};

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Quoted text is literal, '' stands for one quote inside or outside quotes, other non-letters are
// literal, and each run of one letter becomes one element; neighbouring literal pieces merge into
// one element. "yyyy'T'HH" gives y×4, the literal "T" and H×2; an unclosed quote makes the rest of
// the pattern literal.
std::vector<Element> tokenize(std::string_view p) {
  std::vector<Element> out;
  auto literal = [&](std::string_view s) {
    if (out.empty() || out.back().letter != 0) out.push_back(Element{});
    out.back().text += s;
  };
  std::size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\'') {
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        literal("'");
        i += 2;
        continue;
      }
      ++i;
      while (i < p.size()) {
        if (p[i] == '\'') {
          if (i + 1 < p.size() && p[i + 1] == '\'') {
            literal("'");
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal(p.substr(i, 1));
        ++i;
      }
    } else if (isPatternLetter(c)) {
      std::size_t j = i;
      while (j < p.size() && p[j] == c) ++j;
      out.push_back(Element{c, static_cast<int>(j - i), std::string(p.substr(i, j - i))});
      i = j;
    } else {
      literal(p.substr(i, 1));
      ++i;
    }
  }
  return out;
}

// M is numeric only as M or MM; MMM and longer are month names.
bool isNumeric(const Element& e) {
  switch (e.letter) {
    case 'y':
    case 'd':
    case 'H':
    case 'h':
    case 'm':
    case 's':
    case 'S':
      return true;
    case 'M':
      return e.count <= 2;
    default:
      return false;
  }
}

// Zero-pads the absolute value to the width and puts the sign in front: padded(-5, 3) is "-005".
// Longer values are never cut, so padded(2024, 2) stays "2024".
std::string padded(long long v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

// Matches one of the names (case-insensitively) at text[i]; longest first. Returns the index or -1.
int matchName(std::string_view text, std::size_t& i, const char* const* names, int count) {
  // The cursor moves only on a match; with no match it stays put and -1 comes back.
  int best = -1;
  std::size_t bestLen = 0;
  for (int k = 0; k < count; ++k) {
    std::string_view n(names[k]);
    if (n.size() > bestLen && equalsIgnoringCase(text.substr(i, n.size()), n)) {
      best = k;
      bestLen = n.size();
    }
  }
  if (best >= 0) i += bestLen;
  return best;
}

// The calendar fields as the C library's broken-down time (no daylight-saving flag).
std::tm brokenDownTime(const DateParts& p) {
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  return tm;
}

}  // namespace

// Splitting off the floor keeps the fraction in [0, 1) for instants before 1970 too: -0.25 gives
// whole -1 and fraction 0.75, which is 23:59:59.75 in UTC. For a fixed zone the offset is added to
// the instant and the result is broken down as UTC.
DateParts DateFormatter::partsOf(Date date, const TimeZone& zone) {
  const double whole = std::floor(date.secondsSince1970);
  DateParts p;
  p.fraction = date.secondsSince1970 - whole;
  std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  if (zone.isLocal()) {
    localtime_r(&t, &tm);
  } else {
    t += zone.secondsFromGMT(date);
    gmtime_r(&t, &tm);
  }
  p.year = tm.tm_year + 1900;
  p.month = tm.tm_mon + 1;
  p.day = tm.tm_mday;
  p.hour = tm.tm_hour;
  p.minute = tm.tm_min;
  p.second = tm.tm_sec;
  p.weekday = tm.tm_wday;
  return p;
}

// Fields are checked first, the day against its month's length (30 February fails; 29 February
// only in leap years). Local time goes through mktime with tm_isdst -1 so the library decides
// daylight saving; a fixed zone subtracts its offset from the UTC seconds, so 2024-01-01 00:00 at
// +8 hours gives 1704067200 − 28800.
std::optional<Date> DateFormatter::dateOf(const DateParts& p, const TimeZone& zone) {
  if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
      p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
      p.second < 0 || p.second > 59 || p.fraction < 0 || p.fraction >= 1)
    return std::nullopt;
  double seconds;
  if (zone.isLocal()) {
    std::tm tm = brokenDownTime(p);
    tm.tm_isdst = -1;
    seconds = static_cast<double>(std::mktime(&tm));
  } else {
    seconds = utcSecondsOf(p) - zone.secondsFromGMT(Date{});
  }
  return Date{seconds + p.fraction};
}

double DateFormatter::utcSecondsOf(const DateParts& p) {
  std::tm tm = brokenDownTime(p);
  return static_cast<double>(timegm(&tm));
}

DateFormatter::DateFormatter(std::string pattern, TimeZone zone)
    : pattern_(std::move(pattern)), zone_(zone) {}

std::string DateFormatter::format(Date date) const {
  const DateParts p = partsOf(date, zone_);
  std::string out;
  for (const Element& e : tokenize(pattern_)) {
    switch (e.letter) {
      case 0:
        out += e.text;
        break;
      case 'y':
        // yy writes the last two digits (2024 gives "24"); any other count pads the full year, so
        // "y" gives "2024" and "yyyyy" gives "02024".
        out += e.count == 2 ? padded(p.year % 100, 2) : padded(p.year, e.count);
        break;
      case 'M':
        out += e.count <= 2 ? padded(p.month, e.count)
                            : (e.count == 3 ? kMonthsShort[p.month - 1] : kMonthsLong[p.month - 1]);
        break;
      case 'd':
        out += padded(p.day, e.count);
        break;
      case 'H':
        out += padded(p.hour, e.count);
        break;
      case 'h':
        // Hour 0 and hour 12 both write 12, so "h a" at 00:30 writes "12 AM".
        out += padded(p.hour % 12 == 0 ? 12 : p.hour % 12, e.count);
        break;
      case 'm':
        out += padded(p.minute, e.count);
        break;
      case 's':
        out += padded(p.second, e.count);
        break;
      // The fraction gets as many digits as there are S letters, only the first nine of them
      // significant and the rest zeros; SSS on .1234 gives floor(123.4 + slack) = 123. v is capped
      // below scale, so the slack cannot turn .9999 into "1000".
      case 'S': {
        const int width = std::min(e.count, 9);
        const long long scale = static_cast<long long>(std::pow(10, width));
        // Far from 1970 a date's seconds keep the fraction only to a few units in their last place: the
        // ".15" parsed into year 8122 is held as .14996…, and is still 150 milliseconds.
        const double slack =
            std::max(1e-6, std::ldexp(std::fabs(date.secondsSince1970), -50) * static_cast<double>(scale));
        long long v = static_cast<long long>(std::floor(p.fraction * static_cast<double>(scale) + slack));
        if (v >= scale) v = scale - 1;
        out += padded(v, width);
        out.append(static_cast<std::size_t>(e.count - width), '0');
        break;
      }
      case 'a':
        out += p.hour < 12 ? "AM" : "PM";
        break;
      case 'E':
        out += e.count <= 3 ? kDaysShort[p.weekday] : kDaysLong[p.weekday];
        break;
      default:
        out += e.text;
        break;  // letters without a meaning here are written as they stand
    }
  }
  return out;
}

// Literal text must match exactly and named fields case-insensitively, and the whole text must be
// used up. Fields are first collected, and the two-digit year and the 12-hour clock are only
// resolved after the loop, since the AM/PM mark may come after the hour.
std::optional<Date> DateFormatter::parse(std::string_view text) const {
  const std::vector<Element> elements = tokenize(pattern_);
  DateParts p;
  int hour12 = -1, pm = -1, year2 = -1;
  std::size_t i = 0;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const Element& e = elements[k];
    if (e.letter == 0 || !(isNumeric(e) || e.letter == 'M' || e.letter == 'a' || e.letter == 'E')) {
      const std::string& lit = e.text;  // literal text, or letters without a meaning here
      if (text.substr(i, lit.size()) != lit) return std::nullopt;
      i += lit.size();
      continue;
    }
    if (isNumeric(e)) {
      // Inside a run of numeric fields with no text between them, each takes exactly its width.
      const bool adjacent =
          (k + 1 < elements.size() && isNumeric(elements[k + 1])) || (k > 0 && isNumeric(elements[k - 1]));
      std::size_t minDigits = 1, maxDigits = 2;
      if (e.letter == 'y') maxDigits = e.count == 2 ? 2 : 4;
      if (e.letter == 'S') maxDigits = 9;
      // yy always takes exactly two digits, adjacent or not.
      if (adjacent || (e.letter == 'y' && e.count == 2))
        minDigits = maxDigits = static_cast<std::size_t>(e.count);
      if (e.letter == 'y' && e.count > 4 && !adjacent) maxDigits = static_cast<std::size_t>(e.count);
      // No field reads more digits than its value can hold ("yyyyyyyyyyyyyyyyyyyy" of twenty 4s).
      maxDigits = std::min<std::size_t>(maxDigits, 18);
      std::size_t n = 0;
      long long v = 0;
      while (n < maxDigits && i + n < text.size() && text[i + n] >= '0' && text[i + n] <= '9') {
        v = v * 10 + (text[i + n] - '0');
        ++n;
      }
      if (n < minDigits) return std::nullopt;
      const std::string_view digits = text.substr(i, n);
      i += n;
      switch (e.letter) {
        case 'y':
          if (e.count == 2) {
            year2 = static_cast<int>(v);
          } else {
            p.year = static_cast<int>(v);
          }
          break;
        case 'M':
          p.month = static_cast<int>(v);
          break;
        case 'd':
          p.day = static_cast<int>(v);
          break;
        case 'H':
          p.hour = static_cast<int>(v);
          break;
        case 'h':
          hour12 = static_cast<int>(v);
          break;
        case 'm':
          p.minute = static_cast<int>(v);
          break;
        case 's':
          p.second = static_cast<int>(v);
          break;
        case 'S':
          // The fraction is scaled by the number of digits read: "5" gives 0.5 and "05" gives
          // 0.05.
          p.fraction = static_cast<double>(v) / std::pow(10.0, static_cast<double>(digits.size()));
          break;
      }
      continue;
    }
    if (e.letter == 'M') {
      int m = matchName(text, i, kMonthsLong, 12);
      if (m < 0) m = matchName(text, i, kMonthsShort, 12);
      if (m < 0) return std::nullopt;
      p.month = m + 1;
    } else if (e.letter == 'a') {
      static const char* const marks[] = {"AM", "PM", "上午", "下午"};
      int m = matchName(text, i, marks, 4);
      if (m < 0) return std::nullopt;
      // AM and 上午 give 0, PM and 下午 give 1.
      pm = m % 2;
    } else if (e.letter == 'E') {
      int d = matchName(text, i, kDaysLong, 7);
      if (d < 0) d = matchName(text, i, kDaysShort, 7);
      // The weekday name is only consumed; the date comes from the other fields.
      if (d < 0) return std::nullopt;
    }
  }
  if (i != text.size()) return std::nullopt;
  // If now falls in year 2024, the window is 1945 to 2044: "30" gives 2030, "44" gives 2044, "45"
  // gives 1945 and "99" gives 1999.
  if (year2 >= 0) {
    // Two-digit years fall within 80 years before and 20 years after now.
    const int thisYear = partsOf(Date::now(), zone_).year;
    int y = thisYear - thisYear % 100 + year2;
    if (y > thisYear + 20) y -= 100;
    if (y <= thisYear - 80) y += 100;
    p.year = y;
  }
  // 12 AM gives hour 0, 12 PM gives 12 and 3 PM gives 15; with no mark in the text the hour is
  // read as AM, and an h field overrides an H field.
  if (hour12 >= 0) {
    if (hour12 < 1 || hour12 > 12) return std::nullopt;
    p.hour = hour12 % 12 + (pm == 1 ? 12 : 0);
  }
  return dateOf(p, zone_);
}

// Builds a throwaway formatter with the constructor's default zone for one call.
std::string DateFormatter::format(Date date, std::string_view pattern) {
  return DateFormatter(std::string(pattern)).format(date);
}

std::optional<Date> DateFormatter::parse(std::string_view text, std::string_view pattern) {
  return DateFormatter(std::string(pattern)).parse(text);
}

}  // namespace core
