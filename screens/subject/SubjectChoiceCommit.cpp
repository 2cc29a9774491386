/*
 * Ends the subject choice from a search hit or from a series' subject. Each path checks the choice
 * first and, only when it is usable, stores it in the context, asks for the bank's application
 * information and opens the main screen.
 */
#include "screens/subject/SubjectChoiceCommit.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ChosenSubject.h"
#include "app/Session.h"
#include "app/VDNetworkHelper.h"
#include "screens/common/FailurePresenter.h"

bool SubjectChoiceCommit::commitSearchHit(const std::shared_ptr<AppContext>& context,
                                          const core::Value& hit) {
  // The product keeps only the hit's "Value" and "Key".
  core::Value product = core::Dictionary{{"Value", hit["Value"]}, {"Key", hit["Key"]}};
  // The check comes before any write, so a refused hit leaves the session and the defaults as they
  // were.
  if (!ChosenSubject::isUsableQuoteProduct(product)) {
    refuse();
    return false;
  }
  if (Session* session = context->session()) session->setEntry("saveAppName", hit);
  context->chooseSubject(product, core::Dictionary{{"Key", hit["QuoteEName"]}, {"Value", hit["QuoteName"]}});
  VDNetworkHelper::getAppInfo(context, product["Value"].str());
  // Without a shell the main screen does not open, yet the call still returns true.
  if (AppShell* shell = context->shell()) shell->showMainVC();
  return true;
}

bool SubjectChoiceCommit::commitSubject(const std::shared_ptr<AppContext>& context,
                                        const core::Value& quoteName, const core::Value& subject) {
  if (!ChosenSubject::isUsableQuoteProduct(subject)) {
    refuse();
    return false;
  }
  // Unlike the search hit, here the application information is asked for before the choice is
  // stored.
  VDNetworkHelper::getAppInfo(context, subject["Value"].str());
  context->chooseSubject(subject, quoteName);
  if (AppShell* shell = context->shell()) shell->showMainVC();
  return true;
}

void SubjectChoiceCommit::refuse() { FailurePresenter::untitledAlert(kBadChoiceMessage, "确定"); }
