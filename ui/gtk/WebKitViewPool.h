#pragma once
// ui::gtk::WebKitViewPool: the page views of one WebKitContext, the web process they share and the pool
// of views that wait for an engine.
//
// - One web process for all pages: every page view is related to a view that holds the process (a page
//   view showing a page of the application that has come in, or else one hidden view, the seed), so the
//   pages share its web process instead of starting one each. A view is only a holder once WebKit has
//   settled its process: once a page of it has come in, or from its start when it was made related to a
//   holder. prewarm() makes the seed and starts its process ahead of the first page; the seed goes once
//   a page has come in (pageCommitted), and comes back (in the same process) when the last page view
//   showing a page goes, so the next page finds the process warm. release() lets the process go (the
//   window, when it closes): the pages still open keep it while they live, and no seed is made again
//   until the next prewarm().
// - The pool: prewarm() also fills it with kPoolSize views in the shared process (one a turn of the main
//   loop, once the seed's page has come in), each showing an empty page of the bundle. takeView() hands
//   out a ready one (a kept page first, see below) or makes a new view; an engine that goes gives its
//   view back with keep() while hasRoom(), or has it destroyed. release() also empties the pool.
// - Kept pages: a view given back whose page may wait for the next question (HTML its engine loaded)
//   has the page asked to (its script's vdParkPage(): the question template lets go of its question,
//   key, globals, listeners, timers, scroll and selection, and answers true). A page that does keeps
//   loaded (showsKeptPage()), and the next engine swaps its first question in without a load; any other
//   shows an empty page of the bundle. For a view with a kept page a full pool lets one with an empty
//   page go.
// - While the window gives them a place (setHolder), the pool's views wait in it, mapped but unseen:
//   they are realized and their compositor has painted before a screen takes one.
// - The warm-up page (ui::Application::webPageWarmUp, a page of the question template), asked for once a
//   pool by prewarm(), is loaded in idle time into each ready view of the pool that shows an empty page,
//   one view at a time (once a view: one whose page did not keep is not given it again until it has kept
//   a page); the view is not taken meanwhile, and its page is then kept as above. So the first screen of
//   questions finds its pages loaded.
//
// Main thread, once WebKit has loaded (ui/gtk/WebKitLibrary.h); release() and setHolder() only touch
// WebKit when it has.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef unsigned int guint;

namespace ui::gtk {

class WebKitContext;

class WebKitViewPool {
 public:
  static constexpr std::size_t kPoolSize = 3;

  // The views run in `context`'s web context and network session; `context` outlives the pool.
  explicit WebKitViewPool(WebKitContext& context);
  ~WebKitViewPool();
  WebKitViewPool(const WebKitViewPool&) = delete;
  WebKitViewPool& operator=(const WebKitViewPool&) = delete;

  // A view for a new engine: a ready view of the pool (fromPool true; keptPage: it shows a kept page),
  // or a new one.
  WebKitWebView* takeView(bool& fromPool, bool& keptPage);
  // A new page view in the shared process: no file access, no windows of its own, no connections ahead
  // of use, no page cache.
  WebKitWebView* newView();
  // Whether a view given back now would wait in the pool: the window holds the process and the pool has
  // room, or `keepsPage` (the view's page may be kept) and a view of the pool with an empty page, let go
  // now, makes room.
  bool hasRoom(bool keepsPage = false);
  // A view given back, its engine's signals and zoom undone: it waits in the pool with its page kept
  // (when `mayKeepPage` and the page can wait, see above) or with an empty page of the bundle.
  void keep(WebKitWebView* view, bool mayKeepPage = false);
  // Lets a page view go for good.
  void destroy(WebKitWebView* view);
  // A page of one of the views has come in: it holds the process now, and the seed lets it go.
  void pageCommitted();

  // Starts the shared process if it is not running, fills the pool and loads the warm-up page; nothing
  // when WebKit cannot be loaded.
  void prewarm();
  // Empties the pool and drops the seed, and makes none again until prewarm().
  void release();
  bool holdsProcess() const { return holdsProcess_; }
  // The window's widget the pool's views wait in (a GtkOverlay); nullptr takes them out of it.
  void setHolder(GtkWidget* holder);
  // The views in the pool ready to be taken (their empty page loaded, or their page kept), and those
  // of them with a kept page.
  int readyViews() const;
  int keptPages() const;
  // True while the warm-up page is on its way or has still to go into a view of the pool, and while a
  // page is asked to wait: meanwhile one of the pool's views may be busy, not ready to be taken.
  bool warmingUp() const;

 private:
  struct Parking;
  struct Handlers;  // the signal handlers the pool puts on its views
  WebKitWebView* processSeed(bool start);
  WebKitWebView* processHolder();
  void dropSeed();
  void markWhenCommitted(WebKitWebView* view, WebKitWebView* related);
  void joinedSharedProcess(WebKitWebView* view);
  void pageViewGoing(WebKitWebView* view);
  void showEmptyPage(WebKitWebView* view);
  void parkInHolder(WebKitWebView* view);
  void leaveHolder(WebKitWebView* view);
  void fillLater();
  bool fillOne();  // false: the filling stops
  void emptyPool();
  void park(WebKitWebView* view);
  void parked(WebKitWebView* view, bool kept);
  void askForWarmUpPage();
  void warmLater();
  void warmNext();

  WebKitContext& context_;
  std::shared_ptr<int> alive_;  // the warm-up page's builder and the pages asked to wait hold it weakly
  // The hidden view every page view is related to (and so shares its web process with) while no page
  // view shows a page.
  WebKitWebView* seed_ = nullptr;
  // False once the window has let the process go (it is closing): no seed is made again.
  bool holdsProcess_ = true;
  // The page views alive, those waiting in the pool included.
  std::vector<WebKitWebView*> pageViews_;
  // The views waiting for an engine.
  std::vector<WebKitWebView*> pool_;
  guint fill_ = 0;                // the idle source that fills the pool
  bool waitsForProcess_ = false;  // the filling waits for a view in the shared process
  GtkWidget* holder_ = nullptr;
  bool warmUpAsked_ = false;
  bool warmUpPending_ = false;  // the warm-up page is being built
  std::string warmUpHTML_, warmUpBaseURL_;
  WebKitWebView* warming_ = nullptr;  // the view the warm-up page loads in
  guint warmIdle_ = 0;                // the idle source that gives the next view the warm-up page
  int parking_ = 0;                   // pages asked to wait that have not answered
};

}  // namespace ui::gtk
