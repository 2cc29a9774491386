#pragma once
// PracticeLaunch: what the practice screens share around a launch (they open the answering screen through
// AnsweringLauncher): the failure texts of a question set and whether a user is logged in.

#include <string>

#include "platform/core/Value.h"

class AppContext;

class PracticeLaunch {
 public:
  static bool isLoggedIn(const AppContext& context);
  // A failed or empty question set's text: `noReplyKey`'s text without a reply; the reply's "Message"
  // when it has one (shortened, FailurePresenter); `emptyKey`'s text when its "Body" is empty, null or a set
  // (that gave no question); FailurePresenter::malformedMessage() for a reply of any other shape.
  static std::string failureText(const core::Value& reply, const char* noReplyKey, const char* emptyKey);
};
