// WebKit is loaded when the window wants pages, not at the process's start: the window paints its
// first frame without it, then loads it on a worker and starts the pages' web process; a WebKit that
// cannot be loaded leaves the pages blank and the application running. A program of its own: whether
// WebKit is mapped says something only in a process where nothing has asked for it yet. Also the renderer
// the first frame is drawn with.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/ui/gtk/WindowSession.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/gtk/WebKitEngine.h"
#include "ui/gtk/WebKitLibrary.h"

using gtktest::WindowSession;

namespace {

// Whether this process has WebKit's library mapped.
bool webKitMapped() {
  std::ifstream in("/proc/self/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find("libwebkitgtk-") != std::string::npos;
}

GtkWidget* shownToplevel() {
  GtkWidget* found = nullptr;
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
    if (gtk_widget_get_visible(w)) found = w;
    g_object_unref(w);
  }
  return found;
}

struct PageWatch : ui::WebViewDelegate {
  int finished = 0;
  int failed = 0;
  void webViewDidFinishLoad(ui::WebView&) override { ++finished; }
  void didFailLoadWithError(ui::WebView&, const core::Error&) override { ++failed; }
};

// A web view on the window's screen, loading a page.
std::shared_ptr<ui::WebView> pageOn(WindowSession& s, const std::shared_ptr<PageWatch>& watch) {
  auto screen = std::make_shared<ui::ViewController>();
  s.app().keyWindow().setRootViewController(screen);
  auto web = std::make_shared<ui::WebView>(ui::Rect(0, 64, 320, 300));
  web->setDelegate(watch);
  screen->view().addSubview(web);
  web->loadHTMLString("<!DOCTYPE html><p>题目</p>", std::nullopt);
  return web;
}

// Death tests run first, while nothing in this process has touched WebKit or opened the window: the
// child that tries a library that is not there starts from the state a fresh start has.
TEST(WebKitLibraryDeathTest, WithoutWebKitThePagesStayBlankAndTheApplicationGoesOn) {
  ASSERT_FALSE(webKitMapped());
  EXPECT_EXIT(
      {
        const auto missing = ui::gtk::WebKitLibrary::setLibraryNameForTesting("libvd-no-such-webkit.so.4");
        WindowSession s;
        s.open();
        auto watch = std::make_shared<PageWatch>();
        auto web = pageOn(s, watch);
        const bool ended = s.waitFor([&] { return watch->finished + watch->failed > 0; });
        // The page view is a blank one (no WebKit view as its peer), and the window still paints.
        const bool blank = dynamic_cast<ui::gtk::WebKitEngine*>(&web->engine()) == nullptr;
        const bool named =
            ui::gtk::WebKitLibrary::failure().find("libvd-no-such-webkit") != std::string::npos;
        const bool paints = s.settle();
        std::fprintf(stderr, "ended %d finished %d blank %d named %d loaded %d paints %d\n", ended,
                     watch->finished, blank, named, ui::gtk::WebKitLibrary::loaded() != nullptr, paints);
        std::_Exit(ended && watch->finished == 1 && blank && named && !ui::gtk::WebKitLibrary::loaded() &&
                           paints
                       ? 0
                       : 1);
      },
      testing::ExitedWithCode(0),
      "WebKitGTK \\(libvd-no-such-webkit.so.4\\) cannot be loaded: .*the web pages stay blank");
}

// The window makes templated widgets (a text field's menu, a dialog, a popover) whenever the person asks
// for one, and the first of each kind looks up types by name in the process's symbols, under GModule's
// lock, as the builder here does for a type nobody has registered. WebKit's libraries run constructors of
// their own that take the same lock while the library loads: the load and the main thread must not wait
// on each other. A child of its own, so that the load under test is this process's first.
TEST(WebKitLibraryDeathTest, TemplatesMadeWhileWebKitLoadsDoNotStopTheMainThread) {
  ASSERT_FALSE(webKitMapped());
  EXPECT_EXIT(
      {
        gtk_init();
        // A load that never ends ends the child, with a message, rather than the whole test program.
        std::thread([] {
          for (int i = 0; i < 600 && !ui::gtk::WebKitLibrary::loaded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (ui::gtk::WebKitLibrary::loaded()) return;
          std::fprintf(stderr, "WebKit's load and the main thread are waiting on each other\n");
          std::_Exit(3);
        }).detach();
        ui::gtk::WebKitLibrary::startLoading();
        int made = 0;
        while (!ui::gtk::WebKitLibrary::loaded() && ui::gtk::WebKitLibrary::failure().empty()) {
          GtkBuilder* builder = gtk_builder_new();
          GError* error = nullptr;
          gtk_builder_add_from_string(builder, "<interface><object class=\"VdNotRegistered\"/></interface>", -1,
                                      &error);
          if (error) g_error_free(error);
          g_object_unref(builder);
          ++made;
        }
        std::fprintf(stderr, "made %d while loading; loaded %d\n", made, ui::gtk::WebKitLibrary::loaded() != nullptr);
        std::_Exit(made > 0 && ui::gtk::WebKitLibrary::loaded() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Where GL would be Mesa's software rasteriser the window draws with GTK's cairo renderer (GL's shader
// compiles would hold up its first frame and keep tens of megabytes); a renderer the person named stands.
// Each case in a child of its own: the renderer is chosen once, as the process first opens the window.
TEST(WindowRendererDeathTest, SoftwareGLGivesCairoAndANamedRendererStands) {
  struct Case {
    const char* named;  // GSK_RENDERER, or nullptr for none
    const char* expected;
  };
  for (const Case& c : {Case{nullptr, "GskCairoRenderer"}, Case{"gl", "GskGLRenderer"}}) {
    SCOPED_TRACE(c.named ? c.named : "none named");
    EXPECT_EXIT(
        {
          setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
          if (c.named)
            setenv("GSK_RENDERER", c.named, 1);
          else
            unsetenv("GSK_RENDERER");
          WindowSession s;
          s.open();
          GtkWidget* toplevel = shownToplevel();
          GskRenderer* renderer = toplevel ? gtk_native_get_renderer(GTK_NATIVE(toplevel)) : nullptr;
          const std::string type = renderer ? G_OBJECT_TYPE_NAME(renderer) : "none";
          std::fprintf(stderr, "renderer %s\n", type.c_str());
          std::_Exit(type == c.expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

TEST(WebKitLibraryWindow, TheFirstFrameComesWithoutWebKitWhichLoadsOnceItIsUp) {
  ASSERT_FALSE(webKitMapped()) << "the program loaded WebKit at its start";
  WindowSession s;
  s.presenter().show();
  GtkWidget* toplevel = shownToplevel();
  ASSERT_NE(toplevel, nullptr);
  struct FirstFrame {
    bool painted = false;
    bool webKitThen = false;
  } first;
  const gulong handler = g_signal_connect(gtk_widget_get_frame_clock(toplevel), "after-paint",
                                          G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                            auto* f = static_cast<FirstFrame*>(data);
                                            if (f->painted) return;
                                            f->painted = true;
                                            f->webKitThen = webKitMapped();
                                          }),
                                          &first);
  ASSERT_TRUE(s.waitFor([&] { return first.painted; }));
  g_signal_handler_disconnect(gtk_widget_get_frame_clock(toplevel), handler);
  EXPECT_FALSE(first.webKitThen) << "WebKit was loaded before the first frame";
  // Then it loads by itself, with no page asked for yet, and a page is WebKit's and comes in.
  ASSERT_TRUE(s.waitFor([] { return ui::gtk::WebKitLibrary::loaded() != nullptr; }))
      << ui::gtk::WebKitLibrary::failure();
  EXPECT_TRUE(webKitMapped());
  auto watch = std::make_shared<PageWatch>();
  auto web = pageOn(s, watch);
  EXPECT_NE(dynamic_cast<ui::gtk::WebKitEngine*>(&web->engine()), nullptr);
  EXPECT_TRUE(s.waitFor([&] { return watch->finished > 0; }));
  EXPECT_EQ(watch->failed, 0);
}

}  // namespace
