/*
 * Lists provinces from the array the opener sets. Tapping a province pushes the subject screen,
 * handed that province's quote details, series type and name. The title comes from quoteName_'s
 * "Key", and both provincesArray_ and quoteName_ must be set before the view loads.
 */
#include "screens/subject/SelectProvinceViewController.h"

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "screens/subject/ChoiceScreenLayout.h"
#include "screens/subject/SelectSubjectViewController.h"
#include "screens/subject/SeriesTypes.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

SelectProvinceViewController::SelectProvinceViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void SelectProvinceViewController::loadView() {
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(ui::Color::white());
  setView(tableView_);
}

void SelectProvinceViewController::viewDidLoad() {
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  setTitle(quoteName_["Key"].toString());
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle(ChoiceScreenLayout::kBackTitle, ui::BarButtonItem::Style::Plain, {}));
  // A non-array input becomes an empty list, so the table shows no rows instead of indexing a
  // non-array.
  provinces_ = provincesArray_.isArray() ? provincesArray_ : core::Value::newArray();
  tableView_->reloadData();
}

int SelectProvinceViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(provinces_.size());
}

std::shared_ptr<ui::TableViewCell> SelectProvinceViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell = ChoiceScreenLayout::rowCell(tableView, "Cell", ui::TableViewCellStyle::Default);
  const core::Value group = provinces_[indexPath.row];
  cell->textLabel()->setText(group["Province"].describe());
  // The icon follows each row's own seriesType.
  cell->imageView()->setImage(SeriesTypes::rowIcon(SeriesTypes::iconForType(group["seriesType"].toInt())));
  return cell;
}

void SelectProvinceViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  auto screen =
      context_->factory().instantiateViewControllerWithIdentifier(SelectSubjectViewController::kIdentifier);
  // The cast fails if the factory yields another type. In that case, or with no navigation
  // controller, the tap only deselects.
  auto* subject = dynamic_cast<SelectSubjectViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  if (!subject || !nav) return;
  const core::Value group = provinces_[indexPath.row];
  subject->setTitle(group["Province"].toString());
  subject->setQuoteName(quoteName_);
  // A missing or non-array QuoteDetails hands the subject screen an empty array.
  subject->setArray(group["QuoteDetails"].isArray() ? group["QuoteDetails"] : core::Value::newArray());
  subject->setSeriesType(group["seriesType"].toInt());
  // The push is animated and comes last, after the subject screen is fully set up.
  nav->pushViewController(screen, true);
}
