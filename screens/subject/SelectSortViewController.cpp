/*
 * Runs the category screen. The fixed category names fill sortArray_ and sortArrayCopy_. The
 * server catalogue is fetched through a System and grouped into seriesArray_ by setSortArr, and a
 * touched category pushes the series screen with its group. On a first start the welcome pages
 * show, and startClick, reached from the start button or by scrolling to the end, removes them and
 * asks for the catalogue. A failed catalogue installs a refresh bar as the table header, and a
 * later success hides it again. The search swaps sortArray_ for hits, and isFindSuccess_ steers
 * both cell drawing and selection.
 */
#include "screens/subject/SelectSortViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/FailurePresenter.h"
#include "screens/subject/ChoiceScreenLayout.h"
#include "screens/subject/SelectSeriesViewController.h"
#include "screens/subject/SeriesTypes.h"
#include "screens/subject/SubjectChoiceCommit.h"
#include "screens/subject/WelcomePages.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "ui/Window.h"

SelectSortViewController::SelectSortViewController(std::shared_ptr<AppContext> context)
    : WelcomeChoiceViewController(std::move(context)) {}

void SelectSortViewController::loadView() { setView(makeChoiceViews(defaultViewFrame(), kRowHeight)); }

void SelectSortViewController::viewDidLoad() {
  // Names are appended, not assigned. sortArrayCopy_ keeps them as the rows that the search falls
  // back to.
  for (const std::string& name : SeriesTypes::categoryNames()) {
    sortArray_.push_back(name);
    sortArrayCopy_.push_back(name);
  }
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle(ChoiceScreenLayout::kBackTitle, ui::BarButtonItem::Style::Plain, {}));
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  searchBar_->setDelegate(weakAs<ui::SearchBarDelegate>());
  scrollView_->setScrollViewDelegate(weakAs<ui::ScrollViewDelegate>());
  table_->reloadData();

  // This runs last, once delegates and rows are in place, because it may show pages or ask for the
  // catalogue.
  welcomeOrLoad();
}

void SelectSortViewController::viewWillAppear(bool animated) {
  // The title is set on every appearance, before the base's own work.
  setTitle(kTitle);
  WelcomeChoiceViewController::viewWillAppear(animated);
}

// ---- welcome pages ----

void SelectSortViewController::experienceAnimation() {
  auto pages = showWelcomePages();
  // Without pages there is nothing to place the start button on.
  if (!pages) return;
  scrollView_ = pages;
  const double width = view().bounds().size.width;
  // The button sits on the third page, so its frame is shifted by two page widths. With a width of
  // 320, its x becomes 47 + 640 = 687.
  btnOpen_ = std::make_shared<ui::Button>(kStartButtonFrame.offsetBy(2 * width, 0));
  btnOpen_->setBackgroundImage(ui::Image::create("introduce3_up.png", kStartButtonFrame.size),
                               ui::kControlStateNormal);
  btnOpen_->setBackgroundImage(ui::Image::create("introduce3_down.png", kStartButtonFrame.size),
                               ui::kControlStateHighlighted);
  // The handler holds the screen weakly and does nothing once the screen is gone.
  const auto weak = ui::weakScreen(*this);
  btnOpen_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->startClick();
  });
  scrollView_->addSubview(btnOpen_);
}

void SelectSortViewController::startClick() {
  // The pages go first and the table is enabled before any request. Offline, the alert and the
  // refresh bar replace the request.
  endWelcomePages(scrollView_);
  initInterface();
  AppShell* app = context_->shell();
  if (app && app->isReachable()) {
    // The first load uses the variant with the progress overlay.
    getQuoteAsynchronous();
  } else {
    FailurePresenter::offline(*context_);
    setRefreshTool();
  }
}

// ---- the catalogue ----

void SelectSortViewController::askForRows() { getQuote(); }

void SelectSortViewController::getQuote() {
  // Each request gets a new System, held in systemBll_ until the next request replaces it.
  systemBll_ = std::make_shared<System>(context_->services());
  systemBll_->delegate = weakAs<SystemDelegate>();
  systemBll_->getQuoteInBackground();
}

void SelectSortViewController::getQuoteAsynchronous() {
  systemBll_ = std::make_shared<System>(context_->services());
  systemBll_->delegate = weakAs<SystemDelegate>();
  systemBll_->getQuoteAsynchronous();
}

void SelectSortViewController::didGetQuote(bool ok, const core::Value& json) {
  // A catalogue that is not a list of series (within the client's limit) counts as none came.
  if (ok && FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries)) {
    // The groups are stored before initInterface reloads, so that touches open filled series
    // lists.
    setSortArr(json["Body"]);
    initInterface();
  } else {
    setRefreshTool();
  }
}

void SelectSortViewController::setSortArr(const core::Value& catalogue) {
  // The group count is sortArray_'s current size, which is 4 while the category rows show.
  seriesArray_ = SeriesTypes::groupCatalogue(catalogue, sortArray_.size());
}

void SelectSortViewController::initInterface() {
  // The welcome pages are done with: what scrolls from now on reads an empty scroll view.
  scrollView_ = std::make_shared<ui::ScrollView>();
  // This only matters after a failure: the bar is hidden and taken out of the header so that the
  // rows start at the top.
  if (btnRefresh_) {
    btnRefresh_->setHidden(true);
    table_->setTableHeaderView(nullptr);
  }
  table_->setScrollEnabled(true);
  table_->reloadData();
}

void SelectSortViewController::setRefreshTool() {
  // Each failure builds a new 44-point bar as wide as the view and replaces the header with it, so
  // repeated failures show one bar.
  btnRefresh_ = std::make_shared<ui::Button>(ui::Rect{0, 0, view().bounds().size.width, 44});
  btnRefresh_->setTitle(kRefreshTitle);
  btnRefresh_->setTitleColor(ui::Color::white());
  btnRefresh_->setBackgroundColor(ui::Color::darkGray());
  const auto weak = ui::weakScreen(*this);
  btnRefresh_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->refresh();
  });
  // Above the rows, not over the first of them.
  table_->setTableHeaderView(btnRefresh_);
  btnRefresh_->setHidden(false);
}

// A retry asks without the overlay. Offline, the bar is rebuilt and the alert shows again.
void SelectSortViewController::refresh() {
  AppShell* app = context_->shell();
  if (app && app->isReachable()) {
    getQuote();
  } else {
    FailurePresenter::offline(*context_);
    setRefreshTool();
  }
}

void SelectSortViewController::pushToSelectSeresVC(int row) {
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(SelectSeriesViewController::kIdentifier);
  auto* series = dynamic_cast<SelectSeriesViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  if (!series || !nav) return;
  // The row indexes seriesArray_ and sortArray_ in parallel. Before any catalogue, the group is
  // nil and the series screen gets an empty list.
  const core::Value group = seriesArray_[row];
  core::Value list = group["seriesArr"].isArray() ? group["seriesArr"] : core::Value::newArray();
  series->setCurrentSeriesType(group["seriesType"].toInt());
  series->setSeries(list);
  // The same list serves as the series screen's rows and as its search fallback.
  series->setSeriesCopy(list);
  // All the groups go along so that the series screen can find a search hit's type in any
  // category.
  series->setSeriesArray(seriesArray_);
  series->setTitleStr(sortArray_[row].toString());
  nav->pushViewController(screen, true);
}

// ---- search ----

void SelectSortViewController::getAppENameAndQuoteEName(const std::string& text) {
  // Only the latest text's answer counts: an earlier search still on its way reports nowhere.
  if (searchBll_) searchBll_->delegate.reset();
  searchBll_ = std::make_shared<System>(context_->services());
  searchBll_->delegate = weakAs<SystemDelegate>();
  searchBll_->getAppENameAndQuoteENameInBackground(text);
}

void SelectSortViewController::didGetAppENameAndQuoteEName(bool ok, const core::Value& json) {
  // The finished search is dropped, so the next text has no old delegate to detach.
  searchBll_.reset();
  if (ok && FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries)) {
    isFindSuccess_ = true;
    sortArray_ = json["Body"];
  } else {
    // Any failure brings back the fixed category names.
    sortArray_ = sortArrayCopy_;
    isFindSuccess_ = false;
  }
  table_->reloadData();
}

void SelectSortViewController::textDidChange(ui::SearchBar&, const std::string& searchText) {
  getAppENameAndQuoteEName(ChoiceScreenLayout::removeBlanks(searchText));
}

void SelectSortViewController::restoreRows() {
  sortArray_ = sortArrayCopy_;
  isFindSuccess_ = false;
}

// ---- table ----

std::shared_ptr<ui::TableViewCell> SelectSortViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
  auto cell = ChoiceScreenLayout::rowCell(tableView, "Cell", ui::TableViewCellStyle::Default);
  const core::Value row = sortArray_[indexPath.row];
  std::string icon;
  if (isFindSuccess_) {
    cell->textLabel()->setText(row["Key"].toString());
    // A hit found in a group whose type has no icon gets kOther's icon. A hit in no group gets no
    // icon.
    if (auto type = SeriesTypes::typeOfSeriesInGroups(seriesArray_, row["QuoteEName"].toString())) {
      icon = SeriesTypes::iconForType(*type);
      if (icon.empty()) icon = SeriesTypes::iconForType(SeriesTypes::kOther);
    }
  } else {
    cell->textLabel()->setText(row.toString());
    // Category rows pick their icon by their own name.
    icon = SeriesTypes::iconForCategoryName(row.toString());
  }
  cell->imageView()->setImage(SeriesTypes::rowIcon(icon));
  return cell;
}

void SelectSortViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  view().endEditing(true);
  // The row is deselected before either branch, because a push or a commit follows.
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (isFindSuccess_) {
    SubjectChoiceCommit::commitSearchHit(context_, sortArray_[indexPath.row]);
  } else {
    pushToSelectSeresVC(indexPath.row);
  }
}

void SelectSortViewController::scrollViewDidScroll(ui::ScrollView&) {
  // This tests scrollView_, not the argument. After initInterface, scrollView_ is a new empty
  // ScrollView rather than the pages.
  if (WelcomePages::reachedEnd(*scrollView_)) startClick();
  view().endEditing(true);
}
