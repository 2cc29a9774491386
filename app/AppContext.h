#pragma once
// AppContext: what the running application hands to its screens and services, in one object made at
// start-up: the session, the shell, the chosen subject as a value, the storage paths of that subject,
// the request layer's context (the server configuration and the HTTP client's context the application's
// services own) and the screen factory (which hands this context to every screen it makes).
//
// The application delegate makes its context when it is made and fills it at launch: the subject is
// read from the user defaults there (ChosenSubject::stored) and nowhere else; a new choice goes through
// chooseSubject, which stores it and puts it in force. A test makes a context of its own over the
// session and shell it needs (make), without an application.
//
// The context also owns what the application's screens share and the platform once kept for the whole
// process: the dialog of progress overlays and toasts (dialog()), the traffic counter (trafficCounter())
// and the application's wall clock (now()); and it hands outside addresses to the application's opener
// (openURL).
//
// Main thread (checked in builds with assertions), but for trafficCounter() and now(), which any thread
// may call. Work posted to a worker takes what it needs by value before it is posted (subject(), paths(),
// bankLocation(), server()), so what a worker reads never depends on the thread it runs on. When the
// application goes (detach), session() and shell() read as nullptr; the values stay.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "app/SessionUser.h"
#include "dao/BankLocation.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/Date.h"
#include "platform/core/Value.h"
#include "platform/runloop/ThreadChecker.h"
#include "service/ServerConfig.h"
#include "service/ServiceContext.h"

class AppShell;
class ApplicationState;
class Dialog;
class Session;
class VDLogHelper;
class VDViewControllerFactory;

class AppContext : public std::enable_shared_from_this<AppContext> {
 public:
  struct Parts {
    ApplicationState* session = nullptr;  // the session (the application delegate's state); may be none
    AppShell* shell = nullptr;            // may be none
    ChosenSubject subject;
    ServerConfig server = ServerConfig::defaults();
    // The HTTP client's context of the application's requests; null: HTTPRequest's default context.
    std::shared_ptr<HTTPRequestContext> http;
    // The screen catalog ("vardo-iPhoneUI": group name -> identifiers); Nil: the main bundle's.
    core::Value catalog;
    // The application's wall clock (AppServices::clock); empty: the system clock.
    std::function<core::Date()> clock;
  };

  static std::shared_ptr<AppContext> make(Parts parts);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The session and the shell of the running application; nullptr when there is none (any more).
  Session* session() const;
  ApplicationState* state() const {
    VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    return state_;
  }
  AppShell* shell() const {
    VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    return shell_;
  }
  // The session's user session (the dictionary of "userInfo", "appInfo", ...); Nil without a session.
  core::Value userSession() const;
  // The session's logged-in user; nullopt while nobody is (or without a session).
  std::optional<SessionUser> user() const;
  // A reader of the session's entries for a client that may read them on any thread (MyNote): each
  // call copies the entry on the main thread (a worker waits for it); Nil when it is missing or the
  // application is gone.
  std::function<core::Value(const std::string& key)> sessionEntryReader() const;

  // ---- the chosen subject ----
  const ChosenSubject& subject() const {
    VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    return subject_;
  }
  // Puts a choice in force without storing it (start-up: the stored choice).
  void setSubject(ChosenSubject subject) {
    VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    subject_ = std::move(subject);
  }
  // The user chose a subject, and the series when `quote` is not missing: the user defaults keep it
  // (ChosenSubject::store) and it is in force from now on. False, with nothing changed, when the
  // subject is not usable.
  bool chooseSubject(const core::Value& product, const core::Value& quote = {});

  // The storage paths of the chosen subject.
  AppPaths paths() const { return AppPaths(subject().product.value); }
  // Where the data-access objects find the chosen subject's bank, with the application's counter of
  // failed update statements (it adds 1 to the session's SqlErrorNumber on the main thread, from any
  // thread, while the application runs).
  BankLocation bankLocation() const;

  // ---- the server and the request layer ----
  // What the services and API clients are made with: the server configuration and the HTTP context.
  const std::shared_ptr<const ServiceContext>& services() const {
    VD_DCHECK_CALLED_ON_VALID_THREAD(thread_);
    return services_;
  }
  const ServerConfig& server() const { return services()->server; }
  // Puts a server configuration in force (start-up): the services made from now on use it.
  void setServer(ServerConfig server);

  // ---- screens ----
  // The factory that makes every screen with this context.
  const VDViewControllerFactory& factory() const;
  // The screens' progress overlays, toasts and one-line alerts (made on first use).
  Dialog& dialog() const;

  // ---- what the application keeps ----
  // The traffic counter over the live log (VDLogHelper::logFilePath()), made on first use; it asks the
  // session's internet-connection watcher whether the network is Wi-Fi. Any thread.
  std::shared_ptr<VDLogHelper> trafficCounter() const;
  // Counts `bytes` for today (now()) on the traffic counter (VDLogHelper::append). Any thread.
  void countTraffic(std::int64_t bytes) const;
  // The application's wall clock (the session's: AppServices::clock); the system clock without a session
  // or when it has none. Any thread.
  core::Date now() const;
  // Hands an outside address to the application's opener (AppServices::urlOpener), else to the desktop's
  // (DesktopURLOpener); false when it could not be opened.
  bool openURL(const std::string& url) const;

  // What a crash report tells of the application: the session's "userInfo" (Nil when nobody is logged
  // in), the chosen subject's short name and the network status (0 not reachable, 1 mobile, 2 Wi-Fi).
  // Any thread, unchecked: the crash catcher reads it while a crash goes on, from another thread when the
  // main thread is stuck, and a report with what it finds then beats none.
  struct CrashFacts {
    core::Value sessionUser;
    std::optional<std::string> subject;
    int networkStatus = 0;
  };
  CrashFacts crashFacts() const;

  // The application is gone: session() and shell() read as nullptr from now on.
  void detach();

 private:
  explicit AppContext(Parts& parts);

  ApplicationState* state_;
  AppShell* shell_;
  ChosenSubject subject_;
  std::shared_ptr<const ServiceContext> services_;
  std::unique_ptr<VDViewControllerFactory> factory_;
  mutable std::shared_ptr<Dialog> dialog_;
  mutable std::mutex trafficLock_;  // over trafficCounter_
  mutable std::shared_ptr<VDLogHelper> trafficCounter_;
  std::function<core::Date()> clock_;  // the session's, taken when the context is made; empty: the system's
  [[no_unique_address]] rl::ThreadChecker thread_ = rl::ThreadChecker::mainThread();
};
