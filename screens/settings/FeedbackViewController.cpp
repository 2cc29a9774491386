/*
 * Runs the feedback screen: a web view with the conversation above a bottom bar holding a text
 * field and a send button. A logged-in user sees the server's chat page for their name. A guest
 * sees a page built locally from FeedbackHistory and feedbackPageTemplate. Sending checks the text
 * and reachability, then posts a JSON request through a User object whose delegate is this screen.
 * On success, didFeedback saves the text to the history, reloads the page and clears the field.
 * Keyboard notifications shrink the view to end at the keyboard's top and later restore its
 * height. The web view's load callbacks show and hide the progress HUD and spinner.
 */
#include "screens/settings/FeedbackViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/Session.h"
#include "app/VDAppStatistics.h"
#include "app/VDViewControllerFactory.h"
#include "librarys/json/JsonWriter.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/PageText.h"
#include "screens/common/FailurePresenter.h"
#include "screens/settings/ExamWebSiteViewController.h"
#include "screens/settings/FeedbackHistory.h"
#include "screens/settings/FeedbackPageTemplate.h"
#include "screens/settings/SiteAddresses.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Notifications.h"
#include "ui/WeakScreen.h"
#include "widgets/HUDActivityIndicator.h"
#include "widgets/ProgressHUD.h"

namespace {

constexpr double kSendViewHeight = 50;
constexpr double kIndicatorSize = 32;

// The logged-in user's name; empty for a guest.
std::string loggedInUserName(const AppContext& context) {
  const std::optional<SessionUser> user = context.user();
  // Callers test only emptiness, so a session user with an empty name is treated like a guest.
  return user ? user->userName : std::string();
}

}  // namespace

FeedbackViewController::FeedbackViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void FeedbackViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  const ui::Size size = root->bounds().size;

  // The web view takes all but the bottom 50 points, and the send bar takes those 50. Together
  // with the autoresizing masks, this keeps the bar on the bottom edge when the keyboard code
  // changes the view's height.
  feedbackWebView_ = std::make_shared<ui::WebView>(ui::Rect(0, 0, size.width, size.height - kSendViewHeight));
  feedbackWebView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(feedbackWebView_);

  sendView_ = std::make_shared<ui::View>(ui::Rect(0, size.height - kSendViewHeight, size.width, kSendViewHeight));
  sendView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
  sendView_->setBackgroundColor(ui::Color::rgb255(226, 231, 230));
  // This layout is sized for a 320-wide view. The field runs from x 8 to 252, and the button
  // starts 6 later at 258 and ends at 312.
  fendbackTextView_ = std::make_shared<ui::TextField>(ui::Rect(8, 8, 244, 34));
  fendbackTextView_->setBackgroundColor(ui::Color::white());
  fendbackTextView_->setFont(ui::Font::system(15));
  fendbackTextView_->setPlaceholder("请输入您的意见或建议");
  sendView_->addSubview(fendbackTextView_);
  sendButton_ = std::make_shared<ui::Button>(ui::Rect(258, 8, 54, 34));
  sendButton_->setTitle(kSendTitle);
  sendButton_->setTitleColor(ui::Color::white());
  sendButton_->setBackgroundColor(ui::Color::rgb255(46, 156, 143));
  sendButton_->layer().setCornerRadius(6);
  sendButton_->addTarget(ui::ControlEvent::TouchUpInside,
                         ui::whileAlive(*this, [](FeedbackViewController& self) { self.submitMessage(); }));
  sendView_->addSubview(sendButton_);
  root->addSubview(sendView_);
  setView(root);
}

void FeedbackViewController::viewDidLoad() {
  setTitle(kTitle);
  feedbackWebView_->setScalesPageToFit(true);
  feedbackWebView_->setDelegate(weakAs<ui::WebViewDelegate>());

  const ui::Size size = view().bounds().size;
  activityIndicatorView_ = std::make_shared<HUDActivityIndicator>();
  // The spinner is centred: a 320 by 416 view puts its 32-square frame at (144, 192).
  activityIndicatorView_->setFrame(
      ui::Rect((size.width - kIndicatorSize) / 2, (size.height - kIndicatorSize) / 2, kIndicatorSize, kIndicatorSize));
  activityIndicatorView_->setHidden(true);
  view().addSubview(activityIndicatorView_);

  sendView_->layer().setContents(ui::Image::named("feedback_background.png"));
  fendbackTextView_->layer().setCornerRadius(6);
  fendbackTextView_->setClipsToBounds(true);

  auto allIdeas = ui::BarButtonItem::withTitle(
      kAllIdeasTitle, ui::BarButtonItem::Style::Bordered,
      ui::whileAlive(*this, [](FeedbackViewController& self) { self.allIdea(); }));
  allIdeas->setWidth(76);  // room for its four characters
  navigationItem().setRightBarButtonItem(allIdeas);

  loadWebView();
  // softName_ is read only by feedbackRequest, which sends it as "AppEName".
  softName_ = context_->subject().product.value;
}

void FeedbackViewController::viewWillAppear(bool) {
  VDAppStatistics::pageviewStartWithViewController(*this);
  auto& center = core::NotificationCenter::defaultCenter();
  // Removing first means this screen has at most one handler per notification, even if
  // viewWillAppear runs twice without viewWillDisappear in between.
  center.removeObserver(this);
  center.addObserver(
      ui::kKeyboardWillShowNotification,
      ui::whileAlive(*this, [](FeedbackViewController& self, const core::Notification& n) {
        self.keyboardWillShow(n.userInfo);
      }),
      this);
  center.addObserver(
      ui::kKeyboardWillHideNotification,
      ui::whileAlive(*this, [](FeedbackViewController& self, const core::Notification& n) {
        self.keyboardWillHide(n.userInfo);
      }),
      this);
}

void FeedbackViewController::viewWillDisappear(bool) {
  VDAppStatistics::pageviewEndWithViewController(*this);
  core::NotificationCenter::defaultCenter().removeObserver(this);
}

void FeedbackViewController::keyboardWillShow(const core::Value& userInfo) {
  // Repeated show notifications are ignored while the view is shrunk, so heightBeforeKeyboard_
  // keeps the original height.
  if (keyboardIsShown_) return;
  const core::Value frame = userInfo[ui::kKeyboardFrameEndUserInfoKey];
  if (!frame.isDictionary()) return;
  // The keyboard's top edge, in the view's coordinates.
  const double top = view().convertPointFromView({0, frame["y"].toDouble()}, nullptr).y;
  ui::Rect f = view().frame();
  const double cut = top - view().bounds().minY();
  // cut is the height from the view's top down to the keyboard: bounds minY 0 and a keyboard top
  // at 200 give a height of 200. When the keyboard misses the view or covers all of it, nothing
  // changes and keyboardIsShown_ stays false.
  if (cut <= 0 || cut >= f.height()) return;
  heightBeforeKeyboard_ = f.height();
  keyboardIsShown_ = true;
  f.size.height = cut;
  ui::View::beginAnimations("keyboardWillShow")
      .setAnimationDuration(userInfo[ui::kKeyboardAnimationDurationUserInfoKey].toDouble());
  view().setFrame(f);
  ui::View::commitAnimations();
}

void FeedbackViewController::keyboardWillHide(const core::Value& userInfo) {
  // The height is restored only when a show notification actually shrank the view.
  if (!keyboardIsShown_) return;
  keyboardIsShown_ = false;
  ui::Rect f = view().frame();
  f.size.height = heightBeforeKeyboard_;
  ui::View::beginAnimations("keyboardWillHide")
      .setAnimationDuration(userInfo[ui::kKeyboardAnimationDurationUserInfoKey].toDouble());
  view().setFrame(f);
  ui::View::commitAnimations();
}

// ---- sending ----

core::Value FeedbackViewController::feedbackRequest(const std::string& content) const {
  const core::Value appName = context_->userSession()["appInfo"]["Name"];
  const std::string user = loggedInUserName(*context_);
  // The app name comes from the session's appInfo, or is empty when that value is not a string. A
  // guest is sent under the guest name, the phone is always empty, and the version carries a fixed
  // prefix.
  return core::Dictionary{{"AppCName", appName.isString() ? appName.toString() : std::string()},
                          {"AppEName", softName_},
                          {"AppVersion", "越狱版" + core::Bundle::main().version()},
                          {"UserName", user.empty() ? std::string(FeedbackHistory::kGuestName) : user},
                          {"phone", ""},
                          {"Content", content}};
}

void FeedbackViewController::submitMessage() {
  const std::string text = fendbackTextView_->text();
  if (text.empty()) {  // only an empty text: one of spaces alone is sent as it is
    showAlert(kTitle, kEmptyMessage, "确认");
    return;
  }
  AppShell* app = context_->shell();
  // When there is no shell, the reachability check is skipped and the request is sent anyway.
  if (app && !app->isReachable()) {
    FailurePresenter::offline(*context_);
    return;
  }
  view().endEditing(true);
  // Each send makes a new User and replaces any earlier one held here. didFeedback arrives through
  // the delegate.
  userBll_ = std::make_shared<User>(context_->services());
  userBll_->delegate = weakAs<UserDelegate>();
  // If the request cannot be serialised, "{}" is sent in its place.
  userBll_->feedback(JSONRepresentation(feedbackRequest(text)).value_or("{}"));
}

void FeedbackViewController::didFeedback(bool ok, const core::Value& json) {
  if (!ok) {
    showAlert(kTitle, kFailedMessage, "关闭");
    return;
  }
  // The history takes the field's text as it stands when the reply arrives. The result of writing
  // the history is not checked.
  FeedbackHistory::add(FeedbackHistory::entry(fendbackTextView_->text(), context_->now()));
  // Reloading shows the new entry: guests get it from the just-written history, and logged-in
  // users get it from the server's chat page.
  loadWebView();
  fendbackTextView_->setText("");
  showAlert(kTitle, FailurePresenter::shortened(json["Message"].toString()), "关闭");
}

void FeedbackViewController::showAlert(const std::string& title, const std::string& message,
                                       const std::string& button) {
  FailurePresenter::alert(title, message, button);
}

// ---- the page ----

std::string FeedbackViewController::loadFeedbackContentHtml(const std::string& feedbackContent,
                                                            const std::string& time, const std::string& name) {
  // This is one left-hand ".msg" bubble: a four-column table whose first column holds the tail
  // (middlemdk) in the middle row. The text, time and name are all HTML-escaped.
  std::string html;
  html += "<table class=\"msg\"><tr><td></td><td class=\"topleft\"></td><td class=\"topmiddle\"></td>"
          "<td class=\"topright\"></td></tr>";
  html += "<tr><td class=\"middlemdk\"></td> <td class=\"middleleft\" style=\" vertical-align:text-top;\">"
          "<img src=\"c_fill.png\" height=\"22px;\" alt=\"\"/></td>";
  html += "<td class=\"middlemiddle\"> " + htmlEscaped(feedbackContent) +
          " <br/><div style=\" font-size:12px;float:right; color:#a9a9a9;\">" + htmlEscaped(time) +
          " &nbsp;&nbsp;&nbsp;&nbsp;" + htmlEscaped(name) + "</div></td>";
  html += "<td class=\"middleright\"></td></tr><tr><td></td><td class=\"bottomleft\"></td>"
          "<td class=\"bottommiddle\"></td><td class=\"bottomright\"></td></tr></table>";
  return html;
}

// Bubbles are chained through the slot. With 3 entries, bubble 0 plus a new slot replaces the
// template's slot, bubble 1 plus a slot replaces that one, and bubble 2 goes in without a slot, so
// none remains. If the page holds no slot, nothing is inserted.
std::string FeedbackViewController::guestPage(const core::Value& history) {
  std::string page = feedbackPageTemplate(SiteAddresses::serviceHotline());
  const std::size_t count = history.size();
  const std::string slot = kFeedbackSlot;
  for (std::size_t i = 0; i < count; ++i) {
    const core::Value entry = history[i];
    std::string bubble = loadFeedbackContentHtml(entry["FeedbackContent"].toString(), entry["SaveTime"].toString(),
                                                 entry["UserName"].toString());
    if (i + 1 < count) bubble += slot;
    // The slot is where the next bubble goes; the escaped texts cannot hold one of their own.
    const std::size_t at = page.find(slot);
    if (at != std::string::npos) page.replace(at, slot.size(), bubble);
  }
  return page;
}

void FeedbackViewController::loadWebView() {
  const std::string user = loggedInUserName(*context_);
  if (!user.empty()) {
    // The user name is escaped as a URL component before being appended to the chat page address.
    feedbackWebView_->loadRequest(SiteAddresses::mobileSite(context_->server()) + kChatPage +
                                  core::escapeComponent(user));
    return;
  }
  feedbackList_ = FeedbackHistory::read();
  // The bundle base URL lets relative image names in the page, such as "c_fill.png", resolve.
  feedbackWebView_->loadHTMLString(guestPage(feedbackList_), BaseTestHtmlViewController::bundleBaseURL());
  feedbackWebView_->stringByEvaluatingJavaScriptFromString(kReload);
}

std::string FeedbackViewController::allIdeasURL() const {
  const core::Value appName = context_->userSession()["appInfo"]["Name"];
  // Every parameter is escaped. For a guest, username is empty.
  return SiteAddresses::mobileSite(context_->server()) + "MobileDevicesEntry.aspx?type=opinion&username=" +
         core::escapeComponent(loggedInUserName(*context_)) +
         "&softname=" + core::escapeComponent(appName.isString() ? appName.toString() : std::string()) +
         "&version=" + core::escapeComponent(core::Bundle::main().version()) + "&terminal=iphone";
}

void FeedbackViewController::allIdea() {
  auto screen = std::dynamic_pointer_cast<ExamWebSiteViewController>(
      context_->factory().instantiateViewControllerWithIdentifier(ExamWebSiteViewController::kIdentifier));
  ui::NavigationController* nav = navigationController();
  if (!screen || !nav) return;
  screen->setTitle(kAllIdeasTitle);
  screen->setSUrl(allIdeasURL());
  nav->pushViewController(screen, true);
}

// ---- loading ----

void FeedbackViewController::showHudView() {
  // The HUD is created on the first load and reused until hideHudView drops it.
  if (!hudView_) {
    hudView_ = std::make_shared<ProgressHUD>(view());
    view().addSubview(hudView_);
  }
  // The HUD is brought to the front because the spinner and other subviews may have been added
  // above it.
  view().bringSubviewToFront(*hudView_);
  hudView_->setLabelText(core::localized("alertMessage"));
  hudView_->show(true);
}

void FeedbackViewController::hideHudView() {
  if (hudView_) hudView_->removeFromSuperview();
  // Dropping the HUD here means the next load start builds a fresh one.
  hudView_.reset();
  if (activityIndicatorView_) {
    activityIndicatorView_->stopAnimating();
    activityIndicatorView_->setHidden(true);
  }
}

void FeedbackViewController::webViewDidStartLoad(ui::WebView&) {
  showHudView();
  // The spinner is created in viewDidLoad, the same step that makes this screen the web view's
  // delegate.
  activityIndicatorView_->setHidden(false);
  view().bringSubviewToFront(*activityIndicatorView_);
  activityIndicatorView_->startAnimating();
}

// Both a finished and a failed load end in hideHudView, so the HUD and spinner go away either way.
void FeedbackViewController::webViewDidFinishLoad(ui::WebView&) { hideHudView(); }

void FeedbackViewController::didFailLoadWithError(ui::WebView&, const core::Error&) { hideHudView(); }
