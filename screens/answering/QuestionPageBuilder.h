#pragma once
// QuestionPageBuilder: the HTML of one question page, made from the question page template
// ("QuestionPageTemplate.html" of the bundle) and a QuestionPageInput (a copy of the question record with
// the page's mode, place and settings). Each placeholder of the template is replaced once, in the
// template only (question texts that contain placeholder names are left as they are):
//   [Page_Key]           the page's key
//   [Style_Area]         loadStyleAreaHtml: the font size's style element ("小号" 12px, "中号" 18px,
//                        "大号" 20px, "特大" 24px, "超大" 28px, any other none), then night mode's colours
//   [Description_Area]   loadDescriptionHtml: "styleID、Style_Explain" above the group's first question
//   [FrontTitle_Area]    loadFrontTitleHtml: the case stem
//   [MainTitle_Area]     loadMainTitleHtml: the star (favClick()), "number/count、" and the title
//   [Reply_Area]         loadReplyAreaHtml: the answer inputs, by the question's type (below)
//   [Explain_Area]       loadExplainHtml: "正确答案: " and, unless it is empty or "略", "解题思路: "
//   [HiddenAnswer_Area]  loadHiddenAnswerHtml: the answer in a hidden input, by type (below)
//   [belowView]          loadBelowView: the tool row, favourite, note and mark in practice mode, favourite,
//                        redo and note in reading mode, none in exam mode
//   [MarkBtn_Area]       loadMarkBtn: the "批阅" button, on the set's last place in exam mode only
//   [Question_Texts]     questionTextsJson: the question's texts, as data (below)
//   [Text_Bounds]        textBoundsAttributes: the limits of the texts, as attributes of their data element
// Every question text, option text, answer and explanation passes through the image step
// (QuestionImageStep), in the order the page shows them.
//
// The question's texts (the group heading "styleID、Style_Explain", the case stem, the title, each
// option's text, the answer and the explanation) never stand in the page's markup: each has a slot there,
// <span class="QuestionText" data-text="I"></span>, and is the I-th string of a JSON array in a data
// element of the page (<script type="application/json" id="QuestionTexts">, its "<", ">" and "&" escaped
// so that nothing in a text ends the element). Each text is held to the limits of QuestionTextBounds (on its
// own, and with the page's texts before it to the page's): one cut there has data-cut="1" on its slot,
// and the page shows the note after what it shows of it. The page's script cleans each text on its own, as a
// fragment, and puts it in its slot (resources/QuestionPageTemplate.html): a text that leaves an element
// open or begins a comment cannot reach the slots after it, and what the page draws itself (its controls,
// the option names, "n/count、", "正确答案: ") is never text.
//
// What each question type writes (one row of the builder's table a type):
//   ATEST, BTEST, PDTEST   a radio button an option:
//       <p><input MARK type="radio" id="radio_N" name="radiogroup" value="N"
//       onclick='radioReplyClick(this)'/> <label MARK for="radio_N" onclick='javascript:void(0)'> N.TEXT
//       </label><img MARK name="right_N" ... style='display:none;'/><img MARK name="wrong_N" ...
//       style='display:none;'/></p>
//     in practice and reading mode; in exam mode the tap calls radioReplyClickForTest(this), which only
//     reports the choice; other modes list no options. The hidden answer alone.
//   A3TEST, XTEST          a checkbox an option:
//       <p><input MARK type="checkbox" id="checkbox_N" name="checkboxgroup" value="N"
//       onclick='checkboxReplyClick()'
//       /> <label MARK for="checkbox_N" onclick='javascript:void(0)'> N.TEXT </label><img MARK name="right_N"
//       ... style='display:none;'/><img MARK name="wrong_N" ... style='display:none;'/><p>
//     in practice and exam mode; in reading mode without the onclick; other modes list no options. The
//     hidden answer, and in practice mode the "确认" button (id "btnShowAnswer") that marks the choice on
//     the page (saveAndDisplayAnswerClick()).
//   JDTEST, TKTEST         a text box: <textarea MARK id="textarea_reply" name="textarea_reply" value="R"
//     onblur="getTextarea()" cols='45' rows="5" class="FlatInput">R</textarea>, R the stored reply escaped
//     (empty without one). The hidden answer alone.
//   any other type         no reply area; the hidden answer alone.
// (N the option's name, escaped as markup, and TEXT the slot of its text; MARK the mark of
// the page's own controls, ownMark.)
//
// The key: the builder writes it on the page's own controls only (the option inputs and their labels,
// the star, the tool row, the confirm and submit buttons, the text box, the hidden answer, the tappable
// images), so that the page's script can tell them from anything bank text brings (see
// BaseTestHtmlViewController). An input without a key is built with a new one.
//
// Any thread: a builder reads only its input, the image step and the template it is given.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "screens/answering/QuestionImageStep.h"
#include "screens/answering/QuestionPageInput.h"

class QuestionPageBuilder {
 public:
  static constexpr const char* kTemplateName = "QuestionPageTemplate.html";
  // The attribute that marks the page's own controls; its value is the page's key.
  static constexpr const char* kControlAttribute = "data-vd";
  // The class of the slot each text of the question is put into.
  static constexpr const char* kTextClass = "QuestionText";

  // A builder of the page of `input` whose image markers go through `images` (which keeps the wide
  // images met, for the "imageclick" command); both outlive the builder.
  QuestionPageBuilder(const QuestionPageInput& input, QuestionImageStep& images);

  // The template with each placeholder replaced by its area; "" when the template is empty.
  std::string loadWebViewHtml(std::string_view pageTemplate);

  // ---- the areas ----
  std::string loadStyleAreaHtml() const;
  std::string loadDescriptionHtml();
  std::string loadFrontTitleHtml();
  std::string loadMainTitleHtml();
  std::string loadReplyAreaHtml();
  std::string loadExplainHtml();
  std::string loadHiddenAnswerHtml() const;
  std::string loadBelowView() const;
  std::string loadMarkBtn() const;
  // The texts whose slots the areas made so far hold, as a JSON array of strings.
  std::string questionTextsJson() const;
  // The limits the page's script holds the texts to (QuestionTextBounds), as the attributes data-text-bytes,
  // data-text-depth, data-text-elements, data-page-elements and data-cut-note (the note after a text cut).
  static std::string textBoundsAttributes();

  // What a page that shows a question of the template already takes to show the one of `page` (a page
  // loadWebViewHtml wrote): `page` without the template's head up to its style elements (the
  // template's scripts, which the page has run already), or `page` itself when it has no such head.
  static std::string swapPart(std::string_view page);

  // The page's key: the input's, or the one made for it.
  const std::string& pageKey() const { return pageKey_; }
  // The mark of the page's own controls, written after an element's tag name: ' data-vd="KEY"'.
  std::string ownMark() const;

  // A new page key: 128 random bits as 32 hex digits.
  static std::string makePageKey();
  // The bundle's template; "" when it is missing. Registers the template's own script elements with the
  // page policy (ui/PageResources.h), which runs no other inline script. Read from the disk once a bundle.
  static std::string questionPageTemplate();
  // Registers the inline handlers the builder writes with the page policy.
  static void trustPageHandlers();

 private:
  // What one question type writes: its reply area and its hidden answer.
  struct TypeSteps {
    std::string_view type;
    std::string (QuestionPageBuilder::*replyArea)();
    std::string (QuestionPageBuilder::*hiddenAnswer)() const;
  };
  static const TypeSteps& stepsFor(std::string_view type);

  std::string radioReplyArea();
  std::string checkboxReplyArea();
  // A paragraph an option: an input of `kind` ("radio", "checkbox") ending with `inputEnd`, its label
  // and its right and wrong marks, then `paragraphEnd`.
  std::string optionsArea(std::string_view kind, std::string_view inputEnd, std::string_view paragraphEnd);
  std::string textReplyArea();
  std::string noReplyArea();
  std::string answerInput() const;
  std::string answerInputAndConfirm() const;
  // Keeps `html` (a text after the image step) as the next text, within the limits, and returns its slot;
  // `cutBefore`: the text was cut already.
  std::string textSlot(std::string html, bool cutBefore = false);
  // The same for a text of the question record, through the image step.
  std::string imageTextSlot(std::string_view text);

  const QuestionPageInput& input_;
  QuestionImageStep& images_;
  std::string pageKey_;
  std::vector<std::string> texts_;
  std::size_t pageBytesLeft_;     // of the page's limits, what the texts so far left
  std::size_t pageElementsLeft_;
};
