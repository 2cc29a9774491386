#pragma once
// rl::ScopedRestorer: puts something back when it goes. What a test replaces for its own run (a hook, a
// factory, a time-out: the functions named ...ForTesting) comes back with one of these, holding the
// putting back; the old value returns when the restorer goes out of scope, even when an assertion ends
// the test early:
//
//   const auto restore = Thing::setHookForTesting([] { ... });
//
// Move-only; a restorer moved from puts nothing back. Discarding one at once restores at once, which is
// never what a caller means: the functions that return it say [[nodiscard]].

#include <functional>
#include <utility>

namespace rl {

class [[nodiscard]] ScopedRestorer {
 public:
  ScopedRestorer() = default;
  explicit ScopedRestorer(std::function<void()> restore) : restore_(std::move(restore)) {}
  ScopedRestorer(ScopedRestorer&& other) noexcept : restore_(std::exchange(other.restore_, {})) {}
  ScopedRestorer& operator=(ScopedRestorer&& other) noexcept {
    if (this != &other) {
      run();
      restore_ = std::exchange(other.restore_, {});
    }
    return *this;
  }
  ScopedRestorer(const ScopedRestorer&) = delete;
  ScopedRestorer& operator=(const ScopedRestorer&) = delete;
  ~ScopedRestorer() { run(); }

  // Replaces `slot` with `value` now; the restorer puts the old value back.
  template <typename T, typename U>
  static ScopedRestorer replace(T& slot, U&& value) {
    T old = std::exchange(slot, std::forward<U>(value));
    return ScopedRestorer([&slot, old = std::move(old)]() mutable { slot = std::move(old); });
  }

 private:
  void run() {
    if (auto restore = std::exchange(restore_, {})) restore();
  }

  std::function<void()> restore_;
};

}  // namespace rl
