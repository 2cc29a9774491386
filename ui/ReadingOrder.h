#pragma once
// ui::readingOrder: the order a person reads sibling views in, as a screen reader should take them:
// lines from the top (a view joins the line of the highest view left while its top lies above that
// view's middle), left to right within a line. Views that overlap keep their own order among
// themselves (the later one lies over the earlier), so that an order that follows this one still
// draws and picks as the views' own order does wherever two of them meet.
//
// `frames` are the views in their z-order (back first), in one coordinate space; the result lists
// their indexes in reading order. A view of no area overlaps nothing.

#include <cstddef>
#include <vector>

#include "ui/Geometry.h"

namespace ui {

std::vector<std::size_t> readingOrder(const std::vector<Rect>& frames);

}  // namespace ui
