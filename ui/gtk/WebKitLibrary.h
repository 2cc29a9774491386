#pragma once
// ui::gtk::WebKitLibrary: WebKitGTK, loaded when the window first wants web pages rather than at the
// process's start. The library and what it brings (JavaScriptCore, libsoup, GStreamer, ICU and some
// ninety more) take longer to load and relocate than the rest of the application together, and the
// window draws its first screen without them: the window starts the load on a worker once its first
// frame is up (ui/gtk/GtkPresenter.cpp), and the first web view, normally made well after that, finds
// it done. The library is opened through GModule (ui/gtk/WebKitLibrary.cpp says why): a template GTK
// makes on the main thread while the load runs waits for the load to end rather than for ever.
//
// - startLoading() starts the load on a worker of the global queue; once per process.
// - functions() gives the loaded functions, loading the library on the calling thread if nobody
//   started the load, or waiting for a load under way (the only wait: a web view made before the load
//   has ended); nullptr when the library cannot be loaded or lacks a function the engine calls.
// - loaded() gives them without waiting: nullptr until the load has ended well.
// - whenLoaded() answers on the caller's run loop once the load has ended (starting it if needed),
//   with whether it loaded, while its owner lives (rl::postTaskAndReply).
// A failed load is final for the process: it is said once on standard error ("vardo: WebKitGTK ...
// cannot be loaded: REASON"), failure() keeps the reason, and the window shows pages blank
// (HeadlessWebEngine) rather than not at all.

#include <functional>
#include <memory>
#include <string>

#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/ScopedRestorer.h"
#include "platform/runloop/TaskAndReply.h"

namespace ui::gtk {

struct WebKitFunctions;

class WebKitLibrary {
 public:
  static void startLoading();
  static const WebKitFunctions* functions();
  static const WebKitFunctions* loaded();
  template <class Owner>
  static void whenLoaded(std::weak_ptr<Owner> owner, std::function<void(Owner&, bool loaded)> done) {
    startLoading();
    rl::postTaskAndReply(
        rl::DispatchQueue::global(), std::move(owner), [] { return functions() != nullptr; },
        [done = std::move(done)](Owner& self, bool ok) { done(self, ok); });
  }
  // The loaded functions, for the engine's calls (ui/gtk/WebKitCalls.h): only once functions() or
  // loaded() has answered with them; the process stops with a message otherwise.
  static const WebKitFunctions& calls();
  // Why the load failed ("" while it has not failed).
  static std::string failure();
  // For tests, before anything has loaded it: the file to load instead, until the restorer goes (a
  // library loaded meanwhile stays loaded).
  [[nodiscard]] static rl::ScopedRestorer setLibraryNameForTesting(std::string name);
};

}  // namespace ui::gtk
