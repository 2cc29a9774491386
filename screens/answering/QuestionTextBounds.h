#pragma once
// QuestionTextBounds: how much of a question's text (bank markup: a title, an option, an explanation) a
// question page takes, and the text cut to it. A page shows the beginning of a text beyond a limit, up to
// where it passes it, followed by the note kCutNote; the rest is not shown. The limits:
//
//   bytes      kMaxTextBytes a text, kMaxPageBytes the page's texts together (UTF-8, after the image
//              step); applied here, before the page is built
//   elements   kMaxTextElements a text, kMaxPageElements the page's texts together: here as an estimate
//              of what the page's HTML parser makes of the text (each start tag, and the formatting
//              elements it makes again by itself where a text leaves them open, see below), and in the
//              page by the count of the elements it shows
//   depth      kMaxTextDepth elements inside each other: counted in the page, on what it shows
//
// The page's script enforces the elements and the depth on the text as the page's parser made it
// (resources/QuestionPageTemplate.html: the builder hands it these limits with the texts); what passes a
// limit there is cut the same way, with the same note. So a text cannot hold the window or its page,
// whatever it holds: the page's parser and cleaning are linear in what is left.
//
// bound() reads the text in one pass, as the HTML tokenizer would (tags with their quoted attributes,
// comments, the raw text of script, style, textarea, title, xmp, iframe, noembed, noframes, noscript and
// plaintext), and writes it back:
// - Comments are left out (and the declarations and processing instructions that an HTML parser also
//   makes comments of, and the "<![CDATA[" sections outside svg and math; inside them a section becomes
//   its text, escaped). A comment shows nothing, and runs of them between texts cost the page's parser
//   time that grows with the square of their number.
// - A tag that the text does not finish (no ">") is left out, as the parser leaves it out.
// - Everything else is written as it stands, up to the first place where the text passes a limit: there
//   it is cut, between two tags or inside a text between two characters, never inside a tag or a
//   character reference.
// Elements: a start tag counts one (a cell or row two, for the table parts the parser adds); a formatting
// element (a, b, big, code, em, font, i, nobr, s, small, strike, strong, tt, u) that the text opens and
// has not closed with its own end tag is made again by the parser after an element around it closes, so
// after any end tag or start tag of another element, each open one counts again at the next tag or text
// (at most three alike, as the parser keeps them). Where another reading of a token could find tags in
// it (a "<" inside a quoted value or raw text), each such "<" counts the open ones once more, and a
// formatting tag there one for good. A text with more than 1,000 formatting elements open at once is cut
// there. The estimate is at least what the parser makes of usual markup; a text that opens thousands of
// different formatting elements and closes blocks around them is cut early instead of growing a million
// elements in the page.
//
// Accepts any bytes (UTF-8 is not checked; a cut falls between characters of valid UTF-8); refuses
// nothing; the result is at most maxBytes long and reads back through bound() whole (not cut).
//
// Any thread; no state.

#include <cstddef>
#include <string>
#include <string_view>

struct BoundedText {
  std::string text;          // the text as the page gets it
  bool cut = false;          // the text passed a limit: the page shows kCutNote after it
  std::size_t elements = 0;  // the estimate of the elements of `text`
};

class QuestionTextBounds {
 public:
  static constexpr std::size_t kMaxTextBytes = 256 * 1024;
  static constexpr std::size_t kMaxPageBytes = 768 * 1024;
  static constexpr std::size_t kMaxTextElements = 25'000;
  static constexpr std::size_t kMaxPageElements = 50'000;
  static constexpr std::size_t kMaxTextDepth = 64;
  // What a page shows after a text it cut.
  static constexpr const char* kCutNote = "（内容过长，其余部分未显示）";

  // `html` without its comments, cut where it passes `maxBytes` or `maxElements`.
  static BoundedText bound(std::string_view html, std::size_t maxBytes = kMaxTextBytes,
                           std::size_t maxElements = kMaxTextElements);
};
