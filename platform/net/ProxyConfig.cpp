/*
 * Decides how a request to a URL reaches a proxy: from the proxy environment variables, lower-case
 * name first, or else from the desktop proxy resolver. proxySourceForURL picks the source, and
 * systemProxiesForURL follows it, either parsing the environment value through proxyFromURLText or
 * waiting a bounded time for the desktop lookup. autoConfigURLForURL gives the auto-config script
 * location from auto_proxy, and proxyFromPACAnswer turns the first entry of a script's answer into
 * ProxySettings. Every call reads the environment afresh; nothing is kept between calls.
 */
#include "platform/net/ProxyConfig.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/net/DesktopProxyResolver.h"
#include "platform/net/HTTPMessage.h"
#include "platform/runloop/Semaphore.h"

namespace net {

namespace {

// An empty value counts as unset; a null upperName, as upperHTTPProxyName gives under CGI, skips
// the upper-case variable.
std::optional<std::string> env(const char* lowerName, const char* upperName) {
  if (const char* v = std::getenv(lowerName); v && *v) return std::string(v);
  if (upperName) {
    if (const char* v = std::getenv(upperName); v && *v) return std::string(v);
  }
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Example: host "a.example.com" and item ".example.com:8080" lose the port, then the leading dot,
// leaving "example.com", which matches as a dot-bounded suffix.
bool bypasses(const std::string& host, const std::string& noProxy) {
  std::string_view list = noProxy;
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view item = trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) continue;
    if (item == "*") return true;
    // Ports are ignored; a leading "." or "*." means the same as none: the name and its subdomains.
    if (item.front() != '[') {
      // A colon is taken as a port separator only when it is the sole colon, so an unbracketed
      // IPv6 item such as "::1" stays whole.
      auto colon = item.rfind(':');
      if (colon != std::string_view::npos && item.find(':') == colon) item = item.substr(0, colon);
    } else if (auto close = item.find(']'); close != std::string_view::npos) {
      // "[::1]:80" becomes "::1"; an item with "[" but no "]" is compared as it stands.
      item = item.substr(1, close - 1);
    }
    if (item.substr(0, 2) == "*.") item.remove_prefix(2);
    if (!item.empty() && item.front() == '.') item.remove_prefix(1);
    if (item.empty()) continue;
    if (equalsIgnoringCase(host, item)) return true;
    // The character before the suffix must be a dot, so "badexample.com" does not match
    // "example.com".
    if (host.size() > item.size() && host[host.size() - item.size() - 1] == '.' &&
        equalsIgnoringCase(std::string_view(host).substr(host.size() - item.size()), item)) {
      return true;
    }
  }
  return false;
}

// "HTTP_PROXY" is not read under CGI, where a client could set it through a "Proxy:" request header.
const char* upperHTTPProxyName() { return std::getenv("REQUEST_METHOD") ? nullptr : "HTTP_PROXY"; }

bool environmentNamesAProxy() {
  return env("http_proxy", upperHTTPProxyName()) || env("https_proxy", "HTTPS_PROXY") ||
         env("all_proxy", "ALL_PROXY") || env("auto_proxy", "AUTO_PROXY");
}

}  // namespace

ProxySource proxySourceForURL(const core::URL& url) {
  // Any proxy variable, even one for another scheme, selects the environment; a no_proxy match
  // yields Direct only when none is set, and otherwise proxiesForURL applies no_proxy itself.
  if (environmentNamesAProxy()) return ProxySource::Environment;
  if (auto noProxy = env("no_proxy", "NO_PROXY"); noProxy && bypasses(url.host, *noProxy))
    return ProxySource::Direct;
  return ProxySource::Desktop;
}

// A negative port means none was given and takes the default (1080 for SOCKS schemes, 80 for
// http). Userinfo splits at its first colon and is percent-decoded; a missing password becomes "",
// and a failed decoding rejects the whole value.
std::optional<SystemProxy> proxyFromURLText(std::string_view text) {
  auto url = core::URL::parse(text);
  if (!url || url->host.empty()) return std::nullopt;
  SystemProxy p;
  int defaultPort = 80;
  if (url->scheme == "socks5" || url->scheme == "socks5h" || url->scheme == "socks") {
    p.type = ProxySettings::Type::SOCKS;
    defaultPort = 1080;
  } else if (url->scheme == "http") {
    p.type = ProxySettings::Type::HTTP;
  } else {
    return std::nullopt;
  }
  p.host = url->host;
  p.port = url->port >= 0 ? url->port : defaultPort;
  if (p.port <= 0 || p.port > 65535) return std::nullopt;
  if (!url->user.empty()) {
    std::string_view info = url->user;
    auto colon = info.find(':');
    auto user = core::removingPercentEscapes(info.substr(0, colon));
    auto password = colon == std::string_view::npos ? std::optional<std::string>(std::string())
                                                    : core::removingPercentEscapes(info.substr(colon + 1));
    if (!user || !password) return std::nullopt;
    p.username = std::move(*user);
    p.password = std::move(*password);
  }
  return p;
}

// An empty vector means go direct; nullopt means a proxy variable is set but cannot be parsed.
std::optional<std::vector<SystemProxy>> proxiesForURL(const core::URL& url) {
  std::vector<SystemProxy> out;
  std::optional<std::string> value;
  if (url.scheme == "https") {
    value = env("https_proxy", "HTTPS_PROXY");
  } else if (url.scheme == "http") {
    value = env("http_proxy", upperHTTPProxyName());
  } else {
    return out;
  }
  if (!value) value = env("all_proxy", "ALL_PROXY");
  if (!value) return out;
  if (auto noProxy = env("no_proxy", "NO_PROXY"); noProxy && bypasses(url.host, *noProxy)) return out;
  std::string text(trim(*value));
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto proxy = proxyFromURLText(text);
  if (!proxy) return std::nullopt;
  out.push_back(std::move(*proxy));
  return out;
}

// Answers nullopt when the desktop lookup has not answered within desktopSeconds.
std::optional<std::vector<SystemProxy>> systemProxiesForURL(const core::URL& url, double desktopSeconds) {
  switch (proxySourceForURL(url)) {
    case ProxySource::Environment:
      return proxiesForURL(url);
    case ProxySource::Direct:
      return std::vector<SystemProxy>();
    case ProxySource::Desktop:
      break;
  }
  // The lookup runs on a worker, so that a resolver that hangs costs the caller no more than its wait;
  // the worker ends the lookup alone.
  struct Wait {
    rl::Semaphore done;
    std::mutex lock;
    ProxyAnswer answer;
  };
  // Shared so the callback keeps the state alive after a timed-out return; the mutex guards the
  // answer the worker writes.
  auto wait = std::make_shared<Wait>();
  lookUpDesktopProxies(url, [wait](ProxyAnswer answer) {
    {
      std::lock_guard lock(wait->lock);
      wait->answer = std::move(answer);
    }
    wait->done.signal();
  });
  if (!wait->done.waitFor(desktopSeconds)) return std::nullopt;
  std::lock_guard lock(wait->lock);
  return wait->answer;
}

std::optional<core::URL> autoConfigURLForURL(const core::URL& url) {
  auto value = env("auto_proxy", "AUTO_PROXY");
  if (!value) return std::nullopt;
  if (auto noProxy = env("no_proxy", "NO_PROXY"); noProxy && bypasses(url.host, *noProxy))
    return std::nullopt;
  std::string text(trim(*value));
  if (!text.empty() && text.front() == '/') text = "file://" + text;
  return core::URL::parse(text);
}

// Only the entry before the first ";" counts, and its keyword is case-insensitive: "proxy
// cache:8080; DIRECT" gives an HTTP proxy at cache:8080, while "DIRECT" gives type None.
std::optional<ProxySettings> proxyFromPACAnswer(std::string_view answer) {
  std::string_view first = trim(answer.substr(0, answer.find(';')));
  auto space = first.find_first_of(" \t");
  std::string kind(first.substr(0, space));
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ProxySettings proxy;
  if (kind == "DIRECT") return proxy;
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view where = trim(first.substr(space + 1));
  if (kind == "PROXY" || kind == "HTTP")
    proxy.type = ProxySettings::Type::HTTP;
  else if (kind == "SOCKS" || kind == "SOCKS5")
    proxy.type = ProxySettings::Type::SOCKS;
  else
    return std::nullopt;
  // The port follows the last colon; an empty port, a leading colon or a non-digit rejects the
  // entry.
  auto colon = where.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  proxy.host = std::string(where.substr(0, colon));
  int port = 0;
  for (char c : where.substr(colon + 1)) {
    // The bound is checked before each multiplication, so a long digit string is rejected before
    // the int can overflow.
    if (c < '0' || c > '9' || port > 65535) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port <= 0 || port > 65535) return std::nullopt;
  proxy.port = port;
  return proxy;
}

}  // namespace net
