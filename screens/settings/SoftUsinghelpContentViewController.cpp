/*
 * Shows one bundled HTML file in a web view that fills a white root view. The opener sets the file
 * name and the title before the view loads, and viewDidLoad loads the file once. A rejected or
 * absent file leaves the web view empty, and the false result is ignored there.
 */
#include "screens/settings/SoftUsinghelpContentViewController.h"

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "platform/core/URL.h"
#include "screens/answering/QuestionImageStep.h"
#include "ui/PageResources.h"

void SoftUsinghelpContentViewController::loadView() {
  auto root = std::make_shared<ui::View>(defaultViewFrame());
  root->setBackgroundColor(ui::Color::white());
  helpWebView_ = std::make_shared<ui::WebView>(root->bounds());
  helpWebView_->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
  root->addSubview(helpWebView_);
  setView(root);
}

void SoftUsinghelpContentViewController::viewDidLoad() {
  setTitle(navTitle_);
  loadDocument(htmlFileName_);
}

bool SoftUsinghelpContentViewController::loadDocument(const std::string& fileName) {
  // Only files of the bundle's resource folder itself.
  if (!QuestionImageStep::isUsableImageName(fileName)) return false;
  const std::string path = core::Bundle::main().resourcePath() + "/" + fileName;
  // A missing name, a directory or any other non-regular path returns false before the web view is
  // touched.
  if (!core::Paths::isRegularFile(path)) return false;
  // The request is the bundle base URL plus the escaped name, not the file path checked above.
  helpWebView_->loadRequest(ui::PageResources::bundleBaseURL() + core::escapeComponent(fileName));
  return true;
}
