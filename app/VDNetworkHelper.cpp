/*
 * Sends the application-information request through a client made by the shell's services, keeps
 * that client in a main-thread list until its reply arrives, and routes the reply to didAppInfo.
 * didAppInfo either stores the record in the session and rebuilds the home title or shows an
 * alert. setMinNavigationTitle reads the stored record and the bundle version shortened by
 * minVersion. hudPrompt stands apart: it replaces any tagged toast on the key window with a new
 * text-only one that hides itself.
 */
#include "app/VDNetworkHelper.h"

#include <algorithm>
#include <vector>

#include "app/AppContext.h"
#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/ReplyCheck.h"
#include "app/Session.h"
#include "platform/core/Bundle.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"
#include "widgets/ProgressHUD.h"

namespace {

// Clients whose reply is awaited; main thread only.
std::vector<std::shared_ptr<VDAppInfoClient>>& pendingClients() {
  // Function-local static with no lock, which is why it must only be touched from the main thread.
  static std::vector<std::shared_ptr<VDAppInfoClient>> pending;
  return pending;
}

}  // namespace

std::size_t VDNetworkHelper::pendingRequests() { return pendingClients().size(); }

void VDNetworkHelper::getAppInfo(const std::shared_ptr<AppContext>& context,
                                 const std::string& bankShortName) {
  AppShell* app = context->shell();
  if (!app) return;
  // Only status 0 counts as unreachable; mobile and Wi-Fi both go on to send.
  if (app->isReachable() == 0) {
    app->networkAlert(core::localized("alertNetwork"));
    return;
  }
  const auto& newClient = app->services().newAppInfoClient;
  if (!newClient) return;
  std::shared_ptr<VDAppInfoClient> client = newClient(context->services());
  if (!client) return;
  pendingClients().push_back(client);
  // The reply captures only this raw pointer and a weak context, so the pending list holds the one
  // strong reference taken here.
  VDAppInfoClient* raw = client.get();
  client->appInfo(
      bankShortName, [raw, weak = std::weak_ptr<AppContext>(context)](bool ok, const core::Value& json) {
        // The client stays alive until this returns; it is let go afterwards.
        auto& pending = pendingClients();
        auto it = std::find_if(pending.begin(), pending.end(), [raw](auto& c) { return c.get() == raw; });
        std::shared_ptr<VDAppInfoClient> keep;
        if (it != pending.end()) {
          // keep holds the client until the lambda ends, so erasing it from the list does not
          // destroy it while its own callback is still running.
          keep = *it;
          pending.erase(it);
        }
        // When the context has gone by the time the reply comes, the reply is dropped with no
        // alert.
        if (auto context = weak.lock()) didAppInfo(*context, ok, json);
      });
}

void VDNetworkHelper::didAppInfo(const AppContext& context, bool ok, const core::Value& json) {
  // The application information is a record; anything else is not stored over the one there is.
  if (ok && ReplyCheck::bodyIsRecord(json)) {
    // Without a session the record is not kept, but the title is still rebuilt.
    if (Session* session = context.session()) session->setEntry("appInfo", json["Body"]);
    setMinNavigationTitle(context);
    return;
  }
  const std::string text = ReplyCheck::failureMessage(json);
  auto alert = std::make_shared<ui::AlertView>(core::localized("alertTitle"), text,
                                               std::weak_ptr<ui::AlertViewDelegate>(),
                                               std::optional<std::string>("OK"), std::vector<std::string>{});
  alert->show();
}

std::string VDNetworkHelper::minVersion(const std::string& version) {
  const auto dot = version.find('.');
  // A version without a dot, such as "5", comes back unchanged.
  if (dot == std::string::npos) return version;
  // For "4.1.2" this keeps "4." and then appends "1" and "2", giving "4.12".
  std::string out = version.substr(0, dot + 1);
  for (char c : version.substr(dot + 1)) {
    if (c != '.') out += c;
  }
  return out;
}

void VDNetworkHelper::setMinNavigationTitle(const AppContext& context) {
  AppShell* app = context.shell();
  const Session* session = context.session();
  if (!app || !session) return;
  std::shared_ptr<ui::NavigationItem> item = app->mainNavigationItem();
  if (!item) return;
  const core::Value name = session->userSession()["appInfo"]["Name"];
  const std::string version = minVersion(core::Bundle::main().shortVersion());

  // Fixed 240 by 44 frame; setNumberOfLines(0) below lets a long name wrap inside it instead of
  // being cut to one line.
  auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 240, 44), name.toString() + "v" + version);
  label->setBackgroundColor(ui::Color::clear());
  label->setFont(ui::Font::boldSystem(17));
  label->setShadow(ui::Color::black(), label->shadowOffset());
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::white());
  label->setNumberOfLines(0);
  item->setTitleView(label);
  item->setBackBarButtonItem(
      ui::BarButtonItem::withTitle(kHomeBackTitle, ui::BarButtonItem::Style::Plain, {}));
}

void VDNetworkHelper::hudPrompt(const std::string& text) {
  ui::Application* application = ui::Application::current();
  if (!application) return;
  ui::Window& window = application->keyWindow();
  window.endEditing(true);
  // A newer toast replaces the one on show.
  if (ui::View* old = window.viewWithTag(kToastTag); old && old != &window) old->removeFromSuperview();
  std::shared_ptr<ProgressHUD> hud = ProgressHUD::showHUDAddedTo(window, true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->setMargin(kToastMargin);
  hud->setYOffset(kToastYOffset);
  hud->setRemoveFromSuperViewOnHide(true);
  hud->setTag(kToastTag);
  // Hides with animation after kToastDuration, and because removeFromSuperViewOnHide is set, the
  // toast leaves the window then.
  hud->hide(true, kToastDuration);
}
