#include "app/AppContext.h"

#include "app/ApplicationState.h"
#include "app/VDViewControllerFactory.h"
#include "platform/core/UserDefaults.h"
#include "platform/runloop/RunLoop.h"

std::shared_ptr<AppContext> AppContext::make(Parts parts) {
  std::shared_ptr<AppContext> context(new AppContext(parts));
  context->factory_ = parts.catalog.isNil()
                          ? std::make_unique<VDViewControllerFactory>(context)
                          : std::make_unique<VDViewControllerFactory>(std::move(parts.catalog), context);
  return context;
}

AppContext::AppContext(Parts& parts)
    : state_(parts.session),
      shell_(parts.shell),
      subject_(std::move(parts.subject)),
      services_(ServiceContext::make(std::move(parts.server), std::move(parts.http))) {}

void AppContext::setServer(ServerConfig server) {
  services_ = ServiceContext::make(std::move(server), services_->http);
}

AppContext::~AppContext() = default;

Session* AppContext::session() const { return state_; }

core::Value AppContext::userSession() const { return state_ ? state_->userSession() : core::Value(); }

std::optional<SessionUser> AppContext::user() const { return state_ ? state_->user() : std::nullopt; }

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
  if (!ChosenSubject::store(core::UserDefaults::standard(), product, quote)) return false;
  ChosenSubject chosen = ChosenSubject::from(product, quote.isNilOrNull() ? core::Value() : quote);
  // A choice without a series keeps the series in force.
  if (quote.isNilOrNull()) chosen.quote = subject_.quote;
  subject_ = std::move(chosen);
  return true;
}

BankLocation AppContext::bankLocation() const {
  std::weak_ptr<const AppContext> weak = weak_from_this();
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

void AppContext::detach() {
  state_ = nullptr;
  shell_ = nullptr;
}
