/*
 * Builds the screen-reader outline of a question page from the question record, following the
 * controls QuestionPageBuilder writes: each option, box and tool item carries a script that clicks
 * the page control with the matching id, name or value. Texts pass through withoutPictures, which
 * lifts image markers and <img> tags out and reads the rest with markupText. One picture counter
 * runs over the whole page, so uncaptioned pictures are numbered in reading order. markupText
 * drops tags, decodes character references into UTF-8 through appendUtf8 and collapses white
 * space.
 */
#include "screens/answering/QuestionOutline.h"

#include <algorithm>
#include <cctype>
#include <vector>
#include <cstdint>
#include <cstdlib>

#include "model/AnsweringMode.h"
#include "platform/core/Regex.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionChoices.h"

namespace {

using Item = ui::PageOutlineItem;
using Role = ui::PageOutlineItem::Role;

// The same type codes QuestionPageBuilder::stepsFor maps to radio, checkbox and text reply areas;
// any other type gets neither options nor an answer box.
bool isSingle(std::string_view type) { return type == "ATEST" || type == "BTEST" || type == "PDTEST"; }
bool isMultiple(std::string_view type) { return type == "A3TEST" || type == "XTEST"; }
bool isFreeText(std::string_view type) { return type == "JDTEST" || type == "TKTEST"; }

// Encodes one code point as UTF-8; 0, surrogates and values past U+10FFFF become U+FFFD, so a
// clamped reference of 0x110000 still yields a valid character. Example: 0xE9 gives 0xC3 (0xC0 |
// 0xE9 >> 6) then 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t c) {
  if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A click on the page's own control whose `attribute` is `value`.
std::string clickOwn(std::string_view attribute, std::string_view value) {
  // The script does nothing when the page has not defined vdOwn. It takes the first listed control
  // whose attribute equals the value and clicks it only when it is not disabled, so a marked
  // option ignores activation as it ignores taps. Both strings are escaped for the quoted script
  // literals.
  return "(function(){if(typeof vdOwn=='undefined')return;var e=vdOwn.filter(function(x){return "
         "x.getAttribute('" +
         javaScriptEscaped(attribute) + "')==='" + javaScriptEscaped(value) +
         "';})[0];if(e&&!e.disabled)e.click();})()";
}

Item itemOf(Role role, std::string name) {
  Item item;
  item.role = role;
  item.name = std::move(name);
  return item;
}

Item text(std::string name) { return itemOf(Role::Text, std::move(name)); }

// Only `text` is lowered, so `prefix` must already be lower case ("img", "alt", "title"). Callers
// keep `at` no greater than the size, so the subtraction cannot wrap.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
  return true;
}

// The value of attribute `name` in the tag text `tag` ("" when it has none).
std::string attribute(std::string_view tag, std::string_view name) {
  // A hit counts only at the start of an attribute name, after white space, "/" or a quote, so
  // "alt" inside "data-alt" is passed over. In `<img data-alt="x" alt="y">` the result is "y".
  for (std::size_t at = 0; at < tag.size(); ++at) {
    if (!startsWithIgnoringCase(tag, at, name)) continue;
    const char before = at > 0 ? tag[at - 1] : ' ';
    if (before != ' ' && before != '\t' && before != '\n' && before != '/' && before != '"' && before != '\'')
      continue;
    std::size_t i = at + name.size();
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n')) ++i;
    // A name without "=" after it (a bare attribute, or the same letters inside a value) is
    // skipped and the search goes on.
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n')) ++i;
    if (i >= tag.size()) return {};
    // A quoted value runs to the same quote, or to the tag's end when unclosed; an unquoted one
    // stops at white space, "/" or ">".
    if (tag[i] == '"' || tag[i] == '\'') {
      const std::size_t end = tag.find(tag[i], i + 1);
      return std::string(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    }
    const std::size_t end = tag.find_first_of(" \t\n/>", i);
    return std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  }
  return {};
}

// A text of the question with its pictures taken out: the text, and what each picture is told as, in
// order. A picture is an image marker ("[map1.png]", which the page shows as the image) or an <img> tag;
// it is told by its caption (the tag's alt, else its title) or else by its place on the page, "图片N",
// counted in `pictures` over the page.
struct Pictured {
  std::string text;
  std::vector<std::string> pictures;
};

Pictured withoutPictures(std::string_view markup, int& pictures) {
  struct Span {
    std::size_t start, end;
    std::string caption;
  };
  std::vector<Span> spans;
  const auto marker = core::Regex::cached(QuestionImageStep::kMarkerPattern, core::Regex::CaseInsensitive);
  // Markers match in any letter case ("[MAP.PNG]" too); they are gathered first, then tags, and
  // both are merged by start below.
  for (const core::RegexMatch& m : marker->findAll(markup)) spans.push_back({m.start, m.start + m.length, {}});
  for (std::size_t at = markup.find('<'); at != std::string_view::npos; at = markup.find('<', at + 1)) {
    if (!startsWithIgnoringCase(markup, at + 1, "img")) continue;
    // The character after "<img" must end the tag name, so "<imgx" is no picture; at the very end
    // of the markup it counts as ">".
    const char after = at + 4 < markup.size() ? markup[at + 4] : '>';
    if (after != ' ' && after != '\t' && after != '\n' && after != '/' && after != '>') continue;
    const std::size_t close = markup.find('>', at);
    // An <img> tag without ">" runs to the end of the markup.
    const std::size_t end = close == std::string_view::npos ? markup.size() : close + 1;
    const std::string_view tag = markup.substr(at, end - at);
    std::string caption = markupText(attribute(tag, "alt"));
    if (caption.empty()) caption = markupText(attribute(tag, "title"));
    spans.push_back({at, end, std::move(caption)});
  }
  // Sorting puts a tag before a marker written inside its attributes; that marker then starts
  // before `at` and is skipped, so one picture is told once.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  Pictured out;
  std::string rest;
  std::size_t at = 0;
  for (const Span& span : spans) {
    if (span.start < at) continue;  // inside one already taken
    rest.append(markup.substr(at, span.start - at));
    // The space keeps the words on both sides of a picture apart once tags are read.
    rest += ' ';
    // The counter goes up only for uncaptioned pictures: with two in the stem and one in option A,
    // the option is told "A.图片3".
    out.pictures.push_back(span.caption.empty() ? "图片" + std::to_string(++pictures) : span.caption);
    at = span.end;
  }
  rest.append(markup.substr(at));
  out.text = markupText(rest);
  return out;
}

// A text item (when it says anything) and its pictures after it.
void appendText(ui::PageOutline& out, const std::string& prefix, std::string_view markup, int& pictures,
                bool always = false) {
  Pictured p = withoutPictures(markup, pictures);
  if (always || !p.text.empty()) out.push_back(text(prefix + p.text));
  for (std::string& name : p.pictures) out.push_back(itemOf(Role::Picture, std::move(name)));
}

Item button(std::string name, std::string activation, bool enabled = true) {
  Item item = itemOf(Role::Button, std::move(name));
  item.activation = std::move(activation);
  item.enabled = enabled;
  return item;
}

// The favourite's star or tool: pressed while the question is a favourite.
Item favourite(std::string activation, bool pressed) {
  Item item = itemOf(Role::ToggleButton, "收藏");
  item.activation = std::move(activation);
  item.checked = pressed;
  return item;
}

}  // namespace

std::string markupText(std::string_view markup) {
  std::string raw;
  for (std::size_t i = 0; i < markup.size();) {
    const char c = markup[i];
    if (c == '<') {
      const std::size_t end = markup.find('>', i);
      if (end == std::string_view::npos) break;  // an unfinished tag shows nothing
      // A tag becomes a space, so "a<br>b" reads "a b"; runs are collapsed afterwards.
      raw += ' ';
      i = end + 1;
    } else if (c == '&') {
      // A reference is short: only its next few characters are looked at (many "&" stay linear).
      const std::size_t semicolon = markup.substr(i, 12).find(';');
      // `end` is npos when no ";" falls within 12 characters of "&", so names longer than ten
      // characters are never decoded.
      const std::size_t end = semicolon == std::string_view::npos ? semicolon : i + semicolon;
      const std::string_view name =
          end == std::string_view::npos ? std::string_view() : markup.substr(i + 1, end - i - 1);
      std::uint32_t code = 0;  // 0: no reference this reads
      if (name == "amp")
        code = '&';
      else if (name == "lt")
        code = '<';
      else if (name == "gt")
        code = '>';
      else if (name == "quot")
        code = '"';
      else if (name == "apos" || name == "#39")
        code = '\'';
      else if (name == "nbsp")
        code = ' ';
      else if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string digits(name.substr(hex ? 2 : 1));
        char* stop = nullptr;
        // "&#65;" and "&#x41;" both give 65 ("A"). Digits with trailing junk leave `stop` short of
        // the end, and "&#x;" with no digits leaves it null, so both keep their text.
        const unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (stop && *stop == '\0')
          code = v == 0 ? 0xFFFD : static_cast<std::uint32_t>(std::min(v, 0x110000UL));
      }
      if (code == 0) {
        // An unread "&" is copied alone and scanning resumes after it, so the text that follows is
        // read normally.
        raw += '&';
        ++i;
      } else {
        appendUtf8(raw, code);
        i = end + 1;
      }
    } else {
      raw += c;
      ++i;
    }
  }
  std::string out;
  bool space = false;
  for (const char c : raw) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // White space before the first character is dropped (out is still empty) and a trailing run
      // is never written, which trims both ends: "\t a  b \n" becomes "a b".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

ui::PageOutline questionOutline(const QuestionPageInput& input, const QuestionOutlineState& state) {
  const Questions& q = input.question;
  const auto mode = static_cast<AnsweringMode>(input.mode);
  ui::PageOutline out;
  int pictures = 0;
  // Group instructions are told whenever Style_Explain is set, with "、" between the id and the
  // text.
  if (!q.Style_Explain.empty()) appendText(out, "", q.styleID + "、" + q.Style_Explain, pictures);
  appendText(out, "", q.FrontTitle, pictures);
  // always=true: the numbered title item is added even when the title reads as empty, so every
  // page has a named item.
  appendText(out, std::to_string(input.number) + "/" + std::to_string(input.count) + "、", q.MainTitle, pictures,
             true);
  // The last Text item is the numbered title, since only Picture items can follow it at this
  // point.
  for (auto it = out.rbegin(); it != out.rend(); ++it)
    if (it->role == Role::Text) {
      it->title = true;  // the question's number and text name its page
      break;
    }
  // "fav" is the id of the star input loadMainTitleHtml writes beside the title.
  out.push_back(favourite(clickOwn("id", "fav"), state.favourite));

  const bool single = isSingle(q.type), multiple = isMultiple(q.type);
  if (single || multiple) {
    const std::string kind = single ? "radio" : "checkbox";
    for (const QuestionChoice& choice : questionChoices(q)) {
      Pictured told = withoutPictures(choice.text, pictures);
      std::string name = choice.name + "." + told.text;
      for (std::size_t i = 0; i < told.pictures.size(); ++i)
        name += (told.text.empty() && i == 0 ? "" : " ") + told.pictures[i];
      Item option = itemOf(single ? Role::RadioButton : Role::CheckBox, std::move(name));
      // One answer: checked when the reply equals the choice name. Several: checked when the name
      // occurs in the reply, so "AC" checks A and C.
      option.checked = !state.reply.empty() && (single ? state.reply == choice.name
                                                       : state.reply.find(choice.name) != std::string::npos);
      option.enabled = !state.marked;
      if (state.marked) {
        // Right when the answer key contains the name, so "BD" describes B and D as right; an
        // empty name is never right.
        const bool right = q.Answer.find(choice.name) != std::string::npos && !choice.name.empty();
        if (right)
          option.description = "正确答案";
        else if (option.checked)
          option.description = "答错了";
      }
      // Matches the "radio_A" or "checkbox_A" id that optionsArea gives each input.
      option.activation = clickOwn("id", kind + "_" + choice.name);
      out.push_back(std::move(option));
    }
  } else if (isFreeText(q.type)) {
    Item box = itemOf(Role::TextBox, "答案");
    box.text = state.reply;
    // The box stays editable until the explanation shows.
    box.enabled = !state.explained;
    out.push_back(std::move(box));
  }
  // Clicks the "btnShowAnswer" input that answerInputAndConfirm writes only in practice; the
  // button is disabled once marked.
  if (multiple && mode == AnsweringMode::Practice)
    out.push_back(button("确认", clickOwn("id", "btnShowAnswer"), !state.marked));

  if (state.explained) {
    // "答对了" needs the whole reply to equal the answer key; a reply holding only part of it is told
    // "答错了".
    if (state.marked && !state.reply.empty())
      out.push_back(text("您的选择 :" + state.reply + (state.reply == q.Answer ? " (答对了)" : " (答错了)")));
    appendText(out, "正确答案: ", q.Answer, pictures, true);
    // The same rule as loadExplainHtml: an empty explanation or "略" is not told.
    if (!q.Explain.empty() && q.Explain != "略") appendText(out, "解题思路: ", q.Explain, pictures, true);
  }

  // The tools follow loadBelowView and loadMarkBtn. Practice and reading tools are found by their
  // name attributes and the exam's "批阅" button by its value; a mode outside these three gets no
  // tools.
  switch (mode) {
    case AnsweringMode::Practice:
      out.push_back(favourite(clickOwn("id", "favStrBtn"), state.favourite));
      out.push_back(button("笔记", clickOwn("name", "笔记")));
      out.push_back(button("批阅", clickOwn("name", "批阅")));
      break;
    case AnsweringMode::Reading:
      out.push_back(favourite(clickOwn("id", "favStrBtn"), state.favourite));
      out.push_back(button("重做", clickOwn("name", "重做")));
      out.push_back(button("笔记", clickOwn("name", "笔记")));
      break;
    case AnsweringMode::Exam:
      if (input.isLast) out.push_back(button("批阅", clickOwn("value", "批阅")));
      break;
  }
  return out;
}
