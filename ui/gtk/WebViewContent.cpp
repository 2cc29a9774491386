/*
 * Binds a web view to its WebKit engine. attached() finds the engine, sets the page's background
 * and accessible label on it, and makes the outline companion. The engine stays nullptr when the
 * web view's engine is not a WebKitEngine, and then only the outline is kept. changed() keeps the
 * background, the outline and the label in step with the view's properties.
 */
#include "ui/gtk/WebViewContent.h"

#include <gtk/gtk.h>

#include <string>

#include "ui/WebView.h"
#include "ui/gtk/Mirror.h"
#include "ui/gtk/WebKitEngine.h"

namespace ui::gtk {

namespace {

// The page's peer is named as its outline names the page.
void namePage(GtkWidget* peer, const WebView& web) {
  // The label is the name of the first outline item that has a title; with no such item it is set
  // to the empty string.
  std::string name;
  for (const PageOutlineItem& item : web.outline())
    if (item.title) {
      name = item.name;
      break;
    }
  gtk_accessible_update_property(GTK_ACCESSIBLE(peer), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

}  // namespace

void WebViewContent::attached(Mirror& mirror) {
  auto& web = static_cast<WebView&>(mirror.view());
  engine_ = dynamic_cast<WebKitEngine*>(&web.engine());
  if (engine_) {
    engine_->setBackgroundColor(web.backgroundColor());
    namePage(engine_->widget(), web);
  }
  outline_ = std::make_unique<PageOutlineWidget>(web);
}

GtkWidget* WebViewContent::peer() const { return engine_ ? engine_->widget() : nullptr; }

void WebViewContent::changed(Mirror& mirror, ViewProperty property) {
  if (engine_ && property == ViewProperty::BackgroundColor)
    engine_->setBackgroundColor(mirror.view().backgroundColor());
  if (outline_ && property == ViewProperty::Items) outline_->update();
  if (engine_ && property == ViewProperty::Items) namePage(engine_->widget(), static_cast<WebView&>(mirror.view()));
}

}  // namespace ui::gtk
