// Arbitrary text as a page URL. Whatever it says, a resolved resource is a regular file inside the bundle
// or the image cache the target made, never the file beside them.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Bundle.h"
#include "ui/PageResources.h"

namespace {

namespace fs = std::filesystem;

// A function-local static, empty until setUp fills it; the entry point takes that emptiness as the
// sign that setUp has not yet run in this process.
fs::path& root() {
  static fs::path path;
  return path;
}

void setUp() {
  char pattern[] = "/tmp/vd-page-fuzz-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  // Canonical, so the root holds no symlink or relative part, and the prefixes compared below are
  // built from that one form.
  root() = fs::canonical(pattern);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(root(), ignored);
  });
  fs::create_directories(root() / "bundle/sub");
  fs::create_directories(root() / "images");
  std::ofstream(root() / "bundle/main.css") << "body{}";
  std::ofstream(root() / "bundle/sub/a.png") << "png";
  std::ofstream(root() / "images/map1.png") << "png";
  // The file sits beside both roots, and images/link.png points at it: a resolve that followed
  // that link would leave the roots and abort below.
  std::ofstream(root() / "secret.png") << "secret";
  fs::create_symlink(root() / "secret.png", root() / "images/link.png");
  ::setenv("VARDO_BUNDLE", (root() / "bundle").c_str(), 1);
  core::Bundle::resetMain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (root().empty()) setUp();
  const std::string url(reinterpret_cast<const char*>(data), size);
  const auto resource = ui::PageResources::resolve(url, (root() / "images").string());
  if (!resource) return 0;
  const std::string bundle = (root() / "bundle").string() + "/";
  const std::string images = (root() / "images").string() + "/";
  // The trailing slash makes a sibling such as "bundle2" fail the prefix test; rfind from 0
  // matches only at the start.
  if (resource->path.rfind(bundle, 0) != 0 && resource->path.rfind(images, 0) != 0) {
    std::fprintf(stderr, "page_resources_fuzzer: %s left its roots: %s\n", url.c_str(), resource->path.c_str());
    std::abort();
  }
  // Being inside a root is not enough: a folder, or a path that no longer exists, also aborts.
  if (!fs::is_regular_file(resource->path)) std::abort();
  return 0;
}
