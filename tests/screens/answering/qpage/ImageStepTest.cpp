// The image step of the question page: image sizes from file headers, markers over the local cache,
// fetches from the loopback server into the cache, and what a page does with them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "QuestionPageSupport.h"
#include "app/AppPaths.h"
#include "app/VDLogHelper.h"
#include "librarys/json/JsonParser.h"
#include "librarys/json/JsonWriter.h"
#include "screens/answering/ImageBrowserViewController.h"
#include "screens/answering/QuestionImageStep.h"
#include "tests/support/TempDir.h"
#include "tools/testserver/apiserver/ApiServer.h"
#include "ui/PageResources.h"
#include "util/ImageHeader.h"

namespace qpage {
namespace {

using ::testing::HasSubstr;

// Checks three parts of the question page's image step. The first part reads image sizes from the
// first bytes of a file. The second turns bracketed name markers in question text into img tags
// over a cache folder. The third fetches missing images into that cache. The ImageCache fixture
// copies sample images into a new temporary folder for each test and builds steps whose fetch
// function records the URL and fails. ImageServer keeps that folder but fetches from one loopback
// server, shared by all of its tests and reset before each one. PageImages runs the same flow
// inside a whole page build, then sends a tap on an image through the page's navigation handler.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  // Each int is cast to char, so values from 128 to 255 are stored as single raw bytes; for
  // example, bytes({0, 0, 0, 13}) gives a four-byte string.
  for (int b : list) out += static_cast<char>(b);
  return out;
}

std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  // The layout is the eight-byte signature (its length is passed explicitly), a four-byte length,
  // the chunk type, width and height with the most significant byte first, then five fixed bytes,
  // for 29 bytes in all. For example, a width of 500 is written as 0, 0, 1, 244.
  return std::string("\x89PNG\r\n\x1a\n", 8) + bytes({0, 0, 0, 13}) + "IHDR" +
         bytes({int(w >> 24), int(w >> 16 & 255), int(w >> 8 & 255), int(w & 255), int(h >> 24),
                int(h >> 16 & 255), int(h >> 8 & 255), int(h & 255), 8, 6, 0, 0, 0});
}

TEST(ImageHeader, ReadsTheSizeOfEachFormatAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::string data;
    // nullopt means the reader must refuse this data.
    std::optional<ImageHeader::PixelSize> size;
  };
  // Shared prefix of the JPEG cases: a file start followed by one APP0 segment padded with 14
  // filler bytes. Each JPEG case therefore also checks that the reader steps over a whole segment
  // before it finds a frame or fails.
  const std::string jfif = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}) + std::string(14, 'j');
  // The cases are one good header per format, plus damaged or foreign input. Worked number: the
  // PNG header is 29 bytes, so cutting it to 20 keeps the signature, length, type and width but
  // loses the height, and it must be refused. A zero side is refused, and so is a side one past
  // kMaxSide.
  const Case cases[] = {
      {"png", pngHeader(500, 200), ImageHeader::PixelSize{500, 200}},
      {"png cut short", pngHeader(500, 200).substr(0, 20), std::nullopt},
      {"png of width 0", pngHeader(0, 200), std::nullopt},
      {"png too wide", pngHeader(ImageHeader::kMaxSide + 1, 2), std::nullopt},
      {"gif", "GIF89a" + bytes({0x40, 0x01, 0x10, 0x00}), ImageHeader::PixelSize{320, 16}},
      {"bmp info header, top-down",
       "BM" + std::string(12, '\0') + bytes({40, 0, 0, 0, 0x41, 0x01, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF}),
       ImageHeader::PixelSize{321, 10}},
      {"bmp core header", "BM" + std::string(12, '\0') + bytes({12, 0, 0, 0, 0x64, 0, 0x3C, 0}),
       ImageHeader::PixelSize{100, 60}},
      {"jpeg baseline after APP0", jfif + bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0xF4, 0x03}),
       ImageHeader::PixelSize{500, 200}},
      {"jpeg progressive after fill bytes",
       jfif + bytes({0xFF, 0xFF, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03}),
       ImageHeader::PixelSize{32, 16}},
      {"jpeg scan before any frame", jfif + bytes({0xFF, 0xDA, 0x00, 0x08}), std::nullopt},
      {"jpeg segment running off the end", jfif + bytes({0xFF, 0xE1, 0x7F, 0xFF, 0x00}), std::nullopt},
      {"text", "<html>not found</html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto size = ImageHeader::sizeOfData(c.data);
    // ASSERT stops the test when only one side has a size, so the dereference below never runs on
    // an empty optional; the cases after a mismatch then go unchecked.
    ASSERT_EQ(size.has_value(), c.size.has_value());
    if (size) {
      EXPECT_EQ(*size, *c.size);
    }
  }
}

// An image cache folder with a wide and a narrow image (the sample bank's), a folder with a space in
// its name.
class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    // An empty path would make dir_ "/img cache" at the filesystem root, so the test stops here
    // instead.
    ASSERT_FALSE(root_.empty());
    dir_ = root_ + "/img cache";
    fs::create_directories(dir_);
    const fs::path samples =
        fs::path(testserver::ApiServer::defaultSampleDir()) / "tk_img" / "imgdir_GKSample";
    // The wide sample is stored under an upper-case extension, and a second copy gets a non-ASCII
    // name, so marker handling is tested against both kinds of name.
    fs::copy_file(samples / "gk_map500.png", fs::path(dir_) / "x1.PNG");
    fs::copy_file(samples / "gk_icon100.png", fs::path(dir_) / "small.png");
    fs::copy_file(samples / "gk_map500.png", fs::path(dir_) / "长城.png");
    // notes.png has an image extension but text content, so only its header can show that it is
    // not an image.
    std::ofstream(fs::path(dir_) / "notes.png") << "not an image";
  }

  // A step over the cache whose fetches are counted and always fail.
  QuestionImageStep offlineStep() {
    // Port 9 is never contacted: the lambda stands in for the network fetch.
    return QuestionImageStep(
        dir_, "http://127.0.0.1:9/img/",
        [this](const std::string& url, const std::string&, std::int64_t&, std::int64_t&) {
          // Recording the URL lets tests assert that a cached or refused name caused no fetch.
          fetched_.push_back(url);
          return false;
        });
  }

  std::string url(const std::string& name) { return QuestionImageStep::imageURL(name); }

  const testsupport::TempDir temp_{"vd-qpage-images"};
  std::string root_, dir_;
  // URLs that steps from offlineStep tried to fetch, in order.
  std::vector<std::string> fetched_;
};

TEST_F(ImageCache, MarkersBecomeImagesByTheirWidth) {
  auto step = offlineStep();
  struct Case {
    std::string text;
    std::string expected;
  };
  // A wide image becomes a named, clickable tag fixed at width 280. A narrow or unreadable file
  // gets a plain img tag with no name or click handler.
  const std::string wide =
      "<img name='x1.PNG' src='" + url("x1.PNG") + "' width='280'  onclick='imageclick(this)'/>";
  const Case cases[] = {
      {"甲[x1.PNG]乙", "甲" + wide + "乙"},
      {"[small.png]", "<img src='" + url("small.png") + "'></img>"},
      {"[notes.png]", "<img src='" + url("notes.png") + "'></img>"},  // does not read as an image
      {"[x1.txt] [x1.PNG.doc]", "[x1.txt] [x1.PNG.doc]"},
      {"[x1.PNG] and [X1.png]", wide + " and " + wide},  // the first appearance decides for every case
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(step.imageTextHtml(c.text), c.expected);
  }
  // Only the wide image is recorded, even though it appears in three markers, because the plain
  // tags for small.png and notes.png add nothing here.
  EXPECT_EQ(step.imgDic().size(), 1u);
  EXPECT_EQ(step.imgDic().at("x1.PNG"), url("x1.PNG"));
  // Every marker was served from the cache, including [X1.png], which took its answer from
  // x1.PNG's earlier appearance, so nothing was fetched.
  EXPECT_TRUE(fetched_.empty());
}

TEST_F(ImageCache, ImageURLsArePageURLsThatEscapeNonAsciiNames) {
  auto step = offlineStep();
  const std::string html = step.imageTextHtml("[长城.png]");
  // The name attribute keeps the raw UTF-8 name, while the src is the page URL scheme followed by
  // the percent-escaped bytes.
  EXPECT_THAT(html, HasSubstr("<img name='长城.png' src='vdbundle://images/%E9%95%BF%E5%9F%8E.png'"));
  EXPECT_EQ(step.imgDic().count("%E9%95%BF%E5%9F%8E.png"), 1u);  // keyed by the escaped name
}

TEST_F(ImageCache, NamesThatWouldLeaveTheCacheStayMarkersAndAreNeverFetched) {
  auto step = offlineStep();
  // Any name with a slash, a backslash or ".." stays as plain text, even "..png", which has no
  // separator at all.
  for (const std::string text : {"[../x1.png]", "[a/x1.png]", "[..\\x1.png]", "[a\\b.png]", "[..png]"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(step.imageTextHtml(text), text);
  }
  EXPECT_TRUE(fetched_.empty());
  // Refused names are neither fetched nor recorded.
  EXPECT_TRUE(step.imgDic().empty());
}

TEST_F(ImageCache, AFailedFetchKeepsTheMarkerAndLeavesNothingInTheCache) {
  QuestionImageStep step(
      dir_, "http://127.0.0.1:9/img/",
      [](const std::string&, const std::string& destination, std::int64_t&, std::int64_t&) {
        // This fetch writes partial data to whatever destination path the step passes in and then
        // reports failure.
        std::ofstream(destination) << "half a pict";  // a partial download
        return false;
      });
  EXPECT_EQ(step.imageTextHtml("见[gone.png]图"), "见[gone.png]图");
  // Neither the final name nor the ".temp" name may remain, so the partial file is removed
  // whichever of the two paths it was written to.
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "gone.png"));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "gone.png.temp"));
}

// Fetches from the loopback server's image folder (one server for the suite).
class ImageServer : public ImageCache {
 protected:
  static testserver::ApiServer& server() {
    // A function-local static is built on the first call and shared by every test of this fixture.
    // PageImages has its own, separate server.
    static testserver::ApiServer s;
    return s;
  }
  void SetUp() override {
    ImageCache::SetUp();
    // Port 0 means the server has not started yet. It starts once; after that, each test only
    // resets it.
    if (server().port() == 0) {
      ASSERT_TRUE(server().start()) << server().failure();
    }
    ASSERT_TRUE(server().reset());
  }
  std::string base() { return server().origin() + "/tk_img/imgdir_GKSample/"; }
  // Counts the journal entries whose decoded path starts with "/tk_img/", so requests for other
  // paths do not count. The "{}" fallback is used when no journal comes back.
  int imageRequests() {
    int n = 0;
    for (const core::Value& e : JSONValue(server().journal().value_or("{}"))["requests"].array())
      if (core::hasPrefix(e["decoded_path"].toString(), "/tk_img/")) ++n;
    return n;
  }
};

TEST_F(ImageServer, AMissingImageIsFetchedOnceIntoTheCache) {
  std::vector<std::int64_t> traffic;
  {
    // With no fetch function given, the step fetches from base() over the network.
    QuestionImageStep step(dir_, base());
    step.setTrafficCounter([&](std::int64_t n) { traffic.push_back(n); });
    const std::string html = step.imageTextHtml("[gk_server_only.png]");
    EXPECT_EQ(html, "<img name='gk_server_only.png' src='" + url("gk_server_only.png") +
                        "' width='280'  onclick='imageclick(this)'/>");  // 360 wide
  }
  // The block has ended and the step is gone, and the image is now in the cache under its final
  // name.
  EXPECT_TRUE(fs::is_regular_file(fs::path(dir_) / "gk_server_only.png"));
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "gk_server_only.png.temp"));
  ASSERT_EQ(traffic.size(), 2u);  // bytes sent (no body: 0), then bytes read
  // The second count is the bytes read, which include the image body, so it is well over 1000.
  EXPECT_GT(traffic[1], 1000);

  QuestionImageStep again(dir_, base());
  EXPECT_THAT(again.imageTextHtml("[gk_server_only.png]"), HasSubstr("width='280'"));
  // The second step found the file in the cache, so the server saw only the first image request.
  EXPECT_EQ(imageRequests(), 1);
}

TEST_F(ImageServer, ErrorPagesAndAnswersThatAreNoImageNeverEnterTheCache) {
  // The fault makes the server answer this image's path with an HTML body instead of the image.
  core::Value fault =
      core::Dictionary{{"path", "/tk_img/imgdir_GKSample/gk_volcano.png"}, {"body", "<html>busy</html>"}};
  ASSERT_TRUE(server().fault(JSONRepresentation(fault).value_or("")));
  QuestionImageStep step(dir_, base());
  // missing.png is not on the server, and gk_volcano.png comes back as HTML, so both markers stay
  // as text.
  EXPECT_EQ(step.imageTextHtml("[missing.png][gk_volcano.png]"), "[missing.png][gk_volcano.png]");
  for (const char* name : {"missing.png", "missing.png.temp", "gk_volcano.png", "gk_volcano.png.temp"})
    EXPECT_FALSE(fs::exists(fs::path(dir_) / name)) << name;
  // Once the server answers, the image comes.
  EXPECT_THAT(step.imageTextHtml("[gk_volcano.png]"), HasSubstr("width='280'"));  // 330 wide
}

// A page whose question shows a served image: the image is fetched during the build, the traffic
// counted, and a tap on the image opens the viewer over the cached file.
class PageImages : public PageSuite {
 protected:
  static testserver::ApiServer& server() {
    static testserver::ApiServer s;
    return s;
  }
  void SetUp() override {
    PageSuite::SetUp();
    if (server().port() == 0) {
      ASSERT_TRUE(server().start()) << server().failure();
    }
    ASSERT_TRUE(server().reset());
    // The pages' images come from this server: the owner's context says so.
    ServerConfig config = ServerConfig::defaults();
    // Points the context's resource root at this server, so page builds fetch their images from
    // it.
    config.resourceRoot = server().origin();
    owner->context->setServer(config);
    // No application watches the network here: the traffic counts as off Wi-Fi.
  }
};

TEST_F(PageImages, TheBuildFetchesImagesCountsTheTrafficAndATapOpensTheViewer) {
  auto q = makeQuestion("ATEST", "A", "看图[gk_server_only.png]作答");
  q->ChoiceItems[1].set("Text", "小图[gk_icon100.png]");
  auto page = show(q);
  // The ASSERT comes right after show(), so the page build itself must have fetched the file into
  // the subject's image folder.
  const std::string cached = owner->context->paths().imageSavePath() + "/gk_server_only.png";
  ASSERT_TRUE(fs::is_regular_file(cached));
  const std::string fileURL = QuestionImageStep::imageURL("gk_server_only.png");
  EXPECT_THAT(shown(web().html()),
              HasSubstr("看图<img name='gk_server_only.png' src='" + fileURL + "' width='280'"));
  // Option B's icon appears as a plain tag inside its label, so it is not a clickable image.
  EXPECT_THAT(shown(web().html()),
              HasSubstr("B.小图<img src='" +
                        QuestionImageStep::imageURL("gk_icon100.png") +
                        "'></img> </label>"));
  EXPECT_EQ(page->imgDic().at("gk_server_only.png"), fileURL);
  // The page's image URLs name the subject's image cache.
  const std::string& pageImages = owner->webViews[0]->pageImageDirectory();
  EXPECT_EQ(pageImages, owner->context->paths().imageSavePath());
  // Resolving the page URL against the web view's image folder must give the cached file;
  // canonical() makes the two paths comparable.
  const auto served = ui::PageResources::resolve(fileURL, pageImages);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(fs::path(served->path), fs::canonical(cached));
  // The build's download is added to today's byte count in the context's traffic counter.
  EXPECT_GT(owner->context->trafficCounter()->getDayBytes(VDLogHelper::dayKey(core::Date::now())), 1000);

  // false means the page handles the link itself instead of letting the view load it; settle()
  // then runs the queued presentation.
  EXPECT_FALSE(web().navigate("vdprotocol://imageclick/gk_server_only.png"));
  h().settle();
  ASSERT_EQ(owner->calls, std::vector<std::string>{"presentImageBrowser"});
  auto* browser = dynamic_cast<ImageBrowserViewController*>(owner->presentedViewController());
  ASSERT_NE(browser, nullptr);
  // The viewer shows only the tapped image, by the same page URL the page used.
  EXPECT_EQ(browser->webhtml(), "<img src='" + fileURL + "' />");

  // A name the page has no image for opens nothing.
  browser->dismissViewController(false);
  h().settle();
  owner->calls.clear();
  // gk_icon100.png is on the page, but only as a plain image that is not in imgDic, so tapping it
  // opens nothing.
  EXPECT_FALSE(web().navigate("vdprotocol://imageclick/gk_icon100.png"));
  EXPECT_FALSE(web().navigate("vdprotocol://imageclick/nothing.png"));
  EXPECT_TRUE(owner->calls.empty());
}

}  // namespace
}  // namespace qpage
