// The server bases: loopback defaults, the configuration file, the environment over both, and values
// that cannot be used.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/Value.h"
#include "service/ServerConfig.h"
#include "tests/support/TempDir.h"

namespace {

// Each test starts with the four base variables in kEnv unset, so only the file and whatever the
// test itself sets can move a base away from the loopback defaults, and with an empty temporary
// directory of its own.
class RequestLayerServerConfig : public ::testing::Test {
 protected:
  // cleared_ is filled before anything is loaded. file_ is only a path: nothing is written there
  // until a test calls writeFile, so load() sees a missing file by default.
  void SetUp() override {
    for (const char* name : kEnv) cleared_.emplace_back(name);
    temp_.emplace("vd-serverconfig");
    dir_ = temp_->path();
    ASSERT_FALSE(dir_.empty());
    file_ = core::Paths::join(dir_, "server.plist");
  }
  // Both members are reset by hand so that the variables are put back and the directory is removed
  // at the end of each test, not when the fixture object happens to be destroyed.
  void TearDown() override {
    cleared_.clear();
    temp_.reset();
  }
  void writeFile(const core::Value& plist) { ASSERT_TRUE(core::PropertyList::writeFile(file_, plist)); }

  // One override per base: API, resource root, verification code and update centre. VARDO_HOME is
  // not listed because only the last test touches it, through a ScopedEnv of its own.
  static constexpr const char* kEnv[] = {"VARDO_API_BASE", "VARDO_RESOURCE_ROOT", "VARDO_VCODE_BASE",
                                         "VARDO_UPDATE_BASE"};
  std::list<testsupport::ScopedEnv> cleared_;  // each comes back as it was when the test ends
  // Held in an optional so that SetUp can create it and TearDown can destroy it.
  std::optional<testsupport::TempDir> temp_;
  std::string dir_;
  std::string file_;
};

TEST_F(RequestLayerServerConfig, NothingConfiguredMeansTheLoopbackServer) {
  ServerConfig config = ServerConfig::load(file_);  // no file
  EXPECT_EQ(config.mainBase, "http://127.0.0.1:8080/api/");
  EXPECT_EQ(config.resourceRoot, "http://127.0.0.1:8080");
  EXPECT_EQ(config.verificationCodeBase, "http://127.0.0.1:8080/vc/");
  EXPECT_EQ(config.updateBase, "http://127.0.0.1:8080/uc/api/");
  EXPECT_TRUE(config.problems.empty());
  EXPECT_EQ(config.mainURL("1.0/json/sys/Quote"), "http://127.0.0.1:8080/api/1.0/json/sys/Quote");
  EXPECT_EQ(config.resourceURL("/tk_img/imgdir_GKSample/a.png"),
            "http://127.0.0.1:8080/tk_img/imgdir_GKSample/a.png");
}

// File values are normalised in both directions: the trailing "/" of the resource root is removed,
// and a missing "/" is added to the other bases.
TEST_F(RequestLayerServerConfig, FileThenEnvironment) {
  core::Value plist = core::Value::dictionary();
  plist.set("MainAPIBase", "https://exam.example.org/api/");
  plist.set("ResourceRoot", "https://img.example.org/");
  plist.set("VerificationCodeBase", "https://code.example.org/vc");  // a missing "/" is added
  plist.set("UpdateCentreBase", "https://uc.example.org/uc/api/");
  writeFile(plist);
  ServerConfig fromFile = ServerConfig::load(file_);
  EXPECT_EQ(fromFile.mainBase, "https://exam.example.org/api/");
  EXPECT_EQ(fromFile.resourceRoot, "https://img.example.org");
  EXPECT_EQ(fromFile.verificationCodeBase, "https://code.example.org/vc/");
  EXPECT_EQ(fromFile.updateBase, "https://uc.example.org/uc/api/");
  EXPECT_TRUE(fromFile.problems.empty());

  ::setenv("VARDO_API_BASE", "http://127.0.0.1:4321/api/", 1);
  ::setenv("VARDO_UPDATE_BASE", "http://127.0.0.1:4321/uc/api", 1);
  // Environment values replace file values key by key: only the two variables that are set win,
  // and VARDO_UPDATE_BASE gets its missing "/" added just as a file value would.
  ServerConfig both = ServerConfig::load(file_);
  EXPECT_EQ(both.mainBase, "http://127.0.0.1:4321/api/");
  EXPECT_EQ(both.updateBase, "http://127.0.0.1:4321/uc/api/");
  EXPECT_EQ(both.resourceRoot, "https://img.example.org");  // not overridden
  EXPECT_EQ(both.verificationCodeBase, "https://code.example.org/vc/");
}

// Every rejected value leaves that base at its default. The problems are listed in a fixed order:
// the file keys in the order MainAPIBase, ResourceRoot, VerificationCodeBase, UpdateCentreBase,
// then the environment.
TEST_F(RequestLayerServerConfig, UnusableValuesAreReportedAndLeftOut) {
  core::Value plist = core::Value::dictionary();
  plist.set("MainAPIBase", "exam.example.org/api/");  // no scheme
  plist.set("ResourceRoot", 42);                      // not a string
  plist.set("VerificationCodeBase", "ftp://code.example.org/vc/");
  plist.set("UpdateCentreBase", "http://uc.example.org/api/?x=1");
  writeFile(plist);
  ::setenv("VARDO_RESOURCE_ROOT", "not a url", 1);
  ServerConfig config = ServerConfig::load(file_);
  const ServerConfig defaults = ServerConfig::defaults();
  EXPECT_EQ(config.mainBase, defaults.mainBase);
  EXPECT_EQ(config.resourceRoot, defaults.resourceRoot);
  EXPECT_EQ(config.verificationCodeBase, defaults.verificationCodeBase);
  EXPECT_EQ(config.updateBase, defaults.updateBase);
  using Kind = ServerConfig::Problem::Kind;
  std::vector<std::pair<Kind, std::string>> problems;
  // Each problem is reduced to its kind and its text, so the whole list can be compared at once,
  // order included.
  for (const auto& p : config.problems) problems.emplace_back(p.kind, p.text());
  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::NotHTTPURL, file_ + " MainAPIBase = \"exam.example.org/api/\": not an absolute http or https URL"},
      {Kind::NotString, file_ + " ResourceRoot: not a string"},
      {Kind::NotHTTPURL,
       file_ + " VerificationCodeBase = \"ftp://code.example.org/vc/\": not an absolute http or https URL"},
      {Kind::QueryOrFragment,
       file_ + " UpdateCentreBase = \"http://uc.example.org/api/?x=1\": a base has no query or fragment"},
      {Kind::NotHTTPURL,
       "environment VARDO_RESOURCE_ROOT: ResourceRoot = \"not a url\": not an absolute http or https URL"}};
  EXPECT_EQ(problems, expected);

  ::unsetenv("VARDO_RESOURCE_ROOT");
  // A file that cannot be parsed at all yields a single Unreadable problem, carrying the
  // PropertyList read failure, and leaves every base at its default.
  ASSERT_TRUE(core::Paths::atomicWrite(file_, std::string("this is no property list")));
  ServerConfig broken = ServerConfig::load(file_);
  EXPECT_EQ(broken.mainBase, defaults.mainBase);
  ASSERT_EQ(broken.problems.size(), 1u);
  EXPECT_EQ(broken.problems[0].kind, ServerConfig::Problem::Kind::Unreadable);
  EXPECT_EQ(broken.problems[0].failure.kind, core::PropertyList::ReadFailure::Kind::NotPropertyList);
  EXPECT_EQ(broken.problems[0].text(), file_ + ": cannot be read: not a property list");
}

// With VARDO_HOME pointed at the temporary directory, filePath() resolves to server.plist under
// core::Paths::configuration(). load() with no argument reads that file, and the environment still
// overrides it.
TEST_F(RequestLayerServerConfig, LoadReadsTheConfigurationDirectoryThenTheEnvironment) {
  const testsupport::ScopedEnv home("VARDO_HOME", dir_);
  EXPECT_EQ(ServerConfig::filePath(), core::Paths::join(core::Paths::configuration(), "server.plist"));
  core::Value plist = core::Value::dictionary();
  plist.set("MainAPIBase", "http://127.0.0.2:9000/api/");
  ASSERT_TRUE(core::PropertyList::writeFile(ServerConfig::filePath(), plist));
  EXPECT_EQ(ServerConfig::load().mainBase, "http://127.0.0.2:9000/api/");
  ::setenv("VARDO_API_BASE", "http://127.0.0.3:9000/api/", 1);
  EXPECT_EQ(ServerConfig::load().mainBase, "http://127.0.0.3:9000/api/");
}

}  // namespace
