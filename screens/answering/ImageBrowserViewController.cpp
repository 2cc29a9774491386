/*
 * Shows the web view's HTML full screen and dismisses itself on a single tap.
 */
#include "screens/answering/ImageBrowserViewController.h"

#include "ui/WeakScreen.h"

void ImageBrowserViewController::loadView() {
  ui::ViewController::loadView();
  // The web view is made in loadView so that viewDidLoad can rely on it; it fills the view and
  // grows with it.
  imgWebView_ = std::make_shared<ui::WebView>(view().bounds());
  imgWebView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  view().addSubview(imgWebView_);
}

void ImageBrowserViewController::viewDidLoad() {
  imgWebView_->scrollView().setBounces(false);
  imgWebView_->loadHTMLString(webhtml_, std::nullopt);
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->setNumberOfTapsRequired(1);
  tap->setNumberOfTouchesRequired(1);
  tap->setCancelsTouchesInView(false);
  tap->setDelegate(weakAs<ui::GestureRecognizerDelegate>());
  const auto weak = ui::weakScreen(*this);
  // The action holds the screen weakly and acts only once the tap has ended, not on its earlier
  // states.
  tap->addAction([weak](ui::GestureRecognizer& recognizer) {
    auto self = weak.lock();
    if (self && recognizer.state() == ui::GestureState::Ended) self->tapClick(recognizer);
  });
  view().addGestureRecognizer(tap);
}

void ImageBrowserViewController::tapClick(ui::GestureRecognizer&) { dismissViewController(true); }
