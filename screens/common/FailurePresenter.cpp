/*
 * Gives the screens one place for failure texts and failure displays, and keeps no state between
 * calls. The reply checks and failure texts go straight to ReplyCheck, while replyText and
 * listText choose between a localized text, the caller's text and ReplyCheck's message. The
 * display methods show an application alert, a titleless alert view, the shell's network alert, or
 * a text-only progress overlay that hides itself.
 */
#include "screens/common/FailurePresenter.h"

#include <optional>
#include <vector>

#include "app/AppAlerts.h"
#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/VDNetworkHelper.h"
#include "platform/core/Bundle.h"
#include "ui/AlertView.h"
#include "widgets/ProgressHUD.h"

bool FailurePresenter::isRecordList(const core::Value& list, std::size_t limit) {
  return ReplyCheck::isRecordList(list, limit);
}

bool FailurePresenter::bodyIsRecordList(const core::Value& reply, std::size_t limit) {
  return ReplyCheck::bodyIsRecordList(reply, limit);
}

bool FailurePresenter::bodyIsRecord(const core::Value& reply) { return ReplyCheck::bodyIsRecord(reply); }

bool FailurePresenter::bodyIsEmpty(const core::Value& reply) { return ReplyCheck::bodyIsEmpty(reply); }

std::string FailurePresenter::shortened(const std::string& message) { return ReplyCheck::shortened(message); }

std::string FailurePresenter::failureMessage(const core::Value& reply) {
  return ReplyCheck::failureMessage(reply);
}

std::string FailurePresenter::failureMessage(const core::Value& reply, const Texts& texts) {
  // The Texts fields are spread into ReplyCheck's arguments, so a caller sets both fallback texts
  // and the empty rule together.
  return ReplyCheck::failureMessage(reply, texts.noReply, texts.empty, texts.rule);
}

std::string FailurePresenter::replyText(const core::Value& reply, const std::string& whenReplied) {
  // Only a nil or null reply counts as no reply here; any other value, even one of the wrong
  // shape, gets the caller's text.
  return reply.isNilOrNull() ? core::localized("requestFaile") : whenReplied;
}

std::string FailurePresenter::listText(const core::Value& reply, const std::string& emptyHint) {
  // When ReplyCheck finds the body empty, the list's own hint wins; every other reply gets
  // failureMessage's text.
  return ReplyCheck::bodyIsEmpty(reply) ? emptyHint : ReplyCheck::failureMessage(reply);
}

std::string FailurePresenter::malformedMessage() { return ReplyCheck::kMalformedMessage; }

void FailurePresenter::alert(const std::string& title, const std::string& message,
                             const std::string& button) {
  AppAlerts::createAlert(title, message, button);
}

void FailurePresenter::untitledAlert(const std::string& message, const std::string& button) {
  // Built directly, not through AppAlerts, so the title stays empty; the alert has no delegate, so
  // no code hears which button was pressed.
  auto shown =
      std::make_shared<ui::AlertView>("", message, std::weak_ptr<ui::AlertViewDelegate>(),
                                      std::optional<std::string>(button), std::vector<std::string>{});
  shown->show();
}

void FailurePresenter::notice(const std::string& message, const std::string& button) {
  alert(core::localized("alertTitle"), message, button);
}

void FailurePresenter::alertFromAnyThread(const std::string& title, const std::string& message,
                                          const std::string& button) {
  AppAlerts::createAlertOnMainThread(title, message, button);
}

void FailurePresenter::offline(const AppContext& context) {
  // A context without a shell shows nothing and reports nothing.
  if (AppShell* shell = context.shell()) shell->networkAlert(core::localized("alertNetwork"));
}

void FailurePresenter::toast(const std::string& text) { VDNetworkHelper::hudPrompt(text); }

std::shared_ptr<ProgressHUD> FailurePresenter::toast(ui::View& host, const std::string& text, double yOffset,
                                                     double duration) {
  // The overlay is added to host animated, switched to text mode, offset by yOffset and set to
  // remove itself on hide; hide(true, duration) schedules the fade, so with the defaults it sits
  // 150 points down for one second.
  auto hud = ProgressHUD::showHUDAddedTo(host, true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->setMargin(kToastMargin);
  hud->setYOffset(yOffset);
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hide(true, duration);
  return hud;
}
