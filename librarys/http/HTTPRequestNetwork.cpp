// HTTPRequest, class side: the network thread and the shared queue of the process; the defaults, the
// network-activity indicator and the bandwidth measurement and throttling of the default context
// (HTTPRequestContext).

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/DesktopProxyResolver.h"
#include "platform/net/Transport.h"
#include "platform/runloop/NoDestructor.h"
#include "platform/runloop/RunLoop.h"

// ---------------------------------------------------------------------------------------------------
// Network thread

namespace {

// The network thread, owned for the life of the process: it runs its loop until the process ends, then
// this object (a function-level static, so it goes at exit before everything made before it, the class
// state included) stops the loop and joins the thread, so no request work runs while the process takes
// its statics apart. Joining is bounded: a thread held up longer than kExitWait (a blocking name lookup
// or connect that has not timed out yet) is left to the ending process rather than holding its exit.
// Nor is it joined by itself (exit called on the network thread) or in a forked child, which has no
// such thread: those cases leave it too.
class NetworkThread {
 public:
  static constexpr auto kExitWait = std::chrono::seconds(5);

  // `announce` runs first on the new thread, with its loop (the class state records both there).
  explicit NetworkThread(std::function<void(rl::RunLoop&)> announce)
      : owner_(::getpid()), shared_(std::make_shared<Shared>()) {
    std::promise<std::shared_ptr<rl::RunLoop>> started;
    auto loopReady = started.get_future();
    finished_ = shared_->finished.get_future();
    // The thread holds what it shares with this object, which a thread left at exit may outlive.
    thread_ = std::thread(
        [shared = shared_, announce = std::move(announce), started = std::move(started)]() mutable {
          rl::RunLoop& loop = rl::RunLoop::current();
          announce(loop);
          started.set_value(rl::RunLoop::currentShared());
          // runRequests: serve every asynchronous request's stream and timers until the process ends.
          while (!shared->stopping.load()) loop.run();
          shared->finished.set_value();
        });
    loop_ = loopReady.get();
  }

  ~NetworkThread() {
    // A desktop proxy lookup's answer is posted to this thread's loop: the lookups end first.
    net::endDesktopProxyLookups();
    if (!thread_.joinable()) return;
    if (::getpid() != owner_ || std::this_thread::get_id() == thread_.get_id()) {
      thread_.detach();
      return;
    }
    shared_->stopping.store(true);
    loop_->stop();
    if (finished_.wait_for(kExitWait) == std::future_status::ready) {
      thread_.join();
    } else {
      thread_.detach();
    }
  }

  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

 private:
  struct Shared {
    std::atomic<bool> stopping{false};
    std::promise<void> finished;
  };

  const pid_t owner_;
  std::shared_ptr<Shared> shared_;
  std::future<void> finished_;
  std::shared_ptr<rl::RunLoop> loop_;
  std::thread thread_;
};

}  // namespace

httpdetail::Process::Process() {
  // The TLS library is set up here, with the first context made (on its maker's thread), not later on a
  // queue's worker: a worker still setting it up while the process exits would race the library's own
  // clean-up at exit.
  net::Transport::initializeLibrary();
  sharedQueue.setName("HTTPRequest shared queue");
  sharedQueue.setMaxConcurrentOperationCount(4);
}

httpdetail::Process& httpdetail::process() {
  static rl::NoDestructor<Process> process;
  return *process;
}

rl::RunLoop& HTTPRequest::threadForRequest(const std::shared_ptr<HTTPRequest>&) {
  auto& cs = httpdetail::process();
  if (rl::RunLoop* loop = cs.networkLoop.load()) return *loop;
  // One network thread for the process, made once (a caller that arrives while another makes it waits
  // for the same thread), after the TLS library it uses, so that at exit it is stopped before the library
  // tidies up.
  static const bool tlsReady = (net::Transport::initializeLibrary(), true);
  (void)tlsReady;
  static NetworkThread thread([&cs](rl::RunLoop& loop) {
    std::lock_guard lock(cs.classMonitor);
    cs.networkThreadId.store(std::this_thread::get_id());
    cs.networkLoop.store(&loop);
  });
  return *cs.networkLoop.load();
}

bool HTTPRequest::isNetworkThread() {
  return httpdetail::process().networkThreadId.load() == std::this_thread::get_id();
}

rl::OperationQueue& HTTPRequest::sharedQueue() { return httpdetail::process().sharedQueue; }

bool HTTPRequest::isMultitaskingSupported() { return false; }

// ---------------------------------------------------------------------------------------------------
// The request's own throttling

void HTTPRequest::performThrottling() {
  if (!impl_->readStream) return;
  auto& bandwidth = contextState().bandwidth;
  bandwidth.measureBandwidthUsage();
  if (!bandwidth.isBandwidthThrottled()) {
    if (!impl_->readStreamIsScheduled) scheduleReadStream();
    return;
  }
  if (!bandwidth.throttleWakeUpTime()) return;
  if (bandwidth.isAsleep()) {
    if (impl_->readStreamIsScheduled) unscheduleReadStream();
  } else if (!impl_->readStreamIsScheduled) {
    scheduleReadStream();
  }
}
