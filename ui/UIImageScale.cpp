/*
 * Produces new images from an image's pixels: a crop to a rectangle, and an aspect-fit scale onto
 * a fixed canvas. Both read the RGBA bitmap through pixelsOf. Both return nullptr when there are
 * no pixels or the result would be empty. Each result is built at scale 1 under the source image's
 * name.
 */
#include "ui/UIImageScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "ui/PixbufCodec.h"

namespace ui {

namespace {

// Copies `src` into `dst` with its top left at (x, y), clipped to `dst`.
void blit(const RGBABitmap& src, RGBABitmap& dst, int x, int y) {
  for (int row = 0; row < src.height; ++row) {
    const int dy = y + row;
    if (dy < 0 || dy >= dst.height) continue;
    // Clips columns. With src width 10, dst width 8 and x = -3, from is 3 and to is 10, so source
    // columns 3..9 land in destination columns 0..6, at 4 bytes per pixel.
    const int from = std::max(0, -x);
    const int to = std::min(src.width, dst.width - x);
    if (to <= from) continue;
    std::memcpy(dst.rgba.data() + (static_cast<std::size_t>(dy) * dst.width + (x + from)) * 4,
                src.rgba.data() + (static_cast<std::size_t>(row) * src.width + from) * 4,
                static_cast<std::size_t>(to - from) * 4);
  }
}

}  // namespace

std::shared_ptr<Image> getSubImage(const Image& image, Rect rect) {
  auto pixels = pixelsOf(image);
  if (!pixels || pixels->isEmpty()) return nullptr;
  // The rect is widened to whole pixels and clipped to the bitmap: minX 1.5 and maxX 3.5 give
  // columns 1 up to 4, a width of 3.
  const int x0 = std::max(0, static_cast<int>(std::floor(rect.minX())));
  const int y0 = std::max(0, static_cast<int>(std::floor(rect.minY())));
  const int x1 = std::min(pixels->width, static_cast<int>(std::ceil(rect.maxX())));
  const int y1 = std::min(pixels->height, static_cast<int>(std::ceil(rect.maxY())));
  if (x1 <= x0 || y1 <= y0) return nullptr;
  RGBABitmap part;
  part.width = x1 - x0;
  part.height = y1 - y0;
  part.rgba.resize(static_cast<std::size_t>(part.width) * part.height * 4);
  for (int row = 0; row < part.height; ++row) {
    std::memcpy(part.rgba.data() + static_cast<std::size_t>(row) * part.width * 4,
                pixels->rgba.data() + (static_cast<std::size_t>(y0 + row) * pixels->width + x0) * 4,
                static_cast<std::size_t>(part.width) * 4);
  }
  return Image::withBitmap(std::move(part), 1, image.name());
}

std::shared_ptr<Image> scaleToSize(const Image& image, Size size) {
  const int width = static_cast<int>(std::floor(size.width));
  const int height = static_cast<int>(std::floor(size.height));
  if (width <= 0 || height <= 0) return nullptr;
  auto pixels = pixelsOf(image);
  if (!pixels || pixels->isEmpty()) return nullptr;
  // Aspect fit, where the smaller ratio wins. A 200×100 image into 100×100 gives factor 0.5, so it
  // becomes 100×50 placed at x = 0, y = 25.
  const double factor = std::min(size.height / pixels->height, size.width / pixels->width);
  const double scaledWidth = pixels->width * factor;
  const double scaledHeight = pixels->height * factor;
  const int x = static_cast<int>((size.width - scaledWidth) / 2);
  const int y = static_cast<int>((size.height - scaledHeight) / 2);
  RGBABitmap canvas;
  canvas.width = width;
  canvas.height = height;
  // The canvas starts as all-zero bytes, and that is what surrounds the fitted image.
  canvas.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // Rounding can give 0 for a very thin image; the max keeps each side at least one pixel.
  const RGBABitmap scaled =
      PixbufCodec::scale(*pixels, std::max(1, static_cast<int>(std::lround(scaledWidth))),
                         std::max(1, static_cast<int>(std::lround(scaledHeight))));
  blit(scaled, canvas, x, y);
  return Image::withBitmap(std::move(canvas), 1, image.name());
}

}  // namespace ui
