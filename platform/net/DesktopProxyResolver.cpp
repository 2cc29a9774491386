#include "platform/net/DesktopProxyResolver.h"

#include <gio/gio.h>

#include <cstddef>
#include <utility>

#include "platform/runloop/DispatchQueue.h"

namespace net {

namespace {

constexpr std::size_t kMaxAnswerEntries = 64;
constexpr std::size_t kMaxAnswerEntryBytes = 2048;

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

ProxyAnswer desktopProxiesForURL(const core::URL& url) {
  // The default resolver belongs to GIO and lives as long as the process; it may be used from any thread.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return std::nullopt;
  const std::string text = desktopLookupText(url);
  GError* error = nullptr;
  gchar** answer = g_proxy_resolver_lookup(resolver, text.c_str(), nullptr, &error);
  if (!answer) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::vector<std::string> uris;
  for (gchar** entry = answer; *entry && uris.size() < kMaxAnswerEntries; ++entry) uris.emplace_back(*entry);
  g_strfreev(answer);
  return proxiesFromResolverAnswer(uris);
}

void lookUpDesktopProxies(const core::URL& url, std::function<void(ProxyAnswer)> done) {
  rl::DispatchQueue::global().async([url, done = std::move(done)] { done(desktopProxiesForURL(url)); });
}

}  // namespace net
