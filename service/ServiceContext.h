#pragma once
// ServiceContext: what the request layer takes from the application that uses it: the server bases its
// URLs start with (ServerConfig) and the HTTP client's context its requests work in (HTTPRequestContext:
// the session's cookies and credentials, the connection pool, the throttle). The application makes one
// at start-up and hands it to every service and API client it makes (AppContext::services()); a test
// makes its own. Not changed once made: any thread may read it.

#include <memory>

#include "librarys/http/HTTPRequestContext.h"
#include "service/ServerConfig.h"

struct ServiceContext {
  ServerConfig server = ServerConfig::defaults();
  // Null: HTTPRequest's default context.
  std::shared_ptr<HTTPRequestContext> http;

  // The HTTP context the requests are made in (never null).
  HTTPRequestContext& httpContext() const { return http ? *http : *HTTPRequestContext::defaultContext(); }
  std::shared_ptr<HTTPRequestContext> httpContextShared() const {
    return http ? http : HTTPRequestContext::defaultContext();
  }

  static std::shared_ptr<const ServiceContext> make(ServerConfig server,
                                                    std::shared_ptr<HTTPRequestContext> http = nullptr) {
    return std::make_shared<const ServiceContext>(ServiceContext{std::move(server), std::move(http)});
  }
};
