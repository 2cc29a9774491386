/*
 * Reads only the first bytes of an image and returns its pixel width and height, for PNG, GIF, BMP
 * and JPEG data. sizeOfData picks a parser by the leading signature bytes, and each parser reads
 * fixed header offsets (JPEG walks its segments instead). Every result passes through checked, so
 * a zero side or one above kMaxSide yields nothing. sizeOfFile reads at most kMaxFileBytes from a
 * regular file and hands them to sizeOfData, so any header must sit within that prefix.
 */
#include "util/ImageHeader.h"

#include <unistd.h>

#include <cerrno>

#include "platform/core/RegularFile.h"

namespace {

// Big-endian 16-bit read: the bytes 0x01 0x40 give 0x0140 = 320. The caller must have checked that
// at + 1 is in range.
std::uint32_t be16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<unsigned char>(b[at + 1]);
}
// Big-endian 32-bit value built from two 16-bit halves.
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
// Little-endian 16-bit read: the bytes 0x40 0x01 give 320.
std::uint32_t le16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Rejects a zero side and any side above kMaxSide, so a plausible-looking but absurd header is
// refused rather than reported.
std::optional<ImageHeader::PixelSize> checked(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > ImageHeader::kMaxSide || height > ImageHeader::kMaxSide)
    return std::nullopt;
  return ImageHeader::PixelSize{width, height};
}

// The first chunk must be IHDR with data length 13, so byte 24 is the first one past the width and
// height needed.
std::optional<ImageHeader::PixelSize> png(std::string_view b) {
  // signature (8), chunk length (4) = 13, "IHDR" (4), width (4), height (4)
  if (b.size() < 24 || be32(b, 8) != 13 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return checked(be32(b, 16), be32(b, 20));
}

// After the six-byte version tag come the logical screen width and height, little-endian, ending
// at byte 10.
std::optional<ImageHeader::PixelSize> gif(std::string_view b) {
  if (b.size() < 10) return std::nullopt;
  return checked(le16(b, 6), le16(b, 8));
}

// The DIB header size at offset 14 tells the header kinds apart: 12 marks the old core header with
// 16-bit sides, 40 or more one with signed 32-bit sides.
std::optional<ImageHeader::PixelSize> bmp(std::string_view b) {
  if (b.size() < 18) return std::nullopt;
  const std::uint32_t headerSize = le32(b, 14);
  if (headerSize == 12) {
    if (b.size() < 22) return std::nullopt;
    return checked(le16(b, 18), le16(b, 20));
  }
  if (headerSize < 40 || b.size() < 26) return std::nullopt;
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  // A negative height marks a top-down bitmap, so only its magnitude counts; INT32_MIN is refused
  // because negating it would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return checked(static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height < 0 ? -height : height));
}

// Frame markers C0 to CF carry the image size, apart from C4, C8 and CC, which in JPEG are Huffman
// tables, a reserved code and arithmetic conditioning, not frame headers.
bool isStartOfFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Starts after the two-byte start-of-image marker and walks one segment at a time until a frame
// header appears.
std::optional<ImageHeader::PixelSize> jpeg(std::string_view b) {
  std::size_t i = 2;
  while (true) {
    // Every segment must begin with 0xFF; anything else means the data is not a well-formed marker
    // stream.
    if (i >= b.size() || static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
    while (i < b.size() && static_cast<unsigned char>(b[i]) == 0xFF) ++i;  // fill bytes
    if (i >= b.size()) return std::nullopt;
    const auto marker = static_cast<unsigned char>(b[i]);
    ++i;
    // Restart markers and TEM stand alone with no length field, so the walk goes straight on to
    // the next marker.
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // no length
    // Reaching start-of-scan, end-of-image or a second start-of-image before any frame header
    // means no size can be found.
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) return std::nullopt;
    if (i + 2 > b.size()) return std::nullopt;
    // The length counts its own two bytes, so i += length lands on the next marker; a length below
    // 2 would loop without moving forward.
    const std::uint32_t length = be16(b, i);
    if (length < 2) return std::nullopt;
    if (isStartOfFrame(marker)) {
      // length (2), precision (1), height (2), width (2)
      if (length < 7 || i + 7 > b.size()) return std::nullopt;
      // Offsets from the length field: precision at i + 2, height at i + 3, width at i + 5;
      // checked takes width first, so the two reads are swapped.
      return checked(be16(b, i + 5), be16(b, i + 3));
    }
    i += length;
  }
}

}  // namespace

// Each signature check tests the size first so substr never reaches past the data; unknown data
// yields nothing.
std::optional<ImageHeader::PixelSize> ImageHeader::sizeOfData(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return png(b);
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return gif(b);
  if (b.size() >= 2 && b.substr(0, 2) == "BM") return bmp(b);
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
    return jpeg(b);
  return std::nullopt;
}

std::optional<ImageHeader::PixelSize> ImageHeader::sizeOfFile(const std::string& path) {
  // Only a regular file is read: a FIFO or device at the path is refused, never waited on.
  const core::RegularFile::Opened opened = core::RegularFile::openForReading(path);
  if (opened.fd < 0) return std::nullopt;
  // The buffer starts at the cap, so a file longer than kMaxFileBytes is only read up to it.
  std::string bytes(kMaxFileBytes, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(opened.fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal is retried; end of file or an error stops the loop with
    // whatever was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(opened.fd);
  // Shrinks to the bytes actually read, so a short file is parsed without trailing zero padding.
  bytes.resize(got);
  return sizeOfData(bytes);
}
