// What the download of an update's packets reads from the server: the sizes of a response head and the
// file names of the packets' URLs. The download itself, against the test server, is shown by the update
// panel: tests/screens/update/UpdatePanelTest.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "bank/PacketDownload.h"

namespace {

// The sizes a download's head announces are the server's text: any number, negative, or past the range.
TEST(PacketDownload, AnnouncedSizesAreReadSaturatingAndNeverBelowZero) {
  const double kMax = static_cast<double>(std::numeric_limits<std::int64_t>::max());
  struct Case {
    const char* length;  // "Content-Length"; nullptr for none
    const char* range;   // "Content-Range"; nullptr for none
    double total;
    std::uint64_t resumedFrom;
  };
  const Case cases[] = {
      {"1000", nullptr, 1000, 0},
      {"400", "bytes 600-999/1000", 1000, 600},
      {"-1", nullptr, 0, 0},
      {"-9223372036854775808", "bytes -5-10/-9223372036854775808", 0, 0},
      {"9223372036854775807", nullptr, kMax, 0},
      {"99999999999999999999999999", "bytes 99999999999999999999-1/99999999999999999999", kMax,
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
      {"0", "bytes x-y/z", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.length ? c.length : "") + " " + (c.range ? c.range : ""));
    core::Value headers = core::Value::newDictionary();
    if (c.length) headers.set("Content-Length", c.length);
    if (c.range) headers.set("content-range", c.range);
    const auto size = PacketDownload::announcedSize(headers);
    EXPECT_EQ(size.total, c.total);
    EXPECT_EQ(size.resumedFrom, c.resumedFrom);
  }
}

// A packet's file name comes from the server's URL: it must name one file inside the download directory.
TEST(PacketDownload, APacketIsNamedByItsURLOnlyWhenThatNamesOneFile) {
  const struct {
    std::string url;
    const char* name;
  } cases[] = {
      {"https://h/packets/GKSample_up_2_3.db", "GKSample_up_2_3.db"},
      {"GKSample.zip", "GKSample.zip"},
      {"https://h/packets/", ""},
      {"https://h/packets/..", ""},
      {"https://h/packets/.", ""},
      {"https://h/packets/..\\..\\db\\GKSample.db", ""},
      {std::string("https://h/packets/a\0b.db", 24), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PacketDownload::fileNameOfURL(c.url), c.name) << c.url;
}

}  // namespace
