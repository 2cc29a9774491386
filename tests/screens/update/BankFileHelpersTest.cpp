// VDHelper's file helpers (remove, the local bank; unzip and move are the bank's own, tests/bank) and the
// data-access location the application's context hands out.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/VDHelper.h"
#include "bank/BankFiles.h"
#include "dao/DBVersionDAO.h"
#include "platform/runloop/DispatchQueue.h"
#include "tests/screens/update/BankCheckFixture.h"

using namespace bankcheck_test;

using BankFileHelpers = BankCheckFixture;

TEST_F(BankFileHelpers, RemoveUnzipAndTheLocalBank) {
  const std::string dir = home() + "/rm";
  EXPECT_FALSE(VDHelper::removeFile(dir + "/nothing"));
  writeFile(dir + "/tree/a/b.txt", "x");
  EXPECT_TRUE(VDHelper::removeFile(dir + "/tree"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/tree"));

  // VDHelper's unzip is the bank's (BankFilesTest): the image pack of the sample subject unpacks.
  EXPECT_TRUE(BankFiles::unZip(sampleFile("ImgDir_GKSample.zip"), dir + "/img"));
  EXPECT_FALSE(std::filesystem::is_empty(dir + "/img"));

  // removeLocaDB removes the chosen subject's bank only.
  installSampleBank();
  writeFile(AppPaths::dbSavePath() + "/Other.db", "other subject");
  const BankPaths bank = app().context()->paths().bankPaths();
  EXPECT_TRUE(VDHelper::removeLocaDB(bank));
  EXPECT_FALSE(std::filesystem::exists(bankFile()));
  EXPECT_TRUE(std::filesystem::exists(AppPaths::dbSavePath() + "/Other.db"));
  EXPECT_FALSE(VDHelper::removeLocaDB(bank));
  EXPECT_FALSE(VDHelper::removeLocaDB(AppPaths("").bankPaths()));  // no subject, no bank
}

TEST_F(BankFileHelpers, TheBankLocationIsAValueThatReadsTheSameOnAnyThread) {
  AppContext& context = *app().context();
  const BankLocation location = context.bankLocation();
  EXPECT_EQ(location.dbDirectory, AppPaths::dbSavePath());
  EXPECT_EQ(location.subject, kSubject);
  EXPECT_EQ(location.updateDirectory, core::Paths::caches() + "/downloadCache/Update_GKSample");
  installSampleBank();
  EXPECT_EQ(DBVersionDAO(location).getMaxBatchID(), 2);

  // On a worker thread the value finds the same bank; failed statements are counted on the main thread.
  std::atomic<bool> done{false};
  std::string workerValue;
  std::int64_t workerBatch = 0;
  std::thread worker([&, location] {
    workerValue = location.subject;
    workerBatch = DBVersionDAO(location).getMaxBatchID();
    location.sqlErrorOccurred();
    location.sqlErrorOccurred();
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  worker.join();
  h().drainMain();
  EXPECT_EQ(workerValue, kSubject);
  EXPECT_EQ(workerBatch, 2);
  EXPECT_EQ(app().SqlErrorNumber(), 2);

  // A subject chosen meanwhile does not move a read already handed its location.
  ASSERT_TRUE(context.chooseSubject(core::Dictionary{{"Key", "科目"}, {"Value", "Other"}}));
  EXPECT_EQ(context.bankLocation().subject, "Other");
  done = false;
  std::thread second([&, location] {
    workerValue = location.subject;
    workerBatch = DBVersionDAO(location).getMaxBatchID();
    done = true;
  });
  ASSERT_TRUE(runUntil([&] { return done.load(); }));
  second.join();
  EXPECT_EQ(workerValue, kSubject);
  EXPECT_EQ(workerBatch, 2);
  EXPECT_EQ(DBVersionDAO(context.bankLocation()).getMaxBatchID(), 0);  // the other subject has no bank
}
