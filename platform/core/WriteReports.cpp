/*
 * Keeps one process-wide save observer behind a mutex: setObserver replaces it under the lock, and
 * report copies it under the lock and calls the copy outside.
 */
#include "platform/core/WriteReports.h"

#include <memory>
#include <mutex>

namespace core {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const WriteReports::Observer>& current() {
  static std::shared_ptr<const WriteReports::Observer> observer;
  return observer;
}

}  // namespace

void WriteReports::setObserver(Observer observer) {
  auto next = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
  std::lock_guard guard(lock());
  current() = std::move(next);
}

void WriteReports::report(const std::string& path, int error) {
  std::shared_ptr<const Observer> observer;
  {
    std::lock_guard guard(lock());
    // The copy keeps a running observer alive even if setObserver replaces it during the call.
    observer = current();
  }
  if (observer) (*observer)(path, error);
}

}  // namespace core
