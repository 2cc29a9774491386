#pragma once
// Session: what the running application knows of the user's session, for the screens: the logged-in
// user and the state of the question-bank check, as types, plus the user session's other entries
// ("Inform", "noteText", "ALLTESTID", ...) for the few screens that pass them on. The chosen subject is
// the application context's (AppContext::subject).
// The application state (ApplicationState) is the session; it keeps the two dictionaries as the
// backing store and this class reads and writes them. Main thread.

#include <optional>
#include <string>
#include <utility>

#include "app/DownloadState.h"
#include "app/SessionUser.h"
#include "bank/UpdateCentreReply.h"
#include "platform/core/Value.h"

class Session {
 public:
  virtual ~Session() = default;

  // The dictionaries themselves (shared, not copied).
  virtual core::Value userSession() const = 0;
  virtual core::Value downSession() const = 0;
  virtual void setDownSession(core::Value session) = 0;
  // The update centre's last reply, read once into its fields; nullopt until one came.
  virtual const std::optional<UpdateCentreReply>& updateReply() const = 0;
  virtual void setUpdateReply(std::optional<UpdateCentreReply> reply) = 0;

  // The logged-in user; nullopt while nobody is logged in.
  std::optional<SessionUser> user() const;
  bool isLoggedIn() const { return user().has_value(); }
  // The login name of the logged-in user; "" while nobody is logged in.
  std::string userName() const;

  // The flags of the bank check; setting them makes the download dictionary when there is none.
  DownloadState downloadState() const { return DownloadState::from(downSession()); }
  void setDownloadState(const DownloadState& state);

  // What the account screens hand on from one screen to the next for as long as the application runs:
  // the id of the last image verification code, the SMS code typed in registration and the number of
  // the phone binding in progress ("" until set). A new application starts without them.
  struct AccountCodes {
    std::string imageCodeGuid;
    std::string registrationSMSCode;
    std::string bindingPhone;
  };
  virtual AccountCodes& accountCodes() = 0;
  virtual const AccountCodes& accountCodes() const = 0;
  // The number of the phone binding in progress (AccountCodes::bindingPhone): the first binding screen
  // keeps the number typed or bound, the second the one the server confirmed with the SMS code.
  std::string bindingPhone() const { return accountCodes().bindingPhone; }
  void setBindingPhone(std::string number) { accountCodes().bindingPhone = std::move(number); }

  // One entry of the user session (Nil when missing), and setting one.
  core::Value entry(const std::string& key) const;
  void setEntry(const std::string& key, core::Value value);
};
