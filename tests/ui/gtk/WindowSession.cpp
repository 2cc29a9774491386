#include "tests/ui/gtk/WindowSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include <gdk/gdk.h>
#include <unistd.h>

#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "ui/PangoTextMeasurer.h"
#include "ui/PixbufCodec.h"
#include "ui/TextField.h"
#include "ui/TextMeasurer.h"
#include "ui/TextView.h"
#include "ui/Window.h"
#include "ui/gtk/WindowStartUp.h"

namespace gtktest {

namespace {

std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

void run(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void keepShot(const Shot& shot, const std::string& name) {
  const char* dir = std::getenv("VD_GTK_SHOTS");
  if (!dir || !*dir) return;
  if (auto png = ui::PixbufCodec::encode(shot.pixels, "png"))
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary) << *png;
}

int channel(std::uint32_t rgba, int which) { return static_cast<int>((rgba >> (24 - 8 * which)) & 0xFF); }

bool near(std::uint32_t a, std::uint32_t b, int margin) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(channel(a, i) - channel(b, i)) > margin) return false;
  }
  return true;
}

double luminance(std::uint32_t rgba) {
  return (0.299 * channel(rgba, 0) + 0.587 * channel(rgba, 1) + 0.114 * channel(rgba, 2)) / 255;
}

std::uint32_t Shot::at(ui::Point p) const {
  return pixels.pixel(static_cast<int>(p.x), static_cast<int>(p.y));
}

int Shot::inkIn(ui::Rect rect, std::uint32_t background, int margin) const {
  int ink = 0;
  for (int y = static_cast<int>(rect.minY()); y < static_cast<int>(rect.maxY()); ++y)
    for (int x = static_cast<int>(rect.minX()); x < static_cast<int>(rect.maxX()); ++x)
      if (!near(pixels.pixel(x, y), background, margin)) ++ink;
  return ink;
}

WindowSession::WindowSession() {
  rl::RunLoop::setMainThread();
  rl::RunLoop::main().clear();
  rl::RunLoop::main().setClock(rl::Clock::real());
  // As the application's start does (once a process): the window's environment set first, then the
  // fonts made ready on a worker while the window is made; the first text the window lays out takes them
  // over.
  ui::gtk::WindowStartUp::writeEnvironment();
  ui::PangoTextMeasurer::startLoadingFonts();
  ui::TextMeasurer::setCurrent(std::make_shared<ui::PangoTextMeasurer>());
  app_ = std::make_unique<ui::Application>();
  presenter_ = std::make_unique<ui::gtk::GtkPresenter>(*app_);
}

WindowSession::~WindowSession() {
  presenter_.reset();
  app_.reset();
  rl::RunLoop::main().clear();
  ui::TextMeasurer::setCurrent(nullptr);
}

bool WindowSession::onWayland() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  return wayland && *wayland && !(x11 && *x11);
}

void WindowSession::open() {
  presenter_->show();
  ASSERT_TRUE(settle()) << "the window was not painted";
  if (onWayland()) return;
  window_ = std::to_string(presenter_->x11WindowId());
  ASSERT_NE(window_, "0");
  // The keyboard goes to this window (Xvfb runs no window manager to give it the focus).
  run("xdotool windowfocus --sync " + window_);
  settle();
}

bool WindowSession::waitFor(const std::function<bool()>& done, double seconds) {
  return presenter_->runUntil(done, seconds);
}

Shot WindowSession::shot() {
  settle();
  return shotAsShown();
}

Shot WindowSession::shotAsShown() {
  Shot s;
  if (onWayland()) {
    s.pixels = presenter_->renderContent();
    return s;
  }
  const std::string png = capture("import -window " + window_ + " png:-");
  auto image = ui::Image::decoded(png);
  if (image && image->bitmap()) s.pixels = *image->bitmap();
  return s;
}

void WindowSession::click(ui::Point p) {
  if (onWayland()) {
    touch(p, p, 0);
    return;
  }
  // A person clicks what the window shows: a change the test has just made (a view added, a page
  // swapped in) is laid out first, or GTK would pick by the widgets' places before it.
  EXPECT_TRUE(presenter_->paintFrame(kHangSeconds)) << "the window painted no frame";
  const std::string command = "xdotool mousemove --window " + window_ + " " +
                              std::to_string(static_cast<int>(p.x)) + " " +
                              std::to_string(static_cast<int>(p.y)) + " click 1";
  run(command);
}

void WindowSession::drag(ui::Point from, ui::Point to) {
  if (onWayland()) {
    touch(from, to, 8);
    return;
  }
  auto at = [&](ui::Point p) {
    return "mousemove --window " + window_ + " " + std::to_string(static_cast<int>(p.x)) + " " +
           std::to_string(static_cast<int>(p.y));
  };
  EXPECT_TRUE(presenter_->paintFrame(kHangSeconds)) << "the window painted no frame";
  std::string command = "xdotool " + at(from) + " mousedown 1";
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    command += " " + at({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}) + " sleep 0.02";
  }
  command += " mouseup 1";
  runBeside(command);
}

// xdotool types a character the keyboard map lacks by binding it to a spare key for a moment: the window
// must read that key while the binding holds, so it runs beside xdotool (GtkTestMain gives the Chinese
// characters the tests type keys of their own).
void WindowSession::type(const std::string& text) {
  if (!onWayland()) {
    runBeside("xdotool type --delay 40 -- " + quoted(text));
    return;
  }
  ui::View* editing = app_->keyWindow().firstResponder();
  auto* field = dynamic_cast<ui::TextField*>(editing);
  auto* textView = dynamic_cast<ui::TextView*>(editing);
  ASSERT_TRUE(field || textView) << "no field edits to type \"" << text << "\" into";
  // One character at a time, as a keyboard gives them.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    const std::string character = text.substr(at, length);
    if (field) field->userInsertText(character);
    if (textView) textView->userInsertText(character);
    at += length;
    presenter_->runUntil([] { return false; }, 0.02);
  }
}

std::string WindowSession::windowNamed(const std::string& title) {
  std::string id;
  presenter_->runUntil(
      [&] {
        id = capture("xdotool search --onlyvisible --name " + quoted("^" + title + "$") + " 2>/dev/null | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return !id.empty();
      },
      kHangSeconds);
  return id;
}

void WindowSession::keysTo(const std::string& window, const std::string& keysyms) {
  runBeside("xdotool windowfocus --sync " + window + " key --delay 40 " + keysyms);
}

void WindowSession::typeTo(const std::string& window, const std::string& text) {
  runBeside("xdotool windowfocus --sync " + window + " type --delay 20 -- " + quoted(text));
}

void WindowSession::runBeside(const std::string& command) {
  // xdotool runs beside the window, so the window takes the events as they come, at their pace.
  char marker[] = "/tmp/vd-gtk-input-XXXXXX";
  const int fd = ::mkstemp(marker);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::unlink(marker);
  run("(" + command + "; touch " + marker + ") >/dev/null 2>&1 &");
  EXPECT_TRUE(waitFor([&] { return ::access(marker, F_OK) == 0; })) << command;
  ::unlink(marker);
}

void WindowSession::key(const std::string& keysym) {
  if (onWayland()) {
    modelKey(keysym);
    return;
  }
  run("xdotool key " + keysym);
}

// ---- input through the model (Wayland) ----

void WindowSession::touch(ui::Point from, ui::Point to, int steps) {
  ui::Window& window = app_->keyWindow();
  ui::View* hit = window.hitTest(from);
  ui::WebView* page = nullptr;
  for (ui::View* v = hit; v && !page; v = v->superview()) page = dynamic_cast<ui::WebView*>(v);
  // A finger's pace: the moves 20 ms apart, as the press's time stamps tell the recognisers.
  double at = rl::RunLoop::main().now();
  window.dispatchTouch(ui::TouchPhase::Began, from, 0, at);
  presenter_->runUntil([] { return false; }, 0);
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    at += 0.02;
    window.dispatchTouch(ui::TouchPhase::Moved, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 0, at);
    presenter_->runUntil([] { return false; }, 0);
  }
  at += 0.05;
  window.dispatchTouch(ui::TouchPhase::Ended, to, 0, at);
  presenter_->runUntil([] { return false; }, 0);
  if (page && steps == 0) {
    pageWithKeys_ = page->shared_from_this();
    EXPECT_TRUE(clickPage(*page, from)) << "the page did not take the click at " << from.x << "," << from.y;
  }
}

// The page's own mouse events at the point of its document under the window point, as WebKit sends them
// for a click there (and the element they land on takes the focus).
bool WindowSession::clickPage(ui::WebView& page, ui::Point windowPoint) {
  const ui::Rect frame = frameOf(page);
  const int x = static_cast<int>(windowPoint.x - frame.minX()), y = static_cast<int>(windowPoint.y - frame.minY());
  const std::string script =
      "(function(x, y){var e = document.elementFromPoint(x, y); if (!e) return 'none';"
      " var o = {bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0, detail: 1};"
      " e.dispatchEvent(new MouseEvent('mousedown', o)); if (e.focus) e.focus();"
      " e.dispatchEvent(new MouseEvent('mouseup', o)); e.dispatchEvent(new MouseEvent('click', o));"
      " return 'clicked';})(" +
      std::to_string(x) + ", " + std::to_string(y) + ")";
  const std::string result = evaluate(page, script);
  return result == "clicked" || result == "none";
}

std::string WindowSession::evaluate(ui::WebView& page, const std::string& script) {
  std::optional<std::string> result;
  auto keep = page.shared_from_this();
  page.stringByEvaluatingJavaScriptFromString(script, [&result](const std::string& r) { result = r; });
  presenter_->runUntil([&] { return result.has_value(); }, 20);
  return result.value_or("");
}

void WindowSession::modelKey(const std::string& keysym) {
  ui::View* editing = app_->keyWindow().firstResponder();
  auto* field = dynamic_cast<ui::TextField*>(editing);
  auto* textView = dynamic_cast<ui::TextView*>(editing);
  // What a text field's own input does with these keys.
  if ((field || textView) && keysym == "BackSpace") {
    if (field) field->userDeleteBackward();
    if (textView) textView->userDeleteBackward();
    presenter_->runUntil([] { return false; }, 0);
    return;
  }
  if (field && keysym == "Return") {
    field->userReturn();
    presenter_->runUntil([] { return false; }, 0);
    return;
  }
  const unsigned keyval = gdk_keyval_from_name(keysym.c_str());
  ASSERT_NE(keyval, static_cast<unsigned>(GDK_KEY_VoidSymbol)) << "no key named " << keysym;
  if (presenter_->routeKey(keyval, 0)) {
    presenter_->runUntil([] { return false; }, 0);
    return;
  }
  // The keys a page takes itself: its scroll keys.
  auto page = std::dynamic_pointer_cast<ui::WebView>(pageWithKeys_.lock());
  const std::string scroll = keysym == "End"         ? "window.scrollTo(0, document.body.scrollHeight)"
                             : keysym == "Home"      ? "window.scrollTo(0, 0)"
                             : keysym == "Page_Down" ? "window.scrollBy(0, window.innerHeight * 0.9)"
                             : keysym == "Page_Up"   ? "window.scrollBy(0, -window.innerHeight * 0.9)"
                                                     : "";
  ASSERT_TRUE(page && !scroll.empty()) << "the key " << keysym << " has no model counterpart here";
  evaluate(*page, "(function(){" + scroll + "; return '';})()");
}

ui::Rect WindowSession::frameOf(const ui::View& view) {
  return view.convertRectToView(view.bounds(), nullptr);
}

}  // namespace gtktest
