#pragma once
// SearchChoiceViewController: the shape the exam-category, series and subject choices share
// (SelectSortViewController, SelectSeriesViewController, SelectSubjectViewController): a list of rows
// with a search bar above it, filled through the catalogue client (System) the screen holds and
// answers as its delegate.
//
// What it does for them: makes the search bar and the list (makeChoiceViews, ChoiceScreenLayout) and
// holds them, holds the client (getSystemBll, made on first use), reports the page view while the screen
// is shown, counts the list's rows (rows()), puts the keyboard away when the list scrolls, and answers
// the search bar's buttons: search puts the keyboard away and brings the navigation bar back; cancel
// brings the rows before the search back (restoreRows), clears the text, puts the keyboard away and
// reloads the list. The rows, the cells, the search itself and the catalogue's answers are each
// screen's own. Main thread.

#include <memory>

#include "platform/core/Value.h"
#include "screens/common/PageViewScreen.h"
#include "service/System.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class AppContext;

class SearchChoiceViewController : public PageViewScreen,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::SearchBarDelegate,
                                   public SystemDelegate {
 public:
  explicit SearchChoiceViewController(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

  std::shared_ptr<System> getSystemBll();

  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  void scrollViewDidScroll(ui::ScrollView& scrollView) override;
  void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;

 protected:
  // The screen's root view in `frame`: the search bar over the list of rows `rowHeight` high, which ends
  // `bottomInset` above the bottom; the two are kept in searchBar_ and table_.
  std::shared_ptr<ui::View> makeChoiceViews(ui::Rect frame, double rowHeight, double bottomInset = 0);
  // The rows the list shows.
  virtual const core::Value& rows() const = 0;
  // The rows before the search, back as the list's rows (the search bar's cancel button).
  virtual void restoreRows() = 0;

  std::shared_ptr<AppContext> context_;
  std::shared_ptr<System> systemBll_;
  std::shared_ptr<ui::TableView> table_;      // null before the view loads
  std::shared_ptr<ui::SearchBar> searchBar_;  // null before the view loads
};
