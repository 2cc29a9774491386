/*
 * Builds the simulated exam's subject checklist from the local chapter tree and hands the checked
 * subjects to the second step. Control runs viewDidLoad → getNavigation → didGetNavigation, which
 * fills the rows and reloads the table. On "下一步", control runs nextSetting → getSbjsStyle →
 * didGetSbjsStyle, which pushes the second step. sbjArr_ is the one list of rows that the table,
 * the toggles and the request all read. didDeselect_ counts unchecked rows so the select button's
 * title can follow the check states.
 */
#include "screens/practice/ExamSetting1ViewController.h"

#include "app/AppContext.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/practice/ExamSetting2ViewController.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TextMeasurer.h"
#include "ui/WeakScreen.h"

ExamSetting1ViewController::ExamSetting1ViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ExamSetting1ViewController::loadView() {
  // The table leaves kBottomBarHeight free at the bottom for the two buttons. The select button
  // starts as "取消全选" because every row starts checked.
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame(), ScreenLayout::kBottomBarHeight);
  mytableview_ = table;
  auto [select, next] = ScreenLayout::bottomButtons(*root, kUncheckAllTitle, kNextTitle);
  btnSelect_ = select;
  btnSelect_->addTarget(ui::ControlEvent::TouchUpInside,
                        ui::whileAlive(*this, [](ExamSetting1ViewController& s) { s.cancelCheckAll(); }));
  btnNext_ = next;
  btnNext_->addTarget(ui::ControlEvent::TouchUpInside,
                      ui::whileAlive(*this, [](ExamSetting1ViewController& s) { s.nextSetting(); }));
  setView(root);
}

void ExamSetting1ViewController::viewDidLoad() {
  setTitle(kTitle);
  // The unchecked count starts at 0 to match rows that all start checked. sbjArr_ is emptied
  // before the load because didGetNavigation appends to it.
  didDeselect_ = 0;
  mytableview_->setDataSource(weakAs<ui::TableViewDataSource>());
  mytableview_->setDelegate(weakAs<ui::TableViewDelegate>());
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  sbjArr_ = core::Value::newArray();
  getNavigation();
}

void ExamSetting1ViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

std::shared_ptr<Chapter> ExamSetting1ViewController::getChapterBll() {
  if (!chapterBll_) {
    chapterBll_ = std::make_shared<Chapter>(context_->services());
    // The service's reply comes back through didGetNavigation, so this screen must be its delegate
    // before getNavigation asks.
    chapterBll_->delegate = weakAs<ChapterDelegate>();
  }
  return chapterBll_;
}

std::shared_ptr<SimulationExam> ExamSetting1ViewController::getSimulationExamBll() {
  if (!simulationExamBll_) {
    simulationExamBll_ = std::make_shared<SimulationExam>(context_->services());
    simulationExamBll_->delegate = weakAs<SimulationExamDelegate>();
  }
  return simulationExamBll_;
}

void ExamSetting1ViewController::getNavigation() {
  getChapterBll()->getLocalNavigation(context_->bankLocation());
}

void ExamSetting1ViewController::didGetNavigation(bool ok, const core::Value& json) {
  // A failed read leaves the table empty and shows nothing.
  if (!ok) return;
  listData_ = json["Body"];
  for (const core::Value& top : listData_.array()) {
    // Only children become rows; a top node without an array "Childs" adds none. For a top node
    // "A" with children "B" and "C", the rows are "(A)B" and "(A)C", both checked.
    if (!top["Childs"].isArray()) continue;
    for (const core::Value& child : top["Childs"].array()) {
      sbjArr_.push_back(core::Dictionary{{"subjectId", child["ID"]},
                                         {"subjectName", "(" + top["Name"].describe() + ")" + child["Name"].describe()},
                                         {"isChecked", 1}});
    }
  }
  mytableview_->reloadData();
}

void ExamSetting1ViewController::cancelCheckAll() {
  // The current title picks the action, so the button alternates. On "取消全选", every row is
  // unchecked, the count becomes the row count and the title turns to "全选"; otherwise every row is
  // checked and the count returns to 0.
  const bool uncheck = btnSelect_->currentTitle() == kUncheckAllTitle;
  for (core::Value row : sbjArr_.array()) row.set("isChecked", uncheck ? 0 : 1);
  didDeselect_ = uncheck ? static_cast<int>(sbjArr_.size()) : 0;
  btnSelect_->setTitle(uncheck ? kCheckAllTitle : kUncheckAllTitle);
  mytableview_->reloadData();
}

void ExamSetting1ViewController::nextSetting() {
  std::string ids;
  for (const core::Value& row : sbjArr_.array()) {
    // Ids are joined in row order: rows 5 (checked), 7 (unchecked) and 9 (checked) give "5,9".
    if (row["isChecked"].toInt() != 1) continue;
    if (!ids.empty()) ids += ",";
    ids += row["subjectId"].describe();
  }
  if (ids.empty()) {
    FailurePresenter::alert("提示", kNoSubjectMessage, "确定");
    return;
  }
  getSimulationExamBll()->getSbjsStyle(context_->subject().product.value, ids);
}

void ExamSetting1ViewController::didGetSbjsStyle(bool ok, const core::Value& json) {
  // The next screen makes a row per style: without a list of styles the user is told why nothing opens.
  if (!ok || !FailurePresenter::bodyIsRecordList(json, SimulationExam::kMaxStyles)) {
    if (json["LoginState"].toInt() != 2)  // the forced logout has its own alert
      FailurePresenter::alert("提示", FailurePresenter::failureMessage(json), "确定");
    return;
  }
  // The second step gets every row, checked or not, and picks the checked ones itself. If the
  // factory returns another type or there is no navigation controller, nothing opens.
  auto made =
      context_->factory().instantiateViewControllerWithIdentifier(ExamSetting2ViewController::kIdentifier);
  auto* second = dynamic_cast<ExamSetting2ViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  if (!second || !nav) return;
  second->setSbjArr(sbjArr_);
  second->setStyleList(json["Body"]);
  nav->pushViewController(made, true);
}

double ExamSetting1ViewController::rowHeightFor(const std::string& subjectName) {
  // An empty name gets 44 without measuring. Other names are measured in a 1000-point box, so a
  // name of ordinary length stays on one line and its full width is compared; for example, a
  // 300-point name gets 60.
  if (subjectName.empty()) return 44;
  const ui::Size size = ui::TextMeasurer::current()->measure(subjectName, ui::Font::system(20), {1000, 1000},
                                                             ui::LineBreakMode::WordWrap);
  return size.width > 280 ? 60 : 44;
}

// ---- table ----

int ExamSetting1ViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(sbjArr_.size());
}

std::shared_ptr<ui::TableViewCell> ExamSetting1ViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  const core::Value row = sbjArr_[indexPath.row];
  cell->textLabel()->setText(row["subjectName"].describe());
  // Unlimited lines let a long name wrap inside the taller row heightForRowAtIndexPath gives it.
  cell->textLabel()->setNumberOfLines(0);
  cell->setAccessoryType(row["isChecked"].toInt() == 1 ? ui::TableViewCellAccessoryType::Checkmark
                                                       : ui::TableViewCellAccessoryType::None);
  return cell;
}

double ExamSetting1ViewController::heightForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) {
  return rowHeightFor(sbjArr_[indexPath.row]["subjectName"].toString());
}

void ExamSetting1ViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  core::Value row = sbjArr_[indexPath.row];
  if (!row.isDictionary()) return;
  // Unchecking raises the count and offers "全选"; checking lowers it and restores "取消全选" only at 0.
  // After "取消全选" on five rows the count is 5, so all five must be rechecked before the title
  // returns.
  if (row["isChecked"].toInt() == 1) {
    row.set("isChecked", 0);
    ++didDeselect_;
    btnSelect_->setTitle(kCheckAllTitle);
  } else {
    row.set("isChecked", 1);
    if (--didDeselect_ <= 0) {
      didDeselect_ = 0;
      btnSelect_->setTitle(kUncheckAllTitle);
    }
  }
  tableView.reloadData();
}
