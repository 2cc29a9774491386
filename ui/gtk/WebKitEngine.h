#pragma once
// ui::gtk::WebKitEngine: the web engine of the window, a WebKitGTK web view. The web view's mirror shows
// widget() as its native peer, at the web view's place in the z-order.
//
// - HTML is loaded as bytes with an explicit UTF-8 encoding (the question template's meta names another
//   charset), against its base URL, or "vdbundle://bundle/" without one; the navigation the web view
//   hears of for it carries the base URL, or "about:blank".
// - Pages read files only through the "vdbundle" scheme (ui/gtk/WebKitPageScheme.h: the bundle's page
//   resources and the image cache; everything else is not found), never through file URLs; they open no
//   windows and no connection ahead of use (preconnect, DNS prefetch and prefetch links are off).
// - Every page the application makes (HTML it loads, a "vdbundle" page) holds to the page policy
//   (WebKitPageScheme::policy()). What it blocks is reported to the console listener as an error
//   ("blocked by the page policy: DIRECTIVE URL"). A navigation such a page begins by itself (a refresh
//   in its markup), and one to the network or the disk (http, https, ftp, ws, wss, file, data, blob,
//   javascript URLs) even at a tap, are refused and reported too (a tapped link of that kind is stopped
//   in the page itself, before WebKit would connect). So is a tapped link of such a page to any other
//   scheme but "vdbundle" (the bridge's "vdprotocol" among them): its markup reaches no native code,
//   whatever its links say.
// - The page's own scripts reach native code through vdCommand(address), a function the engine gives
//   every page before its markup is read, which markup cannot replace and, running no script, cannot
//   call. On a page of the application each address (at most kMaxCommandBytes) is put to the web view
//   as a tapped link's navigation; nothing is loaded for it, whatever the web view answers. Other pages'
//   commands are dropped.
// - Every navigation WebKit asks about (main frame, frames, new windows) is put to the web view as it
//   comes, the URL with its case kept; a refused one is ignored by WebKit.
// - Script results come back as text: "" for undefined, null and errors.
// - The page reports its scrolling through a small user script, which the web view's scroll view
//   follows. The scroll view's top content inset (the room the answering screen leaves for its bars) is
//   kept as room above the page: the page is padded by it, and its top is offset -inset.
// - What a page writes to its console (console.log/info/warn/error) and the errors it does not catch (a
//   script that throws, a script or style sheet that fails to load) are reported, through a user script
//   that runs before the page's own, to the console listener of the engine's context
//   (WebKitContext::setConsoleListener), and so are the errors of the scripts the application evaluates.
// - The engine's view comes from its context's pool (ui/gtk/WebKitViewPool.h), in the web process every
//   page shares, and goes back to it when the engine goes (up to three; not one that went to a page of
//   another site, nor once the window has let the process go). A view given back loses its engine's
//   signals and zoom; its user scripts and message handlers, the same for every engine, stay. It shows
//   an empty page of the bundle, or the page the engine left loaded when that page can wait for the next
//   question (the question template: WebKitViewPool::keep), with nothing of its question left. An engine
//   that takes such a view over shows that page without a load (showsPageTakenOver() until a load of its
//   own): its scripts reach the page, and the page's commands reach this engine once the page has run a
//   script of it (one the page sent for the engine before is dropped); the page's room for the bars is
//   set again with the first script of this engine that reaches it (and at a report that finds the room
//   changed). Back/forward navigations, which would reach the pages of the engine
//   before, are refused in a view taken from the pool. An engine whose first load is a page of another
//   site, before its widget was asked for, takes a new view for it instead (one from the pool would
//   leave its document in the shared process mid-swap).
// - WebKit is loaded when the window first wants pages (ui/gtk/WebKitLibrary.h), not at the process's
//   start: an engine is made only once WebKitLibrary::functions() has them (the process stops with a
//   message otherwise; the window's factory makes a HeadlessWebEngine instead when WebKit cannot be
//   loaded).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Color.h"
#include "ui/WebEngine.h"
#include "ui/WebView.h"
#include "ui/gtk/WebKitContext.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef void (*GCallback)(void);

namespace ui::gtk {

class WebKitEngine : public WebEngine {
 public:
  // The longest address vdCommand takes; longer ones are dropped.
  static constexpr std::size_t kMaxCommandBytes = 64 * 1024;

  // `context`: what the window's engines share (the engine keeps it); `view`: the web view the engine
  // shows (it owns the engine), nullptr for an engine of its own.
  explicit WebKitEngine(std::shared_ptr<WebKitContext> context, WebView* view = nullptr);
  ~WebKitEngine() override;

  GtkWidget* widget() const;

  void loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
  void loadURL(const std::string& url) override;
  void stopLoading() override;
  void evaluate(const std::string& script, std::function<void(const std::string& result)> done) override;
  void setScalesPageToFit(bool scales) override;
  bool showsPageTakenOver() const override { return tookOver_ && !loaded_; }
  // The engine that shows `view` now (nullptr for a page view in the pool, or one of no engine), and the
  // image cache its pages show pictures from (ui::WebView::pageImageDirectory; "" without a web view).
  static WebKitEngine* showing(WebKitWebView* view);
  std::string pageImageDirectory() const;
  // The document loads the web view has begun for this engine (tests count them).
  int documentLoads() const { return documentLoads_; }
  void setBackgroundColor(const Color& color);

  // Toolkit callbacks (public for the C trampolines).
  bool decideNavigation(const std::string& url, WebViewNavigationType type, bool mainFrameOther);
  void pageCommand(const std::string& address);
  void loadChanged(int event);
  void loadFailed(const std::string& message, bool cancelled);
  void pageScrolled(const std::string& report);
  // The script that gives the page its room for the bars: `top` points above it.
  static std::string paddingScript(double top);
  void consoleMessage(const std::string& report) const;

 private:
  // Hands the messages of the page's script message handler NAME (window.webkit.messageHandlers.NAME,
  // WebKitPageScripts) to `handler` with this engine as its data, until the engine gives its view back.
  void addMessageHandler(const char* name, GCallback handler);
  // Connects the engine to view_ (its signals, its page's messages); releaseView() undoes it and gives
  // the view back to the pool, or destroys it.
  void setUpView();
  void releaseView();

  std::shared_ptr<WebKitContext> context_;
  WebView* model_ = nullptr;
  WebKitWebView* view_ = nullptr;
  double paddedTop_ = 0;  // the top inset the page is padded by
  std::shared_ptr<int> alive_;
  bool failed_ = false;
  // The URL to report for the first navigation of HTML just loaded.
  std::optional<std::string> htmlNavigationURL_;
  bool scalesPageToFit_ = false;
  int ownLoadsPending_ = 0;   // loads the web view asked for whose navigation WebKit has not put yet
  bool sandboxed_ = false;    // the page is the application's (HTML it loaded, a "vdbundle" page)
  bool fromPool_ = false;     // the view showed other engines' pages before
  bool loaded_ = false;       // a load was asked for
  bool htmlShown_ = false;    // the last load asked for was of HTML
  bool tookOver_ = false;     // the view came with a page kept loaded for the next engine
  bool commandsOpen_ = true;  // the page's commands are this engine's (see setUpView)
  int documentLoads_ = 0;
  mutable bool widgetShown_ = false;  // widget() was handed out
  bool wentToOtherSite_ = false;      // a page of another site was loaded (the view does not go to the pool)
};

}  // namespace ui::gtk
