/*
 * Lists the user's earlier error reports and lets the user delete them. getSuggestion asks the
 * server through a Center held in centerBll_, and didGetSuggestion checks that the reply is a list
 * of record arrays before it becomes errfeedbackArr_, which backs every table row. Each record is
 * read by position: id, label, content, origin. An empty or failed list shows a full-screen
 * picture over the table. Deleting asks for confirmation, sends the record's id with the chosen
 * subject through a new Center, and on success fetches the list again.
 */
#include "screens/notes/FeedbackRecordViewController.h"

#include "app/AppContext.h"
#include "app/ChosenSubject.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"
#include "service/ApiClientSupport.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "widgets/UIAlertViewBlock.h"

FeedbackRecordViewController::FeedbackRecordViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void FeedbackRecordViewController::loadView() {
  tableView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  tableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(ui::Color::white());
  setView(tableView_);
}

void FeedbackRecordViewController::viewDidLoad() {
  setTitle(kTitle);
  navigationItem().setBackBarButtonItem(
      ui::BarButtonItem::withTitle("返回", ui::BarButtonItem::Style::Plain, {}));
  // Until the first reply arrives the table has no rows.
  errfeedbackArr_ = core::Value::newArray();
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  getSuggestion();
}

void FeedbackRecordViewController::getSuggestion() {
  // Each request replaces the client in centerBll_, so a later request's client takes the place of
  // an earlier one.
  centerBll_ = std::make_shared<Center>(context_->services());
  centerBll_->delegate = weakAs<CenterDelegate>();
  centerBll_->getSuggestion();
}

namespace {

// A list of records, each an array (id, label, content, where from), within the clients' list limit.
bool isRecordTupleList(const core::Value& reply) {
  if (!reply.isDictionary()) return false;
  const core::Value body = reply["Body"];
  // An over-long Body is refused as a whole rather than cut down to the limit.
  if (!body.isArray() || body.size() > apiclient::kMaxListEntries) return false;
  for (const core::Value& record : body.array())
    if (!record.isArray()) return false;
  return true;
}

}  // namespace

void FeedbackRecordViewController::didGetSuggestion(bool ok, const core::Value& json) {
  // A reply of the wrong shape is handled like a failed one.
  ok = ok && isRecordTupleList(json);
  // Nothing listed is the empty picture; a reply that came wrong also says so.
  if (!ok && !FailurePresenter::bodyIsEmpty(json)) showAlert(FailurePresenter::failureMessage(json));
  if (ok) {
    // Records are indexed by position: 0 is the id, 1 the label, 2 the content, 3 where it came
    // from.
    errfeedbackArr_ = json["Body"];
    if (emptyImage_) {
      emptyImage_->removeFromSuperview();
      emptyImage_.reset();
    }
  } else {
    // Nothing to list: no rows stay under the image.
    errfeedbackArr_ = core::Value::newArray();
    if (!emptyImage_) {
      // The picture is sized to the view's bounds when it is first made and is reused while it
      // stays.
      emptyImage_ = std::make_shared<ui::ImageView>(view().bounds());
      emptyImage_->setImage(ui::Image::create(kEmptyImage, view().bounds().size));
      view().addSubview(emptyImage_);
    }
  }
  tableView_->reloadData();
  // Brought to the front after the reload so the table's rows cannot cover it.
  if (emptyImage_) view().bringSubviewToFront(*emptyImage_);
}

std::string FeedbackRecordViewController::shownContent(const std::string& content) {
  // Keeps what follows the second 'N'. For "AllTestId:12/R/NBatchId:7/R/Nabc", the 'N's of the two
  // "/R/N" separators are the first two, which leaves "abc". Content with fewer than two 'N's is
  // shown whole.
  const std::size_t first = content.find('N');
  if (first == std::string::npos) return content;
  const std::size_t second = content.find('N', first + 1);
  if (second == std::string::npos) return content;
  return content.substr(second + 1);
}

// ---- deleting ----

void FeedbackRecordViewController::removeSuggestion(int row) {
  // A row outside the list does nothing.
  if (row < 0 || static_cast<std::size_t>(row) >= errfeedbackArr_.size()) return;
  // The subject and id are captured now, because the list may be replaced by a refetch before the
  // user answers the alert.
  const std::string subject = context_->subject().product.value;
  const std::string id = errfeedbackArr_[row][0].toString();
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kDeleteQuestion,
      ui::whileAlive(*this,
                     [subject, id](FeedbackRecordViewController& self, bool cancelled, int) {
                       // Only "确定" sends the removal; "取消" does nothing.
                       if (cancelled) return;
                       self.centerBll_ = std::make_shared<Center>(self.context_->services());
                       self.centerBll_->delegate = self.weakAs<CenterDelegate>();
                       self.centerBll_->removeSuggestion(subject, id);
                     }),
      std::string("取消"), std::vector<std::string>{"确定"});
  alert->show();
}

void FeedbackRecordViewController::didRemoveSuggestion(bool ok, const core::Value& json) {
  // No reply at all gives the localized "requestFaile" and keeps the list.
  if (json.isNil()) {
    showAlert(core::localized("requestFaile"));
    return;
  }
  // Removed: a "Body" that says true and reads as the integer 1 (1, true, "1").
  if (ok && json["Body"].toInt(0) == 1) {
    showAlert(kDeletedMessage);
    // The list is fetched again rather than edited locally, so the rows and their numbering follow
    // the server.
    getSuggestion();
    return;
  }
  // The server kept the record: say so, and keep the list.
  showAlert(kDeleteFailedMessage);
}

void FeedbackRecordViewController::showAlert(const std::string& message) const {
  FailurePresenter::notice(message, "OK");
}

// ---- table ----

int FeedbackRecordViewController::numberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(errfeedbackArr_.size());
}

std::shared_ptr<ui::TableViewCell> FeedbackRecordViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
  // Row i shows record i, so the numbers in the text run from 1.
  const core::Value record = errfeedbackArr_[indexPath.row];
  // For example, row 0 with label "试题有错字;" and content ending in "/R/Nabc" reads "1.试题有错字;abc".
  cell->textLabel()->setText(std::to_string(indexPath.row + 1) + "." + record[1].toString() +
                             shownContent(record[2].toString()));
  cell->textLabel()->setFont(ui::Font::system(15));
  cell->detailTextLabel()->setText("出自" + record[3].toString());
  // A new delete button is made on every call and replaces the reused cell's accessory, so its tag
  // always matches the row being shown.
  auto remove = std::make_shared<ui::Button>(ui::Rect(270, 0, 40, 40));
  remove->setBackgroundImage(ui::Image::create(kDeleteImage, {40, 40}));
  remove->setBackgroundColor(ui::Color::clear());
  remove->setTag(indexPath.row);
  remove->addTarget(ui::ControlEvent::TouchUpInside,
                    ui::whileAlive(*this, [](FeedbackRecordViewController& self, ui::Control& sender) {
                      self.removeSuggestion(sender.tag());
                    }));
  cell->setAccessoryView(remove);
  return cell;
}

void FeedbackRecordViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                           ui::IndexPath indexPath) {
  // Tapping a row selects nothing; only the delete button acts.
  tableView.deselectRowAtIndexPath(indexPath, true);
}
