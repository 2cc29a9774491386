#include "screens/practice/PracticeLaunch.h"

#include "app/AppContext.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "platform/core/Bundle.h"
#include "screens/common/FailurePresenter.h"

bool PracticeLaunch::isLoggedIn(const AppContext& context) { return context.user().has_value(); }

std::string PracticeLaunch::failureText(const core::Value& reply, const char* noReplyKey,
                                        const char* emptyKey) {
  // A set that gave no question, or none at all; anything else is not a set.
  return FailurePresenter::failureMessage(
      reply, {core::localized(noReplyKey), core::localized(emptyKey), FailurePresenter::Empty::NoQuestions});
}
