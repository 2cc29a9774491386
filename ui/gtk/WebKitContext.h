#pragma once
// ui::gtk::WebKitContext: what the window's web engines share. The presenter makes one with the window
// and hands it to every engine it makes (ui/gtk/WebKitEngine.h); each engine keeps it while it lives,
// since a page view may outlive the window.
//
// - WebKit's web context, set up for the application's pages on first use (webContext()): the "vdbundle"
//   scheme (WebKitPageScheme), the "document browser" cache model (the bundle's style sheet, script and
//   images stay in the memory cache between pages), and one network session whose caches, site data and
//   local storage go under the application's own folders, never under WebKit's default ones of the
//   desktop. WebKit's web context lives as long as the process and keeps these for it: a later window
//   finds them set up.
// - The page views and the web process they share (pool(), WebKitViewPool).
// - The console listener of the pages: what a page writes to its console and the errors it does not
//   catch, and the errors of the scripts the application evaluates, reported by the engines
//   (consoleMessage); without a listener, errors go to standard error.
//
// Making a context touches no WebKit: it is loaded when the window first wants pages. Main thread.

#include <functional>
#include <string>

#include "ui/gtk/WebKitViewPool.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace ui::gtk {

class WebKitContext {
 public:
  struct ConsoleMessage {
    std::string level;  // "log", "info", "warn", "error"; uncaught errors are "error"
    std::string text;   // for an uncaught error: its message, then " (source:line)" when known
  };
  using ConsoleListener = std::function<void(const ConsoleMessage& message)>;

  WebKitContext();
  ~WebKitContext();
  WebKitContext(const WebKitContext&) = delete;
  WebKitContext& operator=(const WebKitContext&) = delete;

  // WebKit's web context, set up for the pages (once WebKit has loaded).
  WebKitWebContext* webContext();
  // The network session of every page view (the seed's, which the others share).
  WebKitNetworkSession* networkSession();
  WebKitViewPool& pool() { return pool_; }

  // One listener for every page of the window; an empty one restores the default.
  void setConsoleListener(ConsoleListener listener) { consoleListener_ = std::move(listener); }
  // A report of a page, "level\ntext".
  void consoleMessage(const std::string& report) const;

 private:
  WebKitWebContext* webContext_ = nullptr;
  ConsoleListener consoleListener_;
  WebKitViewPool pool_;
};

}  // namespace ui::gtk
