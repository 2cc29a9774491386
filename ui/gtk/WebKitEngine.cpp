#include "ui/gtk/WebKitEngine.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/TaskAndReply.h"
#include "ui/PageResources.h"
#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library

namespace ui::gtk {

namespace {

WebViewNavigationType typeOf(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WebViewNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return WebViewNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WebViewNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WebViewNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WebViewNavigationType::FormResubmitted;
    default:
      return WebViewNavigationType::Other;
  }
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's own handling
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(VD_WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const WebKitNavigationType navType = webkit_navigation_action_get_navigation_type(action);
  const bool mainFrameOther = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                              navType == WEBKIT_NAVIGATION_TYPE_OTHER &&
                              !webkit_navigation_action_is_user_gesture(action);
  g_object_ref(decision);
  const bool allow =
      static_cast<WebKitEngine*>(self)->decideNavigation(uri ? uri : "", typeOf(navType), mainFrameOther);
  // A new window has nowhere to go: an allowed one loads here instead.
  if (allow && type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
  } else if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  g_object_unref(decision);
  return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  static_cast<WebKitEngine*>(self)->loadChanged(static_cast<int>(event));
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self) {
  const bool cancelled =
      error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  static_cast<WebKitEngine*>(self)->loadFailed(error ? error->message : "load failed", cancelled);
  return TRUE;  // no error page
}

void onScrollMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) static_cast<WebKitEngine*>(self)->pageScrolled(text);
}

// Reports the page's scroll position and size as "x,y,width,height".
constexpr const char* kScrollScript = R"JS(
(function () {
  function report() {
    var d = document.documentElement, b = document.body;
    var w = Math.max(d ? d.scrollWidth : 0, b ? b.scrollWidth : 0);
    var h = Math.max(d ? d.scrollHeight : 0, b ? b.scrollHeight : 0);
    window.webkit.messageHandlers.vdscroll.postMessage(
        window.scrollX + ',' + window.scrollY + ',' + w + ',' + h);
  }
  window.addEventListener('scroll', report, {passive: true});
  window.addEventListener('load', report);
  report();
})();
)JS";

void onCommandMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) static_cast<WebKitEngine*>(self)->pageCommand(text);
}

// Gives the page's own scripts their one way to native code, vdCommand(address), before any markup of the
// page is read: a property of the window that markup cannot replace (an element's id or name does not
// shadow it) and that only a running script can call. Markup runs no script of its own (the page
// policy), so a link or a form of the markup never reaches it.
constexpr const char* kCommandScript = R"JS(
(function () {
  var channel = window.webkit.messageHandlers.vdcommand;
  Object.defineProperty(window, 'vdCommand', {
    value: function (address) { channel.postMessage(String(address)); },
    writable: false, configurable: false, enumerable: false
  });
})();
)JS";

void onConsoleMessage(WebKitUserContentManager*, JSCValue* value, gpointer) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) WebKitEngine::consoleMessage(text);
}

// Sends the page's console output and its uncaught errors (also of scripts and style sheets that do not
// load: their error events are caught on the way down), and what the page policy blocked, as
// "level\ntext"; stops the links of the application's pages that lead away. Runs before the page's
// scripts.
constexpr const char* kConsoleScript = R"JS(
(function () {
  function post(level, text) {
    try { window.webkit.messageHandlers.vdconsole.postMessage(level + '\n' + text); } catch (e) {}
  }
  function show(v) {
    if (typeof v === 'string') return v;
    try { return String(v); } catch (e) { return '?'; }
  }
  ['log', 'info', 'warn', 'error'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      post(level, Array.prototype.map.call(arguments, show).join(' '));
      if (original) return original.apply(console, arguments);
    };
  });
  window.addEventListener('error', function (e) {
    var t = e.target;
    if (t && t !== window && (t.src || t.href)) {
      post('error', 'cannot load ' + (t.src || t.href));
      return;
    }
    var where = e.filename ? ' (' + e.filename + ':' + e.lineno + ')' : '';
    post('error', (e.message || 'script error') + where);
  }, true);
  window.addEventListener('unhandledrejection', function (e) {
    post('error', 'unhandled rejection: ' + show(e.reason));
  });
  document.addEventListener('securitypolicyviolation', function (e) {
    post('error', 'blocked by the page policy: ' + e.effectiveDirective + ' ' + (e.blockedURI || ''));
  }, true);
  // The application's pages (all of them "vdbundle" pages) follow no link to the network or the disk:
  // stopped here, before WebKit would open a connection for it.
  if (location.protocol === 'vdbundle:') {
    document.addEventListener('click', function (e) {
      var link = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
      if (link && /^(https?|ftp|wss?|file|data|blob):/i.test(link.href)) {
        e.preventDefault();
        post('error', "refused a navigation away from the application's page: " + link.href);
      }
    }, true);
  }
})();
)JS";

WebKitEngine::ConsoleListener& consoleListener() {
  static WebKitEngine::ConsoleListener listener;
  return listener;
}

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

std::string pagePolicy() {
  const std::string scheme = PageResources::kScheme;
  const std::string bundle = scheme + "://" + PageResources::kBundleHost;
  std::string handlers;
  for (const std::string& text : PageResources::trustedInlineHandlers())
    handlers += " 'sha256-" + sha256Base64(text) + "'";
  std::string scripts;
  for (const std::string& text : PageResources::trustedInlineScripts())
    scripts += " 'sha256-" + sha256Base64(text) + "'";
  return "default-src 'none'; script-src " + bundle + "; script-src-elem " + bundle + scripts +
         "; script-src-attr " +
         (handlers.empty() ? std::string("'none'") : "'unsafe-hashes'" + handlers) + "; style-src " + scheme +
         ": 'unsafe-inline'; img-src " + scheme + ":; font-src " + scheme + ":; media-src " + scheme +
         ":; form-action 'none'; base-uri 'none'";
}

// The HTML with the page policy in front of everything but a doctype, which must come first.
std::string withPagePolicy(const std::string& html) {
  std::size_t at = html.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < html.size() && (html[at] == ' ' || html[at] == '\t' || html[at] == '\r' || html[at] == '\n')) ++at;
  std::size_t insert = 0;
  if (g_ascii_strncasecmp(html.c_str() + at, "<!doctype", 9) == 0) {
    const std::size_t close = html.find('>', at);
    if (close != std::string::npos) insert = close + 1;
  }
  return html.substr(0, insert) + "<meta http-equiv=\"Content-Security-Policy\" content=\"" + pagePolicy() +
         "\">" + html.substr(insert);
}

// A URL of the network or the disk (or one that runs script), where the application's pages never go.
bool reachesOut(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  g_autofree char* scheme = g_ascii_strdown(url.c_str(), static_cast<gssize>(colon));
  static const char* const kSchemes[] = {"http", "https", "ftp", "ws", "wss", "file", "data", "blob", "javascript"};
  for (const char* s : kSchemes)
    if (std::string_view(scheme) == s) return true;
  return false;
}

// What the "vdbundle" scheme serves: the file a URL names (ui::PageResources), read off the main thread,
// with the page policy; anything else is not found.
struct PageResourceReads {};

std::shared_ptr<PageResourceReads>& pageResourceReads() {
  static auto owner = std::make_shared<PageResourceReads>();
  return owner;
}

const std::string& bundlePrefix() {
  static const std::string prefix = PageResources::bundleBaseURL();
  return prefix;
}

void finishPageResource(WebKitURISchemeRequest* request, const std::optional<PageResources::Contents>& contents) {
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
  soup_message_headers_append(headers, "Content-Security-Policy", pagePolicy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The bundle's own files do not change while the application runs: a page may take them from the
  // memory cache. The image cache's files may be fetched again: they are asked for every time.
  if (g_ascii_strncasecmp(webkit_uri_scheme_request_get_uri(request), bundlePrefix().c_str(), bundlePrefix().size()) == 0)
    soup_message_headers_append(headers, "Cache-Control", "max-age=31536000, immutable");
  // With headers of its own a response takes its type from them.
  soup_message_headers_set_content_type(headers, contents->mimeType.c_str(), nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes them
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void onPageResource(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string url = uri ? uri : "";
  g_object_ref(request);
  rl::postTaskAndReply(
      rl::DispatchQueue::global(), std::weak_ptr<PageResourceReads>(pageResourceReads()),
      [url = std::move(url)] { return PageResources::read(url); },
      [request](PageResourceReads&, std::optional<PageResources::Contents> contents) {
        finishPageResource(request, contents);
        g_object_unref(request);
      });
}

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

// Once per process, before the first web view: the scheme, secure.
void registerPageScheme() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  GtkContextKept kept;
  WebKitWebContext* context = webkit_web_context_get_default();
  // The pages are the application's own, loaded from memory and the bundle, with no history to go back
  // through (each page view turns its page cache off), but every question page reads the same style
  // sheet, script and images of the bundle: they stay in the memory cache between pages, so a page
  // finds them there instead of asking this process (and its main loop) for each again.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  webkit_web_context_register_uri_scheme(context, PageResources::kScheme, onPageResource, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, PageResources::kScheme);
}

// What WebKit keeps of the pages (its caches, site data, local storage) goes under the application's own
// folders, never under WebKit's default ones of the desktop: a second application on another data folder
// shares nothing with this one, and removing the folders removes all of it. Made with the first page view.
WebKitNetworkSession* networkSession() {
  static WebKitNetworkSession* session = [] {
    const std::string data = core::Paths::join(core::Paths::documents(), "WebKit");
    const std::string cache = core::Paths::join(core::Paths::caches(), "WebKit");
    return webkit_network_session_new(data.c_str(), cache.c_str());
  }();
  return session;
}

// The hidden view every page view is related to (and so shares its web process with) while no page
// view shows a page.
WebKitWebView*& sharedProcessView() {
  static WebKitWebView* view = nullptr;
  return view;
}

// False once the window has let the process go (it is closing): no hidden view is made again.
bool& holdsProcess() {
  static bool holds = true;
  return holds;
}

// A view runs in the shared process for sure once a page of it has come in (WebKit settles a new view's
// process with its first page), or from its start when it was made related to such a view. A view
// related to one whose first page is still on its way may end up in a process of its own.
constexpr const char* kInSharedProcessKey = "vd-in-shared-process";
bool inSharedProcess(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kInSharedProcessKey) != nullptr;
}
void fillPoolLater();
bool& poolWaitsForProcess() {  // the pool's filling waits for a view in the shared process
  static bool waits = false;
  return waits;
}
void joinedSharedProcess(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kInSharedProcessKey, view);
  if (!poolWaitsForProcess()) return;
  poolWaitsForProcess() = false;
  fillPoolLater();
}
// Marks the view once its first page comes in (its one handler on this tag).
int& sharedProcessTag() {
  static int tag = 0;
  return tag;
}
void markWhenCommitted(WebKitWebView* view, WebKitWebView* related) {
  if (related && inSharedProcess(related)) {
    g_object_set_data(G_OBJECT(view), kInSharedProcessKey, view);
    return;
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     g_signal_handlers_disconnect_by_data(v, &sharedProcessTag());
                     joinedSharedProcess(v);
                   }),
                   &sharedProcessTag());
}

WebKitWebView* processSeed(bool start) {
  registerPageScheme();  // before the process starts, so it knows the scheme
  WebKitWebView*& seed = sharedProcessView();
  if (!seed) {
    // Every other page view is related to this one, or to one related to it, and has its network session.
    seed = VD_WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", networkSession(), nullptr));
    g_object_ref_sink(seed);
    markWhenCommitted(seed, nullptr);
  }
  // A page starts the process (a view alone does not); laying out a line of Latin and Chinese text
  // has it load the fonts the pages will ask for.
  if (start && !webkit_web_view_get_uri(seed))
    webkit_web_view_load_html(seed,
                              "<!DOCTYPE html><meta charset=\"utf-8\"><body>Aa 题目<script>"
                              "document.body.getBoundingClientRect();</script></body>",
                              "about:blank");
  return seed;
}

// The page views alive, those waiting in the pool included. Once one of them shows a page it holds the
// web process, and the hidden view lets it go; when the last of them goes, the hidden view takes the
// process over again, so the next page finds it warm.
std::vector<WebKitWebView*>& pageViews() {
  static std::vector<WebKitWebView*> views;
  return views;
}

// The page views waiting for an engine, each showing an empty page of the bundle in the shared process.
// Making a page view (its page in the web process included) costs far more than loading a page into
// one that exists: a screen takes its views from here and gives them back when it goes.
constexpr std::size_t kPoolSize = 3;
std::vector<WebKitWebView*>& pool() {
  static std::vector<WebKitWebView*> views;
  return views;
}
guint& poolFill() {  // the idle source that fills the pool, one view a turn of the loop
  static guint source = 0;
  return source;
}

bool showsPage(WebKitWebView* view) { return webkit_web_view_get_uri(view) != nullptr; }

// The view a new page view shares its web process with: a page view that shows a page, or the hidden one.
// A page of another site is no holder: a navigation of a new view is judged against its holder's page,
// and one from another site to the application's pages would start a web process of its own.
bool showsApplicationPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && (std::string_view(uri).starts_with("about:") || PageResources::isPageURL(uri));
}

WebKitWebView* processHolder() {
  for (WebKitWebView* view : pageViews())
    if (inSharedProcess(view) && showsApplicationPage(view)) return view;
  // A view alone has no process yet, and a view related to it would start one of its own: the hidden
  // view's page starts the process first.
  return processSeed(true);
}

void dropSeed() {
  WebKitWebView*& seed = sharedProcessView();
  if (!seed) return;
  webkit_web_view_stop_loading(seed);
  g_object_unref(seed);
  seed = nullptr;
}

// A page view that goes: the last one that shows a page hands the process to a new hidden view first.
void pageViewGoing(WebKitWebView* view) {
  auto& views = pageViews();
  views.erase(std::remove(views.begin(), views.end(), view), views.end());
  if (!showsPage(view) || sharedProcessView() || !holdsProcess()) return;
  for (WebKitWebView* other : views)
    if (showsApplicationPage(other)) return;
  WebKitWebView*& seed = sharedProcessView();
  seed = VD_WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
  g_object_ref_sink(seed);
  markWhenCommitted(seed, view);
  processSeed(true);
}

// What a page view keeps whichever page it shows and whoever shows it: no file access, no windows of its
// own, no connections ahead of use.
WebKitWebView* newPageView() {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitWebView* holder = processHolder();
  auto* view = VD_WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm,
                                               "related-view", holder, nullptr));
  g_object_unref(ucm);  // the web view holds it
  g_object_ref_sink(view);
  markWhenCommitted(view, holder);
  pageViews().push_back(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Pages read their files through the "vdbundle" scheme only, and open no windows of their own.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Markup may ask for connections ahead of use (<link rel=preconnect>, <link rel=dns-prefetch>), which
  // no content policy governs: none are opened.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "LinkPreconnect" || id == "LinkDNSPrefetch" || id == "LinkPreconnectEarlyHints" ||
        id == "LinkPrefetch")
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_default_charset(settings, "UTF-8");
  // Pages are never gone back to: none is kept for it.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return view;
}

// An empty page of the bundle: what a view in the pool shows. Its scripts, timers, selection and scroll
// went with the page before; the next page of the application is of the same site, so it comes in the
// same web process.
// A view is taken only once that page has loaded: what WebKit says of its load (the navigation it asks
// about among them) never reaches the next engine.
constexpr const char* kReadyKey = "vd-pool-ready";
void showEmptyPage(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kReadyKey, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_FINISHED) g_object_set_data(G_OBJECT(v), kReadyKey, v);
                   }),
                   &pool());
  webkit_web_view_load_html(view, "<!DOCTYPE html><meta charset=\"utf-8\">",
                            PageResources::bundleBaseURL().c_str());
}

void destroyPageView(WebKitWebView* view) {
  webkit_web_view_stop_loading(view);
  pageViewGoing(view);
  if (gtk_widget_get_parent(GTK_WIDGET(view))) gtk_widget_unparent(GTK_WIDGET(view));
  g_object_unref(view);
}

// Where the pool's views wait while the window is open: a widget of the window that is mapped but never
// seen (setPoolHolder). A view realized there has its compositor started, and its first pages painted,
// before a screen takes it; without a holder the views wait unparented.
GtkWidget*& poolHolder() {
  static GtkWidget* holder = nullptr;
  return holder;
}

void parkInHolder(WebKitWebView* view) {
  GtkWidget* holder = poolHolder();
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent && parent == holder) return;
  if (parent) gtk_widget_unparent(widget);
  if (holder) gtk_overlay_add_overlay(GTK_OVERLAY(holder), widget);
}

void leaveHolder(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (poolHolder() && gtk_widget_get_parent(widget) == poolHolder()) gtk_widget_unparent(widget);
}

// Fills the pool one view at a turn of the main loop (each takes some milliseconds), while the window
// holds the process.
void fillPoolLater() {
  if (poolFill() || pool().size() >= kPoolSize) return;
  poolFill() = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        if (!holdsProcess() || pool().size() >= kPoolSize) {
          poolFill() = 0;
          return G_SOURCE_REMOVE;
        }
        if (!inSharedProcess(processHolder())) {  // on again once a page of the process has come in
          poolWaitsForProcess() = true;
          poolFill() = 0;
          return G_SOURCE_REMOVE;
        }
        WebKitWebView* view = newPageView();
        showEmptyPage(view);
        parkInHolder(view);
        pool().push_back(view);
        if (pool().size() < kPoolSize) return G_SOURCE_CONTINUE;
        poolFill() = 0;
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// A view for a new engine: one from the pool, or a new one.
WebKitWebView* takePageView(bool& fromPool) {
  auto& views = pool();
  const auto ready = std::find_if(views.begin(), views.end(),
                                  [](WebKitWebView* v) { return g_object_get_data(G_OBJECT(v), kReadyKey); });
  fromPool = ready != views.end();
  if (!fromPool) return newPageView();
  WebKitWebView* view = *ready;
  views.erase(ready);
  g_signal_handlers_disconnect_by_data(view, &pool());
  leaveHolder(view);
  return view;
}

void emptyPool() {
  if (poolFill()) g_source_remove(poolFill());
  poolFill() = 0;
  poolWaitsForProcess() = false;
  std::vector<WebKitWebView*> views;
  views.swap(pool());
  for (WebKitWebView* view : views) destroyPageView(view);
}

// The warm-up page (ui::WebEngine::warmUpPage), asked for once a process, loaded into a ready view of
// the pool, which is not taken meanwhile and shows its empty page again once the page has loaded.
bool& warmUpAsked() {
  static bool asked = false;
  return asked;
}

struct WarmUpPage {
  std::string html, baseURL;
  int tries = 0;
};

void warmUp(std::unique_ptr<WarmUpPage> page) {
  if (!holdsProcess()) return;
  auto& views = pool();
  const auto ready = std::find_if(views.begin(), views.end(),
                                  [](WebKitWebView* v) { return g_object_get_data(G_OBJECT(v), kReadyKey); });
  if (ready == views.end()) {
    // The pool's views have not loaded their empty page yet: a little later, a few times at most.
    constexpr int kTries = 20;
    constexpr guint kRetryMs = 100;
    if (++page->tries >= kTries) return;
    g_timeout_add_once(
        kRetryMs, [](gpointer data) { warmUp(std::unique_ptr<WarmUpPage>(static_cast<WarmUpPage*>(data))); },
        page.release());
    return;
  }
  WebKitWebView* view = *ready;
  g_signal_handlers_disconnect_by_data(view, &pool());
  g_object_set_data(G_OBJECT(view), kReadyKey, nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     g_signal_handlers_disconnect_by_data(v, &pool());
                     if (std::find(pool().begin(), pool().end(), v) != pool().end()) showEmptyPage(v);
                   }),
                   &pool());
  const std::string html = withPagePolicy(page->html);
  GBytes* bytes = g_bytes_new(html.data(), html.size());
  webkit_web_view_load_bytes(view, bytes, "text/html", "UTF-8", page->baseURL.c_str());
  g_bytes_unref(bytes);
}

void askForWarmUpPage() {
  const WebEngine::WarmUpBuilder& builder = WebEngine::warmUpPage();
  if (warmUpAsked() || !builder) return;
  warmUpAsked() = true;
  builder([](std::string html, std::string baseURL) {
    if (html.empty()) return;
    warmUp(std::make_unique<WarmUpPage>(WarmUpPage{std::move(html), std::move(baseURL)}));
  });
}

struct Pending {
  std::weak_ptr<int> alive;
  std::function<void(const std::string&)> done;
  std::string script;  // its beginning, to name it in a report of its failure
};

}  // namespace

WebKitEngine::WebKitEngine(WebView* view) : model_(view), alive_(std::make_shared<int>(0)) {
  if (!WebKitLibrary::functions()) {
    std::fprintf(stderr, "vardo: a WebKit page view without WebKit: %s\n", WebKitLibrary::failure().c_str());
    std::abort();
  }
  registerPageScheme();
  view_ = takePageView(fromPool_);
  setUpView();
}

void WebKitEngine::setUpView() {
  // A view from the pool comes clean: its page is an empty one, and whatever the engine before set up
  // (signals, scripts, message handlers, zoom) went when it was given back.
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  webkit_web_view_set_zoom_level(view_, 1.0);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  addMessageHandler("vdscroll", G_CALLBACK(onScrollMessage));
  addMessageHandler("vdconsole", G_CALLBACK(onConsoleMessage));
  addMessageHandler("vdcommand", G_CALLBACK(onCommandMessage));
  WebKitUserScript* command =
      webkit_user_script_new(kCommandScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, command);
  webkit_user_script_unref(command);
  WebKitUserScript* console =
      webkit_user_script_new(kConsoleScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, console);
  webkit_user_script_unref(console);
  WebKitUserScript* script =
      webkit_user_script_new(kScrollScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

void WebKitEngine::releaseView() {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (ucm) g_signal_handlers_disconnect_by_data(ucm, this);
  webkit_web_view_stop_loading(view_);
  std::vector<std::string> handlers;
  handlers.swap(messageHandlers_);
  // A view that showed the application's pages goes back to the pool while the window holds the
  // process (one that went to a page of another site may have a web process of its own: it goes).
  if (holdsProcess() && !wentToOtherSite_ && ucm && pool().size() < kPoolSize) {
    webkit_user_content_manager_remove_all_scripts(ucm);
    for (const std::string& name : handlers)
      webkit_user_content_manager_unregister_script_message_handler(ucm, name.c_str(), nullptr);
    webkit_web_view_set_zoom_level(view_, 1.0);
    showEmptyPage(view_);
    parkInHolder(view_);
    pool().push_back(view_);
  } else {
    destroyPageView(view_);
  }
  view_ = nullptr;
}

WebKitEngine::~WebKitEngine() {
  alive_.reset();
  releaseView();
}

GtkWidget* WebKitEngine::widget() const {
  widgetShown_ = true;
  return GTK_WIDGET(view_);
}

void WebKitEngine::addMessageHandler(const char* name, GCallback handler) {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  g_signal_connect(ucm, (std::string("script-message-received::") + name).c_str(), handler, this);
  webkit_user_content_manager_register_script_message_handler(ucm, name, nullptr);
  messageHandlers_.emplace_back(name);
}

void WebKitEngine::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
  loaded_ = true;
  failed_ = false;
  paddedTop_ = 0;  // a new page has no padding yet
  htmlNavigationURL_ = baseURL.value_or("about:blank");
  ++ownLoadsPending_;
  sandboxed_ = true;
  const std::string page = withPagePolicy(html);
  GBytes* bytes = g_bytes_new(page.data(), page.size());
  const std::string base = baseURL && !baseURL->empty() ? *baseURL : PageResources::bundleBaseURL();
  webkit_web_view_load_bytes(view_, bytes, "text/html", "UTF-8", base.c_str());
  g_bytes_unref(bytes);
}

void WebKitEngine::loadURL(const std::string& url) {
  if (fromPool_ && !loaded_ && !widgetShown_ && !PageResources::isPageURL(url)) {
    // A page of another site, first in a view from the pool, would leave the shared process from the
    // pool's empty page while the view has a document there: the view goes back, and a new one (with
    // no document yet) takes the page.
    releaseView();
    view_ = newPageView();
    fromPool_ = false;
    setUpView();
  }
  loaded_ = true;
  failed_ = false;
  paddedTop_ = 0;
  htmlNavigationURL_.reset();
  ++ownLoadsPending_;
  sandboxed_ = PageResources::isPageURL(url);
  if (!sandboxed_) wentToOtherSite_ = true;
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitEngine::stopLoading() { webkit_web_view_stop_loading(view_); }

void WebKitEngine::evaluate(const std::string& script, std::function<void(const std::string& result)> done) {
  auto* pending = new Pending{alive_, std::move(done), script.substr(0, 80)};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(VD_WEBKIT_WEB_VIEW(object), result, &error);
        std::string text;
        if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
          char* s = jsc_value_to_string(value);
          if (s) text = s;
          g_free(s);
        }
        if (value) g_object_unref(value);
        if (error) {
          // A script the application runs that throws is the page's error as much as its own scripts'.
          if (!p->alive.expired())
            WebKitEngine::consoleMessage(std::string("error\n") + error->message + " (in: " + p->script + ")");
          g_error_free(error);
        }
        if (!p->alive.expired() && p->done) p->done(text);
      },
      pending);
}

void WebKitEngine::setScalesPageToFit(bool scales) {
  scalesPageToFit_ = scales;
  webkit_web_view_set_zoom_level(view_, 1.0);
}

void WebKitEngine::setBackgroundColor(const Color& color) {
  GdkRGBA rgba{static_cast<float>(color.r), static_cast<float>(color.g), static_cast<float>(color.b),
               static_cast<float>(color.pattern ? 1 : color.a)};
  webkit_web_view_set_background_color(view_, &rgba);
}

bool WebKitEngine::decideNavigation(const std::string& url, WebViewNavigationType type, bool mainFrameOther) {
  std::string reported = url;
  // The loads the web view asked for come as navigations nobody began in the page; one may be dropped
  // for a newer one before WebKit asks about it, so a count of them is kept rather than a flag that a
  // newer load's navigation could find already spent.
  const bool own = mainFrameOther && ownLoadsPending_ > 0;
  if (own) --ownLoadsPending_;
  if (htmlNavigationURL_ && mainFrameOther) {
    reported = *htmlNavigationURL_;
  }
  htmlNavigationURL_.reset();
  if (!own && sandboxed_ && mainFrameOther) {
    // Nobody asked for it: the page's markup did (a refresh). Such a page only goes where it is sent.
    consoleMessage("error\nrefused a navigation the page began by itself: " + url);
    return false;
  }
  if (fromPool_ && type == WebViewNavigationType::BackForward) {
    // The history before is of the pages of another screen.
    consoleMessage("error\nrefused a navigation back to a page before: " + url);
    return false;
  }
  if (!own && sandboxed_ && reachesOut(url)) {
    // A link of the markup, tapped: the application's pages stay off the network and the disk.
    consoleMessage("error\nrefused a navigation away from the application's page: " + url);
    return false;
  }
  if (!own && sandboxed_ && !PageResources::isPageURL(url)) {
    // A link of the markup to anything but a page of the bundle (the bridge's scheme among them): the
    // page's commands come through vdCommand, never through its markup.
    consoleMessage("error\nrefused a navigation of the page's markup: " + url);
    return false;
  }
  return offerNavigation(reported, type);
}

void WebKitEngine::pageCommand(const std::string& address) {
  if (!sandboxed_ || address.size() > kMaxCommandBytes) return;
  // A command is no page to go to: where the web view would let it load, nothing loads.
  (void)offerNavigation(address, WebViewNavigationType::LinkClicked);
}

void WebKitEngine::loadChanged(int event) {
  if (event == WEBKIT_LOAD_STARTED) {
    failed_ = false;
    reportStarted();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    dropSeed();  // this page holds the web process now
  } else if (event == WEBKIT_LOAD_FINISHED && !failed_) {
    reportFinished();  // WebKit also says FINISHED after a failure: that one is not reported
  }
}

void WebKitEngine::loadFailed(const std::string& message, bool cancelled) {
  failed_ = true;
  reportFailed({kWebViewErrorDomain, cancelled ? kWebViewErrorCancelled : kWebViewErrorLoadFailed, message});
}

void WebKitEngine::prewarm() {
  if (!WebKitLibrary::functions()) return;
  holdsProcess() = true;
  fillPoolLater();
  askForWarmUpPage();
  for (WebKitWebView* view : pageViews())
    if (showsApplicationPage(view)) return;  // a page holds the process already
  processSeed(true);
}

void WebKitEngine::releaseSharedProcess() {
  holdsProcess() = false;
  if (!WebKitLibrary::loaded()) return;  // there is no process to let go
  emptyPool();
  dropSeed();
}

void WebKitEngine::setPoolHolder(GtkWidget* holder) {
  if (holder == poolHolder()) return;
  if (poolHolder())
    for (WebKitWebView* view : pool()) leaveHolder(view);
  poolHolder() = holder;
  for (WebKitWebView* view : pool()) parkInHolder(view);
}

int WebKitEngine::pooledViews() {
  return static_cast<int>(std::count_if(pool().begin(), pool().end(), [](WebKitWebView* v) {
    return g_object_get_data(G_OBJECT(v), kReadyKey) != nullptr;
  }));
}

void WebKitEngine::setConsoleListener(ConsoleListener listener) { consoleListener() = std::move(listener); }

void WebKitEngine::consoleMessage(const std::string& report) {
  const std::size_t newline = report.find('\n');
  ConsoleMessage message{report.substr(0, newline), newline == std::string::npos ? "" : report.substr(newline + 1)};
  if (const ConsoleListener& listener = consoleListener()) {
    listener(message);
  } else if (message.level == "error") {
    std::fprintf(stderr, "web page: %s\n", message.text.c_str());
  }
}

void WebKitEngine::pageScrolled(const std::string& report) {
  double x = 0, y = 0, w = 0, h = 0;
  if (std::sscanf(report.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) return;
  const double top = model_ ? model_->scrollView().contentInset().top : 0;
  if (top != paddedTop_) {
    // Room above the page for the inset; the page reports again once it is laid out anew.
    paddedTop_ = top;
    evaluate("document.documentElement.style.paddingTop = '" + std::to_string(static_cast<int>(top)) + "px';"
             "window.scrollTo(0, 0);",
             nullptr);
    return;
  }
  reportScrolled({x, y - top}, {w, std::max(0.0, h - top)});
}

}  // namespace ui::gtk
