#include "ui/gtk/WebKitPageScripts.h"

#include <webkit/webkit.h>

#include "ui/gtk/WebKitCalls.h"  // after WebKit's header: its calls go through the loaded library

namespace ui::gtk {

namespace {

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
  // A page whose content changes in place (the next question swapped in) reports its new size.
  if (window.ResizeObserver && document.documentElement)
    new ResizeObserver(report).observe(document.documentElement, {box: 'border-box'});
  report();
})();
)JS";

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

void addScript(WebKitUserContentManager* ucm, const char* source, WebKitUserScriptInjectionTime when) {
  WebKitUserScript* script =
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

}  // namespace

void WebKitPageScripts::install(WebKitUserContentManager* ucm) {
  for (const char* name : kHandlers)
    webkit_user_content_manager_register_script_message_handler(ucm, name, nullptr);
  addScript(ucm, kCommandScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  addScript(ucm, kConsoleScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  addScript(ucm, kScrollScript, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
}

}  // namespace ui::gtk
