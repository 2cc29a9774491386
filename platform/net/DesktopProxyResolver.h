#pragma once
// The desktop's proxy settings for a URL, through GIO's proxy resolver (g_proxy_resolver_get_default):
// glib-networking's GNOME module reads GNOME's settings (org.gnome.system.proxy: manual proxies per
// scheme, their credentials, "ignore-hosts", or a PAC file in 'auto' mode, run by its PAC helper over the
// session bus); elsewhere its libproxy module reads KDE's settings (kioslaverc) and runs the PAC files
// they name. Without glib-networking every URL goes direct. ProxyConfig.h says when the desktop is asked
// rather than the environment.
//
// A lookup may block for long (a PAC file fetched and run, a helper asked over D-Bus): never call
// desktopProxiesForURL on the main thread or the network thread; lookUpDesktopProxies runs it on a worker.
// endDesktopProxyLookups cancels the lookups under way, waits for them and their `done` (up to 3 s) and
// refuses later ones: a later desktopProxiesForURL answers nullopt, a later lookUpDesktopProxies never calls
// its `done`, nor does one whose answer comes after. The process's end calls it before the libraries are
// finalised (a lookup may be loading GIO's modules), and so does the owner of the thread the answers are
// posted to, before that thread stops.
// KDE's settings are read again at every lookup. GNOME's are kept by the resolver and follow a change
// once GLib's main context has run: the window runs it; a headless run keeps what it read at its first
// lookup.
//
// What the resolver may answer is a list of proxy URLs, most wanted first. The first one this client can
// use is the answer:
// - "direct://": no proxy (an empty list);
// - "http://[user:password@]host[:port]": an HTTP proxy (port 80 when missing), its user info the
//   proxy's credentials;
// - "socks://", "socks5://", "socks5h://host[:port]": a SOCKS 5 proxy (port 1080 when missing), without
//   authentication (user info is ignored: the client's SOCKS handshake offers none).
// Refused, so the next entry is tried: "socks4://" and "socks4a://" (the client speaks SOCKS 5 only),
// "https://" proxies (TLS to the proxy itself), any other scheme, a URL without a host, a port outside
// 1-65535, user info that is not valid percent-escaped UTF-8, and an entry longer than 2,048 bytes. Only
// the first 64 entries are read. A list with no entry the client can use, or a resolver's error, answers
// nullopt: no proxy information for the request.
//
// The URL the desktop is asked about (and a PAC script sees) carries no user info and no fragment; for an
// https URL it is only "https://host[:port]/", as browsers hand it to PAC scripts, so that a script
// fetched from the network learns no path or query of a secure request.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/URL.h"
#include "platform/net/ProxyConfig.h"

namespace net {

using ProxyAnswer = std::optional<std::vector<SystemProxy>>;

// Asks the desktop now, on the calling thread (blocking).
ProxyAnswer desktopProxiesForURL(const core::URL& url);

// Runs desktopProxiesForURL on a worker of rl::DispatchQueue::global() and calls `done` on that worker
// with the answer.
void lookUpDesktopProxies(const core::URL& url, std::function<void(ProxyAnswer)> done);

// Ends the lookups, once and for all (above).
void endDesktopProxyLookups();

// The answer for a resolver's list of proxy URLs (the rules above).
ProxyAnswer proxiesFromResolverAnswer(const std::vector<std::string>& uris);

// The text of the URL the desktop is asked about.
std::string desktopLookupText(const core::URL& url);

}  // namespace net
