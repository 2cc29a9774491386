/*
 * Forwards both switches to the HTTP context given at construction; with a null context each call
 * is ignored.
 */
#include "app/HTTPRequestSwitchesAdapter.h"

#include "librarys/http/HTTPRequestContext.h"

void HTTPRequestSwitchesAdapter::setShouldUpdateNetworkActivityIndicator(bool update) {
  if (context_) context_->setShouldUpdateNetworkActivityIndicator(update);
}

void HTTPRequestSwitchesAdapter::setShouldThrottleBandwidthForWWAN(bool throttle) {
  if (context_) context_->setShouldThrottleBandwidthForWWAN(throttle);
}
