/*
 * Lists one category's series and turns a touched series into the next screen. getQuoteProduct
 * asks the server for that series' province groups, and didGetQuoteProduct checks the reply and
 * then pushes either the subject choice for a kNoProvince group or the province choice with all
 * the groups. quoteNameDict_ remembers the touched series so that both pushes can hand it on. The
 * search replaces series_ with server hits and sets isFindSuccess_, which changes both how a row
 * draws its icon and what a touch does; seriesCopy_ holds the rows to fall back to.
 */
#include "screens/subject/SelectSeriesViewController.h"

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/FailurePresenter.h"
#include "screens/subject/ChoiceScreenLayout.h"
#include "screens/subject/SelectProvinceViewController.h"
#include "screens/subject/SelectSubjectViewController.h"
#include "screens/subject/SeriesTypes.h"
#include "screens/subject/SubjectChoiceCommit.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

SelectSeriesViewController::SelectSeriesViewController(std::shared_ptr<AppContext> context)
    : SearchChoiceViewController(std::move(context)) {}

void SelectSeriesViewController::loadView() { setView(makeChoiceViews(defaultViewFrame(), kRowHeight)); }

// The table and search bar report to this screen through weak references. reloadData runs only
// after the data source is in place.
void SelectSeriesViewController::viewDidLoad() {
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  searchBar_->setDelegate(weakAs<ui::SearchBarDelegate>());
  setTitle(titleStr_);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle(ChoiceScreenLayout::kBackTitle, ui::BarButtonItem::Style::Plain, {}));
  table_->reloadData();
}

// ---- the subjects of a series ----

void SelectSeriesViewController::getQuoteProduct(const core::Value& seriesEntry) {
  // The delegate is set again on every request so that the reply reaches didGetQuoteProduct on
  // this screen.
  auto system = getSystemBll();
  system->delegate = weakAs<SystemDelegate>();
  system->getQuoteProduct(seriesEntry["Value"].toString());
}

void SelectSeriesViewController::didGetQuoteProduct(bool ok, const core::Value& json) {
  const core::Value groups = json["Body"];
  // Province groups, each with its subjects, within the client's limits; anything else is the failure.
  bool usable = ok && FailurePresenter::isRecordList(groups, System::kMaxListEntries) && groups.size() > 0;
  if (usable) {
    for (const core::Value& group : groups.array()) {
      const core::Value details = group["QuoteDetails"];
      if (!details.isNil() && !FailurePresenter::isRecordList(details, System::kMaxListEntries))
        usable = false;
    }
  }
  if (!usable) {
    // Nothing is pushed in this case, and quoteNameDict_ still holds the touched series.
    FailurePresenter::untitledAlert(FailurePresenter::replyText(json, kNoDataMessage), "确定");
    return;
  }
  // A series without provinces has one group "无分类": its own subjects open at once, whichever
  // place the group has in the reply.
  for (const core::Value& group : groups.array()) {
    // The isString check comes before str(). A group whose Province is missing or not text is
    // never taken for the no-province group.
    if (group["Province"].isString() && group["Province"].str() == kNoProvince) {
      pushToSelectSubjectVC(group);
      return;
    }
  }
  pushToSelectProvinceVC(groups);
}

void SelectSeriesViewController::pushToSelectProvinceVC(const core::Value& provinces) {
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(SelectProvinceViewController::kIdentifier);
  auto* province = dynamic_cast<SelectProvinceViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  // If the factory returns another type, or there is no navigation controller, nothing happens and
  // no alert shows.
  if (!province || !nav) return;
  province->setQuoteName(quoteNameDict_);
  province->setProvincesArray(provinces);
  nav->pushViewController(screen, true);
}

void SelectSeriesViewController::pushToSelectSubjectVC(const core::Value& province) {
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(SelectSubjectViewController::kIdentifier);
  auto* subject = dynamic_cast<SelectSubjectViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  if (!subject || !nav) return;
  // A group whose QuoteDetails is not an array opens with zero subjects rather than a nil list.
  const core::Value details =
      province["QuoteDetails"].isArray() ? province["QuoteDetails"] : core::Value::newArray();
  subject->setTitle(province["Province"].toString());
  subject->setQuoteName(quoteNameDict_);
  // Both get the same list: array_ is what the subject screen shows, and arraycopy_ is the full
  // list that its local search filters and restores from.
  subject->setArray(details);
  subject->setArraycopy(details);
  // The subject screen draws every row's icon from this type.
  subject->setSeriesType(currentSeriesType_);
  nav->pushViewController(screen, true);
}

// ---- search ----

void SelectSeriesViewController::getAppENameAndQuoteEName(const std::string& text) {
  // Only the latest text's answer counts: an earlier search still on its way reports nowhere.
  if (searchBll_) searchBll_->delegate.reset();
  searchBll_ = std::make_shared<System>(context_->services());
  searchBll_->delegate = weakAs<SystemDelegate>();
  searchBll_->getAppENameAndQuoteENameInBackground(text);
}

void SelectSeriesViewController::didGetAppENameAndQuoteEName(bool ok, const core::Value& json) {
  // The finished search is dropped, so the next text has no old delegate to detach.
  searchBll_.reset();
  if (ok && FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries)) {
    isFindSuccess_ = true;
    series_ = json["Body"];
  } else {
    // On failure or on hits that are not records, the category's own series come back.
    series_ = seriesCopy_;
    isFindSuccess_ = false;
  }
  table_->reloadData();
}

void SelectSeriesViewController::textDidChange(ui::SearchBar&, const std::string& searchText) {
  // Blanks are removed before the request, so text that differs only in spaces asks the same
  // question.
  getAppENameAndQuoteEName(ChoiceScreenLayout::removeBlanks(searchText));
}

// Rows and flag are reset here without a reload.
void SelectSeriesViewController::restoreRows() {
  series_ = seriesCopy_;
  isFindSuccess_ = false;
}

// ---- table ----

std::shared_ptr<ui::TableViewCell> SelectSeriesViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell = ChoiceScreenLayout::rowCell(tableView, "Cell", ui::TableViewCellStyle::Default);
  const core::Value row = series_[indexPath.row];
  cell->textLabel()->setText(row["Key"].describe());
  std::string icon;
  if (isFindSuccess_) {
    // A hit's icon comes from looking up its QuoteEName across all the category groups in
    // seriesArray_. A hit found in none of them gets no icon.
    if (auto type = SeriesTypes::typeOfSeriesInGroups(seriesArray_, row["QuoteEName"].toString()))
      icon = SeriesTypes::iconForType(*type);
  } else {
    // Outside the search, every row shares the category's type. A type outside 0 to 2, such as 3
    // or -1, takes kOther's icon.
    icon = currentSeriesType_ >= 0 && currentSeriesType_ <= 2 ? SeriesTypes::iconForType(currentSeriesType_)
                                                              : SeriesTypes::iconForType(SeriesTypes::kOther);
  }
  cell->imageView()->setImage(SeriesTypes::rowIcon(icon));
  return cell;
}

void SelectSeriesViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  view().endEditing(true);
  const core::Value row = series_[indexPath.row];
  // A search hit commits at once and the row stays selected. The screen is left through the
  // commit, not through a push.
  if (isFindSuccess_) {
    SubjectChoiceCommit::commitSearchHit(context_, row);
    return;
  }
  tableView.deselectRowAtIndexPath(indexPath, true);
  // The series is stored before the request because the reply's push hands it to the next screen.
  quoteNameDict_ = row;
  getQuoteProduct(row);
}
