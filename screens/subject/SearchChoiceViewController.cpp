#include "screens/subject/SearchChoiceViewController.h"

#include "app/AppContext.h"
#include "app/VDAppStatistics.h"
#include "ui/NavigationController.h"

void SearchChoiceViewController::viewWillAppear(bool) {
  VDAppStatistics::pageviewStartWithViewController(*this);
}

void SearchChoiceViewController::viewWillDisappear(bool) {
  VDAppStatistics::pageviewEndWithViewController(*this);
}

std::shared_ptr<System> SearchChoiceViewController::getSystemBll() {
  if (!systemBll_) systemBll_ = std::make_shared<System>(context_->services());
  return systemBll_;
}

void SearchChoiceViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar) {
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, true);
  searchBar.resignFirstResponder();
}

void SearchChoiceViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar) {
  restoreRows();
  searchBar.setText("");
  searchBar.resignFirstResponder();
  if (ui::TableView* table = choiceTable()) table->reloadData();
}
