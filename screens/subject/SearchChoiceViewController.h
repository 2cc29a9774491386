#pragma once
// SearchChoiceViewController: the shape the exam-category, series and subject choices share
// (SelectSortViewController, SelectSeriesViewController, SelectSubjectViewController): a list of rows
// with a search bar above it, filled through the catalogue client (System) the screen holds and
// answers as its delegate.
//
// What it does for them: holds the client (getSystemBll, made on first use), reports the page view
// while the screen is shown, and answers the search bar's buttons: search puts the keyboard away and
// brings the navigation bar back; cancel brings the rows before the search back (restoreRows), clears
// the text, puts the keyboard away and reloads the list (choiceTable). The rows, the cells, the search
// itself and the catalogue's answers are each screen's own. Main thread.

#include <memory>

#include "service/System.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class AppContext;

class SearchChoiceViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::SearchBarDelegate,
                                   public SystemDelegate {
 public:
  explicit SearchChoiceViewController(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  std::shared_ptr<System> getSystemBll();

  void searchBarSearchButtonClicked(ui::SearchBar& searchBar) override;
  void searchBarCancelButtonClicked(ui::SearchBar& searchBar) override;

 protected:
  // The rows before the search, back as the list's rows (the search bar's cancel button).
  virtual void restoreRows() = 0;
  // The list the rows show in (null before the view loads).
  virtual ui::TableView* choiceTable() const = 0;

  std::shared_ptr<AppContext> context_;
  std::shared_ptr<System> systemBll_;
};
