#pragma once
// PracticeLaunch: what the practice screens share around a launch (they open the answering screen through
// AnsweringLauncher): the texts of the bundle's strings table, the failure texts of a question set and
// the session the practice screens read.

#include <string>

#include "platform/core/Value.h"

class AppContext;

class PracticeLaunch {
 public:
  // The text of a key of the bundle's strings table.
  static std::string localized(const char* key);
  // The context's user session (Nil without one).
  static core::Value session(const AppContext& context);
  static bool isLoggedIn(const AppContext& context);
  // A failed or empty question set's text: `noReplyKey`'s text without a reply; the reply's "Message"
  // when it has one (shortened, FailurePresenter); `emptyKey`'s text when its "Body" is empty, null or a set
  // (that gave no question); FailurePresenter::malformedMessage() for a reply of any other shape.
  static std::string failureText(const core::Value& reply, const char* noReplyKey, const char* emptyKey);
};
