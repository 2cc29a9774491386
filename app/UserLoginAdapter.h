#pragma once
// UserLoginAdapter: the re-login request of AppServices, sent through the account client (User::login);
// nobody listens for its reply.

#include <memory>

#include "app/AppServices.h"
#include "service/ServiceContext.h"

class UserLoginAdapter : public UserLoginSender {
 public:
  // Logs in on the server of `services`.
  explicit UserLoginAdapter(std::shared_ptr<const ServiceContext> services)
      : services_(std::move(services)) {}
  void login(const core::Value& loginRequest) override;

 private:
  std::shared_ptr<const ServiceContext> services_;
};
