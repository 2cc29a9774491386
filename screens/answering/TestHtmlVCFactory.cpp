/*
 * Picks the page controller class for a question type text and builds it through one template
 * helper, which makes the page and hands it the owning screen and its web view before returning it
 * as the base type. The comparisons run in order and stop at the first exact match.
 */
#include "screens/answering/TestHtmlVCFactory.h"

#include "screens/answering/A3TestHtmlViewController.h"
#include "screens/answering/ATestHtmlViewController.h"
#include "screens/answering/BTestHtmlViewController.h"
#include "screens/answering/JDTestHtmlViewController.h"
#include "screens/answering/PDTestHtmlViewController.h"
#include "screens/answering/TKTestHtmlViewController.h"
#include "screens/answering/XTestHtmlViewController.h"

namespace {
// Page must derive from BaseTestHtmlViewController; the page is initialised before it is returned,
// so a caller never gets one without its screen and view.
template <class Page>
std::shared_ptr<BaseTestHtmlViewController> make(const std::shared_ptr<TestHtmlPageOwner>& examVC,
                                                 const std::shared_ptr<ui::WebView>& webView) {
  auto page = std::make_shared<Page>();
  page->initWithExammingViewController(examVC, webView);
  return page;
}
}  // namespace

std::shared_ptr<BaseTestHtmlViewController> TestHtmlVCFactory::createTestHtmlVC(
    const std::string& type, const std::shared_ptr<TestHtmlPageOwner>& examVC,
    const std::shared_ptr<ui::WebView>& webView) {
  if (type == "ATEST") return make<ATestHtmlViewController>(examVC, webView);
  if (type == "BTEST") return make<BTestHtmlViewController>(examVC, webView);
  if (type == "A3TEST") return make<A3TestHtmlViewController>(examVC, webView);
  if (type == "XTEST") return make<XTestHtmlViewController>(examVC, webView);
  if (type == "PDTEST") return make<PDTestHtmlViewController>(examVC, webView);
  if (type == "JDTEST") return make<JDTestHtmlViewController>(examVC, webView);
  if (type == "TKTEST") return make<TKTestHtmlViewController>(examVC, webView);
  // An empty, lower-case or unlisted type falls through every test, so the caller must check for
  // nullptr.
  return nullptr;
}
