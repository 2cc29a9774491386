#pragma once
// QuestionOutline: what a screen reader hears of a question page (ui/PageOutline.h), made from the copy of
// the question record the page is built from (QuestionPageInput) and from what the page shows now
// (QuestionOutlineState), in the page's reading order:
//   the group's instructions "styleID、Style_Explain" (when the group has them), the case stem (when there
//   is one), "number/count、title" (which names the page); the star "收藏" (a toggle, pressed while the question is a favourite);
//   the options as radio buttons (one answer) or check
//   boxes (several), "N.TEXT", checked while chosen, disabled once marked, a marked right option described
//   "正确答案" and a chosen wrong one "答错了"; the answer box "答案" with the reply; the "确认" button of a
//   question of several answers in practice; the explanation while it shows ("您的选择 :R (答对了)" or
//   "(答错了)" when marked, "正确答案: ANSWER", "解题思路: EXPLAIN" unless empty or "略"); the tools: in
//   practice "收藏" (the favourite's toggle again), "笔记", "批阅", in reading "收藏", "重做", "笔记", in exam
//   the "批阅" button on the set's last page.
// A picture in a text (an image marker "[name.png]" or an <img> tag) is told as a picture after its text,
// by its caption (alt, else title) or by its place on the page, "图片1", "图片2", ... in reading order; an
// option's pictures are told in its name ("A.图片2").
// Texts are the record's markup read as text (markupText). Activating an option or a button clicks the
// page's own control of that name, as a tap does (the page's script tells its own controls from those
// of the question's texts).

#include <string>
#include <string_view>

#include "screens/answering/QuestionPageInput.h"
#include "ui/PageOutline.h"

struct QuestionOutlineState {
  std::string reply;       // the reply the page shows ("" none)
  bool marked = false;     // the options are marked right and wrong (and disabled)
  bool explained = false;  // the explanation shows
  bool favourite = false;  // the question is one of the user's favourites
};

ui::PageOutline questionOutline(const QuestionPageInput& input, const QuestionOutlineState& state);

// The text a markup fragment shows: tags left out (a <br> and the end of a paragraph as a space),
// character references decoded, runs of white space made one space, trimmed.
std::string markupText(std::string_view markup);
