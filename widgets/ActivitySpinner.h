#pragma once
// ActivitySpinner: an activity indicator drawn as spokes round its centre, each a little fainter than the
// one before it, a tenth of the view's width thick. The model does not spin it; whoever presents it does
// while isAnimating(). The progress overlay's and the load-more footer's indicators are two styles of it.
// Main thread only (checked).

#include "ui/Color.h"
#include "ui/View.h"

class ActivitySpinner : public ui::View {
 public:
  struct Style {
    int spokes;
    ui::Color colour;
    double fade;          // how much fainter the last spoke is than the first (0..1)
    double tipInset;      // how far the spokes' tips stay inside the circle, in points
    bool hiddenWhenIdle;  // shown only while it spins
  };

  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }

  void draw(ui::Canvas& canvas, ui::Rect dirty) override;

 protected:
  // A square spinner `size` points wide.
  ActivitySpinner(double size, Style style);

 private:
  Style style_;
  bool animating_ = false;
};
