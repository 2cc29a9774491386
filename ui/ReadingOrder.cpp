#include "ui/ReadingOrder.h"

namespace ui {

namespace {

bool overlap(const Rect& a, const Rect& b) {
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY() &&
         a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0;
}

}  // namespace

std::vector<std::size_t> readingOrder(const std::vector<Rect>& frames) {
  const std::size_t n = frames.size();
  // blockers[i]: the views under i that i overlaps and that are not placed yet.
  std::vector<std::size_t> blockers(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (overlap(frames[j], frames[i])) ++blockers[i];
  std::vector<bool> placed(n, false);
  std::vector<std::size_t> order;
  order.reserve(n);
  while (order.size() < n) {
    // The highest view free to go (the backmost of equals), then the leftmost of its line.
    std::size_t top = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!placed[i] && blockers[i] == 0 && (top == n || frames[i].minY() < frames[top].minY())) top = i;
    std::size_t next = top;
    const double lineEnd = frames[top].midY();
    for (std::size_t i = 0; i < n; ++i)
      if (!placed[i] && blockers[i] == 0 && frames[i].minY() < lineEnd &&
          frames[i].minX() < frames[next].minX())
        next = i;
    placed[next] = true;
    order.push_back(next);
    for (std::size_t j = next + 1; j < n; ++j)
      if (!placed[j] && overlap(frames[next], frames[j])) --blockers[j];
  }
  return order;
}

}  // namespace ui
