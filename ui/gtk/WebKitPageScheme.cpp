#include "ui/gtk/WebKitPageScheme.h"

#include <webkit/webkit.h>

#include <cstdint>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "ui/gtk/WebKitEngine.h"
#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library

namespace ui::gtk {

namespace {

// The data key under which a web context keeps the scheme object that serves it.
constexpr const char* kServedKey = "vd-page-scheme";

// The page policy every page of the application gets (a meta element of HTML it loads, a header of what
// the "vdbundle" scheme serves). Pages show text from banks and servers as markup: none of it may run a
// script or reach anything beyond the page's own resources. A policy rather than a cleaned copy of the
// text: WebKit holds it against everything a page is made of (bank text, server articles, the bundle's
// own pages), whichever screen built the page and whatever parser quirk the markup leans on, where a
// cleaner would be needed at every place text enters a page and would have to agree with WebKit's
// parser on every byte. Scripts run from files of the bundle, and inline ones (script elements,
// handlers) only when their text is one the application registered (ui::PageResources), by its hash.
std::string sha256Base64(const std::string& text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  g_autofree char* encoded = g_base64_encode(digest, length);
  return encoded;
}

}  // namespace

WebKitPageScheme::WebKitPageScheme()
    : alive_(std::make_shared<int>(0)), bundlePrefix_(PageResources::bundleBaseURL()) {}

void WebKitPageScheme::serveOn(WebKitWebContext* context) {
  if (g_object_get_data(G_OBJECT(context), kServedKey)) return;
  auto* scheme = new WebKitPageScheme();
  g_object_set_data(G_OBJECT(context), kServedKey, scheme);
  // The context owns the scheme from here on: WebKit lets it go with the context.
  webkit_web_context_register_uri_scheme(context, PageResources::kScheme,
                                         reinterpret_cast<WebKitURISchemeRequestCallback>(&onRequest), scheme,
                                         [](gpointer data) { delete static_cast<WebKitPageScheme*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, PageResources::kScheme);
}

std::string WebKitPageScheme::policy() {
  // Every file a page reads carries the policy: it is made again only when a new text is trusted (the
  // hashes of every trusted text took the main thread 20 ms a page view under load).
  static std::mutex lock;
  static std::uint64_t madeFor = 0;
  static std::string made;
  const std::uint64_t trusted = PageResources::trustedCount();
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!made.empty() && madeFor == trusted) return made;
  }
  const std::string scheme = PageResources::kScheme;
  const std::string bundle = scheme + "://" + PageResources::kBundleHost;
  std::string handlers;
  for (const std::string& text : PageResources::trustedInlineHandlers())
    handlers += " 'sha256-" + sha256Base64(text) + "'";
  std::string scripts;
  for (const std::string& text : PageResources::trustedInlineScripts())
    scripts += " 'sha256-" + sha256Base64(text) + "'";
  std::string text = "default-src 'none'; script-src " + bundle + "; script-src-elem " + bundle + scripts +
                     "; script-src-attr " +
                     (handlers.empty() ? std::string("'none'") : "'unsafe-hashes'" + handlers) +
                     "; style-src " + scheme + ": 'unsafe-inline'; img-src " + scheme + ":; font-src " + scheme +
                     ":; media-src " + scheme + ":; form-action 'none'; base-uri 'none'";
  std::lock_guard<std::mutex> hold(lock);
  // A text trusted meanwhile makes the count newer than the texts read here: keep the newer one.
  if (trusted >= madeFor) {
    madeFor = trusted;
    made = text;
  }
  return text;
}

std::string WebKitPageScheme::withPolicy(const std::string& html) {
  std::size_t at = html.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < html.size() && (html[at] == ' ' || html[at] == '\t' || html[at] == '\r' || html[at] == '\n'))
    ++at;
  std::size_t insert = 0;
  if (g_ascii_strncasecmp(html.c_str() + at, "<!doctype", 9) == 0) {
    const std::size_t close = html.find('>', at);
    if (close != std::string::npos) insert = close + 1;
  }
  return html.substr(0, insert) + "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy() +
         "\">" + html.substr(insert);
}

void WebKitPageScheme::onRequest(WebKitURISchemeRequest* request, void* scheme) {
  static_cast<WebKitPageScheme*>(scheme)->serve(request);
}

void WebKitPageScheme::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string url = uri ? uri : "";
  // The pictures a page shows come from the image cache its web view names, as it is when asked.
  const WebKitEngine* engine = WebKitEngine::showing(webkit_uri_scheme_request_get_web_view(request));
  std::string images = engine ? engine->pageImageDirectory() : std::string();
  g_object_ref(request);
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), std::weak_ptr<int>(alive_),
      [url = std::move(url), images = std::move(images)] { return PageResources::read(url, images); },
      [this, request](int&, std::optional<PageResources::Contents> contents) {
        finish(request, contents);
        g_object_unref(request);
      });
}

void WebKitPageScheme::finish(WebKitURISchemeRequest* request,
                              const std::optional<PageResources::Contents>& contents) const {
  if (!contents) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not a page resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(contents->bytes.data(), contents->bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(contents->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, contents->mimeType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The bundle's own files do not change while the application runs: a page may take them from the
  // memory cache. The image cache's files may be fetched again: they are asked for every time.
  if (g_ascii_strncasecmp(webkit_uri_scheme_request_get_uri(request), bundlePrefix_.c_str(),
                          bundlePrefix_.size()) == 0)
    soup_message_headers_append(headers, "Cache-Control", "max-age=31536000, immutable");
  // With headers of its own a response takes its type from them.
  soup_message_headers_set_content_type(headers, contents->mimeType.c_str(), nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace ui::gtk
