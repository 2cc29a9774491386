#include "ui/gtk/WebKitLibrary.h"

#include <gmodule.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/runloop/NoDestructor.h"
#include "ui/gtk/WebKitFunctions.h"

#ifndef VD_WEBKIT_SONAME
#define VD_WEBKIT_SONAME "libwebkitgtk-6.0.so.4"
#endif

namespace ui::gtk {

namespace {

enum class Stage { NotStarted, Loading, Loaded, Failed };

struct State {
  std::mutex mutex;
  std::condition_variable ended;
  Stage stage = Stage::NotStarted;
  std::string name = VD_WEBKIT_SONAME;
  std::string failure;
  WebKitFunctions functions;
  std::atomic<const WebKitFunctions*> ready{nullptr};
};

State& state() {
  static rl::NoDestructor<State> s;  // a worker may still be loading at exit
  return *s;
}

// Opens the library and finds every function the engine calls; "" when all is there. The library
// stays loaded for the process's life.
//
// Through GModule, not dlopen itself: GModule takes its lock before the dynamic loader's, both to open
// a library and to look a symbol up (as GTK's builder does on the main thread for the types a template
// names), and libsoup's constructor, run by the loader while it holds its own lock, opens a module
// through GModule. A dlopen of our own would take the two locks the other way round, and a template
// made on the main thread during the load would leave both threads waiting for good. Through GModule,
// that template waits for the load to end instead.
std::string open(const std::string& name, WebKitFunctions& out) {
  GError* error = nullptr;
  GModule* module = g_module_open_full(name.c_str(), G_MODULE_BIND_LOCAL, &error);
  if (!module) {
    std::string why = error && error->message ? error->message : "it does not load";
    if (error) g_error_free(error);
    return why;
  }
  WebKitFunctions found;
  gpointer symbol = nullptr;
#define VD_WEBKIT_FIND(fn)                                  \
  symbol = nullptr;                                         \
  if (!g_module_symbol(module, #fn, &symbol) || !symbol) {  \
    g_module_close(module);                                 \
    return "it has no " #fn;                                \
  }                                                         \
  found.fn = reinterpret_cast<decltype(found.fn)>(symbol);
  VD_WEBKIT_FUNCTIONS(VD_WEBKIT_FIND)
#undef VD_WEBKIT_FIND
  g_module_make_resident(module);
  out = found;
  return {};
}

// The load itself, on whichever thread got to start it; never with the lock held.
void load() {
  State& s = state();
  std::string name;
  {
    std::lock_guard lock(s.mutex);
    name = s.name;
  }
  WebKitFunctions functions;
  const std::string why = open(name, functions);
  {
    std::lock_guard lock(s.mutex);
    if (why.empty()) {
      s.functions = functions;
      s.stage = Stage::Loaded;
      s.ready.store(&s.functions, std::memory_order_release);
    } else {
      s.failure = why;
      s.stage = Stage::Failed;
    }
  }
  s.ended.notify_all();
  if (!why.empty())
    std::fprintf(stderr, "vardo: WebKitGTK (%s) cannot be loaded: %s; the web pages stay blank\n",
                 name.c_str(), why.c_str());
}

}  // namespace

void WebKitLibrary::startLoading() {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (s.stage != Stage::NotStarted) return;
    s.stage = Stage::Loading;
  }
  rl::DispatchQueue::global().async(load);
}

const WebKitFunctions* WebKitLibrary::functions() {
  State& s = state();
  bool loadHere = false;
  {
    std::lock_guard lock(s.mutex);
    if (s.stage == Stage::NotStarted) {
      s.stage = Stage::Loading;
      loadHere = true;
    }
  }
  if (loadHere) load();
  std::unique_lock lock(s.mutex);
  s.ended.wait(lock, [&] { return s.stage == Stage::Loaded || s.stage == Stage::Failed; });
  return s.stage == Stage::Loaded ? &s.functions : nullptr;
}

const WebKitFunctions* WebKitLibrary::loaded() { return state().ready.load(std::memory_order_acquire); }

const WebKitFunctions& WebKitLibrary::calls() {
  const WebKitFunctions* functions = loaded();
  if (!functions) {
    std::fprintf(stderr, "vardo: WebKit was called before its library had loaded\n");
    std::abort();
  }
  return *functions;
}

std::string WebKitLibrary::failure() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.failure;
}

rl::ScopedRestorer WebKitLibrary::setLibraryNameForTesting(std::string name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.stage != Stage::NotStarted) return {};
  std::string previous = std::exchange(s.name, std::move(name));
  return rl::ScopedRestorer([previous = std::move(previous)] {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.stage == Stage::NotStarted) s.name = previous;
  });
}

}  // namespace ui::gtk
