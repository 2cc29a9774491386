/*
 * Supplies what the search-and-list choice screens share: the lazily made catalogue client, the
 * views built by ChoiceScreenLayout, row counting through rows(), and the keyboard and search-bar
 * button handling. Subclasses provide rows() and restoreRows().
 */
#include "screens/subject/SearchChoiceViewController.h"

#include "app/AppContext.h"
#include "screens/subject/ChoiceScreenLayout.h"
#include "ui/NavigationController.h"

std::shared_ptr<System> SearchChoiceViewController::getSystemBll() {
  // Made on first call and reused afterwards, so every caller shares one System.
  if (!systemBll_) systemBll_ = std::make_shared<System>(context_->services());
  return systemBll_;
}

std::shared_ptr<ui::View> SearchChoiceViewController::makeChoiceViews(ui::Rect frame, double rowHeight,
                                                                      double bottomInset) {
  ChoiceScreenLayout::Views views = ChoiceScreenLayout::make(frame, bottomInset);
  searchBar_ = views.searchBar;
  table_ = views.table;
  // The row height is set here, so subclasses need not repeat it.
  table_->setRowHeight(rowHeight);
  return views.root;
}

int SearchChoiceViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(rows().size());
}

// Any scroll of the list ends editing in the whole view, which hides the keyboard.
void SearchChoiceViewController::scrollViewDidScroll(ui::ScrollView&) { view().endEditing(true); }

void SearchChoiceViewController::searchBarSearchButtonClicked(ui::SearchBar& searchBar) {
  // The navigation bar is shown only when there is a navigation controller. The keyboard is
  // dismissed either way.
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, true);
  searchBar.resignFirstResponder();
}

void SearchChoiceViewController::searchBarCancelButtonClicked(ui::SearchBar& searchBar) {
  // restoreRows runs before the reload, so the reload shows the restored rows. The reload is
  // skipped when the view has not been made.
  restoreRows();
  searchBar.setText("");
  searchBar.resignFirstResponder();
  if (table_) table_->reloadData();
}
