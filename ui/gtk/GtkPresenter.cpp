#include "ui/gtk/GtkPresenter.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/ThreadChecker.h"
#include "ui/Application.h"
#include "ui/FrameTimer.h"
#include "ui/HeadlessWebEngine.h"
#include "ui/Image.h"
#include "ui/KeyboardFocus.h"
#include "ui/Timing.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/detail/PangoText.h"
#include "ui/gtk/AccessibleFocus.h"
#include "ui/gtk/AnimationPresenter.h"
#include "ui/gtk/FileChooserImagePicker.h"
#include "ui/gtk/FocusRing.h"
#include "ui/gtk/GLibRunLoopSource.h"
#include "ui/gtk/InputRouter.h"
#include "ui/gtk/KeyRouter.h"
#include "ui/gtk/MainLoopWatch.h"
#include "ui/gtk/MirrorAccessibility.h"
#include "ui/gtk/MirrorRegistry.h"
#include "ui/gtk/MirrorTree.h"
#include "ui/gtk/WebKitContext.h"
#include "ui/gtk/WebKitEngine.h"
#include "ui/gtk/WebKitLibrary.h"
#include "ui/gtk/WindowStartUp.h"
#include "ui/gtk/X11FramePool.h"

// Last: the X11 headers define macros (Bool, None, Status) the headers above use as names.
#include <gdk/x11/gdkx.h>

namespace ui::gtk {

namespace {

// The peers inherit nothing of GTK's theme that would change what the model lays out.
constexpr const char* kCSS = R"CSS(
window.vd-window { background: black; }
entry.vd-text, entry.vd-text:focus-within { background: none; padding: 0; margin: 0; min-height: 0;
  min-width: 0; border: none; box-shadow: none; outline: none; }
text.vd-text { background: none; padding: 0; margin: 0; min-height: 0; min-width: 0; border: none;
               caret-color: black; color: black; }
text.vd-text > placeholder { color: #b3b3b3; }
text.vd-text selection { background-color: rgba(40, 110, 220, 0.35); }
scrolledwindow.vd-textview, textview.vd-textview, textview.vd-textview text {
  background: none; padding: 0; margin: 0; border: none; min-height: 0; min-width: 0; caret-color: black; }
textview.vd-textview text selection { background-color: rgba(40, 110, 220, 0.35); }
)CSS";

}  // namespace

// Ticks the model's frame timers from the window's frame clock, in its update phase: what they move is
// laid out and painted in the same frame.
struct FrameTicks : FrameTimer::Driver {
  Application* app = nullptr;  // whose frame timers it drives, while attached
  GdkFrameClock* clock = nullptr;
  gulong handler = 0;
  bool updating = false;
  gint64 updateAt = 0;   // the update phase of the frame on its way (0: none)
  double paintCost = 0;  // seconds from the last ticked frame's update to its paint

  void attach(GdkFrameClock* c, Application& shown) {
    app = &shown;
    clock = c;
    handler = g_signal_connect(clock, "update", G_CALLBACK(+[](GdkFrameClock* fc, gpointer self) {
                                 static_cast<FrameTicks*>(self)->update(fc);
                               }),
                               this);
    app->setFrameDriver(this);
  }
  void detach() {
    if (!clock) return;
    app->setFrameDriver(nullptr);
    app = nullptr;
    if (updating) gdk_frame_clock_end_updating(clock);
    updating = false;
    g_signal_handler_disconnect(clock, handler);
    clock = nullptr;
  }
  void wake() override {
    if (clock && !updating) {
      updating = true;
      gdk_frame_clock_begin_updating(clock);
    }
  }
  // After each paint: how long the frame took from its update to its paint (at most a tenth of a second).
  void painted() {
    if (updateAt == 0) return;
    paintCost = std::clamp(static_cast<double>(g_get_monotonic_time() - updateAt) / 1e6, 0.0, 0.1);
    updateAt = 0;
  }
  void update(GdkFrameClock* fc) {
    if (!updating) return;
    // The frame's time is when it will show: now, in its update phase, and the time the last frame
    // took from here to its paint. (GDK's own frame time is smoothed onto the refresh grid and can trail
    // the real time by most of a frame, which would end a movement that much late.)
    updateAt = g_get_monotonic_time();
    FrameTimer::tickFrame(rl::RunLoop::main().now() + paintCost);
    if (!FrameTimer::running() && updating) {
      updating = false;
      gdk_frame_clock_end_updating(fc);
    }
  }
};

struct GtkPresenter::Impl {
  Application& app;
  const std::string applicationId;  // "" for none
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;  // the window's child: the mirrors' root under the focus ring
  std::unique_ptr<GLibRunLoopSource> loopSource;
  std::unique_ptr<MirrorTree> tree;
  std::unique_ptr<InputRouter> input;
  std::unique_ptr<KeyboardFocus> focus;
  std::unique_ptr<KeyRouter> keys;
  std::unique_ptr<FocusRing> ring;
  std::unique_ptr<AccessibleFocus> access;  // GTK's focus where the model's is
  std::unique_ptr<AnimationPresenter> animations;
  std::unique_ptr<X11FramePool> framePool;  // made at the first frame, when the window draws
  GMainLoop* mainLoop = nullptr;
  int status = 0;
  bool open = false;
  guint clockTimer = 0;
  std::vector<guint> sessionSignals;  // endWithSession()'s sources
  long paints = 0;  // frames painted since the window was mapped
  // Once the window has stopped painting for a while (a screen or a move has settled), the heap it
  // freed meanwhile (pages of pictures, layouts and textures it drew) goes back to the system: a second
  // after the last frame, not at the next look of a timer that looks once a second (which left the heap
  // untrimmed for up to a second more).
  static constexpr gint64 kQuietUs = 1'000'000;
  gint64 lastPaint = 0;
  guint trimTimer = 0;
  void paintedNow() {
    lastPaint = g_get_monotonic_time();
    if (!trimTimer) trimTimer = g_timeout_add(kQuietUs / 1000, &Impl::quietCheck, this);
  }
  static gboolean quietCheck(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    const gint64 quiet = g_get_monotonic_time() - impl->lastPaint;
    if (quiet < kQuietUs) {  // painted since: a second after that frame
      const auto left = static_cast<guint>((kQuietUs - quiet) / 1000) + 1;
      impl->trimTimer = g_timeout_add(left, &Impl::quietCheck, impl);
      return G_SOURCE_REMOVE;
    }
    impl->trimTimer = 0;
    rl::DispatchQueue::global().async([] { malloc_trim(0); });  // off the main thread: it walks the heap
    return G_SOURCE_REMOVE;
  }
  guint prewarmIdle = 0;
  // What the window's web engines share: the web context's set-up, the page views and the console.
  std::shared_ptr<WebKitContext> webKit = std::make_shared<WebKitContext>();
  // Held while the window lives: the answer that WebKit has loaded starts the pages' web process only
  // then.
  struct WebKitWanted {
    GtkWidget* pageViewPool = nullptr;  // the window's, where the pooled page views wait
    WebKitContext* webKit = nullptr;
  };
  std::shared_ptr<WebKitWanted> webKitWanted = std::make_shared<WebKitWanted>();
  gulong paintHandler = 0;  // on the window's frame clock
  GdkFrameClock* frameClock = nullptr;
  FrameTicks frameTicks;
  // Keeping the desktop from going idle while the model asks for it (Application::setIdleTimerDisabled).
  GtkApplication* inhibitor = nullptr;
  guint inhibitCookie = 0;

  Impl(Application& a, std::string id) : app(a), applicationId(std::move(id)) {}

  // The desktop is asked through its session services, which live on the session bus: without one there
  // is nobody to ask (and nothing is started to find one), so the flag stays the model's alone.
  void setIdleInhibited(bool inhibit) {
    if (inhibit && inhibitCookie == 0) {
      const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      if (!bus || !*bus) return;
      if (!inhibitor) {
        inhibitor = gtk_application_new(applicationId.empty() ? nullptr : applicationId.c_str(),
                                        G_APPLICATION_NON_UNIQUE);
        if (!g_application_register(G_APPLICATION(inhibitor), nullptr, nullptr)) return;
      }
      inhibitCookie = gtk_application_inhibit(inhibitor, GTK_WINDOW(window), GTK_APPLICATION_INHIBIT_IDLE,
                                              "vardo: keep the screen lit while answering");
    } else if (!inhibit && inhibitCookie != 0) {
      gtk_application_uninhibit(inhibitor, inhibitCookie);
      inhibitCookie = 0;
    }
  }
};

namespace {

// GTK's own widgets in the window (a page's outline) lay their text out in GTK's size of the window's
// faces, which the window's own text does not use: the first page's outline would find that size's
// faces and work out their metrics on the way to the screen. A label with Latin and Chinese text,
// measured once in `holder` (a widget of the window, unseen) while the window is idle, has them ready.
void prepareGtkText(GtkWidget* holder) {
  if (!holder) return;
  GtkWidget* label = gtk_label_new("Aa 1/20、题目 A.选项");
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(holder), label);
  int least = 0, natural = 0;
  gtk_widget_measure(label, GTK_ORIENTATION_HORIZONTAL, -1, &least, &natural, nullptr, nullptr);
  gtk_widget_measure(label, GTK_ORIENTATION_VERTICAL, natural, &least, &natural, nullptr, nullptr);
  gtk_overlay_remove_overlay(GTK_OVERLAY(holder), label);
}

}  // namespace

bool GtkPresenter::canOpenWindow(const std::string& applicationId, std::string* why) {
  if (!applicationId.empty()) g_set_prgname(applicationId.c_str());
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    if (why) *why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  WindowStartUp::keepShaderCacheInOwnFolder();
  if (!gtk_init_check()) {
    if (why)
      *why = std::string("the display cannot be opened (DISPLAY=") + (x11 ? x11 : "") +
             ", WAYLAND_DISPLAY=" + (wayland ? wayland : "") + ")";
    return false;
  }
  return true;
}

GtkPresenter::GtkPresenter(Application& app, std::string applicationId, std::string title)
    : impl_(std::make_unique<Impl>(app, std::move(applicationId))) {
  VD_DCHECK_ON_MAIN_THREAD();
  // The web process starts later and inherits this environment (written already by main()'s start-up:
  // then nothing changes here).
  WindowStartUp::writeEnvironment();
  const std::string& id = impl_->applicationId;
  if (!id.empty() && !g_get_prgname()) g_set_prgname(id.c_str());
  // The names the desktop's accessibility bus gives the application: the program and the name people
  // know it by.
  const core::Bundle& bundle = core::Bundle::main();
  const std::string program = bundle.bundleName().empty() ? "vardo" : bundle.bundleName();
  std::string displayName = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").toString();
  if (displayName.empty()) displayName = program;
  if (title.empty()) title = displayName;
  MirrorAccessibility::nameApplication(program, displayName);
  gtk_init();
#ifndef NDEBUG
  MainLoopWatch::start();  // a main thread that stops turning its loop says where it is
#endif
  MirrorRegistry::registerStandardContents();
  // Pages are WebKit's once its library has loaded (the first web view waits for a load under way);
  // without it they stay blank, and the application goes on.
  app.setWebEngineFactory([webKit = impl_->webKit](WebView& view) -> std::unique_ptr<WebEngine> {
    if (!WebKitLibrary::functions()) return std::make_unique<HeadlessWebEngine>();
    return std::make_unique<WebKitEngine>(webKit, &view);
  });

  // GTK's own widgets in the window (a page's outline for a screen reader) lay their text out in the
  // faces the window's text is drawn in, which the start has loaded: with GTK's default font, a
  // question's characters would make the main thread open another CJK face at the first page.
  const std::string cssText = std::string(kCSS) + "window.vd-window { font-family: \"" +
                              ui::detail::kLatinFamily + "\", \"" + ui::detail::kCJKFamily + "\"; }\n";
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, cssText.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  Window& model = app.keyWindow();
  const Size size = model.bounds().size;
  impl_->window = gtk_window_new();
  g_object_ref_sink(impl_->window);
  gtk_widget_add_css_class(impl_->window, "vd-window");
  gtk_window_set_title(GTK_WINDOW(impl_->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(impl_->window), static_cast<int>(size.width),
                              static_cast<int>(size.height));
  gtk_window_set_resizable(GTK_WINDOW(impl_->window), FALSE);
  if (!id.empty()) {
    // The icons beside the bundle: share/icons of the installed prefix, or of the build tree.
    const std::string icons =
        core::Paths::join(core::Paths::parent(core::Bundle::main().resourcePath()), "icons");
    if (core::Paths::isDirectory(icons))
      gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                     icons.c_str());
    gtk_window_set_default_icon_name(id.c_str());  // the file chooser's too
    gtk_window_set_icon_name(GTK_WINDOW(impl_->window), id.c_str());
  }

  impl_->loopSource = std::make_unique<GLibRunLoopSource>(rl::RunLoop::main());
  impl_->tree = std::make_unique<MirrorTree>(model);
  GtkWidget* root = impl_->tree->root().widget();
  gtk_widget_set_size_request(root, static_cast<int>(size.width), static_cast<int>(size.height));
  // The focus ring lies over the mirrors.
  impl_->focus = std::make_unique<KeyboardFocus>(model);
  impl_->tree->setKeyboardFocus(impl_->focus.get());
  impl_->ring = std::make_unique<FocusRing>(model, *impl_->focus);
  impl_->access = std::make_unique<AccessibleFocus>(impl_->window, *impl_->tree, *impl_->focus);
  impl_->focus->setChangeHandler([ring = impl_->ring.get(), access = impl_->access.get()] {
    ring->redraw();
    access->follow();
  });
  impl_->overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(impl_->overlay), root);
  gtk_overlay_add_overlay(GTK_OVERLAY(impl_->overlay), impl_->ring->widget());
  gtk_widget_set_can_target(impl_->ring->widget(), FALSE);
  // Behind the mirrors, the page views that wait for a screen: mapped, so that they are realized and
  // paint their first pages ahead of the screen that shows them, but drawn at no opacity, never picked,
  // focused or read.
  GtkWidget* pageViewPool = gtk_overlay_new();
  gtk_widget_set_opacity(pageViewPool, 0);
  gtk_widget_set_can_target(pageViewPool, FALSE);
  gtk_widget_set_can_focus(pageViewPool, FALSE);
  gtk_widget_set_focusable(pageViewPool, FALSE);
  gtk_accessible_update_state(GTK_ACCESSIBLE(pageViewPool), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  gtk_overlay_add_overlay(GTK_OVERLAY(impl_->overlay), pageViewPool);
  gtk_widget_insert_after(pageViewPool, impl_->overlay, nullptr);  // first of the children: drawn first
  impl_->webKitWanted->pageViewPool = pageViewPool;
  impl_->webKitWanted->webKit = impl_->webKit.get();
  gtk_window_set_child(GTK_WINDOW(impl_->window), impl_->overlay);
  impl_->input = std::make_unique<InputRouter>(impl_->window, *impl_->tree);
  impl_->input->setPressHook([focus = impl_->focus.get()](std::optional<Point> at) { focus->pointerUsed(at); });
  impl_->keys = std::make_unique<KeyRouter>(impl_->window, *impl_->tree, *impl_->focus);
  impl_->keys->setFocusFollower([access = impl_->access.get()] { access->follow(true); });
  impl_->animations = std::make_unique<AnimationPresenter>(app, *impl_->tree);

  g_signal_connect(impl_->window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                     auto* me = static_cast<GtkPresenter*>(self);
                     // The application ends itself; the terminate handler ends run().
                     me->impl_->app.terminate(0);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(impl_->window, "notify::is-active",
                   G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer self) {
                     auto* me = static_cast<GtkPresenter*>(self);
                     if (gtk_window_is_active(GTK_WINDOW(w))) {
                       me->impl_->app.becomeActive();
                     } else {
                       me->impl_->app.resignActive();
                     }
                   }),
                   this);
  // Bundle pictures are looked up for the scale of the screen the window shows on, again when it moves
  // to a screen of another scale.
  g_signal_connect(impl_->window, "notify::scale-factor", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer) {
                     Image::setScreenScale(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
                     gtk_widget_queue_draw(GTK_WIDGET(w));
                   }),
                   this);
  app.setTerminateHandler([this](int status) { quit(status); });
  app.setIdleInhibitHook([impl = impl_.get()](bool inhibit) { impl->setIdleInhibited(inhibit); });
  // Pictures for the image picker come from the user's files.
  app.setImagePickerService(std::make_shared<FileChooserImagePicker>(GTK_WINDOW(impl_->window)));
  // The status bar's clock.
  impl_->clockTimer = g_timeout_add_seconds(
      20,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<GtkPresenter*>(self);
        gtk_widget_queue_draw(me->impl_->tree->root().widget());
        return G_SOURCE_CONTINUE;
      },
      this);
}

GtkPresenter::~GtkPresenter() {
  impl_->app.setTerminateHandler({});
  impl_->app.setIdleInhibitHook({});
  impl_->setIdleInhibited(false);
  if (impl_->inhibitor) g_object_unref(impl_->inhibitor);
  impl_->app.setImagePickerService(nullptr);
  impl_->frameTicks.detach();
  if (impl_->prewarmIdle) g_source_remove(impl_->prewarmIdle);
  if (impl_->trimTimer) g_source_remove(impl_->trimTimer);
  if (impl_->frameClock && impl_->paintHandler)
    g_signal_handler_disconnect(impl_->frameClock, impl_->paintHandler);
  if (impl_->clockTimer) g_source_remove(impl_->clockTimer);
  for (guint source : impl_->sessionSignals) g_source_remove(source);
  g_signal_handlers_disconnect_by_data(impl_->window, this);
  impl_->animations.reset();
  impl_->framePool.reset();
  impl_->keys.reset();
  impl_->focus->setChangeHandler({});
  impl_->access.reset();
  impl_->input.reset();
  impl_->webKit->pool().release();  // before the page views go, so none hands the process on
  impl_->webKit->pool().setHolder(nullptr);
  // The overlay lets go of the mirrors' root itself: the tree unparents its widgets directly, which
  // would leave the overlay holding a pointer to a root that is gone (the window can outlive this
  // destructor's unparenting by a reference of its own and then dispose the overlay).
  gtk_overlay_set_child(GTK_OVERLAY(impl_->overlay), nullptr);
  gtk_window_set_child(GTK_WINDOW(impl_->window), nullptr);
  impl_->overlay = nullptr;
  impl_->ring.reset();
  impl_->tree->setKeyboardFocus(nullptr);
  impl_->focus.reset();
  impl_->tree.reset();
  gtk_window_destroy(GTK_WINDOW(impl_->window));
  g_object_unref(impl_->window);
  impl_->loopSource.reset();
  if (impl_->mainLoop) g_main_loop_unref(impl_->mainLoop);
  impl_->app.setWebEngineFactory({});
}

void GtkPresenter::show() {
  VD_DCHECK_ON_MAIN_THREAD();
  impl_->open = true;
  MirrorAccessibility::showWindow([this] { gtk_window_present(GTK_WINDOW(impl_->window)); });
  Image::setScreenScale(gtk_widget_get_scale_factor(impl_->window));
  if (!impl_->frameClock) {
    impl_->frameClock = gtk_widget_get_frame_clock(impl_->window);
    if (impl_->frameClock) {
      impl_->paintHandler =
          g_signal_connect(impl_->frameClock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                             auto* impl = static_cast<Impl*>(data);
                             impl->frameTicks.painted();
                             impl->paintedNow();
                             if (!impl->framePool)
                               impl->framePool = std::make_unique<X11FramePool>(impl->window);
                             // Once the first frame is up, WebKit loads on a worker, and then the web
                             // process the pages will share starts.
                             if (++impl->paints == 1)
                               impl->prewarmIdle = g_idle_add_once(
                                   [](gpointer data) {
                                     auto* impl = static_cast<Impl*>(data);
                                     impl->prewarmIdle = 0;
                                     prepareGtkText(impl->webKitWanted->pageViewPool);
                                     WebKitLibrary::whenLoaded<Impl::WebKitWanted>(
                                         impl->webKitWanted, [](Impl::WebKitWanted& wanted, bool loaded) {
                                           if (!loaded) return;
                                           wanted.webKit->pool().setHolder(wanted.pageViewPool);
                                           wanted.webKit->pool().prewarm();
                                         });
                                   },
                                   impl);
                           }),
                           impl_.get());
      impl_->frameTicks.attach(impl_->frameClock, impl_->app);
    }
  }
}

bool GtkPresenter::settle(double seconds) {
  show();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto left = [&] {
    return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
  };
  // Twice: what the first painted frame set off (a relayout, a page's first paint) gets painted too.
  for (int round = 0; round < 2; ++round) {
    // Transitions, alert dismissals and animation completions are the model's own pending work.
    if (!runUntil(
            [this] {
              return !isAnimating() && !FrameTimer::running() && !rl::RunLoop::main().hasPendingWork() &&
                     !nextScheduledTime();
            },
            left()))
      return false;
    if (!paintFrame(left())) return false;
  }
  // A round trip to the display server: the frame's pixels, handed over without waiting, are on the
  // server before a screenshot (another client) asks for them.
  gdk_display_sync(gtk_widget_get_display(impl_->window));
  return true;
}

bool GtkPresenter::paintFrame(double seconds) {
  show();
  const long before = impl_->paints;
  gtk_widget_queue_draw(impl_->tree->root().widget());
  return runUntil([this, before] { return impl_->paints > before; }, seconds);
}

int GtkPresenter::run() {
  VD_DCHECK_ON_MAIN_THREAD();
  show();
  if (!impl_->mainLoop) impl_->mainLoop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(impl_->mainLoop);
  return impl_->status;
}

void GtkPresenter::quit(int status) {
  VD_DCHECK_ON_MAIN_THREAD();
  impl_->status = status;
  impl_->open = false;
  gtk_widget_set_visible(impl_->window, FALSE);
  if (impl_->mainLoop && g_main_loop_is_running(impl_->mainLoop)) g_main_loop_quit(impl_->mainLoop);
}

bool GtkPresenter::isOpen() const { return impl_->open; }

void GtkPresenter::endWithSession() {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!impl_->sessionSignals.empty()) return;
  for (int signal : {SIGTERM, SIGHUP, SIGINT})
    impl_->sessionSignals.push_back(g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<GtkPresenter*>(self)->impl_->app.terminate(0);
          return G_SOURCE_CONTINUE;
        },
        this));
}

void GtkPresenter::raise(const std::string& startupId) {
  VD_DCHECK_ON_MAIN_THREAD();
  if (!impl_->open) return;
  if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(impl_->window), startupId.c_str());
  MirrorAccessibility::showWindow([this] { gtk_window_present(GTK_WINDOW(impl_->window)); });
}

bool GtkPresenter::runUntil(const std::function<bool()>& done, double seconds) {
  VD_DCHECK_ON_MAIN_THREAD();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Wakes at least every 10 ms to look at the deadline.
  const guint wake = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The answer is the one seen: asked again, it could differ (a worker posts work to the main run loop
  // at any moment), and a condition that held would be reported as never reached.
  bool reached = false;
  while (!(reached = done()) && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  MainLoopWatch::left();
  g_source_remove(wake);
  return reached;
}

unsigned long GtkPresenter::x11WindowId() const {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(impl_->window));
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
  return gdk_x11_surface_get_xid(surface);
}

bool GtkPresenter::isAnimating() const { return impl_->animations->isAnimating(); }

KeyboardFocus& GtkPresenter::keyboardFocus() const { return *impl_->focus; }

std::shared_ptr<WebKitContext> GtkPresenter::webKitContext() const { return impl_->webKit; }

bool GtkPresenter::routeKey(unsigned keyval, unsigned modifiers) {
  VD_DCHECK_ON_MAIN_THREAD();
  return impl_->keys->handle(keyval, modifiers);
}

RGBABitmap GtkPresenter::renderContent() {
  VD_DCHECK_ON_MAIN_THREAD();
  RGBABitmap picture;
  GtkWidget* content = impl_->overlay;
  GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(impl_->window));
  const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
  if (!renderer || width <= 0 || height <= 0) return picture;
  GdkPaintable* paintable = gtk_widget_paintable_new(content);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  g_object_unref(paintable);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return picture;
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
  gsk_render_node_unref(node);
  picture.width = gdk_texture_get_width(texture);
  picture.height = gdk_texture_get_height(texture);
  // GDK's default layout: B, G, R, A, premultiplied; the window is opaque, so no colour is divided back.
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(picture.width) * picture.height * 4);
  gdk_texture_download(texture, bgra.data(), static_cast<gsize>(picture.width) * 4);
  g_object_unref(texture);
  picture.rgba.resize(bgra.size());
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    picture.rgba[i] = bgra[i + 2];
    picture.rgba[i + 1] = bgra[i + 1];
    picture.rgba[i + 2] = bgra[i];
    picture.rgba[i + 3] = bgra[i + 3];
  }
  return picture;
}

}  // namespace ui::gtk
