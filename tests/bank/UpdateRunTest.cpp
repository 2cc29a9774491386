// The update run without a screen: packets applied by type (database pack, image pack, full bank,
// database-and-images packet, application package), the bank replaced in one step, and what whoever shows
// the run is told: the failure texts, the installation's failure, the end. The merge itself (packs that
// cannot be read, killed merges) is in QuestionBankMergeTest.cpp; the panel that shows the run in
// tests/screens/update.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bank/UpdateRun.h"
#include "bank/UpdateRunDelegate.h"
#include "dao/BaseDAO.h"
#include "dao/TestDAO.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "platform/core/Paths.h"
#include "tests/bank/BankFixture.h"
#include "util/DESEncrypt.h"
#include "util/ZipWrapper.h"

namespace banktest {
namespace {

// What a screen showing the run would show, in the order it was told.
struct Shown : UpdateRunDelegate {
  std::vector<std::string> texts;
  void updateRunDidStart() override { texts.push_back("started"); }
  void updateRunStepFailed(const std::string& message) override { texts.push_back("提示/" + message); }
  void updateRunInstallFailed(const std::string& message) override {
    texts.push_back("提示/" + message + " (panel stays)");
  }
  void updateRunDidFinish(bool success) override { texts.push_back(success ? "finished YES" : "finished NO"); }
};

struct Outcome {
  std::vector<std::string> shown;  // without "started" and the end
  bool started = false;
  std::string end;       // the delegate's last call
  int completions = 0;   // calls of the completion block
  bool result = false;   // its argument
};

class UpdateRunTest : public BankFixture {
 protected:
  UpdateRun::Paths runPaths() const {
    UpdateRun::Paths p;
    p.bank = paths();
    p.subject = kSubject;
    p.appName = core::Dictionary{{"Key", "常识综合（样例）"}, {"Value", kSubject}};
    p.updateDirectory = paths().updateDirectory;
    p.softwareDirectory = softwareDir();
    p.cacheDirectory = paths().cacheDirectory;
    p.dbDirectory = paths().dbDirectory;
    p.imageDirectory = paths().imageDirectory;
    p.dbImagePacketDirectory = paths().updateDirectory + "/DBImagePacket";
    return p;
  }
  static std::string softwareDir() { return core::Paths::caches() + "/downloadCache/iphone"; }
  std::string imageDir() const { return paths().imageDirectory; }

  static core::Value packet(int type, const std::string& file) {
    return core::Value(core::Dictionary{{"packe_type", type},
                                        {"packege_url", "https://update.example/packets/" + file},
                                        {"update_content", "test"}});
  }
  static core::Value list(const std::vector<std::pair<int, std::string>>& packets) {
    core::Value l = core::Value::newArray();
    for (const auto& [type, file] : packets) l.push_back(packet(type, file));
    return l;
  }
  static void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(fs::path(path).parent_path());
    ZipWrapper zip;
    ASSERT_TRUE(zip.CreateZipFile2(path));
    for (const auto& [file, name] : entries) ASSERT_TRUE(zip.addFileToZip(file, name));
    ASSERT_TRUE(zip.CloseZipFile2());
  }
  int bankCount(const std::string& sql) const {
    auto db = SQLDatabase::databaseWithPath(bankPath());
    if (!db || !db->open()) return -1;
    int n = db->intForQuery(sql);
    db->close();
    return n;
  }
  static ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  // Runs the list on the run's worker and its reports here, to the end.
  Outcome run(const core::Value& packets, sys::Installer installer = {}) {
    auto outcome = std::make_shared<Outcome>();
    auto shown = std::make_shared<Shown>();
    auto completions = std::make_shared<std::atomic<int>>(0);
    auto result = std::make_shared<std::atomic<bool>>(false);
    auto updateRun = UpdateRun::make(runPaths(), std::move(installer), [completions, result](bool ok) {
      *result = ok;
      ++*completions;
    });
    updateRun->setDelegate(shown);
    updateRun->start(packets);
    settle();
    for (const std::string& text : shown->texts) {
      if (text == "started") {
        outcome->started = true;
      } else if (text.rfind("finished", 0) == 0) {
        outcome->end = text;
      } else {
        EXPECT_TRUE(outcome->end.empty()) << text << " came after the end";
        outcome->shown.push_back(text);
      }
    }
    outcome->completions = completions->load();
    outcome->result = result->load();
    return *outcome;
  }
};

// Lists applied from packets on disk, each with what the bank and the images must be afterwards.
TEST_F(UpdateRunTest, PacketsAreAppliedByTheirType) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::pair<int, std::string>> packets;
    std::int64_t batch;  // of the bank afterwards
    std::vector<std::string> images;
    std::vector<std::string> noImages;
  };
  const std::string update = updateDir();
  auto sample = [update](const char* file) {
    return [update, file] { placeFile(update, file, samplePath(file)); };
  };
  const std::vector<Case> cases = {
      {"database pack", sample("GKSample_up_2_3.db"), {{1, "GKSample_up_2_3.db"}}, 3, {}, {"gk_volcano.png"}},
      {"image pack", sample("GKSample_img_3.zip"), {{3, "GKSample_img_3.zip"}}, 2, {"gk_volcano.png"}, {}},
      {"new bank over an old one", sample("GKSample.zip"), {{6, "GKSample.zip"}}, 2,
       {"gk_map500.png", "gk_compass.PNG"}, {}},
      {"database and images", sample("GKSample_dbimg_3.zip"), {{8, "GKSample_dbimg_3.zip"}}, 3,
       {"gk_volcano.png"}, {}},
      {"new bank without an image pack",
       [&] { makeZip(update + "/GKSample_dbonly.zip", {{samplePath("GKSample.db"), "GKSample.db"}}); },
       {{6, "GKSample_dbonly.zip"}}, 2, {}, {"gk_map500.png"}},
      {"database-and-images packet with images only",
       [&] { makeZip(update + "/GKSample_imgonly.zip", {{samplePath("GKSample_img_3.zip"), "GKSample_img_3.zip"}}); },
       {{8, "GKSample_imgonly.zip"}}, 2, {"gk_volcano.png"}, {}},
      {"database-and-images packet with a database pack only",
       [&] { makeZip(update + "/GKSample_dbpack.zip", {{samplePath("GKSample_up_2_3.db"), "GKSample_up_2_3.db"}}); },
       {{8, "GKSample_dbpack.zip"}}, 3, {}, {"gk_volcano.png"}},
      {"a type the run does not apply", sample("GKSample_img_3.zip"), {{2, "GKSample_img_3.zip"}}, 2, {},
       {"gk_volcano.png"}},
      {"a complete download still named .temp",
       [update] { placeFile(update, "GKSample_img_3.zip.temp", samplePath("GKSample_img_3.zip")); },
       {{3, "GKSample_img_3.zip"}}, 2, {"gk_volcano.png"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(core::Paths::caches(), ec);
    installSampleBank();
    c.prepare();
    const ino_t before = inodeOf(bankPath());
    const Outcome o = run(list(c.packets));
    EXPECT_TRUE(o.started);
    EXPECT_EQ(o.shown, std::vector<std::string>{});
    EXPECT_EQ(o.end, "finished YES");
    EXPECT_EQ(o.completions, 1);
    EXPECT_TRUE(o.result);
    EXPECT_EQ(bankBatch(), c.batch);
    // A bank that changed is a new file put in place, never the old one rewritten.
    if (c.batch == 3) {
      EXPECT_NE(inodeOf(bankPath()), before);
    }
    for (const auto& i : c.images) EXPECT_TRUE(exists(imageDir() + "/" + i)) << i;
    for (const auto& i : c.noImages) EXPECT_FALSE(exists(imageDir() + "/" + i)) << i;
    EXPECT_FALSE(exists(updateDir()));
    EXPECT_FALSE(exists(paths().cacheDirectory));
    // Nothing is left beside the bank.
    std::vector<std::string> inDb;
    for (const auto& e : fs::directory_iterator(paths().dbDirectory)) inDb.push_back(e.path().filename().string());
    EXPECT_EQ(inDb, std::vector<std::string>{"GKSample.db"});
  }
}

// What whoever shows the run is told when a step fails: the failure text, with the reason when a pack or
// an archive was refused; the run goes on, ends with NO and leaves the old bank.
TEST_F(UpdateRunTest, AFailedStepIsToldWithItsTextAndTheRunGoesOn) {
  // About 1000:1: 4 MiB of zeros in a few KiB.
  writeFile(home() + "/bomb/zeros.bin", std::string(4 << 20, '\0'));
  makeZip(home() + "/bomb/bomb.zip", {{home() + "/bomb/zeros.bin", "zeros.bin"}});
  const std::string bomb = readAll(home() + "/bomb/bomb.zip");
  const std::string page = "<html>维护中</html>";
  struct Case {
    int type;
    const char* file;
    std::string contents;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {6, "GKSample.zip", bomb, {"提示/题库解压失败：解压后超过压缩包大小的100倍"}},
      {3, "GKSample_img_bomb.zip", bomb, {"提示/更新失败：解压后超过压缩包大小的100倍"}},
      {8, "GKSample_dbimg_3.zip", bomb, {"提示/更新失败：解压后超过压缩包大小的100倍"}},
      {6, "GKSample.zip", page, {"提示/题库解压失败：文件不是有效的压缩包"}},
      {1, "GKSample_up_2_3.db", "this is not a database", {"提示/更新失败：更新包不是有效的数据库文件"}},
      {1, "missing.db", "", {"提示/更新失败：找不到更新包"}},
      {6, "missing.zip", "", {"提示/题库解压失败：文件不是有效的压缩包"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.file);
    std::error_code ec;
    fs::remove_all(core::Paths::caches(), ec);
    installSampleBank();
    const std::string original = readAll(bankPath());
    const ino_t inode = inodeOf(bankPath());
    if (!c.contents.empty()) writeFile(updateDir() + "/" + c.file, c.contents);
    // A later packet is still applied.
    placeFile(updateDir(), "GKSample_img_3.zip", samplePath("GKSample_img_3.zip"));
    const Outcome o = run(list({{c.type, c.file}, {3, "GKSample_img_3.zip"}}));
    EXPECT_EQ(o.shown, c.shown);
    EXPECT_EQ(o.end, "finished NO");
    EXPECT_EQ(o.completions, 1);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(readAll(bankPath()), original);
    EXPECT_EQ(inodeOf(bankPath()), inode);
    EXPECT_FALSE(exists(imageDir() + "/zeros.bin"));
    EXPECT_TRUE(exists(imageDir() + "/gk_volcano.png"));
    EXPECT_FALSE(exists(updateDir()));
  }
}

// A pack whose tables lack a column the merge reads is refused whole, naming the table and the column:
// merged, it would blank the questions and content it updates. The bank stays byte for byte.
TEST_F(UpdateRunTest, APackLackingAColumnIsRefusedNamingTableAndColumn) {
  struct Case {
    const char* table;
    const char* column;
  };
  const Case cases[] = {
      {"Test", "AID"},          {"Test", "GUID"},         {"Test", "Type"},       {"Test", "ID"},
      {"Test", "BatchID"},      {"Test", "TestContent"},  {"Test_Delete", "AID"}, {"DBVersion", "Version"},
      {"DBVersion", "Time"},    {"DBVersion", "BatchID"}, {"OtherContent", "ID"}, {"OtherContent", "Type"},
      {"OtherContent", "TID"},  {"OtherContent", "KeyWord"}, {"OtherContent", "Content"},
  };
  const std::string pack = updateDir() + "/GKSample_up_2_3.db";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    installSampleBank();
    const std::string original = readAll(bankPath());
    placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
    {
      auto db = SQLDatabase::databaseWithPath(pack);
      ASSERT_TRUE(db->open());
      ASSERT_TRUE(db->executeUpdate(std::string("alter table ") + c.table + " rename column " + c.column +
                                    " to Renamed" + c.column))
          << db->lastErrorMessage();
      db->close();
    }
    const Outcome o = run(list({{1, "GKSample_up_2_3.db"}}));
    EXPECT_EQ(o.shown, std::vector<std::string>{std::string("提示/更新失败：更新包的") + c.table + "表缺少" +
                                                c.column + "列"});
    EXPECT_FALSE(o.result);
    EXPECT_FALSE(exists(paths().workingCopy()));
    EXPECT_EQ(readAll(bankPath()), original);
  }
}

// A pack without a table the merge reads is refused whole, naming the table; one without Test_Delete
// deletes nothing and is merged.
TEST_F(UpdateRunTest, APackLackingATableIsRefusedNamingIt) {
  struct Case {
    const char* table;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"Test", {"提示/更新失败：更新包缺少Test表"}},
      {"DBVersion", {"提示/更新失败：更新包缺少DBVersion表"}},
      {"OtherContent", {"提示/更新失败：更新包缺少OtherContent表"}},
      {"Test_Delete", {}},
  };
  const std::string pack = updateDir() + "/GKSample_up_2_3.db";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    installSampleBank();
    const std::string original = readAll(bankPath());
    placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
    {
      auto db = SQLDatabase::databaseWithPath(pack);
      ASSERT_TRUE(db->open());
      ASSERT_TRUE(db->executeUpdate(std::string("drop table if exists ") + c.table)) << db->lastErrorMessage();
      db->close();
    }
    const Outcome o = run(list({{1, "GKSample_up_2_3.db"}}));
    EXPECT_EQ(o.shown, c.shown);
    EXPECT_EQ(o.result, c.shown.empty());
    EXPECT_FALSE(exists(paths().workingCopy()));
    if (!c.shown.empty()) {
      EXPECT_EQ(readAll(bankPath()), original);
    } else {
      EXPECT_EQ(bankBatch(), 3);
    }
  }
}

TEST_F(UpdateRunTest, EveryMergeStartsFromAFreshWorkingCopy) {
  installSampleBank();
  // A working copy left by an earlier, killed run, and a second database pack in the same list.
  writeFile(paths().workingCopy(), "stale working copy");
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  placeFile(updateDir(), "GKSample_up_later.db", samplePath("edge/GKSample_up_noothercontent.db"));
  ASSERT_GT(bankCount("select count(*) from OtherContent"), 0);
  const Outcome o = run(list({{1, "GKSample_up_2_3.db"}, {1, "GKSample_up_later.db"}}));
  EXPECT_TRUE(o.result);
  EXPECT_EQ(o.shown, std::vector<std::string>{});
  // Both packs are in: the first brought batch 3, the second emptied OtherContent.
  EXPECT_EQ(bankBatch(), 3);
  EXPECT_EQ(bankCount("select count(*) from Test where AID = 1021"), 1);
  EXPECT_EQ(bankCount("select count(*) from OtherContent"), 0);
}

// The merge works in the run's own bank, whatever the shell's location says, and counts its failed
// statements with the counter it was handed.
TEST_F(UpdateRunTest, TheMergeWorksInTheBankItIsHandedNotTheShellsLocation) {
  installSampleBank();
  BankLocation::set(BankLocation{[] { return std::string("/nonexistent/db"); },
                                 [] { return std::string("Other"); },
                                 [] { return std::string("/nonexistent/update"); }, [] {}});
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  EXPECT_TRUE(run(list({{1, "GKSample_up_2_3.db"}})).result);
  EXPECT_EQ(bankBatch(), 3);

  // A pack whose question rows cannot be written (the bank refuses changes to its questions): the
  // failure is counted once, on the run's counter.
  installSampleBank();
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  {
    auto db = SQLDatabase::databaseWithPath(bankPath());
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(
        db->executeUpdate("CREATE TRIGGER t BEFORE UPDATE ON Test BEGIN SELECT RAISE(ABORT, 'no'); END"));
    db->close();
  }
  std::atomic<int> counted{0};
  auto failing = UpdateRun::make(runPaths(), {}, {}, [&counted] { ++counted; });
  failing->start(list({{1, "GKSample_up_2_3.db"}}));
  settle();
  EXPECT_EQ(counted.load(), 1);
  EXPECT_EQ(bankBatch(), 2);
}

TEST_F(UpdateRunTest, ApplicationPackagesGoLastAndAreHandedToTheInstaller) {
  // The order of application: every other packet in list order, then the last application package.
  std::vector<int> order;
  const core::Value reordered = UpdateRun::arraySequence(
      list({{4, "a.ipa"}, {1, "x.db"}, {4, "b.ipa"}, {3, "y.zip"}}));
  for (const auto& item : reordered.array()) order.push_back(static_cast<int>(item["packe_type"].toInt()));
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(reordered[2]["packege_url"].toString(), "https://update.example/packets/b.ipa");

  struct Case {
    const char* name;
    int installResult;  // what the installation service answers; 0: no service at all
    std::vector<std::string> shown;
    bool result;
    bool packageKept;
  };
  const Case cases[] = {
      {"no installation library", 0, {}, true, false},
      {"installed", 5, {}, true, false},
      {"installation failed", sys::Installer::kInstallFailed, {"提示/安装失败 (panel stays)"}, false, true},
  };
  const std::string package = softwareDir() + "/Vardo_iphone_1.1.ipa";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    installSampleBank();
    placeFile(softwareDir(), "Vardo_iphone_1.1.ipa", samplePath("GKSample_img_3.zip"));
    placeFile(updateDir(), "GKSample_img_3.zip", samplePath("GKSample_img_3.zip"));
    std::vector<std::string> seen;
    sys::Installer installer;
    if (c.installResult != 0) {
      installer = sys::Installer([&seen, &c](const std::string& path, const core::Value& options,
                                             const std::string& context) {
        seen = {path, options["ApplicationType"].toString(), context};
        return c.installResult;
      });
    }
    const Outcome o = run(list({{4, "Vardo_iphone_1.1.ipa"}, {3, "GKSample_img_3.zip"}}), installer);
    EXPECT_EQ(o.shown, c.shown);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(exists(package), c.packageKept);
    // The images came first, whatever became of the package.
    EXPECT_TRUE(exists(imageDir() + "/gk_volcano.png"));
    if (c.installResult != 0) {
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen[0], core::Paths::temporary() + "/Install_Vardo_iphone_1.1.ipa");
      EXPECT_EQ(seen[1], "User");
      EXPECT_EQ(seen[2], package);
      EXPECT_FALSE(exists(seen[0]));
    }
    fs::remove_all(softwareDir());
  }
}

TEST(Installer, ReportsTheMissingLibraryAndCopiesThePackageForAService) {
  EXPECT_FALSE(sys::Installer().isServiceAvailable());
  EXPECT_EQ(sys::Installer().install(samplePath("GKSample_img_3.zip")), sys::Installer::kLibraryMissing);
  EXPECT_EQ(sys::Installer(nullptr).install(samplePath("GKSample_img_3.zip")), sys::Installer::kLibraryMissing);
  int calls = 0;
  const sys::Installer installer([&calls](const std::string&, const core::Value&, const std::string&) {
    ++calls;
    return 7;
  });
  EXPECT_TRUE(installer.isServiceAvailable());
  EXPECT_EQ(installer.install("/nonexistent/package.ipa"), sys::Installer::kCopyFailed);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(installer.install(samplePath("GKSample_img_3.zip")), 7);
  EXPECT_EQ(calls, 1);
}

TEST_F(UpdateRunTest, SeveralApplicationPackagesAndUnusableNamesDoNotCrashTheRun) {
  installSampleBank();
  placeFile(softwareDir(), "Vardo_a.ipa", samplePath("GKSample_img_3.zip"));
  placeFile(softwareDir(), "Vardo_b.ipa", samplePath("GKSample_img_3.zip"));
  placeFile(updateDir(), "GKSample_img_3.zip", samplePath("GKSample_img_3.zip"));
  core::Value packets = list({{4, "Vardo_a.ipa"}, {3, "GKSample_img_3.zip"}, {4, "Vardo_b.ipa"}});
  packets.push_back(core::Dictionary{{"packe_type", 3}, {"packege_url", "https://update.example/packets/.."}});
  const Outcome o = run(packets);
  EXPECT_EQ(o.completions, 1);
  // The packet that names no file could not be applied.
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.shown, std::vector<std::string>{"提示/更新失败"});
  EXPECT_TRUE(exists(imageDir() + "/gk_volcano.png"));
  // One package per run: the last one was handled, the first left alone.
  EXPECT_FALSE(exists(softwareDir() + "/Vardo_b.ipa"));
  EXPECT_TRUE(exists(softwareDir() + "/Vardo_a.ipa"));
}

TEST_F(UpdateRunTest, AnEmptyListOrNoSubjectAppliesNothingAndEndsWithNo) {
  installSampleBank();
  writeFile(updateDir() + "/left-over.temp", "partial");
  Outcome o = run(core::Value::newArray());
  EXPECT_EQ(o.end, "finished NO");
  EXPECT_EQ(o.completions, 1);
  EXPECT_FALSE(o.result);
  EXPECT_FALSE(exists(updateDir()));
  EXPECT_EQ(bankBatch(), 2);

  // Without a usable subject a bank packet can be applied to nothing, and nothing outside the subject's
  // folders is removed.
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  UpdateRun::Paths none = runPaths();
  none.subject = "..";
  none.bank = BankPaths::forSubject("..", core::Paths::caches());
  none.cacheDirectory.clear();
  none.imageDirectory.clear();
  auto shown = std::make_shared<Shown>();
  bool result = true;
  auto noSubject = UpdateRun::make(none, {}, [&result](bool ok) { result = ok; });
  noSubject->setDelegate(shown);
  noSubject->start(list({{1, "GKSample_up_2_3.db"}}));
  settle();
  EXPECT_FALSE(result);
  EXPECT_EQ(shown->texts, (std::vector<std::string>{"started", "提示/更新失败", "finished NO"}));
  EXPECT_EQ(bankBatch(), 2);
}

// The run works on a worker that never waits for this thread: with this loop not running at all, it
// applies the pack, removes the download directories and calls the completion block; only what it tells
// its delegate waits for this thread. A delegate that is gone hears nothing.
TEST_F(UpdateRunTest, TheRunEndsWithoutTheStartingThreadAndHoldsItsDelegateWeakly) {
  installSampleBank();
  placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  std::atomic<int> completions{0};
  auto shown = std::make_shared<Shown>();
  auto updateRun = UpdateRun::make(runPaths(), {}, [&completions](bool ok) { completions += ok ? 1 : 100; });
  updateRun->setDelegate(shown);
  updateRun->start(list({{1, "GKSample_up_2_3.db"}}));
  rl::DispatchQueue::global().waitIdle();
  EXPECT_EQ(completions.load(), 1);
  EXPECT_EQ(bankBatch(), 3);
  EXPECT_FALSE(exists(updateDir()));
  EXPECT_TRUE(shown->texts.empty());
  rl::RunLoop::current().runUntilIdle();
  EXPECT_EQ(shown->texts, (std::vector<std::string>{"started", "finished YES"}));

  // The delegate let go before the reports arrive: nothing reaches it, the run still ends.
  writeFile(updateDir() + "/GKSample_up_2_3.db", "not a pack");
  auto gone = std::make_shared<Shown>();
  auto second = UpdateRun::make(runPaths(), {}, [&completions](bool) { ++completions; });
  second->setDelegate(gone);
  second->start(list({{1, "GKSample_up_2_3.db"}}));
  std::weak_ptr<Shown> watch = gone;
  gone.reset();
  settle();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(completions.load(), 2);
}

// Batch keys are kept between question sets: a bank put in place by an update, whose batch 1 has
// another key, is read with its own key at once.
TEST_F(UpdateRunTest, AReplacedBankIsReadWithItsNewKeys) {
  installSampleBank();
  const auto before = TestDAO("").getTestListWithType("ATEST", "1003");  // a question of batch 1
  ASSERT_EQ(before.size(), 1u);
  ASSERT_NE(before[0]["Title"].str(), "换了钥匙的题目");

  // The same bank with another key for batch 1 (stored under the Version 3 key after 5 characters),
  // and question 1003 enciphered with it.
  auto encipher = [](std::string plain, const std::string& key) {
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    return DESEncrypt::encrypte(plain, key).value_or("");
  };
  const std::string newKey = "NewKey01";
  const std::string rekeyed = home() + "/GKSample.db";
  fs::copy_file(samplePath("GKSample.db"), rekeyed);
  auto db = SQLDatabase::databaseWithPath(rekeyed);
  ASSERT_TRUE(db->open());
  ASSERT_TRUE(db->executeUpdate("UPDATE DBVersion SET Time = ? WHERE BatchID = 1",
                                "ABCDE" + encipher(newKey, BaseDAO::kVersion3Key)));
  ASSERT_TRUE(db->executeUpdate("UPDATE Test SET TestContent = ? WHERE AID = 1003",
                                "pfx01" + encipher(R"({"AllTestID":1003,"Title":"换了钥匙的题目"})", newKey)));
  db->close();
  makeZip(updateDir() + "/GKSample_rekeyed.zip", {{rekeyed, "GKSample.db"}});

  ASSERT_TRUE(run(list({{6, "GKSample_rekeyed.zip"}})).result);
  const auto after = TestDAO("").getTestListWithType("ATEST", "1003");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["Title"].str(), "换了钥匙的题目");
}

}  // namespace
}  // namespace banktest
