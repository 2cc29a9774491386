#include "app/ServiceShellInstall.h"

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/ServiceShellUI.h"
#include "app/Session.h"
#include "app/VDViewControllerFactory.h"
#include "service/ServiceShell.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

namespace {

// After the forced-logout alert: the "more" menu logs out, the re-login timer stops (it would log the
// replaced session in again), and a login screen marked as stolen becomes the window's root in a new
// navigation controller.
void showLoginAfterForcedLogout(AppContext& context) {
  AppShell* shell = context.shell();
  if (!shell) return;

  shell->logOut();
  shell->stopAutoLoginTimer();

  auto login = context.factory().instantiateViewControllerWithIdentifier("login");
  if (!login) return;
  if (auto* stolen = dynamic_cast<ForcedLogoutLoginScreen*>(login.get())) stolen->setIsStolen(true);
  if (ui::Window* window = shell->window())
    window->setRootViewController(std::make_shared<ui::NavigationController>(login));
}

}  // namespace

void installApplicationServiceShell(const std::shared_ptr<AppContext>& context) {
  const std::weak_ptr<AppContext> weak = context;
  ServiceShell shell;
  shell.isLoggedIn = [weak] {
    const auto context = weak.lock();
    Session* session = context ? context->session() : nullptr;
    return session && session->userSession().contains("userInfo");
  };
  shell.removeUserInfo = [weak] {
    const auto context = weak.lock();
    if (Session* session = context ? context->session() : nullptr) {
      core::Value entries = session->userSession();
      if (entries.isDictionary()) entries.remove("userInfo");
    }
  };
  shell.countTraffic = [weak](std::int64_t bytes) {
    if (const auto context = weak.lock()) context->countTraffic(bytes);
  };
  shell.forcedLogoutConfirmed = [weak] {
    if (const auto context = weak.lock()) showLoginAfterForcedLogout(*context);
  };
  ServiceShellUI::addTo(shell);
  setServiceShell(std::move(shell));
}
