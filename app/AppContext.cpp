/*
 * Gathers what the running application's screens and services share into one context owned by a
 * shared pointer: the session and shell pointers, the chosen subject, the service context and a
 * screen factory. make builds the context first and the factory second, because the factory is
 * handed the context's own shared pointer. The main-thread accessors check their thread. The
 * traffic counter is made on first use under a mutex. The callbacks handed out hold only a weak
 * pointer, so they do nothing once the context is gone.
 */
#include "app/AppContext.h"

#include "app/AppServices.h"
#include "app/AppShell.h"
#include "app/ApplicationState.h"
#include "app/URLOpener.h"
#include "app/VDLogHelper.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "widgets/Dialog.h"

std::shared_ptr<AppContext> AppContext::make(Parts parts) {
  // The constructor is private, so make_shared cannot reach it; a plain new inside the class can.
  std::shared_ptr<AppContext> context(new AppContext(parts));
  // The factory is made only after the shared pointer exists, since it receives the context
  // itself; a Nil catalog makes the factory without one.
  context->factory_ = parts.catalog.isNil()
                          ? std::make_unique<VDViewControllerFactory>(context)
                          : std::make_unique<VDViewControllerFactory>(std::move(parts.catalog), context);
  return context;
}

AppContext::AppContext(Parts& parts)
    : state_(parts.session),
      shell_(parts.shell),
      subject_(std::move(parts.subject)),
      services_(ServiceContext::make(std::move(parts.server), std::move(parts.http))),
      clock_(std::move(parts.clock)) {}

void AppContext::setServer(ServerConfig server) {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  // Only the server changes: the current HTTP context is carried over into a new const
  // ServiceContext, and holders of the old pointer keep the old one.
  services_ = ServiceContext::make(std::move(server), services_->http);
}

AppContext::~AppContext() = default;

Session* AppContext::session() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  return state_;
}

core::Value AppContext::userSession() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  return state_ ? state_->userSession() : core::Value();
}

std::optional<SessionUser> AppContext::user() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  return state_ ? state_->user() : std::nullopt;
}

std::function<core::Value(const std::string&)> AppContext::sessionEntryReader() const {
  return [weak = weak_from_this()](const std::string& key) {
    core::Value value;
    rl::performOnMainThread(
        [&] {
          const auto context = weak.lock();
          if (const Session* session = context ? context->session() : nullptr)
            value = session->userSession()[key].deepCopy();
        },
        true);
    return value;
  };
}

bool AppContext::chooseSubject(const core::Value& product, const core::Value& quote) {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  if (!ChosenSubject::store(core::UserDefaults::standard(), product, quote)) return false;
  ChosenSubject chosen = ChosenSubject::from(product, quote.isNilOrNull() ? core::Value() : quote);
  // A choice without a series keeps the series in force.
  if (quote.isNilOrNull()) chosen.quote = subject_.quote;
  subject_ = std::move(chosen);
  return true;
}

BankLocation AppContext::bankLocation() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  std::weak_ptr<const AppContext> weak = weak_from_this();
  // The failure callback may run on any thread; it posts the increment without waiting (false),
  // and the weak pointer drops it once the context is gone.
  return paths().bankLocation([weak] {
    rl::performOnMainThread(
        [weak] {
          auto context = weak.lock();
          if (ApplicationState* state = context ? context->state() : nullptr)
            state->setSqlErrorNumber(state->SqlErrorNumber() + 1);
        },
        false);
  });
}

const VDViewControllerFactory& AppContext::factory() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  return *factory_;
}

Dialog& AppContext::dialog() const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  if (!dialog_) dialog_ = std::make_shared<Dialog>();
  return *dialog_;
}

std::shared_ptr<VDLogHelper> AppContext::trafficCounter() const {
  // Any thread may call this, so the first-use creation happens under the lock and every caller
  // gets the same counter.
  std::lock_guard lock(trafficLock_);
  if (!trafficCounter_) {
    // Whether the network is Wi-Fi, from the session's watcher (on the thread that counts: the watcher
    // answers from any thread).
    std::weak_ptr<const AppContext> weak = weak_from_this();
    trafficCounter_ = std::make_shared<VDLogHelper>(VDLogHelper::logFilePath(), [weak] {
      const auto context = weak.lock();
      const ApplicationState* state = context ? context->state_ : nullptr;
      const auto reach = state ? state->hostReach() : nullptr;
      // With no session or no watcher the status reads 0.
      return reach ? reach->currentReachabilityStatus() : 0;
    });
  }
  return trafficCounter_;
}

void AppContext::countTraffic(std::int64_t bytes) const {
  // Zero or negative counts are ignored.
  if (bytes > 0) trafficCounter()->append(bytes, now());
}

core::Date AppContext::now() const { return clock_ ? clock_() : core::Date::now(); }

bool AppContext::openURL(const std::string& url) const {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  if (shell_ && shell_->services().urlOpener) return shell_->services().urlOpener->openURL(url);
  DesktopURLOpener desktop;
  return desktop.openURL(url);
}

AppContext::CrashFacts AppContext::crashFacts() const {
  CrashFacts facts;
  if (const ApplicationState* state = state_) {
    facts.sessionUser = state->userSession()["userInfo"];
    if (const auto reach = state->hostReach()) facts.networkStatus = reach->currentReachabilityStatus();
  }
  if (subject_.hasSubject()) facts.subject = subject_.product.value;
  return facts;
}

void AppContext::detach() {
  VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
  // The subject, services and factory stay usable after this.
  state_ = nullptr;
  shell_ = nullptr;
}
