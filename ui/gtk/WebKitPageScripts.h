#pragma once
// ui::gtk::WebKitPageScripts: the user scripts and script message handlers of every page view, put on its
// user content manager when the view is made (WebKitViewPool::newView), for good: every engine that shows
// the view uses the same, and a page kept loaded in a view of the pool, or loaded into it before any
// engine took it (the warm-up page), reaches the engine that takes the view through them.
//
// - "vdcommand": vdCommand(address), the page's one way to native code, given before the page's markup
//   is read; markup can neither replace nor call it.
// - "vdconsole": the page's console output, its uncaught errors, what the page policy blocked
//   ("level\ntext"); the links of the application's pages that lead to the network or the disk are
//   stopped in the page.
// - "vdscroll": the page's scroll position and size ("x,y,width,height"), at each scroll, at its load and
//   whenever its size changes.
// Messages go to whoever connects to the manager's "script-message-received::NAME" (the engine of the
// time); with nobody connected they are dropped.

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace ui::gtk {

struct WebKitPageScripts {
  static constexpr const char* kCommandHandler = "vdcommand";
  static constexpr const char* kConsoleHandler = "vdconsole";
  static constexpr const char* kScrollHandler = "vdscroll";
  static constexpr const char* kHandlers[] = {kCommandHandler, kConsoleHandler, kScrollHandler};

  static void install(WebKitUserContentManager* ucm);
};

}  // namespace ui::gtk
