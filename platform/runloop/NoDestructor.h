#pragma once
// rl::NoDestructor<T>: a value that lives for the rest of the process. It is made in place, once, and
// its destructor never runs: threads that are still running while the process exits (the network thread,
// a worker, a late signal handler) may go on using it after static destruction has begun. The one way to
// say "made once, never destroyed"; a function-local static of it is made thread-safely on first use:
//
//   Registry& registry() {
//     static rl::NoDestructor<Registry> r;
//     return *r;
//   }
//
// What it holds is never released (a leak checker sees it as still reachable), so it holds only what
// the whole process needs.

#include <new>
#include <type_traits>
#include <utility>

namespace rl {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  ~NoDestructor() = default;  // T's destructor is never called
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T& operator*() { return get(); }
  const T& operator*() const { return get(); }
  T* operator->() { return &get(); }
  const T* operator->() const { return &get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace rl
