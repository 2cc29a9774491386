// Images from files and bytes: the bundle lookup of named images, decoding and encoding.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/core/Bundle.h"
#include "tests/support/ScopedBundle.h"
#include "tests/support/TempDir.h"
#include "ui/PixbufCodec.h"

using namespace ui;

namespace {

// Pixels alternate by the parity of x+y. Odd cells are {255,0,0} and even cells {0,255,0}. Column
// 0 has alpha 128 and every other column 255, so a round trip that loses alpha shows. For example,
// (0,0) is {0,255,0,128} and (1,0) is {255,0,0,255}.
RGBABitmap checker(int width, int height) {
  RGBABitmap b;
  b.width = width;
  b.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      // Four bytes are appended per pixel in row-major order, so rgba ends up width*height*4 long.
      b.rgba.insert(b.rgba.end(), {v, std::uint8_t(255 - v), 0, std::uint8_t(x == 0 ? 128 : 255)});
    }
  return b;
}

class BundleImages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bundle is built here only after the directory check passes, which is why bundle_ is an
    // optional.
    ASSERT_FALSE(dir_.empty());
    bundle_.emplace(dir_);
  }
  void write(const std::string& name, const RGBABitmap& b) {
    // The name may carry an @2x suffix, which the bundle lookup treats as a second-scale file of
    // the same image.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << *PixbufCodec::encode(b, "png");
  }
  const testsupport::TempDir temp_{"vd-images"};
  // dir_ is declared after temp_, so it is initialised from a TempDir that already exists.
  const std::string dir_ = temp_.path();
  std::optional<testsupport::ScopedBundle> bundle_;
};

}  // namespace

TEST_F(BundleImages, NamedImagesTakeTheirSizeFromTheFileTheyFind) {
  write("plain.png", checker(30, 20));
  // 40x24 pixels at scale 2 give the 20x12 size the cases expect.
  write("sharp@2x.png", checker(40, 24));
  write("both.png", checker(10, 10));
  write("both@2x.png", checker(20, 20));
  // At each screen scale: the file of that scale, else the other scale's.
  struct Case {
    double screen;
    const char* name;
    Size size;
    double scale;
    const char* file;  // "" when none
  };
  const Case cases[] = {
      {1, "plain", {30, 20}, 1, "plain.png"},
      {1, "plain.png", {30, 20}, 1, "plain.png"},
      {1, "sharp", {20, 12}, 2, "sharp@2x.png"},
      {1, "sharp.png", {20, 12}, 2, "sharp@2x.png"},
      {1, "sharp@2x", {20, 12}, 2, "sharp@2x.png"},
      {1, "sharp@2x.png", {20, 12}, 2, "sharp@2x.png"},
      {1, "both", {10, 10}, 1, "both.png"},
      {1, "both.png", {10, 10}, 1, "both.png"},
      {1, "missing", {0, 0}, 1, ""},
      {1, "missing.png", {0, 0}, 1, ""},
      {1, "../plain", {0, 0}, 1, ""},
      {2, "plain", {30, 20}, 1, "plain.png"},
      {2, "plain.png", {30, 20}, 1, "plain.png"},
      {2, "sharp", {20, 12}, 2, "sharp@2x.png"},
      {2, "sharp.png", {20, 12}, 2, "sharp@2x.png"},
      {2, "both", {10, 10}, 2, "both@2x.png"},
      {2, "both.png", {10, 10}, 2, "both@2x.png"},
      {2, "both@2x.png", {10, 10}, 2, "both@2x.png"},
      {2, "missing.png", {0, 0}, 1, ""},
      {2, "../plain.png", {0, 0}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(static_cast<int>(c.screen)));
    // Each case is checked twice: with the scale passed in, and with the screen scale set
    // globally.
    for (const auto& image : {Image::named(c.name, c.screen), [&] {
                                Image::setScreenScale(c.screen);
                                auto found = Image::named(c.name);
                                // The global scale goes back to 1 so later cases and tests start
                                // from it.
                                Image::setScreenScale(1);
                                return found;
                              }()}) {
      EXPECT_EQ(image->name(), c.name);
      EXPECT_EQ(image->size(), c.size);
      EXPECT_EQ(image->scale(), c.scale);
      // An empty file name means the lookup must report no path at all.
      EXPECT_EQ(image->filePath(), *c.file ? dir_ + "/" + c.file : "");
      EXPECT_EQ(image->bitmap(), nullptr) << "named images are drawn from their file";
    }
  }
  // Its pixels are read when they are asked for.
  auto png = imagePNGRepresentation(*Image::named("plain"));
  ASSERT_TRUE(png);
  EXPECT_EQ(*Image::decoded(*png)->bitmap(), checker(30, 20));
}

namespace {

// A PNG's IHDR chunk with the given size (its checksum right), after the signature.
std::string pngHead(std::uint32_t width, std::uint32_t height) {
  std::string chunk = "IHDR";
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xFF);
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  // This is CRC-32 with the reflected polynomial, starting and ending with all ones over the type
  // and data bytes. The mask 0u - (crc & 1) is all ones when the low bit is set, which applies the
  // polynomial without a branch.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : chunk) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  // The PNG signature comes first, then the big-endian data length 13 of IHDR.
  std::string out("\x89PNG\r\n\x1A\n\x00\x00\x00\x0D", 12);
  out += chunk;
  // The CRC is appended big-endian, making 8+4+4+13+4 = 33 bytes in all.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
  return out;
}

}  // namespace

TEST(PixbufCodecTest, ImageFilesGiveTheirSizeFromTheHeaderAndTheirPixelsInOnePass) {
  const testsupport::TempDir temp{"vd-image-files"};
  const RGBABitmap b = checker(40, 30);
  const std::string png = *PixbufCodec::encode(b, "png");
  const std::string jpeg = *PixbufCodec::encode(b, "jpeg", 0.9);
  std::string otherChunk = pngHead(40, 30);
  // Offset 12 is past the signature and length, so the first chunk is no longer IHDR.
  otherChunk.replace(12, 4, "tEXt");
  std::string zeroWidth = pngHead(0, 30);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Size> size;
    bool decodes;
  };
  const Case cases[] = {
      {"whole.png", png, Size{40, 30}, true},
      {"photo.jpg", jpeg, Size{40, 30}, true},
      // The header says the size; the pixels are missing.
      {"cut.png", png.substr(0, png.size() / 2), Size{40, 30}, false},
      {"huge.png", pngHead(20000, 20000), Size{20000, 20000}, false},
      {"only-signature.png", png.substr(0, 20), std::nullopt, false},
      {"text-first.png", otherChunk, std::nullopt, false},
      {"zero-width.png", zeroWidth, std::nullopt, false},
      {"words.png", "not an image", std::nullopt, false},
      {"empty.png", "", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp.path() + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(PixbufCodec::pixelSizeOfFile(path), c.size);
    const auto decoded = PixbufCodec::decodeFile(path);
    // A mismatch ends the loop. Non-decoding cases skip the pixel checks.
    ASSERT_EQ(decoded.has_value(), c.decodes);
    if (!decoded) continue;
    EXPECT_EQ(decoded->width, 40);
    EXPECT_EQ(decoded->height, 30);
    // Only the PNG case is compared pixel for pixel, since JPEG is lossy.
    if (c.bytes == png) {
      EXPECT_EQ(*decoded, b) << "every pixel and its alpha";
    }
  }
  EXPECT_EQ(PixbufCodec::pixelSizeOfFile(temp.path() + "/none.png"), std::nullopt);
  EXPECT_EQ(PixbufCodec::decodeFile(temp.path() + "/none.png"), std::nullopt);
}

TEST(PixbufCodecTest, DecodesWhatItEncodesAndRefusesTheRest) {
  const RGBABitmap b = checker(5, 3);
  auto png = PixbufCodec::encode(b, "png");
  ASSERT_TRUE(png);
  // At scale 2, 5x3 pixels give a size of 2.5x1.5.
  auto image = Image::decoded(*png, 2);
  ASSERT_TRUE(image && image->bitmap());
  EXPECT_EQ(*image->bitmap(), b) << "PNG keeps every pixel and the alpha";
  EXPECT_EQ(image->size(), (Size{2.5, 1.5}));

  auto jpeg = imageJPEGRepresentation(*image, 0.5);
  ASSERT_TRUE(jpeg);
  // A JPEG stream starts with the SOI marker FF D8.
  EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
  auto back = Image::decoded(*jpeg);
  ASSERT_TRUE(back);
  // Without a scale, the size equals the pixel count.
  EXPECT_EQ(back->size(), (Size{5, 3}));

  // An image of a file's bytes keeps them; its pixels are decoded when asked for.
  auto data = Image::withData(*png);
  ASSERT_TRUE(data && data->hasData());
  EXPECT_EQ(data->size(), (Size{5, 3}));
  // pixelsOf decodes the kept bytes on demand and must match the source exactly.
  EXPECT_EQ(pixelsOf(*data), b);

  EXPECT_EQ(Image::decoded("not an image"), nullptr);
  EXPECT_EQ(Image::decoded(png->substr(0, png->size() / 2)), nullptr) << "a cut file";
  EXPECT_EQ(Image::withContentsOfFile("/nonexistent/x.png"), nullptr);
  EXPECT_FALSE(imagePNGRepresentation(*Image::create("nothing")));
  // An empty bitmap gives no encoding.
  EXPECT_FALSE(PixbufCodec::encode(RGBABitmap{}, "png"));
}
