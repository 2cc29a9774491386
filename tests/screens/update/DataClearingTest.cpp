// The data-clearing panel driven as a person would: choose a row, confirm, watch the progress overlay,
// read the result, close.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/AppPaths.h"
#include "tests/screens/update/BankCheckFixture.h"
#include "tests/support/RunningApp.h"

using namespace bankcheck_test;

class DataClearing : public BankCheckFixture {
 protected:
  // Opens the panel as the "more" menu does: a close block, the view on the window.
  std::shared_ptr<DataManagementViewController> open() {
    // The identifier resolves because the fixture registered the panel in SetUp. The cast yields
    // null if another screen type comes back, which fails the EXPECT below.
    auto vc = std::dynamic_pointer_cast<DataManagementViewController>(
        testsupport::runningFactory().instantiateViewControllerWithIdentifier("dataManagement"));
    EXPECT_NE(vc, nullptr);
    if (!vc) return nullptr;
    // The close block only counts its runs, so tests can check that closing happens once or not at
    // all.
    vc->setCacelBlock([this] { ++closed_; });
    h().window().addOverlay(vc);
    h().settle();
    return vc;
  }

  bool panelOnWindow(const DataManagementViewController& vc) {
    // The panel counts as shown only while its loaded view is attached to a window. Closing
    // detaches it.
    return vc.viewIfLoaded() && vc.viewIfLoaded()->window() != nullptr;
  }

  // The files of the subject, of another subject and the records.
  void makeFiles() {
    // Another subject's bank and images must survive every clearing. The nested records file
    // checks that records are removed recursively.
    installSampleBank();
    writeFile(AppPaths::dbSavePath() + "/Other.db", "other subject");
    writeFile(core::Paths::caches() + "/imgcache/GKSample/a.png", "a");
    writeFile(core::Paths::caches() + "/imgcache/Other/b.png", "b");
    writeFile(core::Paths::documents() + "/yizuo/chapter-1.plist", "r1");
    writeFile(core::Paths::documents() + "/yizuo/sub/chapter-2.plist", "r2");
  }

  std::string images() const { return core::Paths::caches() + "/imgcache/GKSample"; }
  std::string records() const { return core::Paths::documents() + "/yizuo"; }

  int closed_ = 0;
};

TEST_F(DataClearing, EachChoiceRemovesItsFilesAfterConfirmation) {
  struct Row {
    const char* name;
    const char* row;
    bool bank, images, records;  // present before
    const char* failing;         // a path whose removal fails ("" none)
    const char* result;          // the result text
    bool bankAfter, imagesAfter, recordsAfter;
  };
  // Images are removed only after the bank's removal succeeds: they stay when there is no bank or
  // its removal fails. Clearing records that are absent still reports "清除成功".
  const Row rows[] = {
      {"records", "清除答题记录", true, true, true, "", "清除成功", true, true, false},
      {"records, none there", "清除答题记录", true, true, false, "", "清除成功", true, true, false},
      {"records, removal fails", "清除答题记录", true, true, true, "records", "清除失败", true, true, true},
      {"bank and images", "清除题库", true, true, true, "", "清除成功", false, false, true},
      {"no bank: images stay", "清除题库", false, true, true, "", "清除成功", false, true, true},
      {"bank removal fails: images stay", "清除题库", true, true, true, "bank", "清除失败", true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    makeFiles();
    if (!r.bank) std::filesystem::remove(bankFile());
    if (!r.images) std::filesystem::remove_all(images());
    if (!r.records) std::filesystem::remove_all(records());
    // The remover compares whole paths, so the chosen failing path must equal exactly the string
    // the panel passes for the bank or the records.
    const std::string failing = std::string(r.failing) == "bank"      ? bankFile()
                                : std::string(r.failing) == "records" ? records()
                                                                      : std::string();
    // Each row opens a fresh panel, so the close counter restarts from zero.
    closed_ = 0;
    auto vc = open();
    ASSERT_NE(vc, nullptr);
    // Every path except the failing one goes through the real recursive removal, so the
    // after-state checks reflect actual disk contents.
    vc->setRemover([failing](const std::string& path) {
      if (path == failing) return false;
      return core::Paths::removeAll(path);
    });
    ASSERT_TRUE(h().tap(*h().button(r.row)));
    ASSERT_TRUE(h().tap(*h().barButton("确定")));
    h().settle();
    ASSERT_NE(h().alert(), nullptr);
    EXPECT_EQ(h().alert()->title(), "数据管理");
    EXPECT_EQ(h().alert()->message(), std::string(r.row) == "清除题库"
                                          ? "确定要清除当前科目的题库吗？清除后需重新下载。"
                                          : "确定要清除全部答题记录吗？");
    EXPECT_EQ(buttons(*h().alert()), (std::vector<std::string>{"取消", "确定"}));
    ASSERT_TRUE(h().press("确定"));
    h().settle();
    // The result alert arrives only after removal ends, so the test waits for it rather than
    // checking right after confirming.
    ASSERT_TRUE(runUntil([&] { return h().alert() != nullptr; })) << "no result";
    h().settle();

    ui::AlertView* result = h().alert();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title(), "数据管理");
    EXPECT_EQ(result->message(), r.result);
    EXPECT_EQ(buttons(*result), std::vector<std::string>{"确定"});
    EXPECT_EQ(result->messageAlignment(), ui::TextAlignment::Left);
    EXPECT_EQ(vc->hudView(), nullptr) << "the overlay closes before the result";

    EXPECT_EQ(std::filesystem::exists(bankFile()), r.bankAfter);
    EXPECT_EQ(std::filesystem::exists(images()), r.imagesAfter);
    EXPECT_EQ(std::filesystem::exists(records()), r.recordsAfter);
    // Another subject's files are never touched.
    EXPECT_TRUE(std::filesystem::exists(AppPaths::dbSavePath() + "/Other.db"));
    EXPECT_TRUE(std::filesystem::exists(core::Paths::caches() + "/imgcache/Other/b.png"));

    // Dismissing the result closes the panel and runs the close block exactly once.
    ASSERT_TRUE(h().press("确定"));
    h().settle();
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(panelOnWindow(*vc));
  }
}

TEST_F(DataClearing, ProgressShowsWhileTheFilesAreRemoved) {
  makeFiles();
  // A promise and shared future hold the remover mid-removal. The copy captured by the lambda
  // stays valid for as long as the remover lives.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> removing{false};
  auto vc = open();
  vc->setRemover([&, released](const std::string& path) {
    removing = true;
    // If removal ran on the main thread, this wait would block the loop that runUntil spins, so
    // the test needs removal to run elsewhere.
    released.wait();
    return core::Paths::removeAll(path);
  });
  ASSERT_TRUE(h().tap(*h().button("清除题库")));
  ASSERT_TRUE(h().tap(*h().barButton("确定")));
  h().settle();
  ASSERT_TRUE(h().press("确定"));
  h().settle();
  ASSERT_TRUE(runUntil([&] { return removing.load(); }));

  // The overlay covers the panel: its text shows, the toolbar takes no tap, no result yet.
  ASSERT_NE(vc->hudView(), nullptr);
  EXPECT_NE(h().label("正在加载..."), nullptr);
  // While the overlay covers the panel, the toolbar's cancel is not tappable, so the close block
  // cannot run.
  EXPECT_FALSE(h().tap(*h().barButton("取消")));
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(h().alert(), nullptr);

  // Once released, the removal finishes and the result alert replaces the overlay.
  release.set_value();
  ASSERT_TRUE(runUntil([&] { return h().alert() != nullptr; }));
  EXPECT_EQ(h().alert()->message(), "清除成功");
  EXPECT_FALSE(std::filesystem::exists(bankFile()));
}

TEST_F(DataClearing, CancellingTheConfirmationOrThePanel) {
  makeFiles();
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  // The panel opens on the first row; rows are "清除答题记录" and "清除题库".
  ASSERT_NE(vc->myPickerView(), nullptr);
  EXPECT_EQ(vc->myPickerView()->numberOfRows(), 2);
  EXPECT_EQ(vc->myPickerView()->titleForRow(vc->myPickerView()->selectedRow()), "清除答题记录");

  // "取消" in the confirmation removes nothing and leaves the panel open.
  ASSERT_TRUE(h().tap(*h().barButton("确定")));
  h().settle();
  ASSERT_TRUE(h().press("取消"));
  h().settle();
  EXPECT_EQ(h().alert(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(records() + "/chapter-1.plist"));
  EXPECT_TRUE(panelOnWindow(*vc));
  EXPECT_EQ(closed_, 0);

  // "取消" in the toolbar closes the panel and runs the close block.
  ASSERT_TRUE(h().tap(*h().barButton("取消")));
  h().settle();
  EXPECT_FALSE(panelOnWindow(*vc));
  EXPECT_EQ(closed_, 1);
  EXPECT_TRUE(std::filesystem::exists(bankFile()));
  EXPECT_TRUE(std::filesystem::exists(records()));
}
