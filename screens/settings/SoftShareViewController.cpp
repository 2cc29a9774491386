/*
 * Builds the share list from three dictionaries, each holding the row's text (ShareModel) and a
 * Sort code, and handles a tap by its Sort code. Code 0 opens the mail composer, or a mailto
 * address through the context when the composer cannot send. Codes 1 and 2 open the two microblog
 * share pages. Each address is built from SiteAddresses and percent-escaped as one whole string.
 * The composer reports back through a callback that holds the screen weakly, and its outcome
 * becomes an alert.
 */
#include "screens/settings/SoftShareViewController.h"

#include "app/AppContext.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/common/FailurePresenter.h"
#include "screens/settings/SiteAddresses.h"
#include "ui/WeakScreen.h"

namespace {
// All three rows share this reuse identifier, so any dequeued cell can serve any row.
constexpr const char* kCellIdentifier = "shareCell";
}

SoftShareViewController::SoftShareViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void SoftShareViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  shareTableView_ = std::make_shared<ui::TableView>(defaultViewFrame());
  shareTableView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  setView(shareTableView_);
}

void SoftShareViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle(kTitle);
  // The Sort value, not the row position, decides what a tap does. Here the two happen to match, 0
  // to 2.
  insertArrayObject("通过邮件分享", 0);
  insertArrayObject("分享到新浪微博", 1);
  insertArrayObject("分享到腾讯微博", 2);
  shareTableView_->setDataSource(weakAs<ui::TableViewDataSource>());
  shareTableView_->setDelegate(weakAs<ui::TableViewDelegate>());
  // Reload after both data source and delegate are set, so that the table first asks for rows with
  // the list already filled.
  shareTableView_->reloadData();
}

void SoftShareViewController::insertArrayObject(const std::string& model, int sort) {
  softShareArray_.push_back(core::Dictionary{{"ShareModel", model}, {"Sort", sort}});
}

// ---- addresses ----

std::string SoftShareViewController::sinaShareURL() {
  // The host may come from the info dictionary. The download page and share text are joined in
  // unescaped, and the whole string is escaped once by addingPercentEscapes.
  return core::addingPercentEscapes("http://" + SiteAddresses::sinaShareHost() + "/share/share.php?appkey=&url=" +
                                    SiteAddresses::downloadPage() + "&title=" + kShareText);
}

std::string SoftShareViewController::tencentShareURL() {
  return core::addingPercentEscapes("http://" + SiteAddresses::tencentShareHost() +
                                    "/index.php?c=share&a=index&url=" + SiteAddresses::downloadPage() +
                                    "&pic=&appkey=&title=" + kShareText);
}

// The body links the mobile site under the context's server root. This is not the download page
// that the composer and web shares use.
std::string SoftShareViewController::mailtoURL() const {
  const std::string body = "我正在使用" + SiteAddresses::mailExamEdition() +
                           " v1.0 iPhone版，非常好用，快去下载体验吧，下载地址：" +
                           SiteAddresses::mobileSite(context_->server());
  return core::addingPercentEscapes("mailto:" + SiteAddresses::mailRecipient() +
                                    "?cc=" + core::join(SiteAddresses::mailCopies(), ",") +
                                    "&subject=" + kMailSubject + "&body=" + body);
}

// ---- mail ----

void SoftShareViewController::displayComposerSheet() {
  VD_DCHECK_ON_MAIN_THREAD();
  // If the screen is gone when the composer finishes, lock fails and the result is dropped without
  // an alert.
  const auto weak = ui::weakScreen(*this);
  mailComposer_->compose(kMailSubject, std::string(kShareText) + SiteAddresses::downloadPage(),
                                  [weak](MailComposer::Result result) {
                                    if (auto self = weak.lock()) self->mailComposeControllerDidFinish(result);
                                  });
}

void SoftShareViewController::mailComposeControllerDidFinish(MailComposer::Result result) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Cancelled ends silently. Unknown breaks out to the generic alert below, and so would any value
  // outside the listed cases.
  switch (result) {
    case MailComposer::Result::Cancelled:
      return;
    case MailComposer::Result::Saved:
      showAlert("邮件已经保存！");
      return;
    case MailComposer::Result::Sent:
      showAlert("邮件已经发送！");
      return;
    case MailComposer::Result::Failed:
      showAlert("邮件发送失败！");
      return;
    case MailComposer::Result::Unknown:
      break;
  }
  showAlert("没有发送邮件！");
}

void SoftShareViewController::launchMailAppOnDevice() {
  VD_DCHECK_ON_MAIN_THREAD();
  context_->openURL(mailtoURL());
}

void SoftShareViewController::setMailComposer(std::shared_ptr<MailComposer> composer) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Null puts NoMailComposer back, so mailComposer_ is never null and the tap handler may call
  // canSendMail without a check.
  mailComposer_ = composer ? std::move(composer) : std::make_shared<NoMailComposer>();
}

void SoftShareViewController::showAlert(const std::string& message) {
  // Every outcome alert shares the mail-sharing title and a single OK button.
  FailurePresenter::alert(kMailAlertTitle, message, "OK");
}

// ---- table ----

int SoftShareViewController::numberOfRowsInSection(ui::TableView&, int) {
  // Zero before viewDidLoad fills the array, three after.
  return static_cast<int>(softShareArray_.size());
}

std::shared_ptr<ui::TableViewCell> SoftShareViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  ui::IndexPath indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
  cell->textLabel()->setText(softShareArray_[indexPath.row]["ShareModel"].toString());
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void SoftShareViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The row is deselected first, with animation, so the highlight clears whichever branch follows.
  tableView.deselectRowAtIndexPath(indexPath, true);
  // toInt(-1) makes a missing or non-numeric Sort fall to default, where nothing happens.
  switch (softShareArray_[indexPath.row]["Sort"].toInt(-1)) {
    case 0:
      if (mailComposer_->canSendMail()) {
        displayComposerSheet();
      } else {
        launchMailAppOnDevice();
      }
      break;
    case 1:
      context_->openURL(sinaShareURL());
      break;
    case 2:
      context_->openURL(tencentShareURL());
      break;
    default:
      break;
  }
}
