// HTTPRequest: which proxy a request goes through: one set on the request; else, where the environment
// names a proxy, its variables and its proxy auto-configuration (PAC) script ("auto_proxy"), fetched from
// a file or over HTTP and evaluated with libpacparser; else the desktop's settings, asked on a worker
// (they may run a PAC script of their own). net::proxySourceForURL (platform/net/ProxyConfig.h) says which.

#include <sys/stat.h>

#include <cstdarg>
#include <mutex>

#include "librarys/http/HTTPRequest.h"
#include "librarys/http/HTTPRequestClassState.h"
#include "librarys/http/HTTPRequestContext.h"
#include "librarys/http/HTTPRequestImpl.h"
#include "platform/core/Paths.h"
#include "platform/core/Text.h"
#include "platform/net/DesktopProxyResolver.h"
#include "platform/net/ProxyConfig.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"

#ifdef VD_HAVE_PACPARSER
#include <pacparser.h>
#endif

namespace {

// Valid UTF-8, else the bytes read as ISO Latin 1.
std::string decodePACText(const std::string& bytes) {
  if (core::isValidUtf8(bytes)) return bytes;
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

void applyProxy(HTTPRequest& r, const net::ProxySettings& p) {
  if (p.type == net::ProxySettings::Type::None) return;
  r.setProxyHost(p.host);
  r.setProxyPort(p.port);
  r.setProxyType(p.type == net::ProxySettings::Type::SOCKS ? "SOCKS" : "HTTP");
}

void applyProxy(HTTPRequest& r, const net::SystemProxy& p) {
  applyProxy(r, static_cast<const net::ProxySettings&>(p));
  // Credentials the settings give for the proxy answer its 407, unless the request has its own.
  if (p.type != net::ProxySettings::Type::None && !p.username.empty() && r.proxyUsername().empty() &&
      r.proxyPassword().empty()) {
    r.setProxyUsername(p.username);
    r.setProxyPassword(p.password);
  }
}

constexpr const char* kNoProxyInformation = "Unable to obtain information on proxy servers needed for request";

}  // namespace

bool HTTPRequest::configureProxies() {
  if (impl_->isPACFileRequest || !impl_->proxyHost.empty() || impl_->proxyPort != 0) return true;
  if (!impl_->PACurl) {
    switch (net::proxySourceForURL(*impl_->url)) {
      case net::ProxySource::Direct:
        return true;
      case net::ProxySource::Desktop:
        lookUpDesktopProxies();
        return false;
      case net::ProxySource::Environment:
        break;
    }
    auto proxies = net::proxiesForURL(*impl_->url);
    if (!proxies) {
      impl_->readStream.reset();
      failWithError(makeError(InternalErrorWhileBuildingRequestType, kNoProxyInformation));
      return false;
    }
    if (!proxies->empty()) {
      applyProxy(*this, proxies->front());
      return true;
    }
    impl_->PACurl = net::autoConfigURLForURL(*impl_->url);
    if (!impl_->PACurl) return true;
  }
  fetchPACFile();
  return false;
}

void HTTPRequest::lookUpDesktopProxies() {
  // Runs on the request's thread for the answer, or for the timer that gives up waiting for it: whichever
  // comes first finds its lookup still held and ends the wait; the other then finds nothing to do.
  auto finish = [](HTTPRequest& self, const std::shared_ptr<void>& lookup, const net::ProxyAnswer& answer) {
    if (!lookup || lookup != self.impl_->desktopProxyLookup) return;
    self.impl_->desktopProxyLookup.reset();
    if (self.impl_->desktopProxyTimer) {
      self.impl_->desktopProxyTimer->invalidate();
      self.impl_->desktopProxyTimer.reset();
    }
    if (self.isCancelled() || self.impl_->error || self.impl_->complete) return;
    if (!answer) {
      self.impl_->readStream.reset();
      self.failWithError(makeError(InternalErrorWhileBuildingRequestType, kNoProxyInformation));
      return;
    }
    if (!answer->empty()) applyProxy(self, answer->front());
    self.startRequest();
  };
  auto lookup = std::make_shared<int>(0);
  impl_->desktopProxyLookup = lookup;
  std::weak_ptr<HTTPRequest> weak = shared();
  std::weak_ptr<void> weakLookup = lookup;
  net::lookUpDesktopProxies(*impl_->url, [weak, weakLookup, finish](net::ProxyAnswer answer) {
    auto owner = weak.lock();
    if (!owner) return;
    owner->performOnRequestThread([owner, weakLookup, finish, answer = std::move(answer)] {
      finish(*owner, weakLookup.lock(), answer);
    });
  });
  if (impl_->timeOutSeconds <= 0) return;
  // Settings that do not answer (a PAC file that never ends, a helper that hangs) are given up on after
  // the request's time-out, on the request's clock, as its own stalled stream would be.
  const double started = clock()->now();
  auto timer = rl::Timer::make(0.25, true, [weak, weakLookup, finish, started](rl::Timer& t) {
    auto owner = weak.lock();
    auto pending = weakLookup.lock();
    if (!owner || !pending) {
      t.invalidate();
      return;
    }
    if (owner->clock()->now() - started <= owner->impl_->timeOutSeconds) return;
    finish(*owner, pending, std::nullopt);
  });
  impl_->desktopProxyTimer = timer;
  impl_->requestRunLoop->addTimer(timer, impl_->runLoopMode);
}

void HTTPRequest::fetchPACFile() {
  std::string scheme = core::toLower(impl_->PACurl->scheme);
  if (scheme == "file") {
    // A local script is read at once; anything but a regular file (a pipe that might never end) is
    // ignored, and the request goes on without a proxy.
    std::string path = core::removingPercentEscapes(impl_->PACurl->path).value_or(impl_->PACurl->path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (auto bytes = core::Paths::readFile(path))
        runPACScript(decodePACText(std::string(bytes->begin(), bytes->end())));
    }
    startRequest();
    return;
  }
  if (scheme != "http" && scheme != "https") {
    startRequest();
    return;
  }
  auto pac = requestWithURL(impl_->PACurl, impl_->context);
  pac->setIsPACFileRequest(true);
  pac->setTimeOutSeconds(impl_->timeOutSeconds);
  pac->setClock(impl_->clock);
  pac->setUseCookiePersistence(false);
  if (impl_->isSynchronous) {
    pac->startSynchronous();
    if (!pac->error()) {
      if (auto text = pac->responseString()) runPACScript(*text);
    }
    startRequest();
    return;
  }
  impl_->PACFileRequest = pac;
  pac->setQueuePriority(rl::Operation::High);
  std::weak_ptr<HTTPRequest> weak = shared();
  auto done = [weak, pacWeak = std::weak_ptr<HTTPRequest>(pac)] {
    auto owner = weak.lock();
    auto p = pacWeak.lock();
    if (!owner || !p) return;
    owner->performOnRequestThread([owner, p] { owner->finishedDownloadingPACFile(p); });
  };
  pac->setCompletionBlock(done);
  pac->setFailedBlock(done);
  {
    std::lock_guard lock(httpdetail::process().queueLock);
    auto& q = sharedQueue();
    q.setMaxConcurrentOperationCount(q.maxConcurrentOperationCount() + 1);
  }
  pac->startAsynchronous();
}

void HTTPRequest::finishedDownloadingPACFile(const std::shared_ptr<HTTPRequest>& PACRequest) {
  if (!PACRequest->error()) {
    if (auto text = PACRequest->responseString()) runPACScript(*text);
  }
  {
    std::lock_guard lock(httpdetail::process().queueLock);
    auto& q = sharedQueue();
    q.setMaxConcurrentOperationCount(q.maxConcurrentOperationCount() - 1);
  }
  impl_->PACFileRequest.reset();
  if (!isCancelled() && !impl_->error) startRequest();
}

void HTTPRequest::runPACScript(const std::string& script) {
  if (script.empty() || !impl_->url) return;
#ifdef VD_HAVE_PACPARSER
  // The script engine is one per process: one evaluation at a time.
  static std::mutex pacLock;
  std::lock_guard lock(pacLock);
  std::string answer;
  // Script errors mean "no proxy"; the engine's own messages are not wanted on the process's stderr.
  pacparser_set_error_printer([](const char*, va_list) { return 0; });
  if (pacparser_init()) {
    if (pacparser_parse_pac_string(script.c_str())) {
      std::string url = impl_->url->toString();
      // The answer belongs to the script engine (released by pacparser_cleanup). The engine itself leaks
      // a few bytes per call (its escaped copies of the URL and host); nothing to be done from here.
      if (const char* found = pacparser_find_proxy(url.c_str(), impl_->url->host.c_str())) answer = found;
    }
    pacparser_cleanup();
  }
  if (answer.empty()) return;
  if (auto proxy = net::proxyFromPACAnswer(answer)) applyProxy(*this, *proxy);
#endif
}
