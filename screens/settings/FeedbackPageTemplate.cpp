/*
 * Builds the guest feedback page's HTML as one string. The parts are a fixed head, generated
 * bubble rules for the left ".msg" bubble (images "c", tail 26 high) and the right ".reply" bubble
 * (images "r", tail 28 high), the page script, and a body. The body holds one right-hand bubble
 * containing the welcome text and the escaped hotline, and after it the empty "Feedback_Msg"
 * block. The script text is registered with the page resources each time the page is built.
 */
#include "screens/settings/FeedbackPageTemplate.h"

#include "screens/answering/PageText.h"
#include "ui/PageResources.h"

namespace {

constexpr const char* kHead =
    R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<meta http-equiv="Cache-Control" content="max-age=1700" />
<meta name="viewport" content="width=device-width" />
<meta name="MobileOptimized" content="320" />
<meta name="format-detection" content="telephone=no" />
<title>意见反馈</title>
<style type="text/css">
body { width: 320px; margin: 0 auto; padding: 0; font-family: Arial; font-size: 12px; background: #f4f4f4; }
.nav { height: 44px; line-height: 44px; text-align: center; background: #2e9c8f; color: #fff; }
.list { list-style: none; margin: 0; padding: 0; }
.title { font-size: 16px; font-weight: bold; }
.main { padding: 10px 0; }
.chatbox { padding: 0 6px; }
.clear { clear: both; height: 0; overflow: hidden; }
table.msg, table.reply { border-collapse: collapse; border-spacing: 0; font-size: 15px; }
table td { padding: 0; }
.msg { color: #727272; margin: 0 10px 25px 0; }
.reply { float: right; color: #fff; margin: 0 0 25px 10px; }
)";

// The rules of one speech bubble (".msg", the left one, or ".reply", the right one): a frame of
// three by three cells drawn from the images "<prefix>_tl.png" to "<prefix>_br.png", and the tail beside
// its middle row, "<prefix>_mmk.png", `tailHeight` high.
std::string bubbleStyle(const std::string& bubble, const std::string& prefix, int tailHeight) {
  // One cell of the nine. name is its CSS class, image is the suffix of its picture, box is its
  // size declarations, and fill is appended after the url(): a repeat mode, or for the centre a
  // word-break rule.
  struct Cell {
    const char* name;
    const char* image;
    const char* box;
    const char* fill;
  };
  // Corners are 18 by 18 and do not repeat. Edges are 18 thick and repeat along their length. The
  // centre has no fixed size and stretches with the text.
  static constexpr Cell kCells[] = {
      {"topleft", "tl", "width: 18px; height: 18px; ", " no-repeat"},
      {"topmiddle", "tm", "height: 18px; ", " repeat-x"},
      {"topright", "tr", "width: 18px; height: 18px; ", " no-repeat"},
      {"middleleft", "ml", "width: 18px; ", " repeat-y"},
      {"middlemiddle", "mm", "", "; word-break: break-all"},
      {"middleright", "mr", "width: 18px; ", " repeat-y"},
      {"bottomleft", "bl", "width: 18px; height: 18px; ", " no-repeat"},
      {"bottommiddle", "bm", "height: 18px; ", " repeat-x"},
      {"bottomright", "br", "width: 18px; height: 18px; ", " no-repeat"},
  };
  std::string rules;
  const auto rule = [&](const std::string& cell, const std::string& box, const char* image,
                        const char* fill) {
    // For example, bubble "msg", prefix "c" and the topleft cell give ".msg .topleft { width:
    // 18px; height: 18px; background: url(c_tl.png) no-repeat; }".
    rules += "." + bubble + " ." + cell + " { " + box + "background: url(" + prefix + "_" + image + ".png)" +
             fill + "; }\n";
  };
  for (const Cell& cell : kCells) rule(cell.name, cell.box, cell.image, cell.fill);
  // This is the tail rule beside the middle row. For "msg" with 26 it becomes ".msg .middlemdk {
  // width: 18px; height: 26px; background: url(c_mmk.png) no-repeat; }".
  rule("middlemdk", "width: 18px; height: " + std::to_string(tailHeight) + "px; ", "mmk", " no-repeat");
  return rules;
}

constexpr const char* kStyleEnd = R"(</style>
<script type="text/javascript">)";

// The page's one script, run by its hash under the page policy (ui/PageResources.h).
constexpr const char* kScript = R"(
window.onload = function () {
  if (screen.width > 800) document.body.style.width = "100%";
};
)";

// Closes the script and head, then opens the right-hand bubble's table up to its middle cell. The
// welcome text and hotline are written into that cell.
constexpr const char* kBody = R"(</script>
</head>
<body>
<form id="form1" action="#">
<div class="main">
<div class="chatbox">
<table class="reply">
<tr><td class="topleft"></td><td class="topmiddle"></td><td class="topright"></td><td></td></tr>
<tr><td class="middleleft"></td><td class="middlemiddle">)";

constexpr const char* kWelcome = "欢迎您提出宝贵的意见和建议，我们会认真阅读每一条反馈。客服热线：";

// Closes the middle cell and adds the fill image and the tail cell. It then adds the bottom row of
// the frame and, after a float clear, the "Feedback_Msg" block.
constexpr const char* kTail =
    R"(</td><td class="middleright" style=" vertical-align:text-top;"><img src="r_fill.png" height="22px;" width="18px;" alt=""/></td><td class="middlemdk"></td></tr>
<tr><td class="bottomleft"></td><td class="bottommiddle"></td><td class="bottomright"></td><td></td></tr>
</table>
<div class="clear"></div>
<div id="Feedback_Msg"><span></span></div>
<div class="clear"></div>
</div>
</div>
</form>
</body>
</html>
)";

}  // namespace

std::string feedbackPageTemplate(const std::string& hotline) {
  // The exact string registered here is the one embedded below, so the two stay identical.
  ui::PageResources::trustInlineScript(kScript);
  // Only the hotline is escaped, because it is the one piece that comes from outside this file.
  return std::string(kHead) + bubbleStyle("msg", "c", 26) + bubbleStyle("reply", "r", 28) + kStyleEnd +
         kScript + kBody + kWelcome + htmlEscaped(hotline) + kTail;
}
