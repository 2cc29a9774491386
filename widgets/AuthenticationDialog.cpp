/*
 * Keeps at most one dialog on show, plus a queue of waiting requests, in a main-thread singleton.
 * presentAuthenticationDialogForRequest either shows a new dialog or queues the request. A button
 * click answers the dialog's request and every queued request that needs the same credentials,
 * either retrying them with the typed credentials or cancelling them. Either way it removes them
 * from the queue. On dismissal the dialog drops itself from the singleton and posts
 * presentNextDialog, which pops the oldest remaining request and repeats the cycle.
 */
#include "widgets/AuthenticationDialog.h"

#include <algorithm>
#include <deque>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/Text.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/runloop/RunLoop.h"
#include "ui/Application.h"

namespace {

// shown owns the live dialog, since the alert refers to it only weakly. waiting holds requests in
// arrival order.
struct DialogState {
  std::shared_ptr<AuthenticationDialog> shown;
  std::deque<std::shared_ptr<HTTPRequest>> waiting;
};

// Main thread only.
DialogState& state() {
  static rl::NoDestructor<DialogState> s;
  return *s;
}

// Gives -1 for an absent URL. The matcher below rules out absent URLs before comparing ports.
int portOf(const std::optional<core::URL>& url) { return url ? url->effectivePort() : -1; }

}  // namespace

bool AuthenticationDialog::canPresent() { return ui::Application::current() != nullptr; }

void AuthenticationDialog::install(HTTPRequestContext& context) {
  context.setAuthenticationDialogPresenter(&AuthenticationDialog::presentAuthenticationDialogForRequest,
                                           &AuthenticationDialog::canPresent);
}

std::shared_ptr<AuthenticationDialog> AuthenticationDialog::shownDialog() { return state().shown; }

std::size_t AuthenticationDialog::waitingRequestCount() { return state().waiting.size(); }

void AuthenticationDialog::presentAuthenticationDialogForRequest(
    const std::shared_ptr<HTTPRequest>& request) {
  if (!request) return;
  auto& s = state();
  // A dialog already on show, or no application to show one on, queues the request instead.
  // presentNextDialog picks it up later.
  if (s.shown || !canPresent()) {
    s.waiting.push_back(request);
    return;
  }
  // Anything but a proxy demand, including an unknown state, is treated as a server demand.
  Type type = request->authenticationNeeded() == HTTPAuthenticationState::ProxyAuthenticationNeeded
                  ? ProxyCredentials
                  : ServerCredentials;
  s.shown = std::make_shared<AuthenticationDialog>(request, type);
  s.shown->show();
}

void AuthenticationDialog::presentNextDialog() {
  auto& s = state();
  // Returns when a dialog is shown, when the queue is empty, or when there is still nowhere to
  // present. In the last case the queue is left untouched.
  if (s.shown || s.waiting.empty() || !canPresent()) return;
  auto next = s.waiting.front();
  s.waiting.pop_front();
  presentAuthenticationDialogForRequest(next);
}

void AuthenticationDialog::dismiss() {
  auto shown = state().shown;
  if (shown && shown->alert_) shown->alert_->dismissWithClickedButtonIndex(0, true);
}

AuthenticationDialog::AuthenticationDialog(std::shared_ptr<HTTPRequest> request, Type type)
    : request_(std::move(request)), type_(type) {}

std::string AuthenticationDialog::prompt() const {
  return type_ == ProxyCredentials ? "Login to this secure proxy server." : "Login to this secure server.";
}

std::string AuthenticationDialog::footer() const {
  auto url = request_->url();
  // The scheme is lowercased, so "HTTPS" also counts as https.
  bool https = url && core::toLower(url->scheme) == "https";
  if (request_->authenticationScheme() == "Basic" && !https) return "Password will be sent in the clear.";
  return "Password will be sent securely.";
}

ui::TextField* AuthenticationDialog::usernameField() const {
  return alert_ ? alert_->textFieldAtIndex(0) : nullptr;
}

ui::TextField* AuthenticationDialog::passwordField() const {
  return alert_ ? alert_->textFieldAtIndex(1) : nullptr;
}

ui::TextField* AuthenticationDialog::domainField() const {
  // Index 2 exists only in the domain input style, so the check guards that lookup.
  return alert_ && asksForDomain() ? alert_->textFieldAtIndex(2) : nullptr;
}

bool AuthenticationDialog::asksForDomain() const {
  const std::string scheme =
      type_ == ProxyCredentials ? request_->proxyAuthenticationScheme() : request_->authenticationScheme();
  return scheme == "NTLM";
}

void AuthenticationDialog::show() {
  std::string title;
  if (type_ == ProxyCredentials) {
    title = request_->proxyHost();
  } else if (auto url = request_->url()) {
    title = url->host;
  }
  std::string message = prompt();
  std::string realm =
      type_ == ProxyCredentials ? request_->proxyAuthenticationRealm() : request_->authenticationRealm();
  if (!realm.empty()) message += "\n" + realm;
  message += "\n" + footer();
  // weak_from_this works only because the dialog is created by make_shared. The alert keeps no
  // ownership, so the dialog lives as long as the singleton holds it.
  alert_ = std::make_shared<ui::AlertView>(title, message, weak_from_this(), std::string("Cancel"),
                                           std::vector<std::string>{"Login"});
  alert_->setAlertViewStyle(asksForDomain() ? ui::AlertView::Style::LoginPasswordAndDomainInput
                                             : ui::AlertView::Style::LoginAndPasswordInput);
  if (auto* f = usernameField()) f->setPlaceholder("User");
  if (auto* f = passwordField()) f->setPlaceholder("Password");
  if (auto* f = domainField()) f->setPlaceholder("Domain");
  alert_->show();
}

std::vector<std::shared_ptr<HTTPRequest>> AuthenticationDialog::requestsRequiringTheseCredentials() const {
  std::vector<std::shared_ptr<HTTPRequest>> out;
  auto mine = request_->url();
  for (const auto& r : state().waiting) {
    // Only requests waiting on the same kind of demand (server or proxy) can share the answer.
    if (r->authenticationNeeded() != request_->authenticationNeeded()) continue;
    auto theirs = r->url();
    if (type_ == ProxyCredentials) {
      if (r->proxyHost() != request_->proxyHost() || r->proxyPort() != request_->proxyPort()) continue;
    } else {
      // Server matches need both URLs present, plus equal host, effective port, scheme and realm.
      // For example, http and https on the same host never share credentials.
      if (!mine || !theirs || theirs->host != mine->host || portOf(theirs) != portOf(mine) ||
          theirs->scheme != mine->scheme || r->authenticationRealm() != request_->authenticationRealm())
        continue;
    }
    out.push_back(r);
  }
  // Appended last because the dialog's own request is never in the queue: it was either shown
  // directly or popped by presentNextDialog.
  out.push_back(request_);
  return out;
}

void AuthenticationDialog::loginWithCredentialsFromDialog() {
  std::string user = usernameField() ? usernameField()->text() : "";
  std::string password = passwordField() ? passwordField()->text() : "";
  // Without NTLM the domain setters aren't called, so any domain already on the request stays
  // unchanged.
  const bool withDomain = asksForDomain();
  std::string domain = domainField() ? domainField()->text() : "";
  auto& waiting = state().waiting;
  for (const auto& r : requestsRequiringTheseCredentials()) {
    if (type_ == ProxyCredentials) {
      r->setProxyUsername(user);
      r->setProxyPassword(password);
      if (withDomain) r->setProxyDomain(domain);
    } else {
      r->setUsername(user);
      r->setPassword(password);
      if (withDomain) r->setDomain(domain);
    }
    r->retryUsingSuppliedCredentials();
    // Removing answered requests keeps presentNextDialog from opening another dialog for them.
    waiting.erase(std::remove(waiting.begin(), waiting.end(), r), waiting.end());
  }
}

void AuthenticationDialog::cancelAuthenticationFromDialog() {
  auto& waiting = state().waiting;
  for (const auto& r : requestsRequiringTheseCredentials()) {
    r->cancelAuthentication();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), r), waiting.end());
  }
}

void AuthenticationDialog::clickedButtonAtIndex(ui::AlertView& alert, int index) {
  if (index == alert.firstOtherButtonIndex())
    loginWithCredentialsFromDialog();
  else
    cancelAuthenticationFromDialog();
}

void AuthenticationDialog::didDismissWithButtonIndex(ui::AlertView&, int) {
  auto& s = state();
  // The identity check keeps a stale dialog's dismissal from clearing a newer one.
  if (s.shown.get() == this) s.shown.reset();
  // The call is posted rather than made directly, so the next alert appears only after this
  // dismiss callback has returned.
  rl::RunLoop::main().post([] { AuthenticationDialog::presentNextDialog(); });
}
