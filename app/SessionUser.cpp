/*
 * Reads the logged-in user out of a "userInfo" dictionary, and decides whether a login reply's
 * body may become that user.
 */
#include "app/SessionUser.h"

#include <algorithm>

std::optional<SessionUser> SessionUser::from(const core::Value& userInfo) {
  if (!userInfo.isDictionary()) return std::nullopt;
  auto text = [&](const char* key) {
    const core::Value v = userInfo[key];
    // Numbers are read as text too, so an "ID" stored as a number still gives its text; any other
    // kind gives "".
    return v.isString() || v.isNumber() ? v.toString() : std::string();
  };
  SessionUser user;
  user.id = text("ID");
  user.userName = text("UserName");
  user.nickName = text("NickName");
  user.pwd = text("Pwd");
  user.loginCount = userInfo["LoginCount"].toInt();
  user.record = userInfo;
  return user;
}

bool SessionUser::isUserRecord(const core::Value& loginBody) {
  if (!loginBody.isDictionary()) return false;
  const core::Value id = loginBody["ID"];
  if (id.isInteger()) return true;
  if (!id.isString()) return false;
  const std::string& digits = id.str();
  // Only ASCII digits, 1 to 19 of them: "007" passes, while "" and "12a" do not.
  return !digits.empty() && digits.size() <= 19 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}
