#include "platform/core/PropertyListWriter.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/NoDestructor.h"

namespace core {

namespace {

// The shared writer, whose saves are flushed when the process exits.
struct ExitFlushedWriter {
  ExitFlushedWriter() {
    rl::DispatchQueue::global();  // made first, so it is still there when the exit flush runs
    std::atexit([] {
      rl::ScopedAllowBlocking exiting;
      PropertyListWriter::shared().flush();
    });
  }
  PropertyListWriter writer;
};

}  // namespace

PropertyListWriter& PropertyListWriter::shared() {
  // A worker may still be using it while the process ends.
  static rl::NoDestructor<ExitFlushedWriter> shared;
  return shared->writer;
}

const Value& PropertyListWriter::Job::value() {
  std::call_once(made, [this] {
    if (make) root = make();
    make = nullptr;  // what it captured (an earlier job among it) goes
  });
  return root;
}

void PropertyListWriter::save(const std::string& path, const Value& root) {
  auto job = std::make_shared<Job>();
  job->root = root.deepCopy();
  queue(path, std::move(job));
}

void PropertyListWriter::save(const std::string& path, std::function<Value()> make) {
  auto job = std::make_shared<Job>();
  job->make = std::move(make);
  queue(path, std::move(job));
}

void PropertyListWriter::remove(const std::string& path) { queue(path, std::make_shared<Job>()); }

void PropertyListWriter::update(const std::string& path,
                                std::function<Value(std::optional<Value> waiting)> change) {
  auto job = std::make_shared<Job>();
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    // What waits now is what the change starts from; it is made (at most once) when the change runs.
    auto it = pending_.find(path);
    std::shared_ptr<Job> before = it == pending_.end() ? nullptr : it->second.job;
    job->make = [before = std::move(before), change = std::move(change)]() -> Value {
      std::optional<Value> waiting;
      if (before) waiting = before->value().deepCopy();
      return change(std::move(waiting));
    };
    pending_[path] = Entry{++generation_, job};
    start = !draining_;
    draining_ = true;
  }
  if (start) rl::DispatchQueue::global().async([this] { drain(); });
}

void PropertyListWriter::queue(const std::string& path, std::shared_ptr<Job> job) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    pending_[path] = Entry{++generation_, std::move(job)};
    start = !draining_;
    draining_ = true;
  }
  if (start) rl::DispatchQueue::global().async([this] { drain(); });
}

std::optional<Value> PropertyListWriter::pending(const std::string& path) const {
  std::shared_ptr<Job> job;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(path);
    if (it == pending_.end()) return std::nullopt;
    job = it->second.job;
  }
  return job->value().deepCopy();  // made here, with no lock held, when the writer has not yet
}

Value PropertyListWriter::readFile(const std::string& path) const {
  if (auto waiting = pending(path)) return *waiting;
  return PropertyList::readFile(path);
}

bool PropertyListWriter::writeFile(const std::string& path, const Value& root) {
  if (rl::isBlockingDisallowed()) {
    save(path, root);
    return true;
  }
  flush();  // what the main thread queued lands first
  Paths::createDirectories(Paths::parent(path));
  return PropertyList::writeFile(path, root);
}

void PropertyListWriter::drain() {
  for (;;) {
    std::vector<std::pair<std::string, Entry>> batch;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        draining_ = false;
        idle_.notify_all();
        return;
      }
      batch.assign(pending_.begin(), pending_.end());
    }
    // Entries stay waiting while they are written, so readers keep seeing them until the file does.
    for (const auto& [path, entry] : batch) {
      const Value& root = entry.job->value();
      if (root.isNil()) {
        std::remove(path.c_str());
      } else {
        Paths::createDirectories(Paths::parent(path));
        PropertyList::writeFile(path, root);
      }
    }
    std::lock_guard lock(mutex_);
    for (const auto& [path, entry] : batch) {
      auto it = pending_.find(path);
      if (it != pending_.end() && it->second.generation == entry.generation) pending_.erase(it);
    }
  }
}

void PropertyListWriter::flush() {
  rl::assertBlockingAllowed("a wait for the property-list writer");
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !draining_; });
}

}  // namespace core
