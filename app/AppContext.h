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
// Main thread. Work posted to a worker takes what it needs by value before it is posted (subject(),
// paths(), bankLocation(), server()), so what a worker reads never depends on the thread it runs on.
// When the application goes (detach), session() and shell() read as nullptr; the values stay.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "app/SessionUser.h"
#include "dao/BankLocation.h"
#include "librarys/http/HTTPRequestContext.h"
#include "platform/core/Value.h"
#include "service/ServerConfig.h"
#include "service/ServiceContext.h"

class AppShell;
class ApplicationState;
class Session;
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
  };

  static std::shared_ptr<AppContext> make(Parts parts);
  ~AppContext();
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The session and the shell of the running application; nullptr when there is none (any more).
  Session* session() const;
  ApplicationState* state() const { return state_; }
  AppShell* shell() const { return shell_; }
  // The session's user session (the dictionary of "userInfo", "appInfo", ...); Nil without a session.
  core::Value userSession() const;
  // The session's logged-in user; nullopt while nobody is (or without a session).
  std::optional<SessionUser> user() const;
  // A reader of the session's entries for a client that may read them on any thread (MyNote): each
  // call copies the entry on the main thread (a worker waits for it); Nil when it is missing or the
  // application is gone.
  std::function<core::Value(const std::string& key)> sessionEntryReader() const;

  // ---- the chosen subject ----
  const ChosenSubject& subject() const { return subject_; }
  // Puts a choice in force without storing it (start-up: the stored choice).
  void setSubject(ChosenSubject subject) { subject_ = std::move(subject); }
  // The user chose a subject, and the series when `quote` is not missing: the user defaults keep it
  // (ChosenSubject::store) and it is in force from now on. False, with nothing changed, when the
  // subject is not usable.
  bool chooseSubject(const core::Value& product, const core::Value& quote = {});

  // The storage paths of the chosen subject.
  AppPaths paths() const { return AppPaths(subject_.product.value); }
  // Where the data-access objects find the chosen subject's bank, with the application's counter of
  // failed update statements (it adds 1 to the session's SqlErrorNumber on the main thread, from any
  // thread, while the application runs).
  BankLocation bankLocation() const;

  // ---- the server and the request layer ----
  // What the services and API clients are made with: the server configuration and the HTTP context.
  const std::shared_ptr<const ServiceContext>& services() const { return services_; }
  const ServerConfig& server() const { return services_->server; }
  // Puts a server configuration in force (start-up): the services made from now on use it.
  void setServer(ServerConfig server);

  // ---- screens ----
  // The factory that makes every screen with this context.
  const VDViewControllerFactory& factory() const { return *factory_; }

  // The application is gone: session() and shell() read as nullptr from now on.
  void detach();

 private:
  explicit AppContext(Parts& parts);

  ApplicationState* state_;
  AppShell* shell_;
  ChosenSubject subject_;
  std::shared_ptr<const ServiceContext> services_;
  std::unique_ptr<VDViewControllerFactory> factory_;
};
