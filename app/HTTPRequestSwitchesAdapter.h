#pragma once
// HTTPRequestSwitchesAdapter: the switches of AppServices, set on the HTTP context it is made with (the
// application's).

#include <memory>

#include "app/AppServices.h"

class HTTPRequestSwitchesAdapter : public HTTPRequestSwitches {
 public:
  explicit HTTPRequestSwitchesAdapter(std::shared_ptr<HTTPRequestContext> context)
      : context_(std::move(context)) {}
  void setShouldUpdateNetworkActivityIndicator(bool update) override;
  void setShouldThrottleBandwidthForWWAN(bool throttle) override;

 private:
  std::shared_ptr<HTTPRequestContext> context_;
};
