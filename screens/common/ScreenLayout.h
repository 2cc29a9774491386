#pragma once
// ScreenLayout: the views the list screens of several areas build alike. A table screen is a white root
// view (the screen's default frame) that follows its superview's size, with a table across its width from
// the top; a settings step adds a bar of two buttons below the table; a paged question list, a paging bar.

#include <memory>

#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"
#include "ui/TableView.h"
#include "ui/View.h"
#include "ui/WeakScreen.h"

class ScreenLayout {
 public:
  // The height of the button bar at a table screen's bottom.
  static constexpr double kBottomBarHeight = 56;

  struct TableScreen {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::TableView> table;
  };
  // The root view of `frame` and, added to it, the table that fills it down to `bottomInset` points
  // above its bottom and grows with it.
  static TableScreen tableScreen(ui::Rect frame, double bottomInset = 0);

  struct BottomButtons {
    std::shared_ptr<ui::Button> left;
    std::shared_ptr<ui::Button> right;
  };
  // Two buttons in the bar of kBottomBarHeight at the root's bottom, added to the root: `left` on grey,
  // `right` on blue, with white titles; they keep to the bottom as the root grows.
  static BottomButtons bottomButtons(ui::View& root, const char* left, const char* right);

  // The paging bar of a question list: a black toolbar at `frame` that keeps to its superview's bottom,
  // holding "上一页", the page button (the list sets its title, "2/3页"; a tap opens the page jump),
  // "下一页" and "浏览本页", spread by flexible spaces.
  struct PagingBar {
    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<ui::BarButtonItem> pageButton;
    std::shared_ptr<ui::BarButtonItem> browseButton;
  };
  struct PagingActions {
    ui::BarButtonItem::Action previous, page, next, browse;
  };
  static PagingBar pagingBar(ui::Rect frame, PagingActions actions);
  // The same, each item calling its member of `screen` while the screen lives.
  template <class Screen>
  static PagingBar pagingBar(Screen& screen, ui::Rect frame, void (Screen::*previous)(),
                             void (Screen::*page)(), void (Screen::*next)(), void (Screen::*browse)()) {
    auto call = [&screen](void (Screen::*member)()) -> ui::BarButtonItem::Action {
      return ui::whileAlive(screen, [member](Screen& s) { (s.*member)(); });
    };
    return pagingBar(frame, {call(previous), call(page), call(next), call(browse)});
  }
};
