/*
 * Builds the search-bar-over-table views and the row cells that the subject-choice screens share.
 * It also strips blanks from text. make returns the three views for the caller to keep; the
 * helpers hold no state.
 */
#include "screens/subject/ChoiceScreenLayout.h"

#include <algorithm>

#include "screens/subject/SeriesTypes.h"
#include "ui/ImageView.h"

ChoiceScreenLayout::Views ChoiceScreenLayout::make(ui::Rect frame, double bottomInset) {
  Views v;
  v.root = std::make_shared<ui::View>(frame);
  v.root->setBackgroundColor(ui::Color::white());
  v.root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const double width = frame.size.width;
  // The bar spans the full frame width at the top. The table starts right under it.
  v.searchBar = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, width, ui::SearchBar::kHeight});
  v.searchBar->setPlaceholder(kSearchPlaceholder);
  v.searchBar->setShowsCancelButton(true);
  v.searchBar->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  v.root->addSubview(v.searchBar);
  const double top = ui::SearchBar::kHeight;
  v.table = std::make_shared<ui::TableView>(
      ui::Rect{0, top, width, std::max(0.0, frame.size.height - top - bottomInset)});
  v.table->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  v.root->addSubview(v.table);
  return v;
}

std::shared_ptr<ui::TableViewCell> ChoiceScreenLayout::rowCell(ui::TableView& table,
                                                               const std::string& identifier,
                                                               ui::TableViewCellStyle style) {
  // A reused cell keeps the style it was made with, so `style` only applies to new cells. The
  // settings below are reapplied on every call, whichever path made the cell.
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(style, identifier);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->textLabel()->setNumberOfLines(0);
  // Setting the transform replaces any earlier one rather than compounding it, so a cell reused
  // many times keeps one scale.
  cell->imageView()->setTransform(ui::Transform::scale(SeriesTypes::kIconScale, SeriesTypes::kIconScale));
  return cell;
}

// Only ASCII spaces are dropped, byte by byte; "a b c" gives "abc". Tabs and multi-byte blanks
// such as the full-width space contain no 0x20 byte and stay.
std::string ChoiceScreenLayout::removeBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}
