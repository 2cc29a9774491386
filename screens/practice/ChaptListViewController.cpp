/*
 * Shows one level of the chapter tree as a table. The top level reads the navigation from the
 * local bank through Chapter, and each deeper level is a new ChaptListViewController pushed with
 * the node's Childs and with requests turned off. Leaf rows are coloured with the user's stored
 * results, read from the result file on a background queue each time the screen appears. Tapping a
 * leaf builds its tests with ChapterTestBuilder and, if questions come back, opens the answering
 * screen with the chapter's mode, name, id and reply.
 */
#include "screens/practice/ChaptListViewController.h"

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/Session.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "model/AnsweringMode.h"
#include "model/FunctionModule.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "questions/ChapterResultFile.h"
#include "screens/common/AnsweringLauncher.h"
#include "screens/common/FailurePresenter.h"
#include "screens/common/ScreenLayout.h"
#include "screens/practice/PracticeLaunch.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/WeakScreen.h"
#include "util/MD5Digest.h"
#include "widgets/UIAlertViewBlock.h"

namespace {

// A node is a branch only when Childs is a non-empty array; anything else, a missing key included,
// makes it a leaf.
bool hasChildren(const core::Value& node) { return node["Childs"].isArray() && node["Childs"].size() > 0; }

}  // namespace

ChaptListViewController::ChaptListViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void ChaptListViewController::loadView() {
  auto [root, table] = ScreenLayout::tableScreen(defaultViewFrame());
  tableView_ = table;
  tableView_->setRowHeight(60);
  setView(root);
}

void ChaptListViewController::viewDidLoad() {
  setTitle(navigationItemTitle_);
  tableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  tableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  navigationItem().setBackBarButtonItem(ui::BarButtonItem::withTitle(
      backButtonTitle_.empty() ? "返回" : backButtonTitle_, ui::BarButtonItem::Style::Plain, {}));
  // The arForCopy_ set by the parent level takes the place of the table's data; an empty or
  // non-array copy leaves arForTable_ as it was.
  if (arForCopy_.isArray() && arForCopy_.size() > 0) arForTable_ = arForCopy_;
  // Pushed levels have isRequest_ set and stop here, so only the top level asks for the
  // navigation.
  if (isRequest_) return;
  chapterBll_ = std::make_shared<Chapter>(context_->services());
  chapterBll_->delegate = weakAs<ChapterDelegate>();
  chapterBll_->getLocalNavigation(context_->bankLocation());
}

void ChaptListViewController::didGetNavigation(bool ok, const core::Value& json) {
  if (!ok) return;
  arrayOriginal_ = json["Body"];
  // The table gets a deep copy, so arrayOriginal_ keeps the reply as it came.
  arForTable_ = arrayOriginal_.deepCopy();
  tableView_->reloadData();
}

void ChaptListViewController::viewWillAppear(bool animated) {
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  // Results are read again on every appearance, so a return from answering shows the newer scores.
  getRecordByUser();
}

void ChaptListViewController::viewDidAppear(bool) { VDAppStatistics::pageviewStartWithViewController(*this); }

void ChaptListViewController::viewWillDisappear(bool) {
  VDAppStatistics::pageviewEndWithViewController(*this);
}

// ---- results ----

void ChaptListViewController::getRecordByUser() {
  // The rows show the results known so far and are coloured again when the file's read is back.
  tableView_->reloadData();
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), ui::weakScreen(*this),
      // The file as this process has it: a result just stored may still wait to be written, the first
      // one of a file too.
      [path = ChapterResultFile::pathFor(AppPaths::recordSavePath(), testMode_ == 0)]() -> core::Value {
        return ChapterResultFile(path).read();
      },
      [read = ++resultReads_](ChaptListViewController& self, core::Value results) {
        if (read != self.resultReads_) return;  // a newer read was asked for
        // A non-array result keeps the previous recordList_, but the table is still reloaded.
        if (results.isArray()) self.recordList_ = std::move(results);
        self.tableView_->reloadData();
      });
}

bool ChaptListViewController::isDiscolor(const core::Value& entry, const core::Value& node) const {
  const core::Value session = context_->userSession();
  const std::optional<SessionUser> loggedIn = context_->user();
  // With no logged-in user, or no name from stringFromMD5, no row is coloured.
  if (!loggedIn) return false;
  const auto user = stringFromMD5(loggedIn->userName);
  if (!user) return false;
  // An entry matches a node by stored user name, by the node's ID and by the current app's EName,
  // each compared through describe().
  return entry["UserName"].describe() == *user && entry["ID"].describe() == node["ID"].describe() &&
         entry["EName"].describe() == session["appInfo"]["EName"].describe();
}

// ---- table ----

int ChaptListViewController::numberOfRowsInSection(ui::TableView&, int) {
  return arForTable_.isArray() ? static_cast<int>(arForTable_.size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ChaptListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
  const core::Value node = arForTable_[indexPath.row];
  const std::string total = "共" + node["Total"].describe() + "题";
  cell->textLabel()->setText(node["Name"].describe());
  cell->textLabel()->setTextColor(ui::Color::black());
  cell->detailTextLabel()->setText(total);
  cell->setAccessoryType(hasChildren(node) ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                           : ui::TableViewCellAccessoryType::None);
  // Only leaves show results. If several entries match, the last one's counts end up in the detail
  // text.
  if (!hasChildren(node)) {
    for (const core::Value& entry : recordList_.array()) {
      if (!isDiscolor(entry, node)) continue;
      cell->textLabel()->setTextColor(ui::Color::orange());
      cell->detailTextLabel()->setText(total + "(答对：" + entry["daduiResult"].describe() + "题，正确率：" +
                                       entry["percent"].describe() + ")");
    }
  }
  return cell;
}

void ChaptListViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const core::Value node = arForTable_[indexPath.row];
  // A tapped entry that is not a dictionary is ignored.
  if (!node.isDictionary()) return;
  if (!hasChildren(node)) {
    toExamming(node);
    return;
  }
  // The next level is made by the factory under this screen's own identifier; setIsRequest(true)
  // keeps it from loading the navigation again.
  auto made = context_->factory().instantiateViewControllerWithIdentifier(kIdentifier);
  auto* level = dynamic_cast<ChaptListViewController*>(made.get());
  ui::NavigationController* nav = navigationController();
  // Nothing is pushed if the factory returns another type or there is no navigation controller.
  if (!level || !nav) return;
  level->setNavigationItemTitle(node["Name"].describe());
  level->setBackButtonTitle(backButtonTitle_);
  level->setArForCopy(node["Childs"]);
  level->setIsRequest(true);
  level->setTestMode(testMode_);
  nav->pushViewController(made, true);
}

// ---- into the answering screen ----

void ChaptListViewController::toExamming(const core::Value& node) {
  // A new builder per tap replaces the previous one. The reply closure holds only a weak screen,
  // so a screen closed in the meantime ignores the reply.
  chapterBuilder_ = std::make_shared<ChapterTestBuilder>(context_->services());
  chapterBuilder_->setSoftname(context_->subject().product.value);
  chapterBuilder_->setBank(context_->bankLocation());
  chapterBuilder_->setChapterid(node["ID"].describe());
  const auto weak = ui::weakScreen(*this);
  chapterBuilder_->generateTests(
      [weak, node](bool, const core::Value& reply, const std::optional<QuestionsArray>& questions,
                   const std::string& refusal) {
        auto self = weak.lock();
        if (!self) return;
        self->testsJSON_ = reply;
        AppShell* app = self->context_->shell();
        // Order of checks: offline first, then a refusal text from the builder, then non-empty
        // questions; an empty or absent set falls through to the generic no-data alert.
        if (app && !app->isReachable()) {
          FailurePresenter::offline(*self->context_);
        } else if (!refusal.empty()) {
          FailurePresenter::alert(kEmptySetTitle, refusal, "确定");
        } else if (questions && !questions->empty()) {
          self->testArray_ = *questions;
          self->chapterName_ = node["Name"].describe();
          self->chapterID_ = node["ID"].describe();
          self->pushVC();
        } else {
          FailurePresenter::alert(
              kEmptySetTitle, PracticeLaunch::failureText(reply, "requestFaile", "nodataMessage"), "确定");
        }
      });
}

void ChaptListViewController::pushVC() {
  // A testMode_ of 1 marks a chapter test; the same value is also cast straight to AnsweringMode
  // below.
  const bool chapterTest = testMode_ == 1;
  AnsweringLauncher::open(
      *context_, *this, testArray_, nullptr, [this, chapterTest](AnsweringScreen& screen) {
        screen.setOriginalMode(static_cast<AnsweringMode>(testMode_));
        screen.setChapterName(chapterName_);
        screen.setChapterID(chapterID_);
        screen.setTestsJSON(testsJSON_);
        screen.setIsAllow(true);
        // The result file of a chapter practice is the chapter tests' one (and the reverse): kept as the
        // stored files have it.
        screen.setIsChapterTest(!chapterTest);
        screen.setFunctionState(chapterTest ? FunctionModule::ChapterTest : FunctionModule::ChapterPractice);
      });
}

// Resuming a stored run always sets the redo mode to Exam, whatever testMode_ holds.
void ChaptListViewController::pushToExamingVC(const RestoredRun& run) {
  AnsweringLauncher::resume(*context_, *this, run, [](AnsweringScreen& screen) {
    screen.setRedoMode(AnsweringMode::Exam);
    screen.setIsAllow(true);
  });
}

bool ChaptListViewController::isLoginCheck() {
  // Returns true at once when logged in. Otherwise it shows the login alert and returns false
  // straight away; the login screen is pushed later, and only if the user picks the 登录 button.
  if (PracticeLaunch::isLoggedIn(*context_)) return true;
  const auto weak = ui::weakScreen(*this);
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::localized("alertTitle"), kLoginMessage,
      [weak](bool cancelled, int) {
        auto self = weak.lock();
        // Cancelling, or a screen closed before the answer, leaves the navigation as it is.
        if (!self || cancelled) return;
        auto login = self->context_->factory().instantiateViewControllerWithIdentifier("login");
        if (ui::NavigationController* nav = self->navigationController(); login && nav)
          nav->pushViewController(login, true);
      },
      "取消", std::vector<std::string>{"登录"});
  alert->show();
  return false;
}
