#pragma once
// ErrorRedoViewController ("errorRedoList"): the wrong-answer book of the chosen bank counted in three
// groupings, chosen with a segmented control: by subject ("按科目显示"), by age ("遗忘曲线": today, within
// three days, within a week, older) and by error frequency ("出错频率": three times or more, twice,
// once). Each row shows the grouping's title and count ("共%@题"); a row with a count of 0 opens
// nothing and shows the toast "<title>错题数为0"; any other opens its questions ("errorRedoDetail").
//
// Every appearance asks for all three groupings again (under the waiting overlay) and, once all three
// have answered, shows the grouping last chosen. Choosing a failed grouping asks for it again. A grouping
// fails when no reply came, its "Body" is null, the subject list is empty or the age or frequency counts add
// up to 0 (an empty book: the hint), or when its "Body" is not a list of records within kMaxRows (a reply
// of the wrong shape: the hint label says what went wrong, FailurePresenter::failureMessage). A failed
// grouping shows the hint in place of the rows while the segmented control stays, so the other groupings can
// still be chosen.

#include <array>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "screens/common/PageViewScreen.h"
#include "screens/common/WrongAnswerGrouping.h"
#include "service/ApiClientSupport.h"
#include "service/WrongRedo.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class ProgressHUD;

class AppContext;

class ErrorRedoViewController : public PageViewScreen,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public WrongAnswerGrouping {
 public:
  static constexpr const char* kIdentifier = "errorRedoList";
  static constexpr const char* kTitle = "错题重做";
  static constexpr const char* kHint = "暂时没有错题记录";
  static constexpr double kToastYOffset = 40;
  static constexpr double kToastDuration = 1.3;
  // The most rows a grouping's reply may hold (the clients' limit, service/ApiClientSupport.h).
  static constexpr std::size_t kMaxRows = apiclient::kMaxListEntries;

  // The groupings, their names (kBySubject, kByTime, kByNumber), their requests and their rows
  // (groupingRows) are WrongAnswerGrouping's; the replies come to groupingAnswered.

  explicit ErrorRedoViewController(std::shared_ptr<AppContext> context);

  std::string className() const override { return "ErrorRedoViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  ui::TableView* redoTableView() const { return redoTableView_.get(); }
  ui::SegmentedControl* segmentedControl() const { return segmentedControl_.get(); }
  ui::Label* hideLabel() const { return hideLabel_.get(); }
  const std::string& redoCategory() const { return redoCategory_; }
  const core::Value& redoArray() const { return redoArray_; }

  void segSwitch();

  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

 protected:
  // A grouping's reply: usable when it came as a list of records within kMaxRows (a subject list also
  // not empty: an empty one is an empty book).
  void groupingAnswered(Grouping grouping, bool ok, const core::Value& json) override;

 private:
  void request(Grouping grouping);
  // A grouping's reply has been taken in: once none is outstanding, the overlay goes and
  // showWhenAnswered_ shows.
  void answered(Grouping grouping);
  bool succeeded(Grouping grouping) const;
  // A grouping's reply taken in: usable (its rows kept) or the text its hint shows.
  void took(Grouping grouping, bool usable, const core::Value& json);
  void showGrouping(Grouping grouping);
  void showHint(Grouping grouping);
  // "" for a usable reply; else what the hint says: kHint for an empty book, else what went wrong.
  static std::string failureText(bool usable, const core::Value& json);
  void showWaiting();
  void hideWaiting();
  void toast(const std::string& text);
  std::shared_ptr<WrongRedo> newClient();

  std::shared_ptr<ui::TableView> redoTableView_;
  std::shared_ptr<ui::SegmentedControl> segmentedControl_;
  std::shared_ptr<ui::Label> hideLabel_;
  std::shared_ptr<WrongRedo> wrongRedoBll_;
  // What each grouping has: its outstanding request (null once it has answered), whether its last reply
  // was usable, its rows, and what its hint says when the reply was not usable.
  struct GroupingState {
    std::shared_ptr<WrongRedo> request;
    bool isSuccess = false;
    core::Value list = core::Value::newArray();
    std::string failureText;
  };
  std::array<GroupingState, 3> groupings_;
  Grouping showWhenAnswered_ = BySubject;
  std::shared_ptr<ProgressHUD> hudView_;
  std::string softName_;
  core::Value redoArray_ = core::Value::newArray();
  std::string redoCategory_ = kBySubject;
  std::shared_ptr<AppContext> context_;
};
