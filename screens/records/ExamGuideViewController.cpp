/*
 * Builds one level of the exam-guide tree from a flat index of items whose InfoID grows by three
 * digits per level. The top level asks ExamGuide for the bank's stored index and keeps all of it
 * in array_, but shows only topLevel's items. A tapped item's children are looked up in that whole
 * index. A new instance of this screen is then pushed with those children in arrayAllCopy_, the
 * whole index in array_ and isRequest_ set, so it reads nothing itself. An item without children
 * opens ExamGuideContentViewController with the item and the bank name.
 */
#include "screens/records/ExamGuideViewController.h"

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/FailurePresenter.h"
#include "screens/records/ExamGuideContentViewController.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"

namespace {

// Also true for an empty text; isChildID only calls it on a three-character tail, so that case
// never reaches it.
bool allDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string infoID(const core::Value& item) { return item["InfoID"].toString(); }

// The id of an item one level below `parent`: the parent's id and exactly three more digits.
bool isChildID(const std::string& id, const std::string& parent) {
  // With an empty parent this accepts any three-digit id, which is how topLevel finds the first
  // level. For parent "001", "001002" passes, "001002003" fails on length and "00100a" fails on
  // the digit check.
  return id.size() == parent.size() + 3 && id.compare(0, parent.size(), parent) == 0 &&
         allDigits(id.substr(parent.size()));
}

}  // namespace

ExamGuideViewController::ExamGuideViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

core::Value ExamGuideViewController::topLevel(const core::Value& index) {
  core::Value items = core::Value::newArray();
  // An index that is not an array gives no rows, not an error.
  if (!index.isArray()) return items;
  for (const core::Value& item : index.array())
    if (isChildID(infoID(item), "")) items.push_back(item);
  return items;
}

core::Value ExamGuideViewController::childrenOf(const core::Value& item, const core::Value& index) {
  core::Value items = core::Value::newArray();
  if (!index.isArray()) return items;
  const std::string parent = infoID(item);
  for (const core::Value& other : index.array())
    if (isChildID(infoID(other), parent)) items.push_back(other);
  return items;
}

void ExamGuideViewController::loadView() {
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  setView(tableView_);
}

void ExamGuideViewController::viewDidLoad() {
  // Only the top level gets the default title; openLevel gives a pushed level the tapped item's
  // title before it loads.
  if (title().empty()) setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  const auto weak = ui::weakScreen(*this);
  navigationItem().setRightBarButtonItem(
      ui::BarButtonItem::withTitle("首页", ui::BarButtonItem::Style::Bordered, [weak](ui::BarButtonItem&) {
        // The closure holds a weak handle, so a tap after the screen is gone does nothing.
        if (auto self = weak.lock()) self->backToMainInterface();
      }));
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  // Pushed levels were handed their items by openLevel before loading, so they show them at once
  // and create no ExamGuide.
  if (isRequest_) {
    arrayAll_ = arrayAllCopy_;
    tableView_->reloadData();
    return;
  }
  examGuideBll_ = std::make_shared<ExamGuide>(context_->services());
  // The stored index comes back through this delegate, in didGetExamGuide.
  examGuideBll_->delegate = weakAs<ExamGuideDelegate>();
  // Kept so that pushed levels and the article screen get the bank's name.
  softName_ = context_->subject().product.value;
  examGuideBll_->getLocalExamGuide(context_->bankLocation());
}

void ExamGuideViewController::didGetExamGuide(bool ok, const core::Value& json) {
  // A bank that holds no guide has nothing to read: an empty list, no alert.
  if (!ok && !json.isNil()) {
    FailurePresenter::alert(kTitle, "获取失败！", "OK");
    return;
  }
  // array_ keeps every item of the index, not just the top level, because childrenOf searches it
  // on every deeper tap.
  array_ = json["Body"].isArray() ? json["Body"] : core::Value::newArray();
  arrayAll_ = topLevel(array_);
  tableView_->reloadData();
}

void ExamGuideViewController::backToMainInterface() {
  if (ui::NavigationController* nav = navigationController()) nav->popToRootViewController(true);
}

int ExamGuideViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(arrayAll_.size());
}

std::shared_ptr<ui::TableViewCell> ExamGuideViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
  cell->textLabel()->setText(arrayAll_[indexPath.row]["Title"].toString());
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void ExamGuideViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  // Remembered so that openLevel and openArticle know which item was tapped.
  rowValue_ = arrayAll_[indexPath.row];
  const core::Value children = childrenOf(rowValue_, array_);
  if (children.size() > 0)
    openLevel(children);
  else
    openArticle();
}

void ExamGuideViewController::openLevel(const core::Value& children) {
  auto made = context_->factory().instantiateViewControllerWithIdentifier(kIdentifier);
  auto* level = dynamic_cast<ExamGuideViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  // If the factory gives another type, or there is no navigation controller, the tap does nothing.
  if (!level || !nav) return;
  level->setArrayAllCopy(children);
  level->setArray(array_);
  level->setTitle(rowValue_["Title"].toString());
  // Must be set before the push, because viewDidLoad reads it to skip the read.
  level->setIsRequest(true);
  // softName_ is private, but it is reachable here because level is of this same class.
  level->softName_ = softName_;
  nav->pushViewController(made, true);
}

void ExamGuideViewController::openArticle() {
  rowInfo_ = rowValue_;
  auto made = context_->factory().instantiateViewControllerWithIdentifier(
      ExamGuideContentViewController::kIdentifier);
  auto* article = dynamic_cast<ExamGuideContentViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  if (!article || !nav) return;
  article->setRowValue(rowInfo_);
  article->setSoftName(softName_);
  nav->pushViewController(made, true);
}
