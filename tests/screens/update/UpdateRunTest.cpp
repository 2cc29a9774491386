// The update panel showing the bank's update run: what it tells the user when a step fails (an alert, the
// panel closed) or an installation fails (an alert, the panel stays to the end), and that it closes when
// the run ends. The run itself, packet by packet, is the bank's: tests/bank/UpdateRunTest.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "librarys/json/JsonWriter.h"
#include "tests/screens/update/UpdateEngineSupport.h"
#include "util/Base64.h"

namespace updengine_test {
namespace {

class UpdateRunTest : public UpdateFixture {
 protected:
  std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (auto* a : h().alerts()) out.push_back(a->title() + "/" + a->message());
    return out;
  }
};

TEST_F(UpdateRunTest, AFailedStepShowsItsAlertAndClosesThePanelWhileTheRunGoesOn) {
  installSampleBank();
  const std::string original = readAll(bankPath());
  placeText(updateDir(), "GKSample_up_2_3.db", "this is not a database");
  auto p = open(list({packet(1, "GKSample_up_2_3.db"), packet(3, "GKSample_img_3.zip")}));
  await(p);
  EXPECT_EQ(p.outcome->completions.load(), 1);
  EXPECT_FALSE(p.outcome->result.load());
  EXPECT_FALSE(p.onWindow());
  ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }, 5));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"提示/更新失败：更新包不是有效的数据库文件"});
  ASSERT_TRUE(h().press("确定"));
  // The live bank is the one it was; the later packet was fetched and applied; the directories are gone.
  EXPECT_EQ(readAll(bankPath()), original);
  EXPECT_TRUE(exists(imageDir() + "/gk_volcano.png"));
  EXPECT_FALSE(exists(updateDir()));
}

// An error the server serves as a packet (a page where a zip should be) is named in the alert; the old
// bank stays.
TEST_F(UpdateRunTest, ARefusedArchiveFromTheServerIsNamedInTheAlert) {
  installSampleBank();
  const std::string original = readAll(bankPath());
  const std::string page = "<html>维护中</html>";
  core::Value faults = core::Value::newArray();
  for (const char* method : {"HEAD", "GET"}) {
    faults.push_back(core::Dictionary{{"path", "/packets/GKSample.zip"},
                                      {"method", method},
                                      {"body_base64", base64Encoding(core::Bytes(page.begin(), page.end()))},
                                      {"content_type", "application/zip"}});
  }
  ASSERT_TRUE(server().fault(JSONRepresentation(faults).value_or("")));
  auto p = open(list({packet(6, "GKSample.zip")}));
  await(p);
  EXPECT_FALSE(p.outcome->result.load());
  EXPECT_FALSE(p.onWindow());
  ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }, 5));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"提示/题库解压失败：文件不是有效的压缩包"});
  EXPECT_EQ(readAll(bankPath()), original);
  EXPECT_FALSE(exists(updateDir()));
}

TEST_F(UpdateRunTest, AFailedInstallationSaysSoAndKeepsThePackage) {
  installer_ = sys::Installer(
      [](const std::string&, const core::Value&, const std::string&) { return sys::Installer::kInstallFailed; });
  placeFile(softwareDir(), "Vardo_iphone_1.1.ipa", samplePath("GKSample_img_3.zip"));
  auto p = open(list({packet(4, "Vardo_iphone_1.1.ipa")}));
  await(p);
  EXPECT_EQ(p.outcome->completions.load(), 1);
  EXPECT_FALSE(p.outcome->result.load());
  ASSERT_TRUE(runUntil([&] { return !alertMessages().empty(); }, 5));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"提示/安装失败"});
  ASSERT_TRUE(h().press("确定"));
  EXPECT_TRUE(exists(softwareDir() + "/Vardo_iphone_1.1.ipa"));
}

TEST_F(UpdateRunTest, ApplicationPackageGoesLastAndWithoutAnInstallerIsRemoved) {
  installSampleBank();
  placeFile(updateDir(), "GKSample_img_3.zip", samplePath("GKSample_img_3.zip"));
  auto p = open(list({packet(4, "Vardo_iphone_1.1.ipa"), packet(3, "GKSample_img_3.zip")}));
  // While the package is fetched, the image pack waits on disk: the last packet needed no download, and
  // the run still finds it.
  await(p);
  EXPECT_TRUE(p.outcome->result.load());
  EXPECT_TRUE(exists(imageDir() + "/gk_volcano.png"));
  EXPECT_FALSE(p.vc->installer().isServiceAvailable());
  EXPECT_FALSE(exists(softwareDir() + "/Vardo_iphone_1.1.ipa"));
  EXPECT_TRUE(alertMessages().empty());
}

// The run works on a worker that never waits for the main thread: with the main loop not running at all,
// it applies the pack, removes the download directories and calls the completion block; only closing
// the panel waits for the main thread.
TEST_F(UpdateRunTest, TheRunEndsWithoutTheMainThread) {
  installSampleBank();
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  auto p = open(list({packet(1, "GKSample_up_2_3.db")}));
  ASSERT_TRUE(p.vc->isRunStarted());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.outcome->completions.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_EQ(p.outcome->completions.load(), 1);
  EXPECT_TRUE(p.outcome->result.load());
  EXPECT_EQ(bankBatch(), 3);
  EXPECT_FALSE(exists(updateDir()));
  EXPECT_FALSE(p.vc->isRunFinished());  // the panel closes on the main thread
  EXPECT_TRUE(p.onWindow());
  await(p);
  EXPECT_FALSE(p.onWindow());
  EXPECT_FALSE(p.vc->down_btn()->isUserInteractionEnabled());
}

TEST_F(UpdateRunTest, AnEmptyListFinishesAtOnceWithNo) {
  installSampleBank();
  placeText(updateDir(), "left-over.temp", "partial");
  auto p = open(core::Value::newArray());
  EXPECT_TRUE(p.vc->isRunStarted());
  await(p);
  EXPECT_EQ(p.outcome->completions.load(), 1);
  EXPECT_FALSE(p.outcome->result.load());
  EXPECT_FALSE(p.onWindow());
  EXPECT_FALSE(exists(updateDir()));
  EXPECT_EQ(bankBatch(), 2);
  EXPECT_TRUE(alertMessages().empty());
}

}  // namespace
}  // namespace updengine_test
