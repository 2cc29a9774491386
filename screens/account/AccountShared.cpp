/*
 * Gives the account screens their shared helpers. These cover closing a screen by dismissal or
 * pop, a process-wide slot for the password-recovery screen's maker, and reading codes and the
 * user record from the context's session. They also turn server replies into user texts through
 * FailurePresenter, make local check codes, and build form views, fields, labels and buttons in
 * one style. Nothing here keeps state except the maker slot: setFindPasswordScreenMaker fills it
 * and makeFindPasswordScreen reads it, and until it is filled makeFindPasswordScreen yields
 * nullptr.
 */
#include "screens/account/AccountShared.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "app/AppContext.h"
#include "app/AppShell.h"
#include "app/Session.h"
#include "app/VDHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/Bundle.h"
#include "platform/core/Text.h"
#include "screens/common/FailurePresenter.h"
#include "service/ServiceShell.h"
#include "ui/NavigationController.h"
#include "ui/Utf16.h"
#include "ui/Window.h"

namespace {

// A function-local static is built on first use, so the slot exists whichever of the setter or the
// reader runs first; it starts empty.
AccountScreenMaker& findPasswordMaker() {
  static AccountScreenMaker maker;
  return maker;
}

}  // namespace

void leaveScreen(ui::ViewController& screen) {
  // Presentation is checked on the root ancestor, so a screen inside a presented navigation
  // controller dismisses the whole presentation instead of being popped.
  if (screen.rootAncestor()->presentingViewController()) {
    screen.dismissViewController(true);
    return;
  }
  ui::NavigationController* nav = screen.navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  // Pops only when this screen is the top of a stack deeper than one. A root screen, or one
  // already covered by another, is left in place.
  if (stack.size() > 1 && stack.back().get() == &screen) nav->popViewController(true);
}

void setFindPasswordScreenMaker(AccountScreenMaker maker) { findPasswordMaker() = std::move(maker); }

std::shared_ptr<ui::ViewController> makeFindPasswordScreen(const std::shared_ptr<AppContext>& context) {
  const AccountScreenMaker& maker = findPasswordMaker();
  // An empty maker gives nullptr, which callers have to handle.
  return maker ? maker(context) : nullptr;
}

Session::AccountCodes* accountCodes(const AppContext& context) {
  Session* session = context.session();
  // Without a session this gives nullptr. Otherwise it gives the address of the session's own
  // codes, so writes through it change the session.
  return session ? &session->accountCodes() : nullptr;
}

ui::Color accountAccentColor() { return ui::Color::rgb255(18, 143, 209); }

std::string maskedPhoneNumber(std::string_view number) {
  // Lengths and cut points are counted in UTF-16 units, not bytes.
  const std::size_t length = core::utf16Length(number);
  if (length <= 3) return std::string(number);
  // The kept tail starts at index 9 at most. "12345678901" (11 units) gives "123" + "****" + units
  // 9 and 10, "123****01". "12345" gives end 5, an empty tail and "123****".
  const std::size_t end = std::min<std::size_t>(length, 9);
  return core::utf16Substring(number, 0, 3) + "****" + core::utf16Substring(number, end);
}

void showAccountAlert(const std::string& message, const std::string& buttonTitle) {
  // An empty buttonTitle, which is the default, falls back to the localized "OK".
  FailurePresenter::notice(message, buttonTitle.empty() ? core::localized("OK") : buttonTitle);
}

std::string replyFailureText(const core::Value& reply, const std::string& fallback) {
  // The same fallback fills both text slots of the options, with Empty::NoValue.
  // FailurePresenter::failureMessage decides which reply shapes reach which slot.
  return FailurePresenter::failureMessage(reply, {fallback, fallback, FailurePresenter::Empty::NoValue});
}

std::string replyMessage(const core::Value& reply) {
  return replyFailureText(reply, core::Bundle::main().localizedString("requestFaile"));
}

std::string confirmedText(const core::Value& reply, const std::string& confirmed) {
  // A reply that is not a dictionary has no "Message", so it yields `confirmed`. So does a
  // "Message" that is empty or not a string.
  const core::Value message = reply.isDictionary() ? reply["Message"] : core::Value();
  if (message.isString() && !message.str().empty()) return FailurePresenter::shortened(message.str());
  return confirmed;
}

std::string verificationMessage(const core::Value& reply) {
  // Same rule as confirmedText but on the "msg" key. Its fallback runs the reply through
  // replyMessage's failure rules rather than returning a fixed text.
  const core::Value msg = reply.isDictionary() ? reply["msg"] : core::Value();
  if (msg.isString() && !msg.str().empty()) return FailurePresenter::shortened(msg.str());
  return replyMessage(reply);
}

std::size_t lengthAfterChange(const ui::TextField& field, ui::Range16 range, const std::string& replacement) {
  const std::size_t current = core::utf16Length(field.text());
  // The replaced range is clamped to the current length so the subtraction cannot wrap. Text "abc"
  // (3), a range of length 5 and the replacement "xy" give 3 - 3 + 2 = 2.
  const std::size_t removed = std::min(range.length, current);
  return current - removed + core::utf16Length(replacement);
}

const std::string& checkCodeCharacters() {
  static const std::string characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return characters;
}

std::string makeCheckCode(int length) {
  std::random_device source;
  // The distribution's bounds are inclusive, so picks run over indices 0 to 35 of the 36
  // characters.
  std::uniform_int_distribution<std::size_t> pick(0, checkCodeCharacters().size() - 1);
  std::string code;
  // A length of zero or less skips the loop and returns an empty code. A new random_device is
  // opened on every call.
  for (int i = 0; i < length; ++i) code += checkCodeCharacters()[pick(source)];
  return code;
}

core::Value accountUserInfo(const AppContext& context) {
  const Session* session = context.session();
  // A missing session and a session with no user both give a Nil value.
  const std::optional<SessionUser> user = session ? session->user() : std::nullopt;
  return user ? user->record : core::Value();
}

void showLoginAsWindowRoot(const AppContext& context) {
  auto login = context.factory().instantiateViewControllerWithIdentifier("login");
  // Nothing changes when the factory has no "login" screen.
  if (!login) return;
  // Only a login screen of the ForcedLogoutLoginScreen type is marked; any other is installed
  // unmarked.
  if (auto* stolen = dynamic_cast<ForcedLogoutLoginScreen*>(login.get())) stolen->setIsStolen(true);
  AppShell* app = context.shell();
  // Without a shell or a window the new screen is dropped and the current root stays.
  if (ui::Window* window = app ? app->window() : nullptr)
    window->setRootViewController(std::make_shared<ui::NavigationController>(login));
}

FormRoot makeFormRoot(ui::Rect frame, std::function<void()> closeKeyboard) {
  FormRoot v;
  v.root = std::make_shared<ui::View>(frame);
  v.root->setBackgroundColor(ui::Color::gray(0.95));
  // The button spans the root's bounds and is added first. Every view added later sits above it,
  // so only taps that miss those views reach it.
  v.hideButton = std::make_shared<ui::Button>(v.root->bounds());
  v.hideButton->addTarget(ui::ControlEvent::TouchUpInside,
                          [closeKeyboard = std::move(closeKeyboard)](ui::Control&) { closeKeyboard(); });
  v.root->addSubview(v.hideButton);
  return v;
}

std::shared_ptr<ui::TextField> makeAccountField(ui::Rect frame, const std::string& placeholder) {
  auto field = std::make_shared<ui::TextField>(frame);
  field->setPlaceholder(placeholder);
  field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
  field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
  field->setFont(ui::Font::system(15));
  return field;
}

std::shared_ptr<ui::Label> makeAccountLabel(ui::Rect frame, const std::string& text, double size, ui::Color color) {
  auto label = std::make_shared<ui::Label>(frame, text);
  label->setFont(ui::Font::system(size));
  label->setTextColor(color);
  return label;
}

std::string countdownTitle(const char* format, int secondsLeft) {
  char title[64];
  // snprintf cuts a title longer than 63 bytes and always terminates the buffer.
  std::snprintf(title, sizeof title, format, secondsLeft);
  return title;
}

ui::Color hintColor() { return ui::Color::rgb255(230, 30, 30); }

std::shared_ptr<ui::Label> makeHintLabel(ui::Rect frame) { return makeAccountLabel(frame, "", 12, hintColor()); }

std::shared_ptr<ui::TextField> addCaptionedField(ui::View& parent, ui::Rect fieldFrame,
                                                 const std::string& caption, const std::string& placeholder,
                                                 double captionSize) {
  const double left = 10;
  // The caption shares the field's y and height and runs from x 10 to the field's left edge, so a
  // field at x 90 gets a caption 80 wide.
  const ui::Rect captionFrame(left, fieldFrame.minY(), fieldFrame.minX() - left, fieldFrame.height());
  parent.addSubview(makeAccountLabel(captionFrame, caption, captionSize));
  auto field = makeAccountField(fieldFrame, placeholder);
  parent.addSubview(field);
  return field;
}

std::shared_ptr<ui::Label> addHintBelow(ui::View& parent, const ui::View& field) {
  const ui::Rect f = field.frame();
  // This is an 18-high strip starting at the field's bottom-left corner; a field at x 90 gives it
  // a width of 220.
  auto hint = makeHintLabel(ui::Rect(f.minX(), f.maxY(), 310 - f.minX(), 18));
  parent.addSubview(hint);
  return hint;
}

std::shared_ptr<ui::Button> makeAccountButton(ui::Rect frame, const std::string& title, std::function<void()> action) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(ui::Color::white());
  button->setBackgroundColor(accountAccentColor());
  // An empty action adds no target, so the button then does nothing when tapped.
  if (action)
    button->addTarget(ui::ControlEvent::TouchUpInside, [action = std::move(action)](ui::Control&) { action(); });
  return button;
}

std::shared_ptr<ui::Button> makeAccountLinkButton(ui::Rect frame, const std::string& title,
                                                  std::function<void()> action) {
  auto button = std::make_shared<ui::Button>(frame);
  button->setTitle(title);
  button->setTitleColor(accountAccentColor());
  button->addTarget(ui::ControlEvent::TouchUpInside,
                    [action = std::move(action)](ui::Control&) { action(); });
  return button;
}
