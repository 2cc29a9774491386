#include "ui/gtk/WebKitViewPool.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "ui/Application.h"
#include "ui/PageResources.h"
#include "ui/WebEngine.h"
#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library
#include "ui/gtk/WebKitContext.h"
#include "ui/gtk/WebKitPageScheme.h"
#include "ui/gtk/WebKitPageScripts.h"

namespace ui::gtk {

namespace {

// A view runs in the shared process for sure once a page of it has come in (WebKit settles a new view's
// process with its first page), or from its start when it was made related to such a view. A view
// related to one whose first page is still on its way may end up in a process of its own.
constexpr const char* kInSharedProcessKey = "vd-in-shared-process";
bool inSharedProcess(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), kInSharedProcessKey) != nullptr;
}

// A view of the pool is taken only once its empty page has loaded: what WebKit says of that load (the
// navigation it asks about among them) never reaches the next engine.
constexpr const char* kReadyKey = "vd-pool-ready";
bool isReady(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kReadyKey) != nullptr; }

bool showsPage(WebKitWebView* view) { return webkit_web_view_get_uri(view) != nullptr; }

// A view of the pool that shows a page kept loaded for the next engine, with nothing of its question left.
constexpr const char* kKeptKey = "vd-pool-kept-page";
// A view whose page is being asked to wait (vdParkPage), or has been given the warm-up page: neither is
// let go for another view's kept page meanwhile.
constexpr const char* kParkingKey = "vd-pool-parking";
// A view that was given the warm-up page and has not kept it since: it is not given it again.
constexpr const char* kWarmTriedKey = "vd-pool-warm-tried";

bool flagged(WebKitWebView* view, const char* key) {
  return g_object_get_data(G_OBJECT(view), key) != nullptr;
}
void flag(WebKitWebView* view, const char* key, bool on) {
  g_object_set_data(G_OBJECT(view), key, on ? view : nullptr);
}
bool showsKeptPage(WebKitWebView* view) { return flagged(view, kKeptKey); }

// Asks the page of a view given back to wait for the next question: true when it is the question
// template and has let go of everything of the question it showed.
constexpr const char* kParkScript = "typeof vdParkPage === 'function' && vdParkPage() === true";

// The view a new page view shares its web process with: a page view that shows a page, or the seed.
// A page of another site is no holder: a navigation of a new view is judged against its holder's page,
// and one from another site to the application's pages would start a web process of its own.
bool showsApplicationPage(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && (std::string_view(uri).starts_with("about:") || PageResources::isPageURL(uri));
}

}  // namespace

struct WebKitViewPool::Parking {
  WebKitViewPool* pool;
  std::weak_ptr<int> alive;  // the pool's
};

// Each handler is disconnected by its function.
struct WebKitViewPool::Handlers {
  // The view's first page has come in: it runs in the shared process.
  static void committed(WebKitWebView* view, WebKitLoadEvent event, gpointer pool) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&committed), pool);
    static_cast<WebKitViewPool*>(pool)->joinedSharedProcess(view);
  }
  // The empty page of a view of the pool has loaded: the view may be taken, and may be given the
  // warm-up page.
  static void emptyPageLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_object_set_data(G_OBJECT(view), kReadyKey, view);
    static_cast<WebKitViewPool*>(self)->warmLater();
  }
  // The warm-up page has loaded (or failed to): it is asked to wait for the first question.
  static void warmUpLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&warmUpLoaded), self);
    auto* pool = static_cast<WebKitViewPool*>(self);
    pool->warming_ = nullptr;
    flag(view, kParkingKey, false);
    if (std::find(pool->pool_.begin(), pool->pool_.end(), view) != pool->pool_.end()) pool->park(view);
  }
};

WebKitViewPool::WebKitViewPool(WebKitContext& context)
    : context_(context), alive_(std::make_shared<int>(0)) {}

WebKitViewPool::~WebKitViewPool() {
  alive_.reset();
  release();
  holder_ = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// The shared process

WebKitWebView* WebKitViewPool::processSeed(bool start) {
  context_.webContext();  // set up before the process starts, so it knows the page scheme
  if (!seed_) {
    // Every other page view is related to this one, or to one related to it, and has its network session.
    seed_ = VD_WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", context_.networkSession(), nullptr));
    g_object_ref_sink(seed_);
    markWhenCommitted(seed_, nullptr);
  }
  // A page starts the process (a view alone does not); laying out a line of Latin and Chinese text
  // has it load the fonts the pages will ask for.
  if (start && !webkit_web_view_get_uri(seed_))
    webkit_web_view_load_html(seed_,
                              "<!DOCTYPE html><meta charset=\"utf-8\"><body>Aa 题目<script>"
                              "document.body.getBoundingClientRect();</script></body>",
                              "about:blank");
  return seed_;
}

WebKitWebView* WebKitViewPool::processHolder() {
  for (WebKitWebView* view : pageViews_)
    if (inSharedProcess(view) && showsApplicationPage(view)) return view;
  // A view alone has no process yet, and a view related to it would start one of its own: the seed's
  // page starts the process first.
  return processSeed(true);
}

void WebKitViewPool::dropSeed() {
  if (!seed_) return;
  webkit_web_view_stop_loading(seed_);
  g_object_unref(seed_);
  seed_ = nullptr;
}

void WebKitViewPool::pageCommitted() { dropSeed(); }

// Marks the view as in the shared process once its first page comes in.
void WebKitViewPool::markWhenCommitted(WebKitWebView* view, WebKitWebView* related) {
  if (related && inSharedProcess(related)) {
    g_object_set_data(G_OBJECT(view), kInSharedProcessKey, view);
    return;
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(&Handlers::committed), this);
}

void WebKitViewPool::joinedSharedProcess(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kInSharedProcessKey, view);
  if (!waitsForProcess_) return;
  waitsForProcess_ = false;
  fillLater();
}

// A page view that goes: the last one that shows a page hands the process to a new seed first.
void WebKitViewPool::pageViewGoing(WebKitWebView* view) {
  pageViews_.erase(std::remove(pageViews_.begin(), pageViews_.end(), view), pageViews_.end());
  if (!showsPage(view) || seed_ || !holdsProcess_) return;
  for (WebKitWebView* other : pageViews_)
    if (showsApplicationPage(other)) return;
  seed_ = VD_WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view, nullptr));
  g_object_ref_sink(seed_);
  markWhenCommitted(seed_, view);
  processSeed(true);
}

// ---------------------------------------------------------------------------------------------------
// Page views

WebKitWebView* WebKitViewPool::newView() {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitPageScripts::install(ucm);
  WebKitWebView* holder = processHolder();
  auto* view = VD_WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", ucm, "related-view", holder, nullptr));
  g_object_unref(ucm);  // the web view holds it
  g_object_ref_sink(view);
  markWhenCommitted(view, holder);
  pageViews_.push_back(view);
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

WebKitWebView* WebKitViewPool::takeView(bool& fromPool, bool& keptPage) {
  // A page kept loaded first, the one given back last: the next question goes into it without a load.
  const auto kept = std::find_if(pool_.rbegin(), pool_.rend(),
                                 [](WebKitWebView* view) { return isReady(view) && showsKeptPage(view); });
  auto ready =
      kept != pool_.rend() ? std::prev(kept.base()) : std::find_if(pool_.begin(), pool_.end(), isReady);
  fromPool = ready != pool_.end();
  keptPage = false;
  if (!fromPool) return newView();
  WebKitWebView* view = *ready;
  keptPage = showsKeptPage(view);
  flag(view, kKeptKey, false);
  pool_.erase(ready);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&Handlers::emptyPageLoaded), this);
  leaveHolder(view);
  return view;
}

bool WebKitViewPool::hasRoom(bool keepsPage) {
  if (!holdsProcess_) return false;
  if (pool_.size() < kPoolSize) return true;
  if (!keepsPage) return false;
  // A page kept loaded saves the next screen a load: a view of the pool with an empty page goes for it.
  const auto empty = std::find_if(pool_.begin(), pool_.end(), [](WebKitWebView* view) {
    return !showsKeptPage(view) && !flagged(view, kParkingKey);
  });
  if (empty == pool_.end()) return false;
  WebKitWebView* view = *empty;
  pool_.erase(empty);
  destroy(view);
  return true;
}

void WebKitViewPool::keep(WebKitWebView* view, bool mayKeepPage) {
  parkInHolder(view);
  pool_.push_back(view);
  if (mayKeepPage) {
    park(view);
  } else {
    showEmptyPage(view);
  }
}

// The view's page is asked to wait for the next question (the question template lets go of its question
// and says so); it shows an empty page instead when it cannot.
void WebKitViewPool::park(WebKitWebView* view) {
  flag(view, kReadyKey, false);
  flag(view, kKeptKey, false);
  flag(view, kParkingKey, true);
  ++parking_;
  webkit_web_view_evaluate_javascript(
      view, kParkScript, -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Parking> parking(static_cast<Parking*>(data));
        auto* view = VD_WEBKIT_WEB_VIEW(object);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
        bool kept = false;
        if (value) {
          g_autofree char* text = jsc_value_to_string(value);
          kept = text && std::string_view(text) == "true";
          g_object_unref(value);
        }
        if (error) g_error_free(error);
        if (!parking->alive.expired()) parking->pool->parked(view, kept);
      },
      new Parking{this, alive_});
}

void WebKitViewPool::parked(WebKitWebView* view, bool kept) {
  --parking_;
  flag(view, kParkingKey, false);
  // The view may have gone meanwhile (the pool emptied): the task held it until now.
  if (std::find(pool_.begin(), pool_.end(), view) == pool_.end()) return;
  if (!kept) {
    showEmptyPage(view);
    return;
  }
  flag(view, kKeptKey, true);
  flag(view, kWarmTriedKey, false);
  flag(view, kReadyKey, true);
  warmLater();
}

void WebKitViewPool::destroy(WebKitWebView* view) {
  webkit_web_view_stop_loading(view);
  pageViewGoing(view);
  if (gtk_widget_get_parent(GTK_WIDGET(view))) gtk_widget_unparent(GTK_WIDGET(view));
  g_object_unref(view);
}

// An empty page of the bundle: what a view in the pool shows. Its scripts, timers, selection and scroll
// went with the page before; the next page of the application is of the same site, so it comes in the
// same web process.
void WebKitViewPool::showEmptyPage(WebKitWebView* view) {
  g_object_set_data(G_OBJECT(view), kReadyKey, nullptr);
  flag(view, kKeptKey, false);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&Handlers::emptyPageLoaded), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Handlers::emptyPageLoaded), this);
  webkit_web_view_load_html(view, "<!DOCTYPE html><meta charset=\"utf-8\">",
                            PageResources::bundleBaseURL().c_str());
}

// Where the pool's views wait while the window is open: a widget of the window that is mapped but never
// seen. A view realized there has its compositor started, and its first pages painted, before a screen
// takes it; without a holder the views wait unparented.
void WebKitViewPool::parkInHolder(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent && parent == holder_) return;
  if (parent) gtk_widget_unparent(widget);
  if (holder_) gtk_overlay_add_overlay(GTK_OVERLAY(holder_), widget);
}

void WebKitViewPool::leaveHolder(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (holder_ && gtk_widget_get_parent(widget) == holder_) gtk_widget_unparent(widget);
}

void WebKitViewPool::setHolder(GtkWidget* holder) {
  if (holder == holder_) return;
  if (holder_)
    for (WebKitWebView* view : pool_) leaveHolder(view);
  holder_ = holder;
  for (WebKitWebView* view : pool_) parkInHolder(view);
}

int WebKitViewPool::readyViews() const {
  return static_cast<int>(std::count_if(pool_.begin(), pool_.end(), isReady));
}

int WebKitViewPool::keptPages() const {
  return static_cast<int>(std::count_if(
      pool_.begin(), pool_.end(), [](WebKitWebView* view) { return isReady(view) && showsKeptPage(view); }));
}

// ---------------------------------------------------------------------------------------------------
// Filling and emptying

// Fills the pool one view at a turn of the main loop (each takes some milliseconds), while the window
// holds the process.
void WebKitViewPool::fillLater() {
  if (fill_ || pool_.size() >= kPoolSize) return;
  fill_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        return static_cast<WebKitViewPool*>(self)->fillOne() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool WebKitViewPool::fillOne() {
  if (!holdsProcess_ || pool_.size() >= kPoolSize) {
    fill_ = 0;
    return false;
  }
  if (!inSharedProcess(processHolder())) {  // on again once a page of the process has come in
    waitsForProcess_ = true;
    fill_ = 0;
    return false;
  }
  WebKitWebView* view = newView();
  showEmptyPage(view);
  parkInHolder(view);
  pool_.push_back(view);
  if (pool_.size() < kPoolSize) return true;
  fill_ = 0;
  return false;
}

void WebKitViewPool::emptyPool() {
  if (fill_) g_source_remove(fill_);
  fill_ = 0;
  if (warmIdle_) g_source_remove(warmIdle_);
  warmIdle_ = 0;
  warming_ = nullptr;
  waitsForProcess_ = false;
  std::vector<WebKitWebView*> views;
  views.swap(pool_);
  for (WebKitWebView* view : views) destroy(view);
}

void WebKitViewPool::prewarm() {
  if (!WebKitLibrary::functions()) return;
  holdsProcess_ = true;
  fillLater();
  askForWarmUpPage();
  for (WebKitWebView* view : pageViews_)
    if (showsApplicationPage(view)) return;  // a page holds the process already
  processSeed(true);
}

void WebKitViewPool::release() {
  holdsProcess_ = false;
  if (!WebKitLibrary::loaded()) return;  // there is no process to let go
  emptyPool();
  dropSeed();
}

// ---------------------------------------------------------------------------------------------------
// The warm-up page

void WebKitViewPool::askForWarmUpPage() {
  const Application* app = Application::current();
  if (warmUpAsked_ || !app || !app->webPageWarmUp()) return;
  const WebEngine::WarmUpBuilder builder = app->webPageWarmUp();
  warmUpAsked_ = true;
  warmUpPending_ = true;
  builder([pool = this, alive = std::weak_ptr<int>(alive_)](std::string html, std::string baseURL) {
    if (alive.expired()) return;
    pool->warmUpPending_ = false;
    if (html.empty()) return;
    pool->warmUpHTML_ = std::move(html);
    pool->warmUpBaseURL_ = std::move(baseURL);
    pool->warmLater();
  });
}

bool WebKitViewPool::warmingUp() const {
  if (warmUpPending_ || warming_ || parking_ > 0) return true;
  if (warmUpHTML_.empty() || !holdsProcess_) return false;
  return std::any_of(pool_.begin(), pool_.end(), [](WebKitWebView* view) {
    return !showsKeptPage(view) && !flagged(view, kWarmTriedKey);
  });
}

// In idle time, one view at a time: each load takes the web process some tens of milliseconds.
void WebKitViewPool::warmLater() {
  if (warmIdle_ || warming_ || warmUpHTML_.empty() || !holdsProcess_) return;
  warmIdle_ = g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer self) -> gboolean {
        auto* pool = static_cast<WebKitViewPool*>(self);
        pool->warmIdle_ = 0;
        pool->warmNext();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// The warm-up page goes into a ready view of the pool with an empty page, which is not taken meanwhile;
// once loaded, the page is asked to wait for the first question (park).
void WebKitViewPool::warmNext() {
  if (warming_ || warmUpHTML_.empty() || !holdsProcess_) return;
  const auto found = std::find_if(pool_.begin(), pool_.end(), [](WebKitWebView* view) {
    return isReady(view) && !showsKeptPage(view) && !flagged(view, kWarmTriedKey);
  });
  if (found == pool_.end()) return;
  WebKitWebView* view = *found;
  warming_ = view;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&Handlers::emptyPageLoaded), this);
  flag(view, kReadyKey, false);
  flag(view, kWarmTriedKey, true);
  flag(view, kParkingKey, true);
  g_signal_connect(view, "load-changed", G_CALLBACK(&Handlers::warmUpLoaded), this);
  const std::string html = WebKitPageScheme::withPolicy(warmUpHTML_);
  GBytes* bytes = g_bytes_new(html.data(), html.size());
  webkit_web_view_load_bytes(view, bytes, "text/html", "UTF-8", warmUpBaseURL_.c_str());
  g_bytes_unref(bytes);
}

}  // namespace ui::gtk
