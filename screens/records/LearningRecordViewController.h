#pragma once
// LearningRecordViewController ("learningRecord"): the logged-in user's stored runs of the chosen bank,
// newest first, one row each: "【<mode>】 <chapter>" over the time it was saved. Every appearance reads
// the history file again, on a worker: the rows shown so far stay until it is back (nothing, not even
// the "no records" view, before the first read); with no records (or nobody logged in) the "no records"
// view shows instead.
// The rows hold what they show; a row reads its record's replies and question set from the file when it is
// touched, and reopens its run in the answering screen at the question it was left at, with its replies.
// A run none of whose questions are left in the bank, or a record the file no longer holds (removed,
// unreadable, replaced by a later run), gives the alert "学习记录" and opens nothing; the list then reads
// the file again.

#include <memory>

#include "platform/core/Value.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class LearningRecordViewController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate {
 public:
  static constexpr const char* kIdentifier = "learningRecord";
  static constexpr const char* kTitle = "学习记录";
  static constexpr const char* kCellIdentifier = "learningRecordCell";
  static constexpr const char* kNoRecords = "暂无学习记录";

  std::string className() const override { return "LearningRecordViewController"; }

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // The rows' records as shown (LearningRecordList: summaries without replies or question sets).
  const core::Value& learningRecordList() const { return learningRecordList_; }
  ui::TableView* learningRecordTableView() const { return learningRecordTableView_.get(); }
  ui::View* nullRecordView() const { return nullRecordView_.get(); }

  // The records read for this appearance (main thread).
  void showRecords(core::Value records);

  int numberOfRowsInSection(ui::TableView& tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) override;
  double heightForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

  // A subtitle cell of the record lists' look (reuse identifier `identifier`): the text on as many lines
  // as it needs over a grey detail.
  static std::shared_ptr<ui::TableViewCell> subtitleCell(ui::TableView& tableView, const std::string& identifier);
  // The cell of a record, as both record lists show it (reuse identifier `identifier`), and its height
  // within `width`.
  static std::shared_ptr<ui::TableViewCell> recordCell(ui::TableView& tableView, const std::string& identifier,
                                                      const core::Value& record);
  static double recordRowHeight(const core::Value& record, double width);

 private:
  void readRecords();

  std::shared_ptr<ui::TableView> learningRecordTableView_;
  std::shared_ptr<ui::View> nullRecordView_;
  core::Value learningRecordList_ = core::Value::newArray();
  bool opening_ = false;       // a touched record's run is being restored
  bool recordsKnown_ = false;  // a read of the file has come back
};
