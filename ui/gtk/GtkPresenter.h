#pragma once
// ui::gtk::GtkPresenter: the application's window. It shows the headless model of one ui::Application
// in a phone-sized GTK 4 window (the model window's size in points, one point a pixel, not resizable):
// one mirror widget per model view in the model's z-order (ui/gtk/Mirror.h), text fields and web views
// as native peers inside their mirrors, pointer input through the model's own hit testing
// (InputRouter), keys through the model's keyboard focus (KeyRouter, with the focus ring of FocusRing
// over the mirrors), the model's animations played from the animation log (AnimationPresenter), and GLib's
// main loop driving the main run loop (GLibRunLoopSource).
//
// Names: the window takes its identity (X11 class, Wayland app id) from the program name, the application
// id, as it is first shown; GTK names the application on the accessibility bus by the program name too,
// so from then on the program name is the name people know it by (MirrorAccessibility::nameApplication).
//
// Life cycle: the window becoming the active one makes the application active, losing it makes it
// resign; closing the window terminates the application (Application::terminate(0): willTerminate,
// then the terminate handler the presenter installs, which ends run()).
//
// Start: main() has tuned the heap and written the window's environment (ui/gtk/WindowStartUp.h);
// canOpenWindow() says whether a display can be opened (and why not); the constructor installs
// the WebKit engine for every web view made afterwards, the standard mirror contents and the file chooser
// as the image picker's service (ui/gtk/FileChooserImagePicker.h); run() shows the
// window and runs until it closes or the application terminates. Main thread only (checked).
//
// Rendering: GTK's GL renderer where the system has a graphics processor, its cairo renderer where GL
// would be Mesa's software rasteriser (no GPU device, or LIBGL_ALWAYS_SOFTWARE); GSK_RENDERER names
// another. The mirrors hand their cairo pictures over as textures they own (ui/gtk/PictureTexture.h).
// Frames: the window's frame clock drives the model's frame timers (ui/FrameTimer.h) in its update phase.
//
// WebKit as root: its web process sandbox cannot start under root, so the presenter turns it off
// (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1) for that case only.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Application;
class KeyboardFocus;
struct RGBABitmap;
}  // namespace ui

namespace ui::gtk {

class WebKitContext;

class GtkPresenter {
 public:
  // The application id (reverse DNS) is the program name GTK gives the window (its X11 class, its Wayland
  // app id), the id of the GApplication the presenter registers with the desktop, and the window's icon
  // name, looked up in the icon theme and in the icons folder beside the bundle (share/icons, in the
  // build tree and in an installed prefix alike). Empty: the program keeps GLib's name, the window the
  // theme's icon.

  // Names the program `applicationId` (when it is not empty) and initialises GTK when a display is
  // there; false with the reason otherwise (no DISPLAY or WAYLAND_DISPLAY, or GTK could not open it).
  static bool canOpenWindow(const std::string& applicationId, std::string* why = nullptr);

  // The window of `app` under `applicationId` (the program is named so here unless it has a name
  // already: canOpenWindow gave it). Its title: `title`, or the name people know the application by (the
  // bundle's display name, as the desktop entry names it).
  explicit GtkPresenter(Application& app, std::string applicationId = {}, std::string title = {});
  ~GtkPresenter();
  GtkPresenter(const GtkPresenter&) = delete;
  GtkPresenter& operator=(const GtkPresenter&) = delete;

  // Puts the window on screen (run() does it too).
  void show();
  // Shows the window and runs the main loop until the window closes or the application terminates;
  // returns the exit status.
  int run();
  // Ends run() with `status`.
  void quit(int status);
  bool isOpen() const;
  // Brings the window to the front, as the desktop's activation asks (`startupId`: its startup
  // notification id or activation token, may be empty).
  void raise(const std::string& startupId);
  // The end of the desktop session the window runs in (SIGTERM at a logout, SIGHUP as its terminal
  // closes, SIGINT) ends the application as closing the window does. The executable asks for it; the
  // tests leave those signals to their runner.
  void endWithSession();

  // For tests and tools: runs the main loop until done() holds or `seconds` of real time pass; returns
  // done(). The window's X11 id (0 on other backends). Whether animations are playing.
  bool runUntil(const std::function<bool()>& done, double seconds);
  unsigned long x11WindowId() const;
  bool isAnimating() const;
  // The window's keyboard focus (keys, the focus ring).
  KeyboardFocus& keyboardFocus() const;
  // What the window's web engines share: its pages' console listener, its pool of page views.
  std::shared_ptr<WebKitContext> webKitContext() const;
  // For tests and tools where the display takes no input from them and cannot be read back (Wayland):
  // a key as the window's key router takes it (true when it stopped there, false when the router leaves
  // it to GTK), and the window's content as GTK draws it, through the window's own renderer.
  bool routeKey(unsigned keyval, unsigned modifiers);
  RGBABitmap renderContent();
  // Shows the window if needed and runs the main loop until nothing is left to do (no posted work, no
  // screen transition, alert dismissal or animation on its way) and what the model holds has been
  // painted; false when that takes over `seconds`.
  bool settle(double seconds = 10);
  // Runs the main loop until the window has painted a frame asked for now: what the model holds now is
  // laid out and drawn, so GTK picks the widget the model hit-tests (real input for a test or tool goes
  // where a person would see it); false when no frame comes within `seconds`.
  bool paintFrame(double seconds = 10);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::gtk
