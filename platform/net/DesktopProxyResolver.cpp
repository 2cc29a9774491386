#include "platform/net/DesktopProxyResolver.h"

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/NoDestructor.h"

namespace net {

namespace {

constexpr std::size_t kMaxAnswerEntries = 64;
constexpr std::size_t kMaxAnswerEntryBytes = 2048;

// How long the process's end waits for lookups under way once they are cancelled. GNOME's PAC helper
// stops at once; libproxy's own fetch of a PAC file cannot be cancelled and is left to its time-out.
constexpr auto kEndWait = std::chrono::seconds(3);

// The lookups under way. A lookup may load GIO's proxy modules (the first one does); a module loaded while
// the process's end is finalising the libraries runs GLib's constructors a second time and aborts. So the
// end of the process cancels the lookups under way, waits for them, and refuses any later one.
class LookupsUnderWay {
 public:
  // Read from the exit handlers, after static objects may be gone: never destroyed.
  static LookupsUnderWay& shared() {
    static rl::NoDestructor<LookupsUnderWay> lookups;
    return *lookups;
  }

  // Counts a lookup in; nullptr once the process is ending. The cancellable is the lookup's own.
  GCancellable* begin() {
    std::call_once(exitHandlerOnce_, [] { std::atexit(endAtExit); });
    GCancellable* cancellable = g_cancellable_new();
    {
      std::lock_guard lock(mutex_);
      if (!ending_) {
        ++running_;
        cancellables_.push_back(cancellable);
        return cancellable;
      }
    }
    g_object_unref(cancellable);
    return nullptr;
  }

  bool ending() {
    std::lock_guard lock(mutex_);
    return ending_;
  }

  void end(GCancellable* cancellable) {
    {
      std::lock_guard lock(mutex_);
      std::erase(cancellables_, cancellable);
      --running_;
    }
    idle_.notify_all();
    g_object_unref(cancellable);
  }

  // Registered when the library loads and again at the first lookup: the later registration runs first,
  // before the objects a lookup's caller may touch are destroyed; the earlier one covers a first lookup
  // that starts while the process is already ending.
  static void endAtExit() { shared().endAll(); }

  void endAll() {
    std::vector<GCancellable*> underWay;
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      // A forked child has none of its parent's lookups, only their count.
      if (::getpid() != owner_) return;
      for (GCancellable* c : cancellables_) underWay.push_back(G_CANCELLABLE(g_object_ref(c)));
    }
    for (GCancellable* c : underWay) {
      g_cancellable_cancel(c);
      g_object_unref(c);
    }
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, kEndWait, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  bool ending_ = false;
  std::vector<GCancellable*> cancellables_;
  std::once_flag exitHandlerOnce_;
  const pid_t owner_ = ::getpid();
};

[[maybe_unused]] const int kEndRegisteredAtLoad = std::atexit(LookupsUnderWay::endAtExit);

}  // namespace

std::string desktopLookupText(const core::URL& url) {
  std::string text = url.scheme + "://" + url.hostAndPort();
  if (url.scheme == "https") return text + "/";
  text += url.path.empty() ? "/" : url.path;
  if (url.query) text += "?" + *url.query;
  return text;
}

ProxyAnswer proxiesFromResolverAnswer(const std::vector<std::string>& uris) {
  std::size_t read = 0;
  for (const std::string& uri : uris) {
    if (++read > kMaxAnswerEntries) break;
    if (uri.size() > kMaxAnswerEntryBytes) continue;
    if (uri == "direct://") return std::vector<SystemProxy>();
    if (auto proxy = proxyFromURLText(uri)) return std::vector<SystemProxy>{std::move(*proxy)};
  }
  return std::nullopt;
}

namespace {

ProxyAnswer askResolver(const core::URL& url, GCancellable* cancellable) {
  // The default resolver belongs to GIO and lives as long as the process; it may be used from any thread.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return std::nullopt;
  const std::string text = desktopLookupText(url);
  GError* error = nullptr;
  gchar** answer = g_proxy_resolver_lookup(resolver, text.c_str(), cancellable, &error);
  if (!answer) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::vector<std::string> uris;
  for (gchar** entry = answer; *entry && uris.size() < kMaxAnswerEntries; ++entry) uris.emplace_back(*entry);
  g_strfreev(answer);
  return proxiesFromResolverAnswer(uris);
}

}  // namespace

ProxyAnswer desktopProxiesForURL(const core::URL& url) {
  GCancellable* cancellable = LookupsUnderWay::shared().begin();
  if (!cancellable) return std::nullopt;  // the process is ending
  ProxyAnswer answer = askResolver(url, cancellable);
  LookupsUnderWay::shared().end(cancellable);
  return answer;
}

void lookUpDesktopProxies(const core::URL& url, std::function<void(ProxyAnswer)> done) {
  // Counted in from here, so that the process's end also waits for a lookup still queued, and for `done`.
  GCancellable* cancellable = LookupsUnderWay::shared().begin();
  if (!cancellable) return;  // the process is ending: nobody is left to hear the answer
  rl::DispatchQueue::global().async([url, cancellable, done = std::move(done)] {
    ProxyAnswer answer = askResolver(url, cancellable);
    // Still counted in while `done` runs: the lookups' end waits for it.
    if (!LookupsUnderWay::shared().ending()) done(std::move(answer));
    LookupsUnderWay::shared().end(cancellable);
  });
}

void endDesktopProxyLookups() { LookupsUnderWay::shared().endAll(); }

}  // namespace net
