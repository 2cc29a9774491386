/*
 * Runs closures on background threads. A serial queue uses one dedicated thread in order of
 * submission, and the concurrent queue uses a pool that grows up to 64 detached threads. A queue
 * object shares a DispatchQueueState with each of its workers, so the state outlives the queue
 * while tasks still run. Each task gets a sequence number that stays in unfinished until the task
 * has run and its closure is destroyed; waitIdle relies on this.
 */
#include "platform/runloop/DispatchQueue.h"

#include "platform/runloop/NoDestructor.h"
#include "platform/runloop/Semaphore.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace rl {

namespace {
constexpr int kMaxGlobalWorkers = 64;
}

struct DispatchQueueState : std::enable_shared_from_this<DispatchQueueState> {
  struct Item {
    std::uint64_t seq;
    std::function<void()> fn;
  };

  DispatchQueueState(std::string l, bool s) : label(std::move(l)), serial(s) {}

  // Caller holds `mutex`.
  void startWorkerIfNeeded() {
    if (serial) {
      if (!thread.joinable()) thread = std::thread([self = shared_from_this()] { self->work(); });
      return;
    }
    // A thread is added only when queued items outnumber waiting workers. Workers of a concurrent
    // queue never exit, so workers only grows.
    if (queue.size() > static_cast<std::size_t>(idle) && workers < kMaxGlobalWorkers) {
      ++workers;
      std::thread([self = shared_from_this()] { self->work(); }).detach();
    }
  }

  void work();

  const std::string label;
  const bool serial;
  std::mutex mutex;  // guards everything below
  std::condition_variable workCv;
  std::condition_variable doneCv;
  std::deque<Item> queue;
  std::set<std::uint64_t> unfinished;
  std::uint64_t nextSeq = 1;
  bool stopping = false;  // serial: the queue object is gone; finish the queue, then end
  std::thread thread;     // serial: the worker
  int workers = 0;        // global: worker threads
  int idle = 0;           // global: workers waiting for work
};

namespace {
thread_local const DispatchQueueState* tlCurrentQueue = nullptr;
}

void DispatchQueueState::work() {
  std::unique_lock lock(mutex);
  while (true) {
    ++idle;
    // While it waits, idle counts this thread as available; startWorkerIfNeeded reads that count.
    workCv.wait(lock, [&] { return !queue.empty() || stopping; });
    --idle;
    if (queue.empty()) return;  // stopping, and nothing left
    Item item = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    // Lets isCurrent, and so sync, detect a call made from inside this queue's own task.
    tlCurrentQueue = this;
    item.fn();
    item.fn = nullptr;  // what the task captured goes before it counts as done
    tlCurrentQueue = nullptr;
    lock.lock();
    unfinished.erase(item.seq);
    doneCv.notify_all();
  }
}

DispatchQueue::DispatchQueue(std::string label, bool serial)
    : state_(std::make_shared<DispatchQueueState>(std::move(label), serial)) {}

// Does nothing for a concurrent queue. For a serial queue it lets the worker finish the remaining
// tasks, then waits for that thread.
DispatchQueue::~DispatchQueue() {
  if (!state_->serial) return;
  std::thread worker;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    worker = std::move(state_->thread);
  }
  state_->workCv.notify_all();
  if (!worker.joinable()) return;
  if (worker.get_id() == std::this_thread::get_id()) {
    worker.detach();  // the last reference went in one of the queue's own tasks: it ends by itself
  } else {
    worker.join();
  }
}

DispatchQueue& DispatchQueue::global() {
  static NoDestructor<DispatchQueue> queue("global", false);  // lives until the process ends
  return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
  return std::make_shared<DispatchQueue>(std::move(label), true);
}

const std::string& DispatchQueue::label() const { return state_->label; }

void DispatchQueue::async(std::function<void()> fn) {
  if (!fn) return;
  {
    std::lock_guard lock(state_->mutex);
    std::uint64_t seq = state_->nextSeq++;
    state_->queue.push_back({seq, std::move(fn)});
    state_->unfinished.insert(seq);
    state_->startWorkerIfNeeded();
  }
  state_->workCv.notify_one();
}

void DispatchQueue::sync(std::function<void()> fn) {
  if (!fn) return;
  // A concurrent queue, or a call from the serial queue's own task, runs fn inline; waiting for
  // its own thread would never return.
  if (!state_->serial || isCurrent()) {
    fn();
    return;
  }
  Semaphore done;
  async([&] {
    fn();
    done.signal();
  });
  done.wait();
}

// Waits until every task submitted before this call has finished, and later tasks do not delay it.
// For example, with nextSeq at 8 it waits until no sequence number of 7 or below remains in
// unfinished.
void DispatchQueue::waitIdle() {
  std::unique_lock lock(state_->mutex);
  std::uint64_t last = state_->nextSeq - 1;
  state_->doneCv.wait(lock, [&] { return state_->unfinished.empty() || *state_->unfinished.begin() > last; });
}

bool DispatchQueue::isCurrent() const { return tlCurrentQueue == state_.get(); }

}  // namespace rl
