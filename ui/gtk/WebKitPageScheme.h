#pragma once
// ui::gtk::WebKitPageScheme: the "vdbundle" scheme of the application's pages on a WebKit web context,
// and the page policy every page of the application holds to.
//
// - The scheme serves the file a URL names (ui/PageResources.h: the bundle's page resources and the
//   image cache the requesting page's web view names, none for a page of no engine), read on a worker,
//   with the page policy and "nosniff"; the bundle's own files may be kept in WebKit's memory cache
//   (they do not change while the application runs), the image cache's are asked for every time. Anything else is not found. The scheme is secure.
// - The page policy (a content security policy): no network, resources of the "vdbundle" scheme only,
//   scripts only from the bundle, inline script elements and event handlers only those registered with
//   ui::PageResources (by their hashes), no forms sent, no base element.
//
// A web context is served by one scheme object for its whole life: serveOn() makes it and hands it to the
// context, which keeps it (WebKit never takes a scheme back); serving the same context again does nothing.
// Reads that answer after the scheme has gone are dropped. Main thread, once WebKit has loaded
// (ui/gtk/WebKitLibrary.h).

#include <memory>
#include <optional>
#include <string>

#include "ui/PageResources.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace ui::gtk {

class WebKitPageScheme {
 public:
  // Serves the scheme on `context` from now on (registered before the context's web process starts, so
  // that the process knows it).
  static void serveOn(WebKitWebContext* context);
  // The page policy, with the hashes of what ui::PageResources trusts now.
  static std::string policy();
  // `html` with the page policy as a meta element in front of everything but a doctype, which must come
  // first.
  static std::string withPolicy(const std::string& html);

  WebKitPageScheme(const WebKitPageScheme&) = delete;
  WebKitPageScheme& operator=(const WebKitPageScheme&) = delete;

 private:
  WebKitPageScheme();
  static void onRequest(WebKitURISchemeRequest* request, void* scheme);
  void serve(WebKitURISchemeRequest* request);
  void finish(WebKitURISchemeRequest* request, const std::optional<PageResources::Contents>& contents) const;

  std::shared_ptr<int> alive_;  // the reads' replies hold it weakly
  std::string bundlePrefix_;    // the URL every bundle file starts with
};

}  // namespace ui::gtk
