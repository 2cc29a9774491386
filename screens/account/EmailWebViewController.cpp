/*
 * Shows the web-mail page in a web view and watches it for a verification reply. Each load start
 * lays a dimmed overlay with a spinner over the view, and each finish or failure removes it. After
 * a finish, a script reads the page's text. If that text parses as a JSON dictionary, readPage
 * takes it as the server's answer, blanks the web view and shows an alert. The alert's button
 * leads to verified, which makes a login screen the window's root on success and pops this screen
 * otherwise.
 */
#include "screens/account/EmailWebViewController.h"

#include "app/AppContext.h"
#include "librarys/json/JsonParser.h"
#include "platform/core/Bundle.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"
#include "screens/common/FailurePresenter.h"
#include "service/ApiClientSupport.h"
#include "ui/NavigationController.h"
#include "ui/WeakScreen.h"
#include "widgets/HUDActivityIndicator.h"
#include "widgets/UIAlertViewBlock.h"

namespace {
constexpr double kIndicatorSize = 32;
}

EmailWebViewController::EmailWebViewController(std::shared_ptr<AppContext> context)
    : context_(std::move(context)) {}

void EmailWebViewController::loadView() {
  VD_DCHECK_ON_MAIN_THREAD();
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  emailWebView_ = std::make_shared<ui::WebView>(root->bounds());
  emailWebView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  emailWebView_->setScalesPageToFit(true);
  root->addSubview(emailWebView_);
  setView(root);
}

void EmailWebViewController::viewDidLoad() {
  VD_DCHECK_ON_MAIN_THREAD();
  setTitle("邮箱验证");
  emailWebView_->setDelegate(weakAs<ui::WebViewDelegate>());
  // If no address was set before the view loads, nothing is loaded.
  if (!emailUrl_.empty()) emailWebView_->loadRequest(emailUrl_);
}

int EmailWebViewController::overlayCount() const {
  int count = 0;
  if (ui::View* root = viewIfLoaded())
    for (const auto& v : root->subviews())
      if (v->tag() == kOverlayTag) ++count;
  return count;
}

void EmailWebViewController::webViewDidStartLoad(ui::WebView&) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (emailUrl_.find(kSingleOverlayProvider) != std::string::npos) {
    // For a URL containing kSingleOverlayProvider, at most one overlay is added while
    // isActivityIndicator_ is set. For any other URL, each load start stacks another overlay.
    if (isActivityIndicator_) return;
  }
  isActivityIndicator_ = true;
  ui::View& root = view();
  auto overlay = std::make_shared<ui::View>(ui::Rect(0, 0, 320, root.bounds().size.height));
  overlay->setBackgroundColor(ui::Color::gray(0, 0.5));
  overlay->setTag(kOverlayTag);
  overlay->setAutoresizingMask(ui::kAutoresizingFlexibleHeight);  // stays as high as the view
  auto indicator = std::make_shared<HUDActivityIndicator>();
  // Centred in the 320-wide overlay: x = (320 - 32) / 2 = 144, and y is found the same way from
  // the view's height.
  indicator->setFrame(ui::Rect((320 - kIndicatorSize) / 2, (root.bounds().size.height - kIndicatorSize) / 2,
                               kIndicatorSize, kIndicatorSize));
  indicator->startAnimating();
  overlay->addSubview(indicator);
  root.addSubview(overlay);
}

void EmailWebViewController::removeOverlay() {
  ui::View* root = viewIfLoaded();
  // viewWithTag returns one view, so each call removes one overlay. With no overlay, or no loaded
  // view, the method returns at once.
  ui::View* overlay = root ? root->viewWithTag(kOverlayTag) : nullptr;
  if (!overlay) return;
  for (const auto& v : overlay->subviews())
    if (auto* indicator = dynamic_cast<HUDActivityIndicator*>(v.get())) indicator->stopAnimating();
  overlay->removeFromSuperview();
}

void EmailWebViewController::didFailLoadWithError(ui::WebView&, const core::Error&) {
  VD_DCHECK_ON_MAIN_THREAD();
  removeOverlay();
}

void EmailWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
  VD_DCHECK_ON_MAIN_THREAD();
  removeOverlay();
  const auto w = ui::weakScreen(*this);
  // The script's result comes back in a callback that holds the screen weakly, so a screen that is
  // gone by then ignores it.
  webView.stringByEvaluatingJavaScriptFromString(kPageText, [w](const std::string& text) {
    if (auto self = w.lock()) self->readPage(text);
  });
}

void EmailWebViewController::readPage(const std::string& text) {
  VD_DCHECK_ON_MAIN_THREAD();
  const core::Value reply = JSONValue(text);
  // Ordinary mail pages do not parse as a JSON dictionary and are left as they are.
  if (!reply.isDictionary()) return;
  emailWebView_->stringByEvaluatingJavaScriptFromString(kBlankPage);
  const core::Value body = reply["Body"];
  // A dictionary without a "Body", or with a null one, stops here after the page is blanked, and
  // no alert is shown.
  if (body.isNilOrNull()) return;
  // Only a "Body" that says true is a verified address: a page of another shape sends the user back.
  const bool ok = apiclient::bodyTrue(reply);
  const core::Value said = reply["Message"];
  std::string message = said.isString() ? FailurePresenter::shortened(said.str()) : std::string();
  // A confirmed reply with no "Message" shows an empty message. A refused one falls back to
  // replyMessage's text.
  if (message.empty() && !ok) message = replyMessage(reply);
  const auto w = ui::weakScreen(*this);
  auto alert = std::make_shared<UIAlertViewBlock>(
      core::Bundle::main().localizedString("alertTitle"), message,
      [w, ok](bool, int) {
        if (auto self = w.lock()) self->verified(ok);
      },
      std::optional<std::string>("确定"), std::vector<std::string>{});
  alert->show();
}

void EmailWebViewController::verified(bool ok) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (ok) {
    showLoginAsWindowRoot(*context_);
    return;
  }
  ui::NavigationController* nav = navigationController();
  // Pops only when this screen is the top of a stack deeper than one, the same test leaveScreen
  // uses for pushed screens.
  if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().back().get() == this)
    nav->popViewController(true);
}
