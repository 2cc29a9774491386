/*
 * Builds, tests and removes the paging scroll view of the first start, and writes the first-use
 * defaults of the later screens.
 */
#include "screens/subject/WelcomePages.h"

#include <string>

#include "platform/core/UserDefaults.h"
#include "platform/runloop/RunLoop.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Window.h"

std::shared_ptr<ui::ScrollView> WelcomePages::show(ui::Window* window,
                                                   std::weak_ptr<ui::ScrollViewDelegate> delegate) {
  if (!window) return nullptr;
  const ui::Rect bounds = window->bounds();
  const double width = bounds.size.width;
  const double height = bounds.size.height;
  auto pages = std::make_shared<ui::ScrollView>(bounds);
  // One page more than there are images: a 320 wide window gives 1280, the fourth page empty.
  pages->setContentSize({(kImagePages + 1) * width, height});
  pages->setPagingEnabled(true);
  pages->setShowsHorizontalScrollIndicator(false);
  pages->setBounces(false);
  pages->setDecelerationRate(kDecelerationRate);
  pages->setScrollViewDelegate(std::move(delegate));
  for (int i = 1; i <= kImagePages; ++i) {
    // Image i sits at (i - 1) page widths, so on a 320 wide window the images sit at x = 0, 320
    // and 640.
    auto image = std::make_shared<ui::ImageView>(ui::Rect{(i - 1) * width, 0, width, height});
    image->setImage(ui::Image::create("introduce" + std::to_string(i) + ".png", {width, height}));
    pages->addSubview(image);
  }
  window->addFrontView(pages);
  return pages;
}

bool WelcomePages::reachedEnd(const ui::ScrollView& pages) {
  // The quotient is cut to a whole number: x = 960 and x = 1000 both give 3 and count as the end.
  return static_cast<int>(pages.contentOffset().x / kPageWidth) == kImagePages;
}

void WelcomePages::dismiss(const std::shared_ptr<ui::ScrollView>& pages) {
  if (!pages) return;
  pages->setHidden(true);
  // The closure holds its own reference, so the view lives until it is taken off.
  rl::RunLoop::main().post([pages] { pages->removeFromSuperview(); });
}

void WelcomePages::writeFirstUseDefaults(bool value) {
  auto& defaults = core::UserDefaults::standard();
  defaults.setBool("isFirstMain", value);
  defaults.setBool("isFirstEvenMore", value);
  defaults.setBool("isFirstLoginApp", value);
  defaults.synchronize();
}
