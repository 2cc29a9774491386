#include "screens/answering/PageStrip.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/AppContext.h"
#include "app/VDHelper.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Timer.h"
#include "screens/answering/BaseTestHtmlViewController.h"
#include "screens/answering/OpenTrace.h"
#include "screens/answering/TestHtmlVCFactory.h"
#include "screens/answering/WebViewScriptTarget.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "widgets/Dialog.h"

namespace {

// Empties a page that shows something. A page that is empty already (a view from the window's pool, whose
// page waits parked) is left alone: emptying it again would only have it laid out and painted again, once
// more before the question it is about to take.
constexpr const char* kEmptyPage = "if (document.body && document.body.firstChild) document.body.innerHTML='';";

}  // namespace

PageStrip::PageStrip(std::weak_ptr<TestHtmlPageOwner> owner, Events events)
    : owner_(std::move(owner)), events_(std::move(events)) {}

Dialog* PageStrip::dialog() const {
  const auto owner = owner_.lock();
  const auto context = owner ? owner->appContext() : nullptr;
  return context ? &context->dialog() : nullptr;
}

std::shared_ptr<ui::ScrollView> PageStrip::loadScrollView(ui::Rect frame,
                                                          std::weak_ptr<ui::ScrollViewDelegate> delegate) {
  myScrollView_ = std::make_shared<ui::ScrollView>(frame);
  myScrollView_->setAutoresizingMask(ui::kAutoresizingFlexibleHeight);
  myScrollView_->setPagingEnabled(true);
  myScrollView_->setShowsHorizontalScrollIndicator(false);
  myScrollView_->setBounces(false);
  myScrollView_->setAlwaysBounceVertical(false);
  myScrollView_->setDecelerationRate(1.0);
  myScrollView_->setScrollViewDelegate(std::move(delegate));
  return myScrollView_;
}

std::shared_ptr<TestPager> PageStrip::pager() const {
  auto owner = owner_.lock();
  return owner ? owner->testPager() : nullptr;
}

int PageStrip::testCount() const {
  auto p = pager();
  return p ? static_cast<int>(p->testArray().size()) : 0;
}

int PageStrip::currentIndex() const {
  if (!myScrollView_) return 0;
  const int index = static_cast<int>(myScrollView_->contentOffset().x / kPageWidth);
  return std::clamp(index, 0, std::max(0, testCount() - 1));
}

std::shared_ptr<ui::WebView> PageStrip::pageWebView(int index) const {
  return index >= 1 && index <= 3 ? webViews_[index - 1] : nullptr;
}

std::shared_ptr<ui::WebView> PageStrip::webViewOnShow() const {
  if (!myScrollView_) return nullptr;
  const double x = myScrollView_->contentOffset().x;
  for (const auto& web : webViews_)
    if (web && std::abs(web->frame().origin.x - x) < 0.5) return web;
  return nullptr;
}

std::shared_ptr<BaseTestHtmlViewController> PageStrip::basetestVC(int index) const {
  return index >= 1 && index <= 3 ? pages_[index - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Building

void PageStrip::initialize(std::weak_ptr<ui::ScrollViewDelegate> pageDelegate) {
  for (int i = 0; i < 3; ++i) {
    if (webViews_[i]) webViews_[i]->removeFromSuperview();
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, kPageWidth, myScrollView_->bounds().height()));
    web->setTag(i + 1);
    web->setAutoresizingMask(ui::kAutoresizingFlexibleHeight);
    web->scrollView().setScrollViewDelegate(pageDelegate);
    // The neighbours, out of sight beside it, show once the pages have loaded: until then the window
    // does not render them (the first time, a page view's rendering starts up) beside the question on show.
    web->setHidden(i > 0);
    myScrollView_->addSubview(web);
    webViews_[i] = web;
  }
}

void PageStrip::resetScrollView(int index) {
  isFirstHud_ = true;
  loadNumber_ = 0;
  ++build_;
  const double x = kPageWidth * index;
  auto place = [&](int view, double at) {
    ui::Rect frame = webViews_[view]->frame();
    frame.origin = {at, 0};
    webViews_[view]->setFrame(frame);
  };
  place(0, x);
  place(1, x - kPageWidth);
  place(2, x + kPageWidth);
  if (events_.placed) events_.placed();
  myScrollView_->setContentOffset({x, 0});

  // The neighbours drop the pages they held before (a page must not answer for a question it no longer
  // shows). The question on show loads first, alone, and its neighbours once it has loaded: the three
  // pages share one web process, and the first would otherwise wait on the other two.
  for (int view : {1, 2})
    if (pages_[view]) {
      pages_[view].reset();
      webViews_[view]->stopLoading();
      webViews_[view]->stringByEvaluatingJavaScriptFromString(kEmptyPage, {});
    }
  neighboursOf_ = index;
  setWebViewContent(index, webViews_[0], std::nullopt);
}

void PageStrip::loadNeighbours(int index) {
  const int count = testCount();
  if (count >= 2 && index > 0) setWebViewContent(index - 1, webViews_[1], std::nullopt);
  if (count >= 2 && index < count - 1) setWebViewContent(index + 1, webViews_[2], std::nullopt);
}

void PageStrip::setWebViewContent(int index, const std::shared_ptr<ui::WebView>& webView,
                                  std::optional<double> x) {
  auto testPager = pager();
  if (!testPager || index < 0 || index >= testCount() || !webView) return;
  const auto& test = testPager->testArray()[static_cast<std::size_t>(index)];
  testPager->setCurrentLoadTest(test);
  if (webView->tag() == 1 && isFirstHud_)
    if (Dialog* dialog = this->dialog(); dialog && ui::Application::current())
      dialog->showProgress(ui::Application::current()->keyWindow());
  webView->stopLoading();
  // A page the view took over from the window's pool waits empty for its first question already.
  if (!webView->engine().showsPageTakenOver()) webView->stringByEvaluatingJavaScriptFromString(kEmptyPage, {});
  if (x) {
    ui::Rect frame = webView->frame();
    frame.origin.x = *x;
    webView->setFrame(frame);
  }
  ++loadNumber_;
  loadContentView(test, index, webView);
}

void PageStrip::loadContentView(const std::shared_ptr<Questions>& test, int index,
                                const std::shared_ptr<ui::WebView>& webView) {
  const int slot = webView->tag() - 1;
  if (slot < 0 || slot > 2) return;
  auto page = TestHtmlVCFactory::createTestHtmlVC(test->type, owner_.lock(), webView);
  pages_[slot] = page;  // the earlier page of this view is dropped: its load never completes
  std::weak_ptr<PageStrip> weak = weak_from_this();
  if (!page) {
    // A question of a type no page shows: count it as loaded, on the next turn (after the other loads
    // of this build have been counted).
    rl::RunLoop::main().post([weak] {
      if (auto self = weak.lock()) self->loadFinish();
    });
    return;
  }
  page->AsynloadWebViewHtml([weak] {
    if (auto self = weak.lock()) self->loadFinish();
  });
}

void PageStrip::loadFinish() {
  if (loadNumber_ > 0) --loadNumber_;
  if (loadNumber_ == 0 && neighboursOf_ >= 0) {
    // The question on show has loaded: its neighbours once it has been painted (their pages share its
    // web process, and would hold its first paint back), counted as loading meanwhile.
    const int index = neighboursOf_;
    neighboursOf_ = -1;
    ++loadNumber_;
    std::weak_ptr<PageStrip> weak = weak_from_this();
    whenPainted(webViews_[0], [weak, index, build = build_] {
      auto self = weak.lock();
      if (!self || self->build_ != build) return;
      openTrace("neighbours asked");
      self->loadNeighbours(index);
      self->loadFinish();
    });
    return;
  }
  if (loadNumber_ > 0) return;
  for (const auto& web : webViews_)
    if (web) web->setHidden(false);
  if (events_.loaded) events_.loaded();
  if (!isFirstHud_) return;
  myScrollView_->setContentSize({kPageWidth * testCount(), myScrollView_->bounds().height()});
  if (events_.built) events_.built(currentIndex());
  // The view between the other two is the current page.
  double xs[3];
  for (int i = 0; i < 3; ++i) xs[i] = webViews_[i]->frame().origin.x;
  std::sort(xs, xs + 3);
  myScrollView_->setContentOffset({xs[1], 0});
  myScrollView_->setContentInset({});
  if (Dialog* dialog = this->dialog()) dialog->hideProgress();
  isFirstHud_ = false;
}

void PageStrip::whenPainted(const std::shared_ptr<ui::WebView>& webView, std::function<void()> done) {
  struct Wait {
    std::weak_ptr<ui::View> view;
    std::function<void()> done;
    std::shared_ptr<rl::Timer> deadline;
    std::shared_ptr<rl::Timer> again;  // the next question to the page, a frame later
    void finish() {
      for (auto* timer : {&deadline, &again}) {
        if (*timer) (*timer)->invalidate();
        timer->reset();
      }
      if (auto d = std::exchange(done, nullptr)) d();
    }
    // "0" until a task after the page's next animation frame has run (the frame's layout and paint
    // are done by then); "" where no script runs.
    static void ask(const std::shared_ptr<Wait>& wait) {
      static constexpr const char* kProbe =
          "(function () {"
          "  if (window.vdPaintSeen === undefined) {"
          "    window.vdPaintSeen = 0;"
          "    requestAnimationFrame(function () {"
          "      setTimeout(function () { window.vdPaintSeen = 1; }, 0);"
          "    });"
          "  }"
          "  return window.vdPaintSeen;"
          "})()";
      auto view = std::static_pointer_cast<ui::WebView>(wait->view.lock());
      if (!view || !wait->done) return wait->finish();
      view->stringByEvaluatingJavaScriptFromString(kProbe, [wait](const std::string& result) {
        if (!wait->done) return;
        if (result != "0") return wait->finish();
        // Asked again once a frame has had its time, not at once: the page is laying out and painting.
        wait->again = rl::Timer::scheduled(kPaintPollSeconds, false, [wait](rl::Timer&) { ask(wait); });
      });
    }
  };
  auto wait = std::make_shared<Wait>();
  wait->view = webView;
  wait->done = std::move(done);
  wait->deadline = rl::Timer::scheduled(kPaintWaitSeconds, false, [wait](rl::Timer&) { wait->finish(); });
  Wait::ask(wait);
}

// ---------------------------------------------------------------------------------------------------
// The pages, for the screen's tools

void PageStrip::runVisiblePageScript(int jsType) {
  if (!myScrollView_) return;
  WebViewScriptTarget t1(webViews_[0]), t2(webViews_[1]), t3(webViews_[2]);
  VDHelper::jsClickType(webViews_[0] ? &t1 : nullptr, webViews_[1] ? &t2 : nullptr,
                        webViews_[2] ? &t3 : nullptr, *myScrollView_, jsType);
}

void PageStrip::showFavourite(const std::shared_ptr<Questions>& test, bool fav) {
  for (int i = 0; i < 3; ++i)
    if (pages_[i] && webViews_[i] && pages_[i]->testAtPagePosition() == test) {
      WebViewScriptTarget target(webViews_[i]);
      VDHelper::jsClickType(target, fav ? VDHelper::kUpdateFavImage : VDHelper::kUpdateFavImageR);
      pages_[i]->updateOutline();
    }
}

void PageStrip::displayExplain(bool show) {
  for (const auto& page : pages_)
    if (page) page->displayExplain(show);
}
