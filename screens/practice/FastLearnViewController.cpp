/*
 * Shows one level of the fast-learning chapter tree as a table and routes taps on it. The top
 * level asks a Chapter service for the local tree and fills the table in didGetNavigation. A
 * nested level is made by a parent's tap, with its nodes handed in through arForCopy and isRequest
 * set, so it never sends that request. arForTable_ is the table's data at every level. A node with
 * an array of "Childs" pushes another instance of this screen, and a null "Childs" stores the
 * node's ID, name and total and pushes the detail screen through pushVC.
 */
#include "screens/practice/FastLearnViewController.h"

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/practice/FastLearnDetailViewController.h"
#include "screens/practice/PracticeLaunch.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

FastLearnViewController::FastLearnViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void FastLearnViewController::loadView() {
  // The table is kept as a member because viewDidLoad, didGetNavigation and the row callbacks all
  // work on it after the view is built.
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame());
  fastLearnTableView_ = table;
  fastLearnTableView_->setRowHeight(60);
  setView(root);
}

void FastLearnViewController::viewDidLoad() {
  // The table gets this screen as its data source and delegate, so the row count, cells and taps
  // below all read arForTable_.
  fastLearnTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  fastLearnTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  // The table stays hidden until it has rows. A nested level shows at once from the handed-in
  // nodes; the top level shows only after a successful reply.
  fastLearnTableView_->setHidden(true);
  softName_ = context_->subject().product.value;
  // arForCopy_ starts as an empty array, so this branch runs only for a level whose parent handed
  // in a non-empty node list.
  if (arForCopy_.isArray() && arForCopy_.size() > 0) {
    arForTable_ = arForCopy_;
    fastLearnTableView_->setHidden(false);
    fastLearnTableView_->reloadData();
  }
  // A nested level keeps the title its parent set and never asks for the tree. Only the top level
  // takes "快速学习" and sends the request.
  if (isRequest_) return;
  setTitle(kTitle);
  chapterBll_ = std::make_shared<Chapter>(context_->services());
  chapterBll_->delegate = weakAs<ChapterDelegate>();
  // The reply comes back through didGetNavigation. The service is held in chapterBll_, so it
  // outlives viewDidLoad until it answers.
  chapterBll_->getLocalNavigation(context_->bankLocation());
}

void FastLearnViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void FastLearnViewController::didGetNavigation(bool ok, const core::Value& json) {
  // On failure the alert uses the text FailurePresenter::replyText finds in the reply, with the
  // localized "nodataMessage" as its fallback, and the table stays hidden.
  if (!ok) {
    FailurePresenter::alert(kTitle, FailurePresenter::replyText(json, core::localized("nodataMessage")),
                            "OK");
    return;
  }
  arrayOriginal_ = json["Body"];
  arForTable_ = arrayOriginal_.deepCopy();
  arrayAll_ = arForTable_;
  fastLearnTableView_->setHidden(false);
  fastLearnTableView_->reloadData();
}

int FastLearnViewController::numberOfRowsInSection(ui::TableView&, int) {
  // Anything but an array gives zero rows, for example a reply whose "Body" was null.
  return arForTable_.isArray() ? static_cast<int>(arForTable_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> FastLearnViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
  // A node {Name: "A", Total: 35} shows "A" over "共35题". Only a node whose "Childs" is an array
  // gets the disclosure arrow, which matches the rows that push another level on a tap.
  const core::Value node = arForTable_[indexPath.row];
  cell->textLabel()->setText(node["Name"].describe());
  cell->detailTextLabel()->setText("共" + node["Total"].describe() + "题");
  cell->setAccessoryType(node["Childs"].isArray() ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                                  : ui::TableViewCellAccessoryType::None);
  return cell;
}

void FastLearnViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const core::Value node = arForTable_[indexPath.row];
  // Taps are decided in order. A non-dictionary node, or one without a "Childs" key, does nothing;
  // a null "Childs" is a leaf and opens the questions; an array pushes a new level; any other
  // "Childs" value does nothing.
  if (!node.isDictionary() || !node.contains("Childs")) return;
  if (node["Childs"].isNull()) {
    toFastLearnDetail(node);
    return;
  }
  if (!node["Childs"].isArray()) return;
  auto made = context_->factory().instantiateViewControllerWithIdentifier(kIdentifier);
  // If the factory makes some other type for this identifier, or there is no navigation
  // controller, nothing is pushed.
  auto* level = dynamic_cast<FastLearnViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  if (!level || !nav) return;
  // The child level gets its own copy of the sub-nodes, isRequest set so its viewDidLoad skips the
  // request, and the node's name as its title.
  level->setArForCopy(node["Childs"].deepCopy());
  level->setIsRequest(true);
  level->setTitle(node["Name"].describe());
  nav->pushViewController(made, true);
}

void FastLearnViewController::toFastLearnDetail(const core::Value& node) {
  chapterid_ = node["ID"].describe();
  navTitle_ = node["Name"].describe();
  // These three values and softName_ are exactly what pushVC hands to the detail screen. A node
  // with Total 35 gives testsCount_ 35.
  testsCount_ = node["Total"].toInt();
  // The empty back item makes the detail screen's back button show no text.
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle("", ui::BarButtonItem::Style::Plain, {}));
  pushVC();
}

void FastLearnViewController::pushVC() {
  auto made =
      context_->factory().instantiateViewControllerWithIdentifier(FastLearnDetailViewController::kIdentifier);
  auto* detail = dynamic_cast<FastLearnDetailViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  // Nothing is pushed when the factory's screen is not a FastLearnDetailViewController or there is
  // no navigation controller.
  if (!detail || !nav) return;
  detail->setSoftname(softName_);
  detail->setChapterid(chapterid_);
  detail->setNavTitle(navTitle_);
  detail->setTestsCount(testsCount_);
  nav->pushViewController(made, true);
}

void FastLearnViewController::backToMainInterface() {
  // Pops this level and shows the one below it on the stack.
  if (ui::NavigationController* nav = navigationController()) nav->popViewController(true);
}
