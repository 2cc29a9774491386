/*
 * Serializes the login request to JSON and posts it through a new account client.
 */
#include "app/UserLoginAdapter.h"

#include <memory>

#include "librarys/json/JsonWriter.h"
#include "service/User.h"

void UserLoginAdapter::login(const core::Value& loginRequest) {
  const auto text = JSONRepresentation(loginRequest);
  if (!text) return;
  auto user = std::make_shared<User>(services_);
  user->login(*text);
}
