/*
 * Turns the engine's reports into delegate calls for one web view. The engine is made on first use
 * through WebEngine::make, and its sink reaches the private handlers through a weak pointer.
 * loading_ is the state the handlers share: loadStarted sets it, and if it is already set it first
 * fails the earlier load as cancelled. loadFinished and loadFailed act only while it is set, so
 * duplicate or stray reports are dropped. File loads never reach the engine: the view stops what
 * loads and posts the start and failure to the main run loop itself.
 */
#include "ui/WebView.h"

#include "platform/runloop/RunLoop.h"
#include "ui/Application.h"
#include "ui/HeadlessWebEngine.h"
#include "ui/PageResources.h"
#include "ui/detail/Appearance.h"

namespace ui {

const char* toString(WebViewNavigationType type) {
  switch (type) {
    case WebViewNavigationType::LinkClicked:
      return "LinkClicked";
    case WebViewNavigationType::FormSubmitted:
      return "FormSubmitted";
    case WebViewNavigationType::BackForward:
      return "BackForward";
    case WebViewNavigationType::Reload:
      return "Reload";
    case WebViewNavigationType::FormResubmitted:
      return "FormResubmitted";
    case WebViewNavigationType::Other:
      return "Other";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

// Falls back to the headless engine when there is no current application, no factory, or the
// factory returns null.
std::unique_ptr<WebEngine> WebEngine::make(WebView& view) {
  if (const Application* app = Application::current(); app && app->webEngineFactory()) {
    if (auto engine = app->webEngineFactory()(view)) return engine;
  }
  return std::make_unique<HeadlessWebEngine>();
}

// The scroll view starts as large as the bounds; layoutSubviews keeps it so.
WebView::WebView(Rect frame) : View(frame) {
  setBackgroundColor(Color::white());
  scrollView_ = std::make_shared<ScrollView>(bounds());
  addSubview(scrollView_);
}

WebView::~WebView() {
  // The engine goes first: nothing it still has running may report to a half-destroyed view.
  engine_.reset();
}

WebEngine& WebView::engine() {
  if (!engine_) {
    engine_ = WebEngine::make(*this);
    // The sink holds only a weak pointer to the view, so a report after the view is gone does
    // nothing and a navigation offered then is refused.
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<WebView>(weak.lock()); };
    WebEngine::Sink sink;
    sink.navigation = [self](const std::string& url, WebViewNavigationType type) {
      auto v = self();
      return v && v->navigationOffered(url, type);
    };
    sink.started = [self] {
      if (auto v = self()) v->loadStarted();
    };
    sink.finished = [self] {
      if (auto v = self()) v->loadFinished();
    };
    sink.failed = [self](const core::Error& error) {
      if (auto v = self()) v->loadFailed(error);
    };
    sink.scrolled = [self](Point offset, Size contentSize) {
      if (auto v = self()) v->pageScrolled(offset, contentSize);
    };
    engine_->setSink(std::move(sink));
    // A scaling choice made before the engine existed was only stored, so the new engine is told
    // it here.
    engine_->setScalesPageToFit(scalesPageToFit_);
  }
  return *engine_;
}

void WebView::loadHTMLString(std::string html, std::optional<std::string> baseURL) {
  detail::assertMainThread("WebView::loadHTMLString");
  // Checked before any engine call, so a file base URL is never offered to the delegate.
  if (baseURL && PageResources::isFileURL(*baseURL)) return refuseFileLoad();
  engine().loadHTML(html, baseURL);
}

void WebView::loadRequest(std::string url) {
  detail::assertMainThread("WebView::loadRequest");
  if (PageResources::isFileURL(url)) return refuseFileLoad();
  engine().loadURL(url);
}

void WebView::refuseFileLoad() {
  // Trace: while a load runs, the posted loadStarted finds loading_ set and fails that load with
  // kWebViewErrorCancelled, then this load starts and fails with kWebViewErrorLoadFailed. Posting
  // keeps the start out of the loadHTMLString or loadRequest call; the weak pointer drops it if
  // the view is gone by then.
  engine().stopLoading();  // what loads now is replaced, as by any newer load
  std::weak_ptr<View> weak = weak_from_this();
  rl::RunLoop::main().post([weak] {
    auto v = std::static_pointer_cast<WebView>(weak.lock());
    if (!v) return;
    v->loadStarted();
    v->loadFailed({kWebViewErrorDomain, kWebViewErrorLoadFailed, "file URLs are not shown"});
  });
}

void WebView::stopLoading() {
  detail::assertMainThread("WebView::stopLoading");
  if (!engine_) return;
  // Holds the view while the engine stops and the delegate hears the failure, since either may
  // drop the last other hold on it. If the engine already reported a failure, loading_ is false
  // and no second failure is sent.
  auto keep = shared_from_this();
  engine_->stopLoading();
  if (loading_) loadFailed({kWebViewErrorDomain, kWebViewErrorCancelled, "the load was stopped"});
}

void WebView::stringByEvaluatingJavaScriptFromString(std::string script,
                                                     std::function<void(const std::string& result)> done) {
  detail::assertMainThread("WebView::stringByEvaluatingJavaScriptFromString");
  // Without `done` the engine gets an empty callback and reports nothing.
  if (!done) {
    engine().evaluate(script, {});
    return;
  }
  std::weak_ptr<View> weak = weak_from_this();
  // The callback holds only a weak pointer: a result for a view that is gone is dropped, and a
  // live view is held while `done` runs.
  engine().evaluate(script, [weak, done = std::move(done)](const std::string& result) {
    detail::assertMainThread("a WebView script's result");
    if (auto keep = weak.lock()) done(result);
  });
}

void WebView::setScalesPageToFit(bool scales) {
  // An unchanged value is not passed on to the engine again.
  if (scales == scalesPageToFit_) return;
  scalesPageToFit_ = scales;
  if (engine_) engine_->setScalesPageToFit(scales);
}

bool WebView::navigationOffered(const std::string& url, WebViewNavigationType type) {
  detail::assertMainThread("WebView::navigationOffered");
  auto keep = shared_from_this();
  // Without a delegate every navigation is allowed.
  if (auto d = delegate()) return d->shouldStartLoadWithRequest(*this, url, type);
  return true;
}

void WebView::loadStarted() {
  detail::assertMainThread("WebView::loadStarted");
  auto keep = shared_from_this();
  if (loading_) {
    // The engine began another load before the last one ended: that one was replaced.
    loading_ = false;
    if (auto d = delegate())
      d->didFailLoadWithError(*this,
                              {kWebViewErrorDomain, kWebViewErrorCancelled, "replaced by a newer load"});
  }
  loading_ = true;
  if (auto d = delegate()) d->webViewDidStartLoad(*this);
}

void WebView::loadFinished() {
  detail::assertMainThread("WebView::loadFinished");
  // A finish with no load under way is a stray or duplicate report.
  if (!loading_) return;
  auto keep = shared_from_this();
  loading_ = false;
  if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::loadFailed(const core::Error& error) {
  detail::assertMainThread("WebView::loadFailed");
  if (!loading_) return;
  auto keep = shared_from_this();
  loading_ = false;
  if (auto d = delegate()) d->didFailLoadWithError(*this, error);
}

void WebView::pageScrolled(Point offset, Size contentSize) {
  detail::assertMainThread("WebView::pageScrolled");
  auto keep = shared_from_this();
  // The offset is set only when it differs from the scroll view's, so an unchanged offset is not
  // set again.
  scrollView_->setContentSize(contentSize);
  if (scrollView_->contentOffset() != offset) scrollView_->setContentOffset(offset);
}

void WebView::layoutSubviews() {
  // scrollView_ is still null while the constructor runs.
  if (scrollView_) scrollView_->setFrame(bounds());
}

std::string WebView::describeSelf() const {
  std::string s = View::describeSelf();
  if (loading_) s += " loading";
  return s;
}

void WebView::setOutline(PageOutline outline) {
  // An equal outline sends no Items notification.
  if (outline == outline_) return;
  outline_ = std::move(outline);
  notify(ViewProperty::Items);
}

void WebView::activateOutlineItem(std::size_t index) {
  // The activation runs as a script with no result callback.
  if (index >= outline_.size() || outline_[index].activation.empty()) return;
  stringByEvaluatingJavaScriptFromString(outline_[index].activation);
}

}  // namespace ui
