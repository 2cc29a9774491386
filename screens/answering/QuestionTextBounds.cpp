#include "screens/answering/QuestionTextBounds.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isFormatting(std::string_view tag) {
  return oneOf(tag, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                     "u"});
}

// Elements whose content the tokenizer reads as text up to their end tag.
bool isRawText(std::string_view tag) {
  return oneOf(tag, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"});
}

// Elements an end tag of a formatting element inside them does not reach.
bool isScopeBoundary(std::string_view tag) {
  return oneOf(tag, {"applet", "caption", "marquee", "object", "table", "td", "th", "template", "svg", "math"});
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

// A formatting element the parser keeps in its list to make again (its tag and attributes as written),
// and how many scope boundaries were open when it came.
struct Active {
  std::string tag;
  std::string_view attributes;
  std::size_t boundaries = 0;
};

// More formatting elements left open at once than any question's text has: a text that passes it is cut.
constexpr std::size_t kMaxOpenFormatting = 1000;

class Reader {
 public:
  Reader(std::string_view in, std::size_t maxBytes, std::size_t maxElements)
      : in_(in), maxBytes_(maxBytes), maxElements_(maxElements) {}

  BoundedText run() {
    std::size_t at = 0;
    while (at < in_.size() && !out_.cut) at = step(at);
    escapeDeclarations();
    out_.elements = elements_;
    return std::move(out_);
  }

 private:
  // Reads the token at `at`, writes what the page gets of it; the place after it.
  std::size_t step(std::size_t at) {
    if (in_[at] != '<') return text(at, in_.find('<', at));
    if (at + 1 >= in_.size()) return text(at, in_.size());
    const char next = in_[at + 1];
    if (isAlpha(next)) return tag(at, false);
    if (next == '/') {
      if (at + 2 >= in_.size()) return text(at, in_.size());  // "</" at the end is text
      if (isAlpha(in_[at + 2])) return tag(at, true);
      if (in_[at + 2] == '>') return at + 3;  // "</>" is nothing
      return skipTo(at, '>');                  // a bogus comment
    }
    if (next == '!') return declaration(at);
    if (next == '?') return skipTo(at, '>');  // a processing instruction: a bogus comment
    return text(at, in_.find('<', at + 1));
  }

  // Text from `from` to `to` (npos: the end).
  std::size_t text(std::size_t from, std::size_t to) {
    if (to == std::string_view::npos) to = in_.size();
    if (from == to) return to;
    reconstruct();
    write(in_.substr(from, to - from), true);
    return to;
  }

  std::size_t skipTo(std::size_t at, char end) {
    const std::size_t found = in_.find(end, at);
    return found == std::string_view::npos ? in_.size() : found + 1;
  }

  // "<!": a comment, a CDATA section, a doctype or a bogus comment; none is written (a section in svg or
  // math is written as its text).
  std::size_t declaration(std::size_t at) {
    if (in_.substr(at, 4) == "<!--") return comment(at + 4);
    if (in_.substr(at, 9) == "<![CDATA[") {
      if (foreign_ == 0) return skipTo(at, '>');
      const std::size_t end = in_.find("]]>", at + 9);
      const std::size_t stop = end == std::string_view::npos ? in_.size() : end;
      std::string escaped;
      for (const char c : in_.substr(at + 9, stop - at - 9)) {
        if (c == '<')
          escaped += "&lt;";
        else if (c == '&')
          escaped += "&amp;";
        else
          escaped += c;
      }
      reconstruct();
      write(escaped, true);
      return end == std::string_view::npos ? in_.size() : end + 3;
    }
    return skipTo(at, '>');
  }

  // A comment's content begins at `at`; it ends at "-->", "--!>", or at once with ">" or "->".
  std::size_t comment(std::size_t at) {
    if (at < in_.size() && in_[at] == '>') return at + 1;
    if (in_.substr(at, 2) == "->") return at + 2;
    for (std::size_t i = at; i < in_.size(); ++i) {
      if (in_[i] != '-' || i + 2 >= in_.size() || in_[i + 1] != '-') continue;
      if (in_[i + 2] == '>') return i + 3;
      if (in_[i + 2] == '!' && i + 3 < in_.size() && in_[i + 3] == '>') return i + 4;
    }
    return in_.size();
  }

  // A start or end tag at `at` ("<" or "</" and a letter), read through its attributes as the tokenizer
  // reads them. A tag the text does not finish is left out.
  std::size_t tag(std::size_t at, bool end) {
    std::size_t i = at + (end ? 2 : 1);
    std::string name;
    while (i < in_.size() && !isSpace(in_[i]) && in_[i] != '/' && in_[i] != '>') name += lower(in_[i++]);
    const std::size_t attributesAt = i;
    const std::size_t close = tagEnd(i);
    if (close == std::string_view::npos) return in_.size();
    const bool selfClosing = close > at && in_[close - 1] == '/';
    const std::string_view whole = in_.substr(at, close + 1 - at);
    hidden(whole.substr(1));
    if (end)
      endTag(name);
    else
      startTag(name, in_.substr(attributesAt, close - attributesAt), selfClosing);
    std::size_t after = close + 1;
    // (A start tag's "/>" does not end an HTML element: raw text follows all the same.)
    std::string_view content;
    if (!end && foreign_ == 0 && (isRawText(name) || name == "plaintext")) {
      const std::size_t stop = name == "plaintext" ? std::string_view::npos : rawTextEnd(after, name);
      const std::size_t to = stop == std::string_view::npos ? in_.size() : stop;
      content = in_.substr(after, to - after);
      hidden(content);
      after = to;
    }
    if (out_.cut) return in_.size();
    write(whole, false);
    write(content, true);
    return after;
  }

  // Where the tag whose attributes begin at `i` ends (its ">"), as the tokenizer's attribute states read
  // it: quotes only count as such where a value begins.
  std::size_t tagEnd(std::size_t i) const {
    enum { BeforeName, Name, AfterName, BeforeValue, Unquoted, AfterQuoted } state = BeforeName;
    while (i < in_.size()) {
      const char c = in_[i];
      switch (state) {
        case BeforeName:
        case AfterQuoted:
          if (c == '>') return i;
          if (!isSpace(c) && c != '/') state = Name;
          break;
        case Name:
          if (c == '>') return i;
          if (c == '=') state = BeforeValue;
          else if (isSpace(c)) state = AfterName;
          else if (c == '/') state = BeforeName;
          break;
        case AfterName:
          if (c == '>') return i;
          if (c == '=') state = BeforeValue;
          else if (c == '/') state = BeforeName;
          else if (!isSpace(c)) state = Name;
          break;
        case BeforeValue:
          if (c == '>') return i;
          if (c == '"' || c == '\'') {
            const std::size_t quote = in_.find(c, i + 1);
            if (quote == std::string_view::npos) return quote;
            i = quote;
            state = AfterQuoted;
          } else if (!isSpace(c)) {
            state = Unquoted;
          }
          break;
        case Unquoted:
          if (c == '>') return i;
          if (isSpace(c)) state = BeforeName;
          break;
      }
      ++i;
    }
    return std::string_view::npos;
  }

  // Where the raw text of `name` that begins at `from` ends: its end tag ("</name" and a space, "/" or
  // ">").
  std::size_t rawTextEnd(std::size_t from, const std::string& name) const {
    for (std::size_t i = in_.find("</", from); i != std::string_view::npos; i = in_.find("</", i + 2)) {
      const std::size_t after = i + 2 + name.size();
      if (startsWithNoCase(in_, i + 2, name) &&
          (after >= in_.size() || isSpace(in_[after]) || in_[after] == '/' || in_[after] == '>'))
        return i;
    }
    return std::string_view::npos;
  }

  void startTag(const std::string& name, std::string_view attributes, bool selfClosing) {
    reconstruct();
    count(oneOf(name, {"td", "th", "tr"}) ? 2 : 1);
    if (name == "svg" || name == "math") {
      if (!selfClosing) ++foreign_;
    }
    if (isScopeBoundary(name) && !selfClosing) boundaries_.push_back(name);
    if (isFormatting(name)) {
      // At most three alike (same tag and attributes) after the others, as the parser keeps them.
      int alike = 0;
      for (auto it = active_.rbegin(); it != active_.rend(); ++it)
        if (it->tag == name && it->attributes == attributes && ++alike == 3) {
          active_.erase(std::next(it).base());
          break;
        }
      active_.push_back({name, attributes, boundaries_.size()});
      if (active_.size() > kMaxOpenFormatting) out_.cut = true;
    } else {
      displaced_ = true;  // it may close elements around the open formatting ones
    }
  }

  void endTag(const std::string& name) {
    if ((name == "svg" || name == "math") && foreign_ > 0) --foreign_;
    if (isScopeBoundary(name) && std::find(boundaries_.begin(), boundaries_.end(), name) != boundaries_.end()) {
      const auto found = std::find(boundaries_.rbegin(), boundaries_.rend(), name);
      if (found != boundaries_.rend()) boundaries_.erase(std::next(found).base(), boundaries_.end());
    }
    if (isFormatting(name)) {
      // The parser lets go of the last one of its kind, unless a boundary opened after it stands between.
      for (auto it = active_.rbegin(); it != active_.rend(); ++it) {
        if (it->tag != name) continue;
        if (it->boundaries >= boundaries_.size()) active_.erase(std::next(it).base());
        break;
      }
    } else {
      displaced_ = true;
    }
  }

  // Where the parser makes the open formatting elements again (before a text or a start tag, once
  // elements around them closed): each counts.
  void reconstruct() {
    if (!displaced_) return;
    displaced_ = false;
    count(active_.size());
  }

  // What a token holds beyond its first "<" that another reading could take for tags (a quoted value,
  // raw text): each "<" there may be a place where the parser makes the open formatting elements again,
  // and a formatting tag there one more of them, for good.
  void hidden(std::string_view bytes) {
    for (std::size_t i = bytes.find('<'); i != std::string_view::npos; i = bytes.find('<', i + 1)) {
      count(active_.size() + hiddenFormatting_);
      std::size_t j = i + 1;
      if (j < bytes.size() && bytes[j] == '/') ++j;
      std::string name;
      while (j < bytes.size() && isAlpha(bytes[j]) && name.size() < 8) name += lower(bytes[j++]);
      if (i + 1 < bytes.size() && bytes[i + 1] != '/' && isFormatting(name)) ++hiddenFormatting_;
    }
    if (hiddenFormatting_ > 0 && displaced_) count(hiddenFormatting_);
  }

  // Counts `n` more elements; a text that passes the limit is cut before them.
  void count(std::size_t n) {
    if (out_.cut) return;
    if (n > maxElements_ - elements_) {
      out_.cut = true;
      return;
    }
    elements_ += n;
  }

  // Writes `bytes` (a text when `divisible`: cut between two characters, never inside a character
  // reference, where the bytes run out).
  void write(std::string_view bytes, bool divisible) {
    if (out_.cut) return;
    if (out_.text.size() + bytes.size() <= maxBytes_) {
      out_.text.append(bytes);
      return;
    }
    out_.cut = true;
    if (!divisible) return;
    std::size_t room = maxBytes_ - out_.text.size();
    while (room > 0 && (static_cast<unsigned char>(bytes[room]) & 0xC0) == 0x80) --room;
    const std::size_t amp = bytes.substr(0, room).rfind('&');
    if (amp != std::string_view::npos && bytes.substr(amp, room - amp).find(';') == std::string_view::npos &&
        room - amp < 40)
      room = amp;
    out_.text.append(bytes.substr(0, room));
  }

  // What is written holds no "<!", "<?" or "</" and another sign than a letter or ">", wherever the
  // page's parser reads it (a quoted value, raw text, the joint of two pieces written): none can begin a
  // comment there. Each such "<" is written "&lt;", which reads as "<" in values and in a text box, the
  // places where it can stand in a text that the reading above took whole.
  void escapeDeclarations() {
    std::string& t = out_.text;
    std::string escaped;
    std::size_t from = 0;
    for (std::size_t i = t.find('<'); i != std::string::npos; i = t.find('<', i + 1)) {
      const char next = i + 1 < t.size() ? t[i + 1] : '\0';
      const bool opens = next == '!' || next == '?' ||
                         (next == '/' && i + 2 < t.size() && !isAlpha(t[i + 2]) && t[i + 2] != '>');
      if (!opens) continue;
      escaped.append(t, from, i - from);
      escaped += "&lt;";
      from = i + 1;
    }
    if (from == 0) return;
    escaped.append(t, from, std::string::npos);
    t = std::move(escaped);
  }

  std::string_view in_;
  std::size_t maxBytes_, maxElements_;
  BoundedText out_;
  std::size_t elements_ = 0;
  std::vector<Active> active_;
  std::vector<std::string> boundaries_;
  std::size_t hiddenFormatting_ = 0;
  int foreign_ = 0;
  bool displaced_ = false;
};

}  // namespace

BoundedText QuestionTextBounds::bound(std::string_view html, std::size_t maxBytes, std::size_t maxElements) {
  // The "&lt;" written for declarations may take the text past `maxBytes`: then it is read again with
  // less room, as often as that takes (each time with room for fewer of them).
  std::size_t room = maxBytes;
  BoundedText first;
  for (;;) {
    first = Reader(html, room, maxElements).run();
    if (first.text.size() <= maxBytes) break;
    const std::size_t over = first.text.size() - maxBytes;
    room = room > over ? room - over : 0;
  }
  // What is left out can join two pieces into a tag ("<" before a comment, "b>" after it): the text as
  // written is read once more, and its own count (and cut) is the one that holds.
  BoundedText bounded = Reader(first.text, maxBytes, maxElements).run();
  bounded.cut = bounded.cut || first.cut;
  return bounded;
}
