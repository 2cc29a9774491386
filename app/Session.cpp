/*
 * Typed reads and writes over the user-session and download dictionaries that a concrete Session
 * supplies. The user is rebuilt from "userInfo" on every call.
 */
#include "app/Session.h"

std::optional<SessionUser> Session::user() const {
  return SessionUser::from(userSession()[SessionUser::kSessionKey]);
}

std::string Session::userName() const {
  const std::optional<SessionUser> u = user();
  return u ? u->userName : std::string();
}

void Session::setDownloadState(const DownloadState& state) {
  core::Value down = downSession();
  if (!down.isDictionary()) {
    down = core::Value::dictionary();
    // The new dictionary is handed to the session before the flags are written into it, so they
    // land in the stored one.
    setDownSession(down);
  }
  state.writeTo(down);
}

core::Value Session::entry(const std::string& key) const { return userSession()[key]; }

void Session::setEntry(const std::string& key, core::Value value) {
  core::Value session = userSession();
  // A user session that is not a dictionary is left as it is, and the value is dropped.
  if (session.isDictionary()) session.set(key, std::move(value));
}
