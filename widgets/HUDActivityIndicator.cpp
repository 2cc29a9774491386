/*
 * Sets up the shared spinner base with the overlay's 37-point size, twelve white spokes, and no
 * hiding while idle.
 */
#include "widgets/HUDActivityIndicator.h"

HUDActivityIndicator::HUDActivityIndicator()
    : ActivitySpinner(kSize, {.spokes = kSpokes,
                              .colour = ui::Color::white(),
                              .fade = 0.7,
                              .tipInset = 2,
                              .hiddenWhenIdle = false}) {}
