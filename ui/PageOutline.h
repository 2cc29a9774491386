#pragma once
// ui::PageOutline: what a screen reader is told of a web view's page, as the screen that made the page
// knows it (the window cannot read a page's own accessibility tree: it lives in another process). Items
// are in reading order; a screen sets them on its web view (WebView::setOutline) whenever what the page
// shows changes, and the presenter exposes them under the page view:
//
//   Text         a text to read (a question, its instructions, an explanation)
//   RadioButton  an option of a question with one answer, checked while chosen
//   CheckBox     an option of a question with several answers, checked while ticked
//   TextBox      a box to write in, with its text
//   Button       a button of the page, by what it does
//   ToggleButton a button that stays pressed or not (a favourite's star), pressed while checked
//   Picture      a picture of the page, by its caption, or by its place ("图片1") when it has none
//
// An item that is activated (a screen reader's action on it) runs its `activation` script in the page:
// what a tap on the control does. An item with no script does nothing. The page as a whole (what a screen
// reader meets as the keys move into it) is named by its first item marked `title`.

#include <string>
#include <vector>

namespace ui {

struct PageOutlineItem {
  enum class Role { Text, RadioButton, CheckBox, TextBox, Button, ToggleButton, Picture };
  Role role = Role::Text;
  std::string name;
  std::string description;
  std::string text;  // a text box's text
  bool checked = false;
  bool enabled = true;
  bool title = false;  // a text that names the page
  std::string activation;

  bool operator==(const PageOutlineItem&) const = default;
};

using PageOutline = std::vector<PageOutlineItem>;

}  // namespace ui
