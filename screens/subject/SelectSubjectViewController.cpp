/*
 * Shows the subjects of one series and commits the touched one. In the generic build, the pushing
 * screen supplies quoteName_, array_ and arraycopy_, and the table shows at once. In a
 * single-series build the screen loads itself: loadSeries stores the series name and asks for the
 * catalogue. didGetQuote then reads the catalogue into quoteName_ and asks for that series'
 * products, and didGetQuoteProduct fills the rows, stores them in the session and sets the icon
 * type. array_ is what the table shows, and arraycopy_ is the full list that the local search
 * filters.
 */
#include "screens/subject/SelectSubjectViewController.h"

#include "app/AppContext.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/subject/ChoiceScreenLayout.h"
#include "screens/subject/SeriesTypes.h"
#include "screens/subject/SubjectChoiceCommit.h"
#include "screens/subject/WelcomePages.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

std::string bundleName() { return core::Bundle::main().bundleName(); }

}  // namespace

SelectSubjectViewController::SelectSubjectViewController(std::shared_ptr<AppContext> context)
    : WelcomeChoiceViewController(std::move(context)) {}

// Any bundle name other than kGenericBundleName means the app serves one series.
bool SelectSubjectViewController::isSingleSeriesBuild() { return bundleName() != kGenericBundleName; }

void SelectSubjectViewController::loadView() {
  const ui::Rect frame = defaultViewFrame();
  auto root = makeChoiceViews(frame, kRowHeight, kBottomBarHeight);
  table_->setHidden(true);  // until setViewData
  // The bottom bar is pinned to the view's bottom edge and stretches with its width.
  bottomView_ = std::make_shared<ui::View>(
      ui::Rect{0, frame.size.height - kBottomBarHeight, frame.size.width, kBottomBarHeight});
  bottomView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  root->addSubview(bottomView_);
  setView(root);
}

void SelectSubjectViewController::viewDidLoad() {
  getSystemBll()->delegate = weakAs<SystemDelegate>();
  table_->setDataSource(weakAs<ui::TableViewDataSource>());
  table_->setDelegate(weakAs<ui::TableViewDelegate>());
  // In this branch the search bar gets no delegate, so typing reaches no handler here.
  if (!isSingleSeriesBuild()) {
    setViewData();
    table_->reloadData();
    return;
  }
  searchBar_->setDelegate(weakAs<ui::SearchBarDelegate>());
  welcomeOrLoad();
}

// ---- welcome pages (single-series build) ----

void SelectSubjectViewController::experienceAnimation() {
  welcomeScrollView_ = showWelcomePages();
  if (!welcomeScrollView_) return;
  // The navigation bar hides while the pages show, and startClick brings it back.
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void SelectSubjectViewController::startClick() {
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false);
  endWelcomePages(welcomeScrollView_);
  table_->setScrollEnabled(true);
  loadSeries(bundleName());
}

// ---- loading ----

void SelectSubjectViewController::askForRows() { loadSeries(bundleName()); }

void SelectSubjectViewController::loadSeries(const std::string& seriesShortName) {
  auto system = getSystemBll();
  system->delegate = weakAs<SystemDelegate>();
  // The products are asked for once the catalogue has answered, so the series name is known first.
  seriesToLoad_ = seriesShortName;
  system->getQuoteInBackground();
}

void SelectSubjectViewController::refreshView() {
  // Until the catalogue names the series, the bundle name stands for it (as at the start).
  const core::Value value = quoteName_["Value"];
  // A Value that is missing, is not text, or is empty falls back to the bundle name.
  loadSeries(value.isString() && !value.str().empty() ? value.str() : bundleName());
}

void SelectSubjectViewController::didGetQuote(bool ok, const core::Value& json) {
  // Products are asked for whatever readQuote found. Even a failed catalogue leads to
  // getQuoteProduct with seriesToLoad_.
  readQuote(ok, json);
  auto system = getSystemBll();
  system->delegate = weakAs<SystemDelegate>();
  system->getQuoteProduct(seriesToLoad_);
}

void SelectSubjectViewController::readQuote(bool ok, const core::Value& json) {
  // On failure a refresh button appears, and quoteName_ keeps its previous value.
  if (!ok || !FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries)) {
    const auto weak = ui::weakScreen(*this);
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        kRefreshTitle, ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
          if (auto self = weak.lock()) self->refreshView();
        }));
    return;
  }
  const std::string name = bundleName();
  for (const core::Value& entry : json["Body"].array()) {
    // The first entry whose Value equals the bundle name wins. If none matches, quoteName_ is
    // unchanged.
    if (entry["Value"].isString() && entry["Value"].str() == name) {
      quoteName_ = entry;
      break;
    }
  }
}

void SelectSubjectViewController::didGetQuoteProduct(bool ok, const core::Value& json) {
  // Province groups whose first holds the subjects; anything else is the failure.
  const core::Value firstGroup = json["Body"][0];
  // A first group without QuoteDetails passes these checks, and its subjects then become an empty
  // list.
  if (!ok || !FailurePresenter::bodyIsRecordList(json, System::kMaxListEntries) ||
      (!firstGroup["QuoteDetails"].isNil() &&
       !FailurePresenter::isRecordList(firstGroup["QuoteDetails"], System::kMaxListEntries))) {
    FailurePresenter::alert(kFailureTitle, kFailureMessage, "OK");
    return;
  }
  const core::Value first = json["Body"][0];
  // The rows are replaced only when the first group is a dictionary. Otherwise array_ and
  // arraycopy_ keep what they held.
  if (first.isDictionary()) {
    const core::Value details =
        first["QuoteDetails"].isArray() ? first["QuoteDetails"] : core::Value::newArray();
    array_ = details;
    arraycopy_ = details;
  }
  if (isSingleSeriesBuild() && quoteName_.isDictionary()) {
    // The session store is skipped when there is no session, but the type is still set.
    if (Session* session = context_->session()) session->setEntry("saveAllSubject", array_);
    distinguishSubjectSype();
  }
  // "刷新" stays until the catalogue has named the series: only it brings the title and the type.
  if (quoteName_.isDictionary()) navigationItem().setRightBarButtonItem(nullptr);
  setViewData();
  table_->reloadData();
}

void SelectSubjectViewController::setViewData() {
  // This makes the table visible for the first time, with the title taken from the series entry's
  // Key.
  bottomView_->setBackgroundColor(ui::Color::patternImage(ui::Image::create("blackbar")));
  setTitle(quoteName_["Key"].toString());
  table_->setHidden(false);
}

void SelectSubjectViewController::distinguishSubjectSype() {
  // The icon type comes from the series' name, not from any type field.
  seriesType_ = SeriesTypes::typeOfSeriesName(quoteName_["Key"].toString());
}

// ---- local search ----

void SelectSubjectViewController::postFindInfo(const std::string& text) {
  if (text.empty()) {
    // Empty text shows the full list again.
    array_ = arraycopy_;
  } else {
    core::Value found = core::Value::newArray();
    // The filter always runs over arraycopy_, so narrowing and widening the text both start from
    // all the subjects. For example, the text "A" keeps "Part A" and a keyless entry, and drops
    // "Part B".
    for (const core::Value& entry : arraycopy_.array()) {
      const core::Value key = entry["Key"];
      // An entry without a name cannot be ruled out: it stays.
      if (key.isNil() || key.toString().find(text) != std::string::npos) found.push_back(entry);
    }
    array_ = found;
  }
  table_->reloadData();
}

void SelectSubjectViewController::textDidChange(ui::SearchBar&, const std::string& searchText) {
  postFindInfo(searchText);
}

void SelectSubjectViewController::restoreRows() { array_ = arraycopy_; }

// ---- table ----

std::shared_ptr<ui::TableViewCell> SelectSubjectViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell =
      ChoiceScreenLayout::rowCell(tableView, "SimpleTableIdentifier", ui::TableViewCellStyle::Subtitle);
  const core::Value entry = array_[indexPath.row];
  cell->textLabel()->setText(entry["Key"].toString());
  // The count is appended to kCountFormatPrefix as its described value, whatever the type of
  // Count.
  cell->detailTextLabel()->setText(kCountFormatPrefix + entry["Count"].describe());
  cell->imageView()->setImage(SeriesTypes::rowIcon(SeriesTypes::iconForType(seriesType_)));
  return cell;
}

void SelectSubjectViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  view().endEditing(true);
  tableView.deselectRowAtIndexPath(indexPath, true);
  // The commit takes both the series entry and the subject, so a missing quoteName_ goes along as
  // it is.
  SubjectChoiceCommit::commitSubject(context_, quoteName_, array_[indexPath.row]);
}

void SelectSubjectViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // Only scrolling of the welcome pages counts; table scrolls return here.
  if (!welcomeScrollView_ || &scrollView != welcomeScrollView_.get()) return;
  // Once: the pages stay on the fourth page while they are taken away.
  if (!welcomeScrollView_->isHidden() && WelcomePages::reachedEnd(*welcomeScrollView_)) startClick();
  view().endEditing(true);
}
