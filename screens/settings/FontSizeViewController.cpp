/*
 * Lists the question text sizes of SettingDefaults::kFontSizes, one row each, and ticks the row
 * whose text starts with the size word shown on the owner's font label. Choosing a row writes the
 * new label text onto the owner, stores the size in SettingDefaults and reloads the table so the
 * tick moves. The defaults are flushed when the screen goes away. The owner is held weakly: once
 * it is gone no row is ticked, and a choice still reaches the stored setting.
 */
#include "screens/settings/FontSizeViewController.h"

#include "app/SettingDefaults.h"
#include "app/VDAppStatistics.h"
#include "platform/core/Text.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/settings/FontSizeSettingOwner.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

void FontSizeViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  tableView_ = std::make_shared<ui::TableView>(root->bounds(), ui::TableViewStyle::Grouped);
  tableView_->setBackgroundColor(ui::Color::rgb255(239, 239, 244));
  // Each size gets its own reuse identifier "row<i>" and a factory that captures that identifier
  // and the text by value, so the cell for row i always shows kFontSizes[i].
  for (std::size_t i = 0; i < SettingDefaults::kFontSizes.size(); ++i) {
    const std::string identifier = "row" + std::to_string(i);
    const std::string text = SettingDefaults::kFontSizes[i];
    tableView_->registerCell(identifier, [identifier, text] {
      auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
      cell->setBackgroundColor(ui::Color::white());
      cell->textLabel()->setText(text);
      return cell;
    });
  }
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  root->addSubview(tableView_);
  setView(root);
  setTitle("字体大小");
}

void FontSizeViewController::viewWillAppear(bool) {
  VDAppStatistics::pageviewStartWithViewController(*this);
  // Reloading on each appearance reads the owner's label again, so the tick follows a size set on
  // that label while this screen was away.
  tableView_->reloadData();
}

void FontSizeViewController::viewWillDisappear(bool) {
  VDAppStatistics::pageviewEndWithViewController(*this);
  core::UserDefaults::standard().synchronize();
}

std::string FontSizeViewController::currentSize() const {
  auto setting = setting_.lock();
  ui::Label* label = setting ? setting->lblFontSize() : nullptr;
  // Empty when the owner is gone, its view is not loaded, or the label does not start with the
  // prefix; then no row is ticked.
  if (!label) return "";
  const std::string& text = label->text();
  const std::string prefix = FontSizeSettingOwner::kFontLabelPrefix;
  if (text.rfind(prefix, 0) != 0) return "";
  // Takes the two UTF-16 units after the prefix: a label "当前字体大小为：中号（默认）" gives "中号".
  return core::utf16Substring(text, core::utf16Length(prefix), 2);
}

int FontSizeViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(SettingDefaults::kFontSizes.size());
}

std::shared_ptr<ui::TableViewCell> FontSizeViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("row" + std::to_string(indexPath.row));
  // An identifier with no registered factory gives a blank cell.
  if (!cell) return std::make_shared<ui::TableViewCell>();
  const std::string size = currentSize();
  // The emptiness check matters because every text starts with the empty string, so without it
  // each row would be ticked.
  const bool current = !size.empty() && cell->textLabel()->text().rfind(size, 0) == 0;
  cell->setAccessoryType(current ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
  return cell;
}

void FontSizeViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  VD_DCHECK_ON_MAIN_THREAD();
  tableView.deselectRowAtIndexPath(indexPath, false);
  const std::string text = SettingDefaults::kFontSizes[static_cast<std::size_t>(indexPath.row)];
  // The owner's label gets the prefix plus the size word alone, without the default mark the
  // settings screen adds.
  if (auto setting = setting_.lock(); setting && setting->lblFontSize())
    setting->lblFontSize()->setText(std::string(FontSizeSettingOwner::kFontLabelPrefix) + text);
  SettingDefaults().setFontSize(text);
  // The reload moves the tick, since currentSize now reads the label just written.
  tableView.reloadData();
}
