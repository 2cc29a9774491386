/*
 * Builds the ui::Image variants: sized references, bundle lookups, pictures held as undecoded
 * bytes, decoded bitmaps, and recorded drawings. named() turns a name into an ordered list of
 * candidate bundle files through candidateFiles(), then takes the scale and point size from the
 * first file whose pixel size can be read. The free functions pixelsOf() and the PNG/JPEG
 * representations turn whichever source an image holds into pixels through PixbufCodec. The screen
 * scale is a process-wide atomic, so it can be read from any thread.
 */
#include "ui/Image.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/core/Bundle.h"
#include "platform/core/Paths.h"
#include "ui/Canvas.h"
#include "ui/ImageCodec.h"
#include "ui/PixbufCodec.h"

namespace ui {

namespace {

// Says once per name that the bundle lacks a picture a view names (the view shows nothing there).
void reportMissing(const std::string& name) {
  // The mutex guards only the set of names already reported; the message is printed after the lock
  // is released.
  static std::mutex lock;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> hold(lock);
    // insert() returns false in .second for a name already present, so each name is printed at
    // most once.
    if (!reported.insert(name).second) return;
  }
  std::fprintf(stderr, "ui: the bundle has no picture \"%s\"\n", name.c_str());
}

}  // namespace

std::shared_ptr<Image> Image::create(std::string name, Size size, double scale) {
  // A scale of zero or below becomes 1, so size-by-scale divisions elsewhere never divide by zero.
  return std::make_shared<Image>(std::move(name), size, scale > 0 ? scale : 1);
}

Image::Image(std::string name, Size size, double scale)
    : name_(std::move(name)), size_(size), scale_(scale) {}

namespace {

std::atomic<double>& screenScaleSetting() {
  static std::atomic<double> scale{1};
  return scale;
}

// The bundle files that may hold the picture `name` at `scale`, best first: the file for the scale, then
// the other scale's. A name that says its scale ("x@2x.png") is looked up as it is.
std::vector<std::string> candidateFiles(const std::string& name, double scale) {
  constexpr std::string_view kDouble = "@2x";
  const std::size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot > 0;
  if (name.find(kDouble) != std::string::npos)
    return hasExtension ? std::vector<std::string>{name} : std::vector<std::string>{name, name + ".png"};
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : ".png";
  const std::string single = stem + extension;
  const std::string twice = stem + std::string(kDouble) + extension;
  std::vector<std::string> out;
  // A name without an extension is first tried exactly as written, before the ".png" forms.
  if (!hasExtension) out.push_back(name);
  if (scale >= 2) {
    out.push_back(twice);
    out.push_back(single);
  } else {
    out.push_back(single);
    out.push_back(twice);
  }
  return out;
}

}  // namespace

double Image::screenScale() { return screenScaleSetting().load(); }

// As in create(), a scale of zero or below is stored as 1.
void Image::setScreenScale(double scale) { screenScaleSetting().store(scale > 0 ? scale : 1); }

std::shared_ptr<Image> Image::named(const std::string& name) { return named(name, screenScale()); }

std::shared_ptr<Image> Image::named(const std::string& name, double scale) {
  // The image returned when nothing is found: only a name, with zero size and a scale taken from
  // whether the name says "@2x".
  auto image = create(name, {}, name.find("@2x") != std::string::npos ? 2 : 1);
  // An empty name returns that reference at once and is never reported as missing.
  if (name.empty()) return image;
  const auto& bundle = core::Bundle::main();
  for (const auto& file : candidateFiles(name, scale)) {
    auto path = bundle.pathForResource(file, "");
    if (!path) continue;
    // Only the file's header is read for its pixel size; a candidate whose size cannot be read is
    // skipped like a missing one.
    auto pixels = PixbufCodec::pixelSizeOfFile(*path);
    if (!pixels) continue;
    const double fileScale = file.find("@2x") != std::string::npos ? 2 : 1;
    image->scale_ = fileScale;
    // Points are pixels divided by the file's scale: an 88×88 pixel "@2x" file becomes a 44×44
    // point image at scale 2.
    image->size_ = {pixels->width / fileScale, pixels->height / fileScale};
    image->filePath_ = *path;
    break;
  }
  // Only an unfound picture is reported; the image is still returned, without a size.
  if (image->filePath_.empty()) reportMissing(name);
  return image;
}

std::shared_ptr<Image> Image::withData(std::string bytes, std::string name) {
  // Only the header is checked here; a damaged body shows up later, when pixelsOf() fails to
  // decode it.
  const auto size = ImageCodec::sizeOf(bytes);
  if (!size) return nullptr;
  auto image = create(std::move(name), *size, 1);
  // Held as a shared const string so copies made by resizable() and callers of sharedData() share
  // one buffer.
  image->data_ = std::make_shared<const std::string>(std::move(bytes));
  return image;
}

std::shared_ptr<Image> Image::withContentsOfFile(const std::string& path) {
  // Only a regular file is read: a FIFO or device at the path is refused, never waited on.
  const auto bytes = core::Paths::readFile(path);
  if (!bytes) return nullptr;
  return withData(std::string(bytes->begin(), bytes->end()), path);
}

const std::string& Image::data() const {
  // A function-local static, so the returned reference stays valid for images without bytes.
  static const std::string kNone;
  return data_ ? *data_ : kNone;
}

std::shared_ptr<Image> Image::decoded(std::string_view bytes, double scale) {
  // Unlike withData(), this decodes at once and accepts every format PixbufCodec reads.
  auto bitmap = PixbufCodec::decodeData(bytes);
  if (!bitmap) return nullptr;
  return withBitmap(std::move(*bitmap), scale);
}

std::shared_ptr<Image> Image::withBitmap(RGBABitmap bitmap, double scale, std::string name) {
  if (scale <= 0) scale = 1;
  // Example: a 100×50 pixel bitmap at scale 2 is 50×25 points.
  auto image = create(std::move(name), {bitmap.width / scale, bitmap.height / scale}, scale);
  image->bitmap_ = std::make_shared<const RGBABitmap>(std::move(bitmap));
  return image;
}

std::shared_ptr<Image> Image::drawn(std::string name, Size size, double scale,
                                    std::shared_ptr<const std::vector<DrawOp>> ops) {
  auto image = create(std::move(name), size, scale);
  // A null list becomes an empty one, so isDrawn() stays true for a drawing with no operations.
  image->drawing_ = ops ? std::move(ops) : std::make_shared<const std::vector<DrawOp>>();
  return image;
}

const std::vector<DrawOp>& Image::drawing() const {
  static const std::vector<DrawOp> kNone;
  return drawing_ ? *drawing_ : kNone;
}

std::shared_ptr<Image> Image::resizable(EdgeInsets caps) const {
  // The copy shares the original's bitmap, bytes and drawing through their shared pointers; only
  // caps and resizability differ.
  auto copy = std::make_shared<Image>(*this);
  copy->capInsets_ = caps;
  copy->resizable_ = true;
  return copy;
}

std::optional<RGBABitmap> pixelsOf(const Image& image) {
  // Sources are tried in order: own pixels, then held bytes, then the bundle file; the first
  // present one decides, even if it fails to decode.
  if (image.bitmap()) return *image.bitmap();
  if (image.hasData()) return PixbufCodec::decodeData(image.data());
  if (!image.filePath().empty()) return PixbufCodec::decodeFile(image.filePath());
  return std::nullopt;
}

std::optional<std::string> imagePNGRepresentation(const Image& image) {
  auto pixels = pixelsOf(image);
  return pixels ? PixbufCodec::encode(*pixels, "png") : std::nullopt;
}

std::optional<std::string> imageJPEGRepresentation(const Image& image, double quality) {
  auto pixels = pixelsOf(image);
  // quality is passed to the encoder unchanged.
  return pixels ? PixbufCodec::encode(*pixels, "jpeg", quality) : std::nullopt;
}

}  // namespace ui
