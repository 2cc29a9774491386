#include "ui/gtk/WebKitEngine.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/PageResources.h"
#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library
#include "ui/gtk/WebKitContext.h"
#include "ui/gtk/WebKitPageScheme.h"
#include "ui/gtk/WebKitPageScripts.h"
#include "ui/gtk/WebKitViewPool.h"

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

void onCommandMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) static_cast<WebKitEngine*>(self)->pageCommand(text);
}

void onConsoleMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) static_cast<WebKitEngine*>(self)->consoleMessage(text);
}

// A URL of the network or the disk (or one that runs script), where the application's pages never go.
constexpr const char* kOutwardSchemes[] = {"http", "https", "ftp",  "ws",        "wss",
                                           "file", "data",  "blob", "javascript"};
bool reachesOut(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  g_autofree char* scheme = g_ascii_strdown(url.c_str(), static_cast<gssize>(colon));
  for (const char* s : kOutwardSchemes)
    if (std::string_view(scheme) == s) return true;
  return false;
}

// The data key under which a page view names the engine that shows it.
constexpr const char* kEngineKey = "vd-engine";

struct Pending {
  std::weak_ptr<int> alive;  // the engine's
  WebKitEngine* engine;
  std::function<void(const std::string&)> done;
  std::string script;  // its beginning, to name it in a report of its failure
};

}  // namespace

WebKitEngine::WebKitEngine(std::shared_ptr<WebKitContext> context, WebView* view)
    : context_(std::move(context)), model_(view), alive_(std::make_shared<int>(0)) {
  if (!WebKitLibrary::functions()) {
    std::fprintf(stderr, "vardo: a WebKit page view without WebKit: %s\n", WebKitLibrary::failure().c_str());
    std::abort();
  }
  context_->webContext();
  view_ = context_->pool().takeView(fromPool_, tookOver_);
  setUpView();
}

void WebKitEngine::setUpView() {
  // A view from the pool shows an empty page, or the question template kept loaded with nothing of a
  // question in it (WebKitViewPool::keep); the signals and zoom of the engine before went when it was
  // given back; its user scripts and message handlers are every engine's (WebKitPageScripts).
  webkit_web_view_set_zoom_level(view_, 1.0);
  g_object_set_data(G_OBJECT(view_), kEngineKey, this);
  if (tookOver_) {
    // The page is the application's; its commands count once the page has heard from this engine (a
    // command the page sent for the engine before may still be on its way), and its room for the bars
    // is set again at its next report.
    sandboxed_ = true;
    commandsOpen_ = false;
    paddedTop_ = -1;
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  addMessageHandler(WebKitPageScripts::kScrollHandler, G_CALLBACK(onScrollMessage));
  addMessageHandler(WebKitPageScripts::kConsoleHandler, G_CALLBACK(onConsoleMessage));
  addMessageHandler(WebKitPageScripts::kCommandHandler, G_CALLBACK(onCommandMessage));
}

void WebKitEngine::releaseView() {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  g_object_set_data(G_OBJECT(view_), kEngineKey, nullptr);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (ucm) g_signal_handlers_disconnect_by_data(ucm, this);
  // A page of HTML the engine loaded (the question template among them), or the one it took over, that
  // has loaded may stay loaded for the next engine; the pool asks the page itself.
  const bool loading = webkit_web_view_is_loading(view_);
  const bool mayKeepPage = !loading && !failed_ && ((tookOver_ && !loaded_) || (htmlShown_ && loaded_));
  if (loading) webkit_web_view_stop_loading(view_);
  // A view that showed the application's pages goes back to the pool while the window holds the
  // process (one that went to a page of another site may have a web process of its own: it goes).
  WebKitViewPool& pool = context_->pool();
  if (!wentToOtherSite_ && ucm && pool.hasRoom(mayKeepPage)) {
    webkit_web_view_set_zoom_level(view_, 1.0);
    pool.keep(view_, mayKeepPage);
  } else {
    pool.destroy(view_);
  }
  view_ = nullptr;
}

WebKitEngine::~WebKitEngine() {
  alive_.reset();
  releaseView();
}

WebKitEngine* WebKitEngine::showing(WebKitWebView* view) {
  return view ? static_cast<WebKitEngine*>(g_object_get_data(G_OBJECT(view), kEngineKey)) : nullptr;
}

std::string WebKitEngine::pageImageDirectory() const { return model_ ? model_->pageImageDirectory() : ""; }

GtkWidget* WebKitEngine::widget() const {
  widgetShown_ = true;
  return GTK_WIDGET(view_);
}

void WebKitEngine::addMessageHandler(const char* name, GCallback handler) {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  g_signal_connect(ucm, (std::string("script-message-received::") + name).c_str(), handler, this);
}

void WebKitEngine::loadHTML(const std::string& html, const std::optional<std::string>& baseURL) {
  loaded_ = true;
  htmlShown_ = true;
  commandsOpen_ = true;
  failed_ = false;
  paddedTop_ = 0;  // a new page has no padding yet
  htmlNavigationURL_ = baseURL.value_or("about:blank");
  ++ownLoadsPending_;
  sandboxed_ = true;
  const std::string page = WebKitPageScheme::withPolicy(html);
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
    view_ = context_->pool().newView();
    fromPool_ = false;
    tookOver_ = false;
    setUpView();
  }
  loaded_ = true;
  htmlShown_ = false;
  commandsOpen_ = true;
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
  auto* pending = new Pending{alive_, this, std::move(done), script.substr(0, 80)};
  // A page taken over from the pool gets its room for the bars with the first script that reaches it
  // (the next question swapped in, as a rule), so that the page is laid out and painted once with it;
  // left to the page's first report, it was laid out and painted a second time during the open.
  std::string padded;
  if (tookOver_ && !loaded_ && paddedTop_ < 0 && model_) {
    paddedTop_ = model_->scrollView().contentInset().top;
    padded = paddingScript(paddedTop_) + script;
  }
  const std::string& text = padded.empty() ? script : padded;
  webkit_web_view_evaluate_javascript(
      view_, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr,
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
            p->engine->consoleMessage(std::string("error\n") + error->message + " (in: " + p->script + ")");
          g_error_free(error);
        }
        if (p->alive.expired()) return;
        // The page has run a script of this engine: what it sends from now on is for this engine.
        p->engine->commandsOpen_ = true;
        if (p->done) p->done(text);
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
  if (!sandboxed_ || !commandsOpen_ || address.size() > kMaxCommandBytes) return;
  // A command is no page to go to: where the web view would let it load, nothing loads.
  (void)offerNavigation(address, WebViewNavigationType::LinkClicked);
}

void WebKitEngine::loadChanged(int event) {
  if (event == WEBKIT_LOAD_STARTED) {
    ++documentLoads_;
    failed_ = false;
    reportStarted();
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    context_->pool().pageCommitted();  // this page holds the web process now
  } else if (event == WEBKIT_LOAD_FINISHED && !failed_) {
    reportFinished();  // WebKit also says FINISHED after a failure: that one is not reported
  }
}

void WebKitEngine::loadFailed(const std::string& message, bool cancelled) {
  failed_ = true;
  reportFailed({kWebViewErrorDomain, cancelled ? kWebViewErrorCancelled : kWebViewErrorLoadFailed, message});
}

void WebKitEngine::consoleMessage(const std::string& report) const { context_->consoleMessage(report); }

std::string WebKitEngine::paddingScript(double top) {
  return "document.documentElement.style.paddingTop = '" + std::to_string(static_cast<int>(top)) + "px';";
}

void WebKitEngine::pageScrolled(const std::string& report) {
  double x = 0, y = 0, w = 0, h = 0;
  if (std::sscanf(report.c_str(), "%lf,%lf,%lf,%lf", &x, &y, &w, &h) != 4) return;
  const double top = model_ ? model_->scrollView().contentInset().top : 0;
  if (top != paddedTop_) {
    // Room above the page for the inset; the page reports again once it is laid out anew.
    paddedTop_ = top;
    evaluate(paddingScript(top) + "window.scrollTo(0, 0);", nullptr);
    return;
  }
  reportScrolled({x, y - top}, {w, std::max(0.0, h - top)});
}

}  // namespace ui::gtk
