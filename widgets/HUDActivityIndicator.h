#pragma once
// HUDActivityIndicator: the spinning activity indicator the progress overlay shows while work of unknown
// length runs: the large white style, 37 x 37 points, twelve spokes fading round the circle. The model
// does not spin it; whoever presents it does while isAnimating(). Main thread only (checked).

#include <string>

#include "widgets/ActivitySpinner.h"

class HUDActivityIndicator : public ActivitySpinner {
 public:
  static constexpr double kSize = 37;
  static constexpr int kSpokes = 12;

  HUDActivityIndicator();
  std::string className() const override { return "HUDActivityIndicator"; }
};
