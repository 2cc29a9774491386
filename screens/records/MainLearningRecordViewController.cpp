/*
 * Shows three tabs over one table, and all three share recordArray_: wrong-answer groupings,
 * favourites fetched through MyFavorite, and the stored runs from LearningRecordList.
 * selectRecord, called on each appearance and on each tab tap, marks the chosen tab, clears or
 * fills recordArray_ and starts that tab's load. Replies drop out if the tab has changed
 * meanwhile. The cell, height and selection callbacks all branch on currentRecordType_, so the
 * rows must belong to the current tab. An empty result shows nilLabel_ in place of the table.
 */
#include "screens/records/MainLearningRecordViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/FavoritesDetailScreen.h"
#include "screens/common/WrongAnswerGrouping.h"
#include "screens/records/LearningRecordList.h"
#include "screens/records/LearningRecordViewController.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

// Height of the tab strip; the table starts just below it.
constexpr double kTabHeight = 44;
// The fixed rows of the wrong-answer tab, one per grouping, in this order.
constexpr const char* kWrongAnswerViews[] = {WrongAnswerGrouping::kBySubject, WrongAnswerGrouping::kByTime,
                                             WrongAnswerGrouping::kByNumber};

// Used for the strip's background and for the chosen tab's title, so the chosen tab shows the
// strip's colour on white.
ui::Color chosenTitleColour() { return ui::Color::rgb(50 / 255.0, 174 / 255.0, 1.0, 1.0); }

}  // namespace

MainLearningRecordViewController::MainLearningRecordViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void MainLearningRecordViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  root->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  const double width = root->bounds().width();
  btnView_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, kTabHeight});
  btnView_->setBackgroundColor(chosenTitleColour());
  btnView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  // Three equal tabs across the width.
  const double tabWidth = width / 3;
  const auto weak = ui::weakScreen(*this);
  auto tab = [&](const char* title, int tag) {
    // A tab's tag sets its position: tag 1 sits at x 0 and tag 3 at two tab widths. On a 320-point
    // width each tab is about 106.7 wide, so tag 2 starts at about 106.7.
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom, {(tag - 1) * tabWidth, 0, tabWidth, kTabHeight});
    button->setTitle(title);
    button->setTag(tag);
    button->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control& sender) {
      // The handler holds a weak handle and passes the tapped button, whose tag selectRecord takes
      // as the tab.
      if (auto self = weak.lock()) self->selectRecord(dynamic_cast<ui::Button*>(&sender));
    });
    btnView_->addSubview(button);
    return button;
  };
  // The tab constants double as tags, which setButtonType and selectRecord compare with
  // currentRecordType_.
  redoBtn_ = tab("错题重做", WrongAnswers);
  myFavBtn_ = tab("我的收藏", Favourites);
  learnRecoBtn_ = tab("学习记录", LearningRecords);
  root->addSubview(btnView_);
  const ui::Rect below{0, kTabHeight, width, root->bounds().height() - kTabHeight};
  recordTableView_ = std::make_shared<ui::TableView>(below);
  recordTableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(recordTableView_);
  nilLabel_ = std::make_shared<ui::Label>(ui::Rect{20, kTabHeight + 100, width - 40, 40}, kNothingHere);
  nilLabel_->setTextAlignment(ui::TextAlignment::Center);
  nilLabel_->setTextColor(ui::Color::gray());
  nilLabel_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
  // Hidden until a tab finds nothing.
  nilLabel_->setHidden(true);
  root->addSubview(nilLabel_);
  setView(root);
}

void MainLearningRecordViewController::viewDidLoad() {
  if (title().empty()) setTitle(kTitle);
  recordTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  recordTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  // Only the first load starts on the wrong-answer tab; later appearances keep the tab last
  // chosen.
  currentRecordType_ = WrongAnswers;
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void MainLearningRecordViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // The bank name is read again on each appearance, since the chosen subject may have changed.
  softName_ = context_->subject().product.value;
  // A null sender keeps currentRecordType_, so coming back here reloads the current tab.
  selectRecord(nullptr);
}

// ---- tabs ----

void MainLearningRecordViewController::selectRecord(ui::Button* sender) {
  if (sender) currentRecordType_ = sender->tag();
  // Marking the chosen tab also disables its button, so tapping the current tab again starts no
  // second load.
  setButtonType(currentRecordType_);
  switch (currentRecordType_) {
    case LearningRecords:
      VDAppStatistics::logEvent(VDAppStatistics::kLearnRecord);
      // The rows of the tab left behind never show under this one; the file is read on a worker.
      recordArray_ = core::Value::newArray();
      recordTableView_->reloadData();
      readLearningRecords();
      break;
    case Favourites:
      VDAppStatistics::logEvent(VDAppStatistics::kMyFavorites);
      // The rows of the tab left behind never show under this one.
      recordArray_ = core::Value::newArray();
      recordTableView_->reloadData();
      getFavoriteInfo();
      break;
    default:
      VDAppStatistics::logEvent(VDAppStatistics::kWrongRedo);
      recordArray_ = core::Value::newArray();
      // Built at once from the fixed grouping names, so this tab needs no request.
      for (const char* name : kWrongAnswerViews) recordArray_.push_back(name);
      showRows();
      break;
  }
}

void MainLearningRecordViewController::readLearningRecords() {
  // ++learningReads_ numbers each read as it starts; switching tab and back starts a newer read,
  // so an older reply is dropped. this is captured directly because loadOfLoggedInUser calls back
  // only while its owner, this screen, lives.
  LearningRecordList::loadOfLoggedInUser(
      *context_, *this, [this, read = ++learningReads_](core::Value records) {
        // Only the latest read, and only while its tab is still the one chosen.
        if (read != learningReads_ || currentRecordType_ != LearningRecords) return;
        // A reply that is not an array counts as no records.
        recordArray_ = records.isArray() ? std::move(records) : core::Value::newArray();
        showRows();
      });
}

void MainLearningRecordViewController::setButtonType(int type) {
  for (const auto& view : btnView_->subviews()) {
    auto* button = dynamic_cast<ui::Button*>(view.get());
    // Only buttons in the strip are restyled; any other subview is left as it is.
    if (!button) continue;
    const bool chosen = button->tag() == type;
    button->setBackgroundColor(chosen ? ui::Color::white() : ui::Color::clear());
    button->setTitleColor(chosen ? chosenTitleColour() : ui::Color::white());
    button->setUserInteractionEnabled(!chosen);
  }
}

void MainLearningRecordViewController::setViewHidden(bool hidden) {
  // true shows the table and hides the label; false does the reverse.
  nilLabel_->setHidden(hidden);
  recordTableView_->setHidden(!hidden);
}

void MainLearningRecordViewController::showRows() {
  // An empty list leaves the table as it was last reloaded but hidden behind the label; the two
  // loading tabs already reloaded it empty in selectRecord.
  if (recordArray_.size() > 0) {
    recordTableView_->reloadData();
    setViewHidden(true);
  } else {
    setViewHidden(false);
  }
}

// ---- favourites ----

void MainLearningRecordViewController::getFavoriteInfo() {
  AppShell* app = context_->shell();
  // Only a shell that reports no reachability stops the request; with no shell the request still
  // goes out.
  if (app && !app->isReachable()) {
    setViewHidden(false);
    FailurePresenter::offline(*context_);
    return;
  }
  // A fresh MyFavorite for each request; its reply comes to didFavourInfo.
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  myFavoriteBll_->favourInfo(softName_);
}

void MainLearningRecordViewController::didFavourInfo(bool ok, const core::Value& json) {
  if (currentRecordType_ != Favourites) return;  // the user has moved on to another tab
  const core::Value body = json["Body"];
  // A failure, a missing Body and an empty Body all end the same way, with the label shown.
  if (!ok || !body.isArray() || body.size() == 0) {
    // Nothing to list; a request that got no reply also says so.
    if (json.isNil()) FailurePresenter::toast(core::localized("requestFaile"));
    setViewHidden(false);
    return;
  }
  // Each favourite keeps only the three fields that the cells and pushMyFavoritesDetailVC read.
  recordArray_ = core::Value::newArray();
  for (const core::Value& item : body.array())
    recordArray_.push_back(
        core::Dictionary{{"Sbjid", item["Sbjid"]}, {"TestNum", item["TestNum"]}, {"Subject1", item["Subject1"]}});
  showRows();
}

void MainLearningRecordViewController::pushMyFavoritesDetailVC(int row) {
  const core::Value item = recordArray_[row];
  auto made = context_->factory().instantiateViewControllerWithIdentifier(FavoritesDetailScreen::kIdentifier);
  auto* detail = dynamic_cast<FavoritesDetailScreen*>(made.get());
  ui::NavigationController* nav = navigationController();
  if (!detail || !nav) return;
  // The detail screen gets the stored subject name and id as text and the question count as an
  // integer.
  detail->setSoftEName(softName_);
  detail->setChaptName(item["Subject1"].describe());
  detail->setSbjid(item["Sbjid"].describe());
  detail->setTestsCount(item["TestNum"].toInt());
  nav->pushViewController(made, true);
}

// ---- wrong answers ----

void MainLearningRecordViewController::pushToErrorRedoVC() {
  // A new WrongRedo for each tap; its reply reaches groupingAnswered.
  wrongRedoBll_ = std::make_shared<WrongRedo>(context_->services());
  wrongRedoBll_->delegate = weakAs<WrongRedoDelegate>();
  // groupingNamed maps the tapped row's name to a grouping; a name it does not know sends no
  // request.
  if (auto grouping = groupingNamed(selectType_))
    WrongAnswerGrouping::request(*wrongRedoBll_, *grouping, softName_, /*inBackground=*/false);
}

void MainLearningRecordViewController::groupingAnswered(Grouping grouping, bool ok, const core::Value& json) {
  // A failed by-subject request raises no toast; it goes on as an empty list of rows.
  if (!ok && grouping != BySubject) {
    FailurePresenter::toast(core::localized("requestFaile"));
    return;
  }
  pushToErrorRedoList(ok ? groupingRows(grouping, json["Body"]) : core::Value::newArray());
}

// The grouping's rows have nowhere to go yet: this tab only fetches them.
void MainLearningRecordViewController::pushToErrorRedoList(const core::Value&) {}

// ---- records ----

void MainLearningRecordViewController::getTestsList(int row) {
  if (opening_) return;  // one run is being restored: a second tap opens nothing more
  opening_ = true;
  LearningRecordList::pushToExamingVC(
      context_, *this, recordArray_[row], static_cast<std::size_t>(row),
      ui::whileAlive(*this, [](MainLearningRecordViewController& self, bool opened, const std::string& refusal) {
        self.opening_ = false;
        if (opened) return;
        FailurePresenter::toast(refusal.empty() ? core::localized("nodataMessage") : refusal);
        // A new read starts only while the records tab is still chosen; otherwise its reply would
        // be dropped anyway.
        if (self.currentRecordType_ == LearningRecords)
          self.readLearningRecords();  // what the file holds now
      }));
}

// ---- table ----

int MainLearningRecordViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(recordArray_.size());
}

std::shared_ptr<ui::TableViewCell> MainLearningRecordViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  // A copy of the row, read below according to the current tab's layout.
  const core::Value row = recordArray_[indexPath.row];
  if (currentRecordType_ == LearningRecords)
    return LearningRecordViewController::recordCell(tableView, kCellIdentifier, row);
  auto cell = LearningRecordViewController::subtitleCell(tableView, kCellIdentifier);
  if (currentRecordType_ == Favourites) {
    cell->textLabel()->setText(row["Subject1"].describe());
    // For example, a TestNum of 12 gives "共12题".
    cell->detailTextLabel()->setText("共" + row["TestNum"].describe() + "题");
  } else {
    // Wrong-answer rows are plain grouping names with no detail.
    cell->textLabel()->setText(row.toString());
    cell->detailTextLabel()->setText("");
  }
  return cell;
}

double MainLearningRecordViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                 ui::IndexPath indexPath) {
  if (currentRecordType_ == LearningRecords)
    return LearningRecordViewController::recordRowHeight(recordArray_[indexPath.row], tableView.bounds().width());
  // Rows of the other two tabs have a fixed height.
  return 56;
}

void MainLearningRecordViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                               ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  switch (currentRecordType_) {
    case LearningRecords:
      getTestsList(indexPath.row);
      break;
    case Favourites:
      pushMyFavoritesDetailVC(indexPath.row);
      break;
    default:
      // The grouping name is kept in selectType_ for pushToErrorRedoVC to look up.
      selectType_ = recordArray_[indexPath.row].toString();
      pushToErrorRedoVC();
      break;
  }
}
