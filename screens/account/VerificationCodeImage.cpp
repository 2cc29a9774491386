/*
 * Fetches a new image-code id through a User service object. On an accepted reply it stores the id
 * in the context's account codes and loads that id's picture into the web view. Refusals and
 * missing replies go to onRefused. getGuid makes this object the User's delegate, so the widget
 * must already be held by a shared_ptr.
 */
#include "screens/account/VerificationCodeImage.h"

#include "app/AppContext.h"
#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/runloop/ThreadChecker.h"
#include "screens/account/AccountShared.h"

VerificationCodeImage::VerificationCodeImage(std::shared_ptr<AppContext> context, ui::Rect frame)
    : context_(std::move(context)), webView_(std::make_shared<ui::WebView>(frame)) {
  VD_DCHECK_ON_MAIN_THREAD();
  webView_->setScalesPageToFit(true);
}

std::string VerificationCodeImage::guid() const {
  const Session::AccountCodes* codes = accountCodes(*context_);
  // Empty when the context holds no account codes.
  return codes ? codes->imageCodeGuid : std::string();
}

std::string VerificationCodeImage::imageURL(const ServerConfig& server, const std::string& guid) {
  // The id is escaped as a URL component and then appended after kImagePage's "?guid=".
  return server.verificationCodeURL(kImagePage + core::escapeComponent(guid));
}

void VerificationCodeImage::getGuid() {
  VD_DCHECK_ON_MAIN_THREAD();
  userBll_ = std::make_shared<User>(context_->services());
  // shared_from_this throws std::bad_weak_ptr unless a shared_ptr already owns this object, which
  // is why it must be made with make_shared.
  userBll_->delegate = std::static_pointer_cast<UserDelegate>(shared_from_this());
  userBll_->getVeritifyCodeGetGuid();
}

void VerificationCodeImage::didgetVeritifyCodeGetGuid(bool, const core::Value& json) {
  VD_DCHECK_ON_MAIN_THREAD();
  // Keeps the widget alive while onRefused runs, even if the callback drops the screen's last
  // reference.
  auto keep = shared_from_this();
  if (json.isNil()) {
    if (onRefused) onRefused(core::Bundle::main().localizedString("requestFaile"));
    return;
  }
  // Both checks are needed: an accepted "msg" with an empty guid falls through to onRefused with
  // the reply's message.
  if (json["msg"].toString() == "true" && !json["guid"].toString().empty()) {
    const std::string guid = json["guid"].toString();
    if (Session::AccountCodes* codes = accountCodes(*context_)) codes->imageCodeGuid = guid;
    webView_->loadRequest(imageURL(context_->server(), guid));
    return;
  }
  if (onRefused) onRefused(verificationMessage(json));
}
