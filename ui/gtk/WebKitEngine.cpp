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

void onConsoleMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  g_autofree char* text = jsc_value_to_string(value);
  if (text) static_cast<WebKitEngine*>(self)->consoleMessage(text);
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
  view_ = context_->pool().takeView(fromPool_);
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
  WebKitViewPool& pool = context_->pool();
  if (!wentToOtherSite_ && ucm && pool.hasRoom()) {
    webkit_user_content_manager_remove_all_scripts(ucm);
    for (const std::string& name : handlers)
      webkit_user_content_manager_unregister_script_message_handler(ucm, name.c_str(), nullptr);
    webkit_web_view_set_zoom_level(view_, 1.0);
    pool.keep(view_);
  } else {
    pool.destroy(view_);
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
  auto* pending = new Pending{alive_, this, std::move(done), script.substr(0, 80)};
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
            p->engine->consoleMessage(std::string("error\n") + error->message + " (in: " + p->script + ")");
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
