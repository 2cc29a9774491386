// What a page may read through the "vdbundle" scheme: the bundle's page resources and the image cache,
// nothing else, whatever the URL tries.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Bundle.h"
#include "tests/support/TempDir.h"
#include "ui/PageResources.h"

using ui::PageResources;
namespace fs = std::filesystem;

namespace {

// Creates the parent directories first, so nested paths such as bundle/sub/right.png can be
// written in one call. The temporary stream writes in binary and is flushed and closed at the end
// of the statement, before any case reads the file.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class PageResourcesTest : public ::testing::Test {
 protected:
  // Builds the tree the cases run against: bundle is the page root, images is the cache, and
  // secret lies outside both. secret can be reached only by a climb out of a root or through
  // images/link.png.
  void SetUp() override {
    // getenv gives null when the variable is unset; oldBundle_ then stays empty and TearDown
    // unsets the variable.
    const char* old = ::getenv("VARDO_BUNDLE");
    if (old) oldBundle_ = old;
    root_ = fs::path(dir_.path());
    write(root_ / "bundle/main.css", "body{}");
    write(root_ / "bundle/jquery.js", "var $;");
    write(root_ / "bundle/About Soft.html", "<p>关于</p>");
    write(root_ / "bundle/Info.plist", "<plist/>");
    write(root_ / "bundle/sub/right.png", "png");
    write(root_ / "images/map1.png", "png");
    write(root_ / "images/长城.JPG", "jpg");
    write(root_ / "images/x.js", "alert(1)");
    write(root_ / "secret/password.png", "secret");
    fs::create_symlink(root_ / "secret/password.png", root_ / "images/link.png");
    // A directory with an image's name, so refusal cannot rest on the extension alone.
    fs::create_directories(root_ / "images/dir.png");
    ::setenv("VARDO_BUNDLE", (root_ / "bundle").c_str(), 1);
    core::Bundle::resetMain();
    images_ = (root_ / "images").string();
  }
  // Puts the variable back and resets the main bundle again, so later tests do not see this test's
  // temporary bundle.
  void TearDown() override {
    if (oldBundle_.empty()) {
      ::unsetenv("VARDO_BUNDLE");
    } else {
      ::setenv("VARDO_BUNDLE", oldBundle_.c_str(), 1);
    }
    core::Bundle::resetMain();
  }

  // Declared before root_ and images_, so the directory exists before SetUp derives them from its
  // path.
  testsupport::TempDir dir_{"vd-page-resources"};
  fs::path root_;
  std::string images_;  // the image cache the pages show
  std::string oldBundle_;
};

}  // namespace

TEST_F(PageResourcesTest, ServesTheBundleAndTheImageCacheOnly) {
  struct Case {
    std::string url;
    // For a refused case both resolve and read must give no value.
    const char* file;  // relative to the test's root; nullptr: refused
    const char* mimeType;
  };
  // The accepted URLs show a scheme and host matched in any case, a query and fragment dropped,
  // and %20 decoded to a space. The refused ones cover other file kinds, hosts, ports, user parts
  // and schemes, a missing path, and every encoded or literal way out of a root.
  const Case cases[] = {
      {"vdbundle://bundle/main.css", "bundle/main.css", "text/css"},
      {"VDBundle://Bundle/jquery.js?v=1#top", "bundle/jquery.js", "text/javascript"},
      {"vdbundle://bundle/About%20Soft.html", "bundle/About Soft.html", "text/html"},
      {"vdbundle://bundle/sub/right.png", "bundle/sub/right.png", "image/png"},
      {PageResources::imageURL("map1.png"), "images/map1.png", "image/png"},
      {PageResources::imageURL("长城.JPG"), "images/长城.JPG", "image/jpeg"},
      // Other kinds of file, other places, other schemes.
      {"vdbundle://bundle/Info.plist", nullptr, nullptr},
      {"vdbundle://images/x.js", nullptr, nullptr},
      {"vdbundle://bundle/missing.png", nullptr, nullptr},
      {"vdbundle://images/dir.png", nullptr, nullptr},
      {"vdbundle://other/main.css", nullptr, nullptr},
      {"vdbundle://bundle:80/main.css", nullptr, nullptr},
      {"vdbundle://user@bundle/main.css", nullptr, nullptr},
      {"file://" + (root_ / "bundle/main.css").string(), nullptr, nullptr},
      {"vdbundle:bundle/main.css", nullptr, nullptr},
      {"vdbundle://bundle/", nullptr, nullptr},
      {"vdbundle://bundle", nullptr, nullptr},
      // Ways out of a root.
      {"vdbundle://bundle/../secret/password.png", nullptr, nullptr},
      {"vdbundle://bundle/%2e%2e/secret/password.png", nullptr, nullptr},
      {"vdbundle://images/..%2Fsecret%2Fpassword.png", nullptr, nullptr},
      {"vdbundle://images/..%5Csecret%5Cpassword.png", nullptr, nullptr},
      {"vdbundle://bundle/sub/./right.png", nullptr, nullptr},
      {"vdbundle://bundle/sub//right.png", nullptr, nullptr},
      {"vdbundle://images/map1.png%00.js", nullptr, nullptr},
      {"vdbundle://images/link.png", nullptr, nullptr},
      {"vdbundle://images/%ZZ.png", nullptr, nullptr},
      {"vdbundle://bundle/" + std::string(5000, 'a') + ".css", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto resource = PageResources::resolve(c.url, images_);
    if (!c.file) {
      // The message after << is built only when the expectation fails, that is when a value is
      // present, so it shows the path that was wrongly resolved.
      EXPECT_FALSE(resource.has_value()) << resource->path;
      EXPECT_FALSE(PageResources::read(c.url, images_).has_value());
      continue;
    }
    ASSERT_TRUE(resource.has_value());
    // Compared with the canonical form of the expected file, so the two match even if the
    // temporary root is reached through a symbolic link.
    EXPECT_EQ(fs::path(resource->path), fs::canonical(root_ / c.file));
    EXPECT_EQ(resource->mimeType, c.mimeType);
    const auto contents = PageResources::read(c.url, images_);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->mimeType, c.mimeType);
  }
}

// The cache directory passed in decides where image URLs lead. With "" no image resolves, yet
// bundle files still do.
TEST_F(PageResourcesTest, APageSeesTheImagesOfItsOwnCacheOnly) {
  EXPECT_FALSE(PageResources::resolve(PageResources::imageURL("map1.png"), "").has_value());
  EXPECT_TRUE(PageResources::resolve("vdbundle://bundle/main.css", "").has_value());
  // Another subject's cache: its pictures, none of the first one's.
  write(root_ / "other/map2.png", "png");
  const std::string other = (root_ / "other").string();
  EXPECT_TRUE(PageResources::resolve(PageResources::imageURL("map2.png"), other).has_value());
  EXPECT_FALSE(PageResources::resolve(PageResources::imageURL("map1.png"), other).has_value());
  EXPECT_FALSE(PageResources::resolve(PageResources::imageURL("map2.png"), images_).has_value());
}

// The limit is inclusive: a file of exactly kMaxFileBytes is read whole, while one byte more makes
// read give no value.
TEST_F(PageResourcesTest, ReadsAFileWholeAndRefusesOneOverTheLimit) {
  write(root_ / "images/big.png", std::string(PageResources::kMaxFileBytes + 1, 'x'));
  write(root_ / "images/full.png", std::string(PageResources::kMaxFileBytes, 'y'));
  EXPECT_FALSE(PageResources::read(PageResources::imageURL("big.png"), images_).has_value());
  const auto full = PageResources::read(PageResources::imageURL("full.png"), images_);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->bytes, std::string(PageResources::kMaxFileBytes, 'y'));
}
