#include "screens/practice/PracticeLaunch.h"

#include "app/AppContext.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"

std::string PracticeLaunch::localized(const char* key) { return core::Bundle::main().localizedString(key); }

core::Value PracticeLaunch::session(const AppContext& context) {
  Session* session = context.session();
  return session ? session->userSession() : core::Value();
}

bool PracticeLaunch::isLoggedIn(const AppContext& context) { return context.user().has_value(); }

std::string PracticeLaunch::failureText(const core::Value& reply, const char* noReplyKey,
                                        const char* emptyKey) {
  // A set that gave no question, or none at all; anything else is not a set.
  return FailurePresenter::failureMessage(
      reply, {localized(noReplyKey), localized(emptyKey), FailurePresenter::Empty::NoQuestions});
}
