/*
 * Chooses at load between asking for rows and showing the welcome pages, and ends the pages by
 * recording that the first start is over.
 */
#include "screens/subject/WelcomeChoiceViewController.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "platform/core/UserDefaults.h"
#include "screens/subject/WelcomePages.h"

void WelcomeChoiceViewController::welcomeOrLoad() {
  // A set "isFirstOpen" means the first start has already been completed.
  if (core::UserDefaults::standard().boolForKey("isFirstOpen")) {
    askForRows();
    WelcomePages::writeFirstUseDefaults(false);
  } else {
    experienceAnimation();
    WelcomePages::writeFirstUseDefaults(true);
  }
}

std::shared_ptr<ui::ScrollView> WelcomeChoiceViewController::showWelcomePages() {
  AppShell* app = context_->shell();
  auto pages = WelcomePages::show(app ? app->window() : nullptr, weakAs<ui::ScrollViewDelegate>());
  // The list stays still only when the pages really appeared.
  if (pages) table_->setScrollEnabled(false);
  return pages;
}

void WelcomeChoiceViewController::endWelcomePages(const std::shared_ptr<ui::ScrollView>& pages) {
  auto& defaults = core::UserDefaults::standard();
  // Written before the pages go, so the next load takes the later-start path.
  defaults.setBool("isFirstOpen", true);
  defaults.synchronize();
  WelcomePages::dismiss(pages);
}
