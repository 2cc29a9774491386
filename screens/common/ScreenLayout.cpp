/*
 * Builds the views several screens share: a white root with a table above a bottom inset, a pair
 * of coloured buttons in the bottom bar, and a black toolbar with previous, page, next and browse
 * items. Each builder returns its parts so the screen can keep and wire them. The buttons and
 * toolbar have flexible top margins, so they stay at the bottom as the root resizes.
 */
#include "screens/common/ScreenLayout.h"

#include <utility>

namespace {

constexpr const char* kPreviousTitle = "上一页";
constexpr const char* kNextTitle = "下一页";
constexpr const char* kBrowseTitle = "浏览本页";

std::shared_ptr<ui::Button> bottomButton(const char* title, ui::Rect frame, ui::Color colour) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setTitle(title);
  b->setTitleColor(ui::Color::white());
  b->setBackgroundColor(colour);
  // A flexible top margin keeps the button at its distance from the bottom when the root changes
  // height.
  b->setAutoresizingMask(ui::kAutoresizingFlexibleTopMargin);
  return b;
}

}  // namespace

ScreenLayout::TableScreen ScreenLayout::tableScreen(ui::Rect frame, double bottomInset) {
  TableScreen v;
  v.root = std::make_shared<ui::View>(frame);
  v.root->setBackgroundColor(ui::Color::white());
  v.root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const ui::Rect b = v.root->bounds();
  // The table ends bottomInset points above the root's bottom, leaving room for the bottom
  // controls, and it resizes with the root.
  v.table = std::make_shared<ui::TableView>(ui::Rect{0, 0, b.width(), b.height() - bottomInset});
  v.table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  v.root->addSubview(v.table);
  return v;
}

ScreenLayout::BottomButtons ScreenLayout::bottomButtons(ui::View& root, const char* left, const char* right) {
  // The buttons sit 8 points below the top of the bottom bar, which is kBottomBarHeight tall at
  // the root's bottom.
  const double y = root.bounds().height() - kBottomBarHeight + 8;
  BottomButtons v;
  // Fixed frames: two 130-point buttons spanning x 20 to 150 and 170 to 300, grey on the left and
  // blue on the right; they do not stretch with the width.
  v.left = bottomButton(left, {20, y, 130, 40}, ui::Color::rgb255(120, 120, 120));
  v.right = bottomButton(right, {170, y, 130, 40}, ui::Color::rgb255(52, 120, 200));
  root.addSubview(v.left);
  root.addSubview(v.right);
  return v;
}

ScreenLayout::PagingBar ScreenLayout::pagingBar(ui::Rect frame, PagingActions actions) {
  PagingBar v;
  v.toolbar = std::make_shared<ui::Toolbar>(frame);
  v.toolbar->setBarStyle(ui::BarStyle::Black);
  v.toolbar->setBackgroundColor(ui::Color::black());
  v.toolbar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  auto item = [](const char* title, ui::BarButtonItem::Action action) {
    return ui::BarButtonItem::withTitle(title, ui::BarButtonItem::Style::Bordered, std::move(action));
  };
  auto flexible = [] {
    return ui::BarButtonItem::withSystemItem(ui::BarButtonItem::SystemItem::FlexibleSpace);
  };
  // The page button starts untitled and is returned in PagingBar so its title can be set later,
  // for example to pageButtonTitle's "2/3页".
  v.pageButton = item("", std::move(actions.page));
  v.browseButton = item(kBrowseTitle, std::move(actions.browse));
  // The flexible spaces spread the items: previous at the left edge, then page, next and browse at
  // the right edge.
  v.toolbar->setItems({item(kPreviousTitle, std::move(actions.previous)), flexible(), v.pageButton,
                       flexible(), item(kNextTitle, std::move(actions.next)), flexible(), v.browseButton});
  return v;
}
