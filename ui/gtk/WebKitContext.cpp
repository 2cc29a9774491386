#include "ui/gtk/WebKitContext.h"

#include <webkit/webkit.h>

#include <cstdio>

#include "platform/core/Paths.h"
#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library
#include "ui/gtk/WebKitPageScheme.h"

namespace ui::gtk {

namespace {

// The data key under which WebKit's web context keeps the pages' network session.
constexpr const char* kNetworkSessionKey = "vd-network-session";

// WebKit sets up its display on its first use (the first web context): it makes a GL context of its own
// current on this thread, and leaves none current when it is done. GTK keeps in mind which of its contexts
// it made current last and binds it again only when that changes; where it draws through EGL (Wayland),
// it would go on drawing the window's frames with no context at all: they come out empty, and the first
// texture it makes has no name (GTK stops the process there). Once WebKit is done, GTK is told that its
// context is no longer current, so that it binds it at its next use.
class GtkContextKept {
 public:
  GtkContextKept() : hadContext_(gdk_gl_context_get_current() != nullptr) {}
  ~GtkContextKept() {
    if (hadContext_) gdk_gl_context_clear_current();
  }
  GtkContextKept(const GtkContextKept&) = delete;
  GtkContextKept& operator=(const GtkContextKept&) = delete;

 private:
  bool hadContext_;
};

}  // namespace

WebKitContext::WebKitContext() : pool_(*this) {}

WebKitContext::~WebKitContext() = default;

WebKitWebContext* WebKitContext::webContext() {
  if (webContext_) return webContext_;
  GtkContextKept kept;
  webContext_ = webkit_web_context_get_default();
  // The pages are the application's own, loaded from memory and the bundle, with no history to go back
  // through (each page view turns its page cache off), but every question page reads the same style
  // sheet, script and images of the bundle: they stay in the memory cache between pages, so a page
  // finds them there instead of asking this process (and its main loop) for each again.
  webkit_web_context_set_cache_model(webContext_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  WebKitPageScheme::serveOn(webContext_);
  return webContext_;
}

WebKitNetworkSession* WebKitContext::networkSession() {
  GObject* context = G_OBJECT(webContext());
  auto* session = static_cast<WebKitNetworkSession*>(g_object_get_data(context, kNetworkSessionKey));
  if (!session) {
    // One for the process: its folders are the application's, and a second session on them would
    // share them with the first.
    const std::string data = core::Paths::join(core::Paths::documents(), "WebKit");
    const std::string cache = core::Paths::join(core::Paths::caches(), "WebKit");
    session = webkit_network_session_new(data.c_str(), cache.c_str());
    g_object_set_data_full(context, kNetworkSessionKey, session, g_object_unref);
  }
  return session;
}

void WebKitContext::consoleMessage(const std::string& report) const {
  const std::size_t newline = report.find('\n');
  ConsoleMessage message{report.substr(0, newline),
                         newline == std::string::npos ? "" : report.substr(newline + 1)};
  if (consoleListener_) {
    consoleListener_(message);
  } else if (message.level == "error") {
    std::fprintf(stderr, "web page: %s\n", message.text.c_str());
  }
}

}  // namespace ui::gtk
