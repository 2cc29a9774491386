/*
 * Maps vdbundle URLs to files under the bundle's resource directory or a given image directory,
 * reads them, and keeps a process-wide registry of trusted inline handler and script texts.
 * resolve() parses the scheme, host and path by hand and decodes each segment separately. It picks
 * a MIME type by extension, then resolves the root and the file with realpath, requiring the file
 * to lie below the root and to be a regular file. read() calls resolve() and reads the file with a
 * byte cap. The trusted texts live in one static Shared guarded by its mutex, and each getter
 * returns a copy.
 */
#include "ui/PageResources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/core/RegularFile.h"
#include "platform/core/Text.h"
#include "platform/core/URL.h"

namespace ui {

namespace {

struct Shared {
  std::mutex lock;
  std::vector<std::string> handlers;
  std::vector<std::string> scripts;
  std::uint64_t trusted = 0;  // texts trusted so far, handlers and scripts
};

// Duplicates are ignored and the count grows only for a new text, so it equals the number of
// handlers plus scripts.
void addOnce(std::vector<std::string>& list, std::string text, std::uint64_t& count) {
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(std::move(text));
  ++count;
}

// Function-local static, initialized once on first use, with thread-safe initialization guaranteed
// by C++.
Shared& shared() {
  static Shared s;
  return s;
}

struct Kind {
  const char* extension;
  const char* mimeType;
  bool image;
};

// Image kinds are allowed for both hosts; the rest are allowed only for the bundle host.
constexpr Kind kKinds[] = {
    {"png", "image/png", true},   {"gif", "image/gif", true},         {"jpg", "image/jpeg", true},
    {"jpeg", "image/jpeg", true}, {"bmp", "image/bmp", true},         {"css", "text/css", false},
    {"js", "text/javascript", false}, {"html", "text/html", false}, {"htm", "text/html", false},
};

std::optional<std::string> realPath(const std::string& path) {
  // realpath returns a malloc'd buffer, freed by the unique_ptr, or null when the path does not
  // exist.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::string PageResources::bundleBaseURL() { return std::string(kScheme) + "://" + kBundleHost + "/"; }

std::string PageResources::imageURL(std::string_view name) {
  return std::string(kScheme) + "://" + kImagesHost + "/" + core::escapeComponent(name);
}

bool PageResources::isPageURL(std::string_view url) {
  // substr clamps, so a URL shorter than "vdbundle:" simply compares unequal.
  return core::toLower(url.substr(0, std::string_view(kScheme).size() + 1)) == std::string(kScheme) + ":";
}

bool PageResources::isFileURL(std::string_view url) { return core::toLower(url.substr(0, 5)) == "file:"; }

std::optional<PageResources::Resource> PageResources::resolve(std::string_view url,
                                                             const std::string& imageDirectory) {
  if (url.size() > kMaxURLBytes) return std::nullopt;
  const std::string prefix = std::string(kScheme) + "://";
  if (core::toLower(url.substr(0, prefix.size())) != prefix) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // "user@bundle" or "bundle:80" match neither host and fall to the refusal below.
  const std::string host = core::toLower(rest.substr(0, slash));
  bool imagesOnly = false;
  std::string root;
  if (host == kBundleHost) {
    root = core::Bundle::main().resourcePath();
  } else if (host == kImagesHost) {
    root = imageDirectory;
    imagesOnly = true;
  } else {
    return std::nullopt;  // other hosts, users and ports alike
  }
  if (root.empty()) return std::nullopt;

  std::string relative;
  for (const std::string& escaped : core::split(rest.substr(slash + 1), "/")) {
    // Each segment is checked after decoding, so "%2e%2e" (decoded "..") and "%2F" (decoded "/")
    // are refused, and escapes cannot form separators.
    const auto segment = core::removingPercentEscapes(escaped);
    if (!segment || segment->empty() || *segment == "." || *segment == ".." ||
        segment->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
      return std::nullopt;
    relative += "/" + *segment;
  }
  if (relative.empty()) return std::nullopt;

  const std::size_t dot = relative.rfind('.');
  // The dot must be in the last segment: "/a.b/c" is refused.
  if (dot == std::string::npos || relative.find('/', dot) != std::string::npos) return std::nullopt;
  const std::string extension = core::toLower(std::string_view(relative).substr(dot + 1));
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (extension == k.extension && (k.image || !imagesOnly)) kind = &k;
  if (!kind) return std::nullopt;

  const auto realRoot = realPath(root);
  const auto realFile = realPath(root + relative);
  // The trailing "/" keeps a sibling such as "/res2/x.png" from passing as inside root "/res".
  if (!realRoot || !realFile || !realFile->starts_with(*realRoot + "/")) return std::nullopt;
  struct stat info {};
  if (::stat(realFile->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return Resource{*realFile, kind->mimeType};
}

std::optional<PageResources::Contents> PageResources::read(std::string_view url,
                                                          const std::string& imageDirectory) {
  const auto resource = resolve(url, imageDirectory);
  if (!resource) return std::nullopt;
  const core::RegularFile::Opened opened = core::RegularFile::openForReading(resource->path);
  if (opened.fd < 0) return std::nullopt;  // only a regular file is served, nothing else is waited on
  std::unique_ptr<FILE, decltype(&std::fclose)> file(::fdopen(opened.fd, "rb"), &std::fclose);
  // If fdopen fails, the descriptor is still open and is closed here; on success the FILE owns it.
  if (!file) {
    ::close(opened.fd);
    return std::nullopt;
  }
  Contents contents{std::string(), resource->mimeType};
  char buffer[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // The cap is checked before appending: a file of exactly kMaxFileBytes is read, and one byte
    // more is refused.
    if (contents.bytes.size() + n > kMaxFileBytes) return std::nullopt;
    contents.bytes.append(buffer, n);
  }
  // fread returning 0 covers both end of file and error; ferror tells them apart.
  if (std::ferror(file.get())) return std::nullopt;
  return contents;
}

void PageResources::trustInlineHandler(std::string text) {
  std::lock_guard<std::mutex> hold(shared().lock);
  addOnce(shared().handlers, std::move(text), shared().trusted);
}

std::vector<std::string> PageResources::trustedInlineHandlers() {
  std::lock_guard<std::mutex> hold(shared().lock);
  return shared().handlers;
}

void PageResources::trustInlineScript(std::string text) {
  std::lock_guard<std::mutex> hold(shared().lock);
  addOnce(shared().scripts, std::move(text), shared().trusted);
}

std::vector<std::string> PageResources::trustedInlineScripts() {
  std::lock_guard<std::mutex> hold(shared().lock);
  return shared().scripts;
}

std::uint64_t PageResources::trustedCount() {
  std::lock_guard<std::mutex> hold(shared().lock);
  return shared().trusted;
}

}  // namespace ui
