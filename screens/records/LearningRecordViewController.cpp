/*
 * Shows the stored-run list from LearningRecordList and lends its cell building and row height to
 * MainLearningRecordViewController. Each appearance starts a read through loadOfLoggedInUser. The
 * reply lands in showRecords, which replaces the rows and decides whether the "no records" view
 * covers the table. A tap hands the row's summary and index to pushToExamingVC; if nothing opened,
 * the screen alerts and reads the file again.
 */
#include "screens/records/LearningRecordViewController.h"

#include <algorithm>

#include "app/AppContext.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/records/LearningRecordList.h"
#include "ui/NavigationItem.h"
#include "ui/TextMeasurer.h"
#include "ui/WeakScreen.h"

namespace {

// The same sizes set the cell fonts in subtitleCell and the measuring fonts in recordRowHeight, so
// a row's computed height matches what it draws.
constexpr double kTextSize = 16;
constexpr double kDetailSize = 13;
// A floor for rows whose texts measure short.
constexpr double kMinimumRowHeight = 56;

}  // namespace

LearningRecordViewController::LearningRecordViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void LearningRecordViewController::loadView() {
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame());
  learningRecordTableView_ = table;
  // Covers the whole root and is added after the table, so when shown it hides the table instead
  // of sitting beneath it.
  nullRecordView_ = std::make_shared<ui::View>(root->bounds());
  nullRecordView_->setBackgroundColor(ui::Color::white());
  nullRecordView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  // Inset 20 points on each side and 120 points down from the top.
  auto label = std::make_shared<ui::Label>(ui::Rect{20, 120, root->bounds().width() - 40, 40}, kNoRecords);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::gray());
  label->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  nullRecordView_->addSubview(label);
  root->addSubview(nullRecordView_);
  setView(root);
}

void LearningRecordViewController::viewDidLoad() {
  if (title().empty()) setTitle(kTitle);
  learningRecordTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  learningRecordTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void LearningRecordViewController::viewWillAppear(bool) {
  // The rows shown so far stay until the file's read is back from its worker.
  if (!recordsKnown_) nullRecordView_->setHidden(true);
  // A read starts on every appearance, so runs saved meanwhile by the answering screen show on
  // return.
  readRecords();
}

void LearningRecordViewController::readRecords() {
  LearningRecordList::loadOfLoggedInUser(*context_, *this,
                                         [this](core::Value records) { showRecords(std::move(records)); });
}

void LearningRecordViewController::showRecords(core::Value records) {
  recordsKnown_ = true;
  // A reply that is not an array is treated as no records.
  learningRecordList_ = records.isArray() ? std::move(records) : core::Value::newArray();
  // The "no records" view shows exactly when the list is empty.
  nullRecordView_->setHidden(learningRecordList_.size() > 0);
  learningRecordTableView_->reloadData();
}

std::shared_ptr<ui::TableViewCell> LearningRecordViewController::subtitleCell(ui::TableView& tableView,
                                                                             const std::string& identifier) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(identifier);
  // Fonts, colour and line count are set only on a new cell; a reused cell keeps them from when it
  // was created.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
    // Zero lines lets a long chapter name wrap instead of being cut off.
    cell->textLabel()->setNumberOfLines(0);
    cell->textLabel()->setFont(ui::Font::system(kTextSize));
    cell->detailTextLabel()->setFont(ui::Font::system(kDetailSize));
    cell->detailTextLabel()->setTextColor(ui::Color::gray());
  }
  return cell;
}

std::shared_ptr<ui::TableViewCell> LearningRecordViewController::recordCell(ui::TableView& tableView,
                                                                           const std::string& identifier,
                                                                           const core::Value& record) {
  auto cell = subtitleCell(tableView, identifier);
  cell->textLabel()->setText(LearningRecordList::rowText(record));
  cell->detailTextLabel()->setText(LearningRecordList::detailText(record));
  return cell;
}

double LearningRecordViewController::recordRowHeight(const core::Value& record, double width) {
  // 30 points are taken off for the cell's margins; a table narrower than that measures against
  // zero width, not a negative one.
  const double inner = std::max(0.0, width - 30);
  const double text =
      ui::sizeWithFont(LearningRecordList::rowText(record), ui::Font::system(kTextSize), {inner, 100000}).height;
  const double detail = ui::sizeWithFont(LearningRecordList::detailText(record), ui::Font::system(kDetailSize),
                                         {inner, 100000})
                            .height;
  // The 100000 bound only leaves the height unconstrained. For a width of 320 the texts measure
  // within 290. A one-line text measuring 20 and a detail measuring 16 add with 20 of padding to
  // 56; a two-line text of 40 would give 76.
  return std::max(kMinimumRowHeight, text + detail + 20);
}

int LearningRecordViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(learningRecordList_.size());
}

std::shared_ptr<ui::TableViewCell> LearningRecordViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                       ui::IndexPath indexPath) {
  // The row's summary, as loadOfLoggedInUser returned it, feeds the cell here; with indexPath.row
  // it also locates the full record on a tap.
  return recordCell(tableView, kCellIdentifier, learningRecordList_[indexPath.row]);
}

double LearningRecordViewController::heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  return recordRowHeight(learningRecordList_[indexPath.row], tableView.bounds().width());
}

void LearningRecordViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (opening_) return;  // one run is being restored: a second tap opens nothing more
  // The flag is cleared in the reply, whether or not a run opened.
  opening_ = true;
  LearningRecordList::pushToExamingVC(
      context_, *this, learningRecordList_[indexPath.row], static_cast<std::size_t>(indexPath.row),
      ui::whileAlive(*this, [](LearningRecordViewController& self, bool opened, const std::string& refusal) {
        self.opening_ = false;
        if (opened) return;
        // The refusal for an oversized set is shown when there is one; otherwise the bundle's
        // "nodataMessage" text is shown.
        FailurePresenter::alert(kTitle, refusal.empty() ? core::Bundle::main().localizedString("nodataMessage") : refusal,
                                "OK");
        self.readRecords();  // the rows show what the file holds now
      }));
}
