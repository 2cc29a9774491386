/*
 * Builds the HTML of one question page by filling the placeholders of a bundled template with
 * areas made from the question record. No question text is written into the markup itself: each
 * passes through the image step and QuestionTextBounds, is kept in texts_, and leaves an empty
 * span whose data-text is its index. questionTextsJson then hands all texts to the page as one
 * escaped JSON array. Every control written carries ownMark(), an attribute holding the page key,
 * which the image step also gets for its tappable images. The question type picks the reply and
 * hidden-answer steps through stepsFor; the template is read once per path, and its inline scripts
 * and the pages' handlers are registered with PageResources.
 */
#include "screens/answering/QuestionPageBuilder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "model/AnsweringMode.h"
#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "screens/answering/PageText.h"
#include "screens/answering/QuestionChoices.h"
#include "screens/answering/QuestionTextBounds.h"
#include "ui/PageResources.h"

namespace {

// The opening tag of each area's one-row table.
constexpr const char* kTableOpen =
    R"(<TABLE width="95%" border=0 align="center" cellPadding=0 cellSpacing=3>)";

std::string table(const std::string& cells) {
  return std::string(kTableOpen) + "<TR>" + cells + "</TR></TABLE>";
}

bool inMode(const QuestionPageInput& input, AnsweringMode mode) {
  return input.mode == static_cast<int>(mode);
}

// The template with every placeholder replaced by its text, in one pass over the template.
std::string fillTemplate(std::string_view pageTemplate,
                         const std::vector<std::pair<std::string_view, std::string>>& areas) {
  std::string out;
  // Capacity only: the areas usually add well beyond the template's own size.
  out.reserve(pageTemplate.size() + 4096);
  std::size_t i = 0;
  while (i < pageTemplate.size()) {
    // Scanning jumps from "[" to "["; at each one the placeholders are tried in list order and the
    // first that starts there is written, so "a[Page_Key]b" becomes "a", the key, then "b".
    const std::size_t open = pageTemplate.find('[', i);
    if (open == std::string_view::npos) break;
    out.append(pageTemplate.substr(i, open - i));
    bool replaced = false;
    for (const auto& [placeholder, text] : areas) {
      if (pageTemplate.substr(open).starts_with(placeholder)) {
        // Inserted text is not scanned again, so a placeholder name inside a question text stays
        // as written.
        out += text;
        i = open + placeholder.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      // A "[" that starts no placeholder is copied alone and the search resumes after it, so
      // "[[Page_Key]" keeps one "[" before the key.
      out += '[';
      i = open + 1;
    }
  }
  // Copies the tail after the last "["; when the loop reached the end, nothing is left to copy.
  if (i < pageTemplate.size()) out.append(pageTemplate.substr(i));
  return out;
}

// The text as a JSON string that can stand inside a script element: besides the quote, the backslash
// and the control characters, "<", ">" and "&" are escaped, so no "</script" or "<!--" appears in it.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      char escape[7];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace

// A page key given in the input is kept, so a rebuilt page keeps its controls' mark; otherwise a
// fresh random one is made. Both page budgets start full and shrink as text slots are made.
QuestionPageBuilder::QuestionPageBuilder(const QuestionPageInput& input, QuestionImageStep& images)
    : input_(input),
      images_(images),
      pageKey_(input.pageKey.empty() ? makePageKey() : input.pageKey),
      pageBytesLeft_(QuestionTextBounds::kMaxPageBytes),
      pageElementsLeft_(QuestionTextBounds::kMaxPageElements) {
  // Must come before any imageTextHtml call, so the wide images carry the same mark as the other
  // controls.
  images_.setControlMark(ownMark());
}

const QuestionPageBuilder::TypeSteps& QuestionPageBuilder::stepsFor(std::string_view type) {
  // Each type maps to a reply area and a hidden-answer step: ATEST, BTEST and PDTEST get radio
  // buttons, A3TEST and XTEST check boxes plus the practice confirm button, JDTEST and TKTEST a
  // text area.
  static constexpr std::array<TypeSteps, 7> kTypes = {{
      {"ATEST", &QuestionPageBuilder::radioReplyArea, &QuestionPageBuilder::answerInput},
      {"BTEST", &QuestionPageBuilder::radioReplyArea, &QuestionPageBuilder::answerInput},
      {"A3TEST", &QuestionPageBuilder::checkboxReplyArea, &QuestionPageBuilder::answerInputAndConfirm},
      {"XTEST", &QuestionPageBuilder::checkboxReplyArea, &QuestionPageBuilder::answerInputAndConfirm},
      {"PDTEST", &QuestionPageBuilder::radioReplyArea, &QuestionPageBuilder::answerInput},
      {"JDTEST", &QuestionPageBuilder::textReplyArea, &QuestionPageBuilder::answerInput},
      {"TKTEST", &QuestionPageBuilder::textReplyArea, &QuestionPageBuilder::answerInput},
  }};
  static constexpr TypeSteps kOther = {"", &QuestionPageBuilder::noReplyArea,
                                       &QuestionPageBuilder::answerInput};
  // Linear search over the seven entries; an unlisted type gets no reply area and only the hidden
  // answer.
  for (const TypeSteps& steps : kTypes)
    if (steps.type == type) return steps;
  return kOther;
}

std::string QuestionPageBuilder::makePageKey() {
  // Four 32-bit draws, each printed as eight zero-padded hex digits, give a 32-character key; each
  // nine-byte buffer holds the eight digits and the NUL.
  std::random_device random;
  std::string key;
  for (int i = 0; i < 4; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
    key += word;
  }
  return key;
}

std::string QuestionPageBuilder::ownMark() const {
  // Placed right after the tag name of each control the builder writes, and passed to the image
  // step in the constructor.
  return std::string(" ") + kControlAttribute + "=\"" + pageKey_ + "\"";
}

std::string QuestionPageBuilder::loadWebViewHtml(std::string_view pageTemplate) {
  // An empty template yields an empty page before any area is built, so nothing is fetched.
  if (pageTemplate.empty()) return std::string();
  // The areas in the order their images are met.
  std::vector<std::pair<std::string_view, std::string>> filled;
  filled.emplace_back("[Page_Key]", pageKey_);
  filled.emplace_back("[Style_Area]", loadStyleAreaHtml());
  filled.emplace_back("[Description_Area]", loadDescriptionHtml());
  filled.emplace_back("[FrontTitle_Area]", loadFrontTitleHtml());
  filled.emplace_back("[MainTitle_Area]", loadMainTitleHtml());
  filled.emplace_back("[Reply_Area]", loadReplyAreaHtml());
  filled.emplace_back("[Explain_Area]", loadExplainHtml());
  filled.emplace_back("[HiddenAnswer_Area]", loadHiddenAnswerHtml());
  filled.emplace_back("[belowView]", loadBelowView());
  filled.emplace_back("[MarkBtn_Area]", loadMarkBtn());
  // Every area that makes text slots has already run by this call, so the JSON holds each text a
  // span points to. The page budget is also spent in this order, so later texts such as the
  // explanation are the first to be cut.
  filled.emplace_back("[Question_Texts]", questionTextsJson());
  filled.emplace_back("[Text_Bounds]", textBoundsAttributes());
  return fillTemplate(pageTemplate, filled);
}

// ---------------------------------------------------------------------------------------------------
// The areas every page has

std::string QuestionPageBuilder::textSlot(std::string html, bool cutBefore) {
  // Each text within its own limits and what the page's texts before it left of the page's.
  BoundedText bounded =
      QuestionTextBounds::bound(html, std::min(QuestionTextBounds::kMaxTextBytes, pageBytesLeft_),
                                std::min(QuestionTextBounds::kMaxTextElements, pageElementsLeft_));
  // Each subtraction is capped at what is left, so the unsigned budgets stop at zero: with 1000
  // bytes left and a text kept at 600, the next text may keep at most 400.
  pageBytesLeft_ -= std::min(pageBytesLeft_, bounded.text.size());
  pageElementsLeft_ -= std::min(pageElementsLeft_, bounded.elements);
  texts_.push_back(std::move(bounded.text));
  // The index is the text's place in texts_, counted from 0; data-cut is written when the bound
  // cut the text or the caller cut it before.
  return "<span class=\"" + std::string(kTextClass) + "\" data-text=\"" + std::to_string(texts_.size() - 1) +
         (bounded.cut || cutBefore ? "\" data-cut=\"1" : "") + "\"></span>";
}

std::string QuestionPageBuilder::imageTextSlot(std::string_view text) {
  // No more of the text goes through the image step than a text may hold (its markers are read in the
  // part the page can show).
  if (text.size() > QuestionTextBounds::kMaxTextBytes) {
    // The byte at `end` is the first one dropped; stepping back over continuation bytes (10xxxxxx)
    // moves the cut to a character's lead byte, so no UTF-8 character is split. Markers past the
    // cut are never looked at or fetched.
    std::size_t end = QuestionTextBounds::kMaxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return textSlot(images_.imageTextHtml(text.substr(0, end)), true);
  }
  return textSlot(images_.imageTextHtml(text));
}

std::string QuestionPageBuilder::textBoundsAttributes() {
  // Hands the bounds to the page as data attributes; the cut note is escaped because it sits
  // inside a quoted attribute.
  return " data-text-bytes=\"" + std::to_string(QuestionTextBounds::kMaxTextBytes) + "\" data-text-depth=\"" +
         std::to_string(QuestionTextBounds::kMaxTextDepth) + "\" data-text-elements=\"" +
         std::to_string(QuestionTextBounds::kMaxTextElements) + "\" data-page-elements=\"" +
         std::to_string(QuestionTextBounds::kMaxPageElements) + "\" data-cut-note=\"" +
         htmlEscaped(QuestionTextBounds::kCutNote) + "\"";
}

std::string QuestionPageBuilder::questionTextsJson() const {
  // Gives "[]" when no slot was made.
  std::string json = "[";
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (i > 0) json += ',';
    appendJsonString(json, texts_[i]);
  }
  return json + "]";
}

std::string QuestionPageBuilder::loadStyleAreaHtml() const {
  // The font label must equal one entry exactly; any other label writes no size rule.
  static constexpr std::pair<const char*, int> kSizes[] = {
      {"小号", 12}, {"中号", 18}, {"大号", 20}, {"特大", 24}, {"超大", 28}};
  std::string out;
  for (const auto& [label, px] : kSizes) {
    if (input_.fontSize == label) {
      out +=
          "<style type='text/css'>#Description_Area ,#FrontTitle_Area,#MainTitle_Area,#Reply_Area,"
          "#Explain_Area{ font-size:" +
          std::to_string(px) + "px;}</style>";
    }
  }
  // Only style elements are written in this area, whatever the settings.
  if (input_.nightMode) {
    out +=
        "<style type='text/css'>/*控制字体颜色*/#Description_Area ,#FrontTitle_Area,#MainTitle_Area,"
        "#Reply_Area,#Explain_Area{ color:#366ba6}/*控制背景颜色*/.TestBody{ background-color:#1a2131}"
        "</style>";
  }
  return out;
}

std::string QuestionPageBuilder::loadDescriptionHtml() {
  const Questions& q = input_.question;
  // The heading shows only on the group's first question and goes through textSlot directly, so
  // markers in it are not turned into images; the table is written either way.
  const std::string heading = q.IsFirst ? textSlot(q.styleID + "、" + q.Style_Explain) : std::string();
  return table(" <TD class=\"TestStyleExplain\"> " + heading + " </TD>");
}

std::string QuestionPageBuilder::loadFrontTitleHtml() {
  return table(" <TD class=\"TestContent\"> " + imageTextSlot(input_.question.FrontTitle) +
               " </TD>");
}

std::string QuestionPageBuilder::loadMainTitleHtml() {
  // The "fav" input is the star that the outline's favourite toggle clicks; favClick is among the
  // handlers trustPageHandlers registers.
  return table(" <TD class=\"TestMainTitle\"><input" + ownMark() +
               " id=\"fav\" width=\"20px\" height=\"20px\" type=\"image\" src=\"" + input_.favImage +
               "\"  onClick=\"favClick()\"/>" + std::to_string(input_.number) + "/" +
               std::to_string(input_.count) + "、" +
               imageTextSlot(input_.question.MainTitle) + "</TD>");
}

std::string QuestionPageBuilder::loadReplyAreaHtml() {
  // Calls, on this builder, the member that the type's TypeSteps entry points to.
  return (this->*stepsFor(input_.question.type).replyArea)();
}

std::string QuestionPageBuilder::loadExplainHtml() {
  const Questions& q = input_.question;
  // The answer's slot is made before the explanation's, so it gets the lower index and takes the
  // page budget first.
  const std::string answer = imageTextSlot(q.Answer);
  const std::string explain = q.Explain.empty() || q.Explain == "略"
                                  ? std::string()
                                  : "解题思路: " + imageTextSlot(q.Explain);
  return "<div class=\"Answer\">" +
         table(" <TD class=\"HideAnswer\"> 正确答案: " + answer + "　<br/>" + explain + " </TD>") + "</div>";
}

std::string QuestionPageBuilder::loadHiddenAnswerHtml() const {
  return (this->*stepsFor(input_.question.type).hiddenAnswer)();
}

std::string QuestionPageBuilder::loadBelowView() const {
  // Each tool carries the page mark and a name attribute; the outline finds "笔记", "重做" and "批阅" by
  // those names and the star by its id "favStrBtn".
  const std::string mark = ownMark();
  const std::string fav = "<TD align=\"center\"><input" + mark +
                          " height=\"64px\" width=\"64px\" name='收藏' id=\"favStrBtn\" "
                          "type=\"image\" src=\"" +
                          input_.favImage_down + "\" onClick=\"favClick()\"/></TD>";
  const std::string note = "<TD align=\"center\"><input" + mark +
                           " height=\"64px\" width=\"64px\" name='笔记' type =\"image\" "
                           "src=\"ic_t_note.png\" onClick=\"noteClick(this)\"/></TD>";
  const std::string redo = "<TD align=\"center\"><input" + mark +
                           " height=\"64px\" width=\"64px\" name='重做' id=\"chongzuo\" "
                           "type=\"image\" src=\"ic_chongzuo.png\" onClick=\"chongzuoClick(this)\"/></TD>";
  const std::string markButton = "<TD align=\"center\"><input" + mark +
                                 " height=\"64px\" width=\"64px\" name='批阅' type =\"image\" "
                                 "src=\"ic_t_submit2.png\" onClick=\"markClick(this)\"/></TD>";
  std::string cells;
  // Practice shows favourite, note and mark; reading shows favourite, redo and note; any other
  // mode, exam included, has no tool row.
  if (inMode(input_, AnsweringMode::Practice))
    cells = fav + note + markButton;
  else if (inMode(input_, AnsweringMode::Reading))
    cells = fav + redo + note;
  else
    return std::string();
  return " <TABLE id=\"belowView\" type=\"\" height=\"64px\" border=0 align=\"right\" cellPadding=0 "
         "cellSpacing=3><TR>" +
         cells + "</TR></TABLE>";
}

std::string QuestionPageBuilder::loadMarkBtn() const {
  // The exam's mark button stands only on the set's last page.
  if (!input_.isLast || !inMode(input_, AnsweringMode::Exam)) return std::string();
  return " " + table("<TD class=\"TestContent\" align=\"center\"><input" + ownMark() +
                     " type=\"button\" value=\"批阅\" "
                     "style=\"width:95%;height:25px;\" onclick=\"markClick(this)\" /></TD>");
}

// ---------------------------------------------------------------------------------------------------
// The steps of each question type

std::string QuestionPageBuilder::radioReplyArea() {
  // Practice and reading share one handler, the exam uses another; a mode outside the three gets
  // an empty choice table.
  if (inMode(input_, AnsweringMode::Practice) || inMode(input_, AnsweringMode::Reading))
    return optionsArea("radio", " onclick='radioReplyClick(this)'/>", "</p>");
  if (inMode(input_, AnsweringMode::Exam))
    return optionsArea("radio", " onclick='radioReplyClickForTest(this)'/>", "</p>");
  return choiceTable(std::string());
}

std::string QuestionPageBuilder::checkboxReplyArea() {
  // The checkbox paragraphs end with "<p>", not "</p>".
  if (inMode(input_, AnsweringMode::Practice) || inMode(input_, AnsweringMode::Exam))
    return optionsArea("checkbox", " onclick='checkboxReplyClick()' />", "<p>");
  // In reading the check boxes carry no handler.
  if (inMode(input_, AnsweringMode::Reading)) return optionsArea("checkbox", " />", "<p>");
  return choiceTable(std::string());
}

std::string QuestionPageBuilder::optionsArea(std::string_view kind, std::string_view inputEnd,
                                             std::string_view paragraphEnd) {
  const std::string mark = ownMark();
  const std::string type(kind);
  std::string paragraphs;
  for (const QuestionChoice& choice : questionChoices(input_.question)) {
    // The name is escaped once and used in the id, value, label and right/wrong image names, such
    // as "radio_A" and "right_A".
    const std::string n = htmlEscaped(choice.name);
    // Each option's text becomes its own slot in choice order; the right and wrong images start
    // hidden.
    paragraphs += "<p><input" + mark + " type=\"" + type + "\" id=\"" + type + "_" + n + "\" name=\"" + type +
                  "group\" value=\"" + n + "\"" + std::string(inputEnd) + "<label" + mark + " for=\"" + type +
                  "_" + n + "\" onclick='javascript:void(0)'> " + n + "." +
                  imageTextSlot(choice.text) + " </label><img" + mark + " name=\"right_" +
                  n + "\" src=\"right.png\" style='display:none;'/><img" + mark + " name=\"wrong_" + n +
                  "\" src=\"wrong.png\" style='display:none;'/>" + std::string(paragraphEnd);
  }
  return choiceTable(paragraphs);
}

std::string QuestionPageBuilder::textReplyArea() {
  // The reply goes escaped into both the value attribute and the element's content.
  const std::string reply = htmlEscaped(input_.question.reply);
  return choiceTable("<textarea" + ownMark() + " id=\"textarea_reply\" name=\"textarea_reply\" value=\"" +
                     reply + "\" onblur=\"getTextarea()\" cols='45' rows=\"5\" class=\"FlatInput\">" + reply +
                     "</textarea>");
}

std::string QuestionPageBuilder::noReplyArea() { return std::string(); }

std::string QuestionPageBuilder::answerInput() const {
  // The answer key stands escaped in a hidden input on every type's page, unlisted types included.
  return "<input" + ownMark() + " name=\"test_answer\" type=\"hidden\" value=\"" +
         htmlEscaped(input_.question.Answer) + "\">";
}

std::string QuestionPageBuilder::answerInputAndConfirm() const {
  std::string out = answerInput();
  // The confirm button appears only in practice, with the id that the outline's "确认" item clicks.
  if (inMode(input_, AnsweringMode::Practice)) {
    out +=
        " <TABLE width=\"95%\" border=0 align=\"center\" cellPadding=0 cellSpacing=3><TR><TD "
        "class=\"TestContent\" "
        "align=\"center\"><input" +
        ownMark() +
        " id=\"btnShowAnswer\" type=\"button\" value=\"确认\" "
        "style=\"width:95%;height:25px;\" onclick=\"saveAndDisplayAnswerClick()\" /></TD></TR></TABLE>";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// The template and the page policy

std::string QuestionPageBuilder::swapPart(std::string_view page) {
  // The head is the template's up to the style area: no text of the question stands before "</head>"
  // (each is in the body's data element, its "<" escaped), and the style area holds style elements only.
  constexpr std::string_view kHeadEnd = "</head>", kClose = "</script>";
  // For "<html><head><script>a</script><style>b</style></head><body>..." the result is "<!DOCTYPE
  // html><html><head><style>b</style></head><body>...": everything after the last "</script>"
  // found before "</head>". Without "</head>", or with no script before it, the page comes back
  // whole.
  const std::size_t headEnd = page.find(kHeadEnd);
  if (headEnd == std::string_view::npos) return std::string(page);
  const std::size_t lastScript = page.rfind(kClose, headEnd);
  if (lastScript == std::string_view::npos) return std::string(page);
  std::string part = "<!DOCTYPE html><html><head>";
  part += page.substr(lastScript + kClose.size());
  return part;
}

std::string QuestionPageBuilder::questionPageTemplate() {
  // Without the template resource the template is empty, which loadWebViewHtml turns into an empty
  // page.
  const auto path = core::Bundle::main().pathForResource(kTemplateName, "");
  if (!path) return std::string();
  // The bundle's files do not change while the application runs: each page is built from the template
  // read (and its scripts registered) once, not read again from the disk.
  static std::mutex lock;
  static std::map<std::string, std::string> read;
  {
    // The lock is held only to look up and to store: two threads that miss at once both read the
    // file and register its scripts, and emplace keeps the first copy.
    std::lock_guard<std::mutex> hold(lock);
    if (auto found = read.find(*path); found != read.end()) return found->second;
  }
  std::string page = core::Paths::readTextFile(*path).value_or(std::string());
  // The template's own script elements run by their hashes (the page policy runs no other inline
  // script): the texts between each "<script ...>" without a src (nor data) and its "</script>".
  constexpr std::string_view kOpen = "<script", kClose = "</script>";
  // Each script's text runs from the first ">" after "<script" to the next "</script>", taken byte
  // for byte because its hash must match exactly; scanning stops at the first script left
  // unclosed.
  for (std::size_t at = page.find(kOpen); at != std::string::npos; at = page.find(kOpen, at)) {
    const std::size_t tagEnd = page.find('>', at);
    const std::size_t close = tagEnd == std::string::npos ? std::string::npos : page.find(kClose, tagEnd);
    if (close == std::string::npos) break;
    const std::string tag = page.substr(at, tagEnd - at);
    // A data element (type "application/json") is no script.
    if (tag.find("src=") == std::string::npos && tag.find("application/json") == std::string::npos)
      ui::PageResources::trustInlineScript(page.substr(tagEnd + 1, close - tagEnd - 1));
    at = close + kClose.size();
  }
  // An empty read is not kept, so a later call reads the file again.
  if (!page.empty()) {
    std::lock_guard<std::mutex> hold(lock);
    read.emplace(*path, page);
  }
  return page;
}

void QuestionPageBuilder::trustPageHandlers() {
  // Every inline handler the question pages write; the page policy runs no other inline script.
  static constexpr const char* kHandlers[] = {"radioReplyClick(this)", "radioReplyClickForTest(this)",
                                              "checkboxReplyClick()",  "saveAndDisplayAnswerClick()",
                                              "getTextarea()",         "markClick(this)",
                                              "imageclick(this)",      "favClick()",
                                              "noteClick(this)",       "chongzuoClick(this)",
                                              "javascript:void(0)"};
  // Each string must match, byte for byte, the handler text that the pages write, such as
  // "radioReplyClick(this)" from radioReplyArea and "imageclick(this)" from the image step's wide
  // images.
  for (const char* handler : kHandlers) ui::PageResources::trustInlineHandler(handler);
}
