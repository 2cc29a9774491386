#pragma once
// PageStrip: the answering screen's strip of three pages. The questions of the set stand side by side,
// kPageWidth apart, in a horizontally paging scroll view (myScrollView): question i at x = 320 i, and the
// question on show is always the offset's x / 320 (currentIndex). Only three page views exist
// (myWebView1-3, tags 1-3), each with the page controller of its question (basetestVC1-3, made by
// TestHtmlVCFactory for the screen, the pages' owner): the current page and its two neighbours.
//
// Full build (resetScrollView, over the page views initialize made): view 1 at the index,
// view 2 before it, view 3 after it; the index is loaded into view 1 first, alone, and its neighbours
// that exist once it has loaded (the neighbours' views are emptied meanwhile; on entry they are hidden
// until every page has loaded). The progress overlay shows on the key window until every page has
// loaded (loadNumber 0: the application's Dialog holds it); then the content size is set, the screen
// hears of the build (built) and the offset stands on the view between the other two.
//
// Loading one page (setWebViewContent): the pager's currentLoadTest is the question, the view is
// stopped and emptied and, for a move, put at its new place; loadNumber counts the load until the page
// calls back (loadFinish). A question of a type no page shows counts as loaded on the next turn of the
// main loop. Every time no page is left loading, the views show and the screen hears of it (loaded).
//
// Main thread. Made with std::make_shared by the screen that owns it; page completions that come after
// it has gone are dropped.

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "model/Questions.h"
#include "screens/answering/TestHtmlPageOwner.h"
#include "ui/Geometry.h"
#include "ui/ScrollView.h"
#include "ui/WebView.h"

class BaseTestHtmlViewController;
class Dialog;

class PageStrip : public std::enable_shared_from_this<PageStrip> {
 public:
  static constexpr double kPageWidth = 320;
  // The longest the neighbours wait for the question on show to be painted.
  static constexpr double kPaintWaitSeconds = 0.25;
  // How often it asks the page meanwhile: once a frame.
  static constexpr double kPaintPollSeconds = 1.0 / 60;

  // What the strip tells the screen that holds it.
  struct Events {
    std::function<void()> placed;          // the views stand at new places (a full build): lay out the bars
    std::function<void()> loaded;          // no page is loading any more
    std::function<void(int index)> built;  // a full build at `index` has loaded
  };

  // `owner`: the screen the pages belong to (held weakly).
  PageStrip(std::weak_ptr<TestHtmlPageOwner> owner, Events events);
  PageStrip(const PageStrip&) = delete;
  PageStrip& operator=(const PageStrip&) = delete;

  // Makes the paging scroll view: `frame`, paging on, no indicator, no bounce, deceleration 1.0, its
  // scrolling told to `delegate`.
  std::shared_ptr<ui::ScrollView> loadScrollView(ui::Rect frame,
                                                 std::weak_ptr<ui::ScrollViewDelegate> delegate);
  const std::shared_ptr<ui::ScrollView>& myScrollView() const { return myScrollView_; }
  // myWebView1-3 and basetestVC1-3 (index 1 to 3); nullptr before there is one.
  std::shared_ptr<ui::WebView> pageWebView(int index) const;
  std::shared_ptr<BaseTestHtmlViewController> basetestVC(int index) const;
  const std::array<std::shared_ptr<ui::WebView>, 3>& webViews() const { return webViews_; }
  // The page view that stands at the offset (nullptr when none does).
  std::shared_ptr<ui::WebView> webViewOnShow() const;
  int loadNumber() const { return loadNumber_; }
  // The screen leaving: no page is counted as loading any more (nor waits to load).
  void setLoadNumber(int loadNumber) {
    loadNumber_ = loadNumber;
    ++build_;
  }
  bool isFirstHud() const { return isFirstHud_; }
  // The number of questions of the set, and the index of the one at the offset.
  int testCount() const;
  int currentIndex() const;

  // Three new page views in the scroll view (their vertical scrolling told to `pageDelegate`), in place
  // of any before; only the first shows until a full build has loaded.
  void initialize(std::weak_ptr<ui::ScrollViewDelegate> pageDelegate);
  // A full build at `index` (within the set) over the page views there are.
  void resetScrollView(int index);
  // Loads question `index` into `webView`, first put at x (when given).
  void setWebViewContent(int index, const std::shared_ptr<ui::WebView>& webView, std::optional<double> x);
  void loadContentView(const std::shared_ptr<Questions>& test, int index,
                       const std::shared_ptr<ui::WebView>& webView);
  void loadFinish();

  // ---- what the screen's tools ask of the pages ----
  // The page call of VDHelper::pageScript(jsType) in the page view at the offset.
  void runVisiblePageScript(int jsType);
  // The favourite star of the page that shows `test`.
  void showFavourite(const std::shared_ptr<Questions>& test, bool fav);
  // The explanations of the three pages shown or hidden.
  void displayExplain(bool show);

 private:
  std::shared_ptr<TestPager> pager() const;
  // The progress overlay's owner: the application's (the owner's context), nullptr once it has gone.
  Dialog* dialog() const;
  void loadNeighbours(int index);  // the pages beside the question at `index`
  // Calls `done` once `webView`'s page has been painted since its question went in (the page's next
  // animation frame has passed), or at once when the page cannot tell (no script runs in it), or after
  // kPaintWaitSeconds (a page out of sight paints no frame).
  void whenPainted(const std::shared_ptr<ui::WebView>& webView, std::function<void()> done);

  std::weak_ptr<TestHtmlPageOwner> owner_;
  Events events_;
  std::shared_ptr<ui::ScrollView> myScrollView_;
  std::array<std::shared_ptr<ui::WebView>, 3> webViews_;
  std::array<std::shared_ptr<BaseTestHtmlViewController>, 3> pages_;
  int loadNumber_ = 0;
  int neighboursOf_ = -1;  // the question whose neighbours load once it has loaded; -1: none waiting
  unsigned build_ = 0;     // the full builds begun (a wait for a page painted ends with its build)
  bool isFirstHud_ = false;
};
