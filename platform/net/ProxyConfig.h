#pragma once
// The system's proxy settings for a URL. They come from one of two places, in this order:
//
// 1. The environment (the Linux convention), when any of its proxy variables is set: "http_proxy",
//    "https_proxy", "all_proxy" or "auto_proxy" (or an upper-case form of one; "HTTP_PROXY" only where
//    "REQUEST_METHOD" is not set, as CGI programs must). It alone then decides for every URL, as
//    proxiesForURL and autoConfigURLForURL read it, so whoever sets these variables gets what they say
//    and nothing of the desktop's.
// 2. Otherwise, a "no_proxy" entry naming the URL's host sends it direct; every other URL gets the
//    desktop's settings (DesktopProxyResolver.h: GNOME's or KDE's proxy, or the PAC file they name).
//
// net::proxiesForURL: the environment's proxy for a URL: "http_proxy" for http URLs, "https_proxy" for
// https URLs, "all_proxy" for both when the specific one is not set (the lower-case name is read first,
// then the upper-case one), and "no_proxy" / "NO_PROXY" (comma-separated host suffixes, "*" for all,
// ports ignored) to go direct.
//
// A proxy value is "host:port", "http://host:port" (HTTP proxy; port 80 when missing, 1080 for socks) or
// "socks5://host:port" / "socks5h://host:port" / "socks://host:port" (SOCKS), with optional user info
// ("http://user:password@host:port", percent-escaped) that becomes the proxy's credentials. The answer is
// an empty list for a direct connection, or one entry. A value that cannot be read answers nullopt: the
// caller has no proxy information for the request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/URL.h"
#include "platform/net/HTTPReadStream.h"

namespace net {

// A proxy of the system's settings: where it is, and the credentials they give for it (the user info of
// its URL; empty when none). The stream needs only the ProxySettings; the HTTP client answers the proxy's
// 407 with the credentials unless the request has its own.
struct SystemProxy : ProxySettings {
  std::string username;
  std::string password;
};

// Where the proxy of a URL is decided (see above).
enum class ProxySource {
  Environment,  // proxiesForURL, then autoConfigURLForURL
  Direct,       // "no_proxy" names the host and no proxy variable is set
  Desktop,      // desktopProxiesForURL (may block: off the main and network threads)
};
ProxySource proxySourceForURL(const core::URL& url);

std::optional<std::vector<SystemProxy>> proxiesForURL(const core::URL& url);

// The proxy auto-configuration script of the environment for a URL: "auto_proxy" / "AUTO_PROXY" (a file
// path, "file://", "http://" or "https://" URL), unless "no_proxy" exempts the URL's host. Nullopt when
// none is set or the value cannot be read as a URL.
std::optional<core::URL> autoConfigURLForURL(const core::URL& url);

// The proxies of a URL from wherever proxySourceForURL says, except the environment's PAC script (which
// the HTTP client fetches and runs itself): the environment's proxiesForURL, none, or the desktop's
// answer. Blocks while the desktop is asked, at most `desktopSeconds` (nullopt past them); call it where
// blocking is allowed.
std::optional<std::vector<SystemProxy>> systemProxiesForURL(const core::URL& url, double desktopSeconds);

// A proxy URL: "http://[user:password@]host[:port]" (HTTP proxy, port 80 when missing) or
// "socks://", "socks5://", "socks5h://host[:port]" (SOCKS 5, port 1080 when missing), its user info
// (percent-escaped) the proxy's credentials. Nullopt for any other scheme (socks4, https, ...), a URL
// without a host, a port outside 1-65535, or user info that does not decode to UTF-8.
std::optional<SystemProxy> proxyFromURLText(std::string_view text);

// The first entry of a PAC script's answer ("PROXY host:port; SOCKS host:port; DIRECT"): an HTTP proxy for
// "PROXY" (and "HTTP"), a SOCKS proxy for "SOCKS"/"SOCKS5", type None for "DIRECT". Nullopt when the first
// entry cannot be read.
std::optional<ProxySettings> proxyFromPACAnswer(std::string_view answer);

}  // namespace net
