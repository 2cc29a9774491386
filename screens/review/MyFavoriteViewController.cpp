/*
 * Lists the bank's subjects that hold favourites. Each viewWillAppear hides the list and the
 * label, checks the network, and asks MyFavorite for the bank's favourite info. didFavourInfo then
 * either fills favArray_ and shows the table, or puts a text in labelHide_. The table callbacks
 * read only favArray_, and a tap passes the row's bank, subject id, name and count to the detail
 * screen before pushing it.
 */
#include "screens/review/MyFavoriteViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/VDViewControllerFactory.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/review/MyFavoritesDetailViewController.h"
#include "service/ApiClientSupport.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

MyFavoriteViewController::MyFavoriteViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void MyFavoriteViewController::loadView() {
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame());
  myTableView_ = table;
  // The label starts with the hint text; didFavourInfo may replace it with what went wrong.
  labelHide_ = std::make_shared<ui::Label>(ui::Rect{20, 120, root->bounds().width() - 40, 40}, kHint);
  labelHide_->setTextAlignment(ui::TextAlignment::Center);
  labelHide_->setTextColor(ui::Color::gray());
  root->addSubview(labelHide_);
  setView(root);
}

void MyFavoriteViewController::viewDidLoad() {
  setTitle(kTitle);
  myTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  myTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  myTableView_->setRowHeight(60);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
}

void MyFavoriteViewController::viewWillAppear(bool animated) {
  PageViewScreen::viewWillAppear(animated);
  // Both stay hidden until the reply decides which one shows; when offline, both stay hidden.
  labelHide_->setHidden(true);
  myTableView_->setHidden(true);
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  AppShell* app = context_->shell();
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  // The bank is read again on each appearance, so the list follows the chosen subject.
  softName_ = context_->subject().product.value;
  myFavoriteBll_ = std::make_shared<MyFavorite>(context_->services());
  myFavoriteBll_->delegate = weakAs<MyFavoriteDelegate>();
  myFavoriteBll_->favourInfo(softName_);
}

void MyFavoriteViewController::didFavourInfo(bool ok, const core::Value& json) {
  const core::Value body = json["Body"];
  // The list is used only when the reply is ok, "Body" is a record list within kMaxListEntries,
  // and it holds at least one record; anything else goes to the label.
  if (ok && FailurePresenter::bodyIsRecordList(json, apiclient::kMaxListEntries) && body.size() > 0) {
    // A fresh array for each reply, so a later appearance replaces the rows rather than adding to
    // them. Only the three fields the cells and the push use are kept.
    favArray_ = core::Value::newArray();
    for (const core::Value& row : body.array()) {
      favArray_.push_back(core::Dictionary{
          {"Sbjid", row["Sbjid"]}, {"Subject1", row["Subject1"]}, {"TestNum", row["TestNum"]}});
    }
    myTableView_->setHidden(false);
    myTableView_->reloadData();
    return;
  }
  // No favourites, or what went wrong, in place of the list.
  labelHide_->setText(FailurePresenter::listText(json, kHint));
  labelHide_->setHidden(false);
}

int MyFavoriteViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(favArray_.size());
}

std::shared_ptr<ui::TableViewCell> MyFavoriteViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier("favoriteCell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "favoriteCell");
  const core::Value row = favArray_[indexPath.row];
  cell->textLabel()->setText(row["Subject1"].describe());
  // A "TestNum" of 3 shows as "共3题".
  cell->detailTextLabel()->setText("共" + row["TestNum"].describe() + "题");
  return cell;
}

void MyFavoriteViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const core::Value row = favArray_[indexPath.row];
  chaptName_ = row["Subject1"].describe();
  sbjid_ = row["Sbjid"].describe();
  // The count is kept as a value and turned into an integer only when it is handed to the detail
  // screen.
  testNum_ = row["TestNum"];
  auto screen = context_->factory().instantiateViewControllerWithIdentifier(
      MyFavoritesDetailViewController::kIdentifier);
  auto* detail = dynamic_cast<MyFavoritesDetailViewController*>(screen.get());
  ui::NavigationController* nav = navigationController();
  // Nothing is pushed when the factory's screen isn't the detail type or there is no navigation
  // controller; the row's values are kept all the same.
  if (!detail || !nav) return;
  detail->setSoftEName(softName_);
  detail->setChaptName(chaptName_);
  detail->setSbjid(sbjid_);
  detail->setTestsCount(testNum_.toInt());
  nav->pushViewController(screen, true);
}
