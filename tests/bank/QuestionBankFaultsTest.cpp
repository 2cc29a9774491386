// Hostile update packs and a full disk against the merge: each refused with the reason the user reads,
// within small memory, the bank untouched; and a well-formed pack still merged.
//
// Each merge runs in a child process, so that a pack that would run without end is stopped (by an alarm,
// failing the case) instead of hanging the test, and so that the child's peak memory can be read from
// what the kernel tells of it.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bank/QuestionBank.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "tests/bank/BankFixture.h"

namespace banktest {
namespace {

// How much more than the test process a merge may hold at its peak: a pack that is read a row at a time
// needs a few MiB; reading a 300 MB value, or rows without end, needs far more.
constexpr long kMaxGrowthBytes = 64L << 20;

long residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

struct ChildMerge {
  bool merged = false;
  std::string refusal;
  int status = 0;
  long growth = 0;  // the child's peak resident size above the test process's at the fork
};

// Runs `body` in a child process that reports a merge's result and text back; an alarm stops a child
// that runs on.
ChildMerge inChild(const std::function<bool(std::string& refusal)>& body) {
  ChildMerge out;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return out;
  const long before = residentBytes();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    ::alarm(120);
    std::string refusal;
    const bool merged = body(refusal);
    const std::string report = std::string(merged ? "1" : "0") + refusal;
    if (::write(pipeFds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) ::_exit(5);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  rusage usage{};
  ::wait4(child, &out.status, 0, &usage);
  out.merged = !report.empty() && report[0] == '1';
  if (!report.empty()) out.refusal = report.substr(1);
  out.growth = usage.ru_maxrss * 1024 - before;
  return out;
}

void runSQL(const std::string& path, const std::vector<std::string>& statements) {
  auto db = SQLDatabase::databaseWithPath(path);
  ASSERT_TRUE(db->open());
  for (const std::string& sql : statements)
    ASSERT_TRUE(db->executeUpdate(sql)) << sql << ": " << db->lastErrorMessage();
  db->close();
}

constexpr const char* kEndless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n)";

class QuestionBankFaultsTest : public BankFixture {
 protected:
  std::string packPath() const { return updateDir() + "/GKSample_up_2_3.db"; }
  void placeSamplePack() const {
    placeFile(updateDir(), "GKSample_up_2_3.db", samplePath("GKSample_up_2_3.db"));
  }
  static ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // Nothing of a merge is left beside the bank or in the update folder but the pack.
  void expectNothingLeft() const {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      EXPECT_FALSE(exists(paths().workingCopy() + suffix)) << suffix;
      EXPECT_FALSE(exists(bankPath() + "-journal"));
    }
  }
};

// Every hostile kind of pack is refused with words that name what is wrong; the merge holds little
// memory and ends; the bank stays byte for byte the file it was. A well-formed pack still merges.
TEST_F(QuestionBankFaultsTest, HostilePacksAreRefusedWithTheirReasonInSmallMemory) {
  struct Case {
    const char* what;
    std::function<void(const std::string& pack)> make;
    std::string refusal;  // "" when the pack merges
  };
  const std::string sample = samplePath("GKSample_up_2_3.db");
  const auto samplePlus = [sample](std::vector<std::string> statements) {
    return [sample, statements](const std::string& pack) {
      fs::copy_file(sample, pack, fs::copy_options::overwrite_existing);
      runSQL(pack, statements);
    };
  };
  const std::string testColumns = "AID, GUID, Type, ID, BatchID";
  const Case cases[] = {
      {"Test a view yielding rows without end",
       samplePlus(
           {"DROP TABLE Test", std::string("CREATE VIEW Test AS ") + kEndless +
                                   " SELECT i AS AID, 'g' AS GUID, 'ATEST' AS Type, i AS ID, 3 AS BatchID, "
                                   "'c' AS TestContent FROM n"}),
       "更新包的Test是视图，不是数据表"},
      {"Test a view yielding a 300 MB blob",
       samplePlus({"DROP TABLE Test",
                   "CREATE VIEW Test AS SELECT 9001 AS AID, 'g' AS GUID, 'ATEST' AS Type, 1 AS ID, "
                   "3 AS BatchID, zeroblob(300000000) AS TestContent"}),
       "更新包的Test是视图，不是数据表"},
      {"a column computing a 300 MB blob",
       samplePlus({"DROP TABLE Test",
                   "CREATE TABLE Test (" + testColumns + ", TestContent AS (zeroblob(300000000)))",
                   "INSERT INTO Test VALUES (9001, 'g', 'ATEST', 1, 3)"}),
       "更新包的Test表的TestContent列是计算列，不是存储的数据"},
      {"a stored value past the limit",
       samplePlus({"UPDATE Test SET TestContent = printf('%.*c', 5000000, 'x') WHERE rowid = 1"}),
       "更新包的Test表第1行有超过4MB上限的值"},
      {"a text BatchID", samplePlus({"UPDATE Test SET BatchID = 'three'"}),
       "更新包的Test表第1行的BatchID不是0到2147483647之间的整数"},
      {"a 1e20 BatchID", samplePlus({"UPDATE DBVersion SET BatchID = 1e20"}),
       "更新包的DBVersion表第1行的BatchID不是0到2147483647之间的整数"},
      {"a non-decimal id", samplePlus({"UPDATE Test SET AID = '12abc' WHERE rowid = 2"}),
       "更新包的Test表第2行的AID不是十进制编号"},
      {"a file that is no SQLite", [](const std::string& pack) { writeFile(pack, "<html>维护中</html>"); },
       "更新包不是有效的数据库文件"},
      {"corrupt pages",
       [sample](const std::string& pack) {
         std::string bytes = readAll(sample);
         ASSERT_GT(bytes.size(), 8192u);
         bytes.replace(4096, bytes.size() - 4096, std::string(bytes.size() - 4096, '\xa5'));
         writeFile(pack, bytes);
       },
       "更新包已损坏"},
      {"a trigger", samplePlus({"CREATE TRIGGER t AFTER INSERT ON DBVersion BEGIN DELETE FROM Test; END"}),
       "更新包含有触发器"},
      {"a well-formed pack", samplePlus({}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    installSampleBank();
    const std::string original = readAll(bankPath());
    const ino_t inode = inodeOf(bankPath());
    fs::create_directories(updateDir());
    c.make(packPath());

    const ChildMerge m = inChild(
        [this](std::string& refusal) { return QuestionBank::mergePack(paths(), packPath(), &refusal); });
    ASSERT_TRUE(WIFEXITED(m.status)) << "the merge did not end (status " << m.status << ")";
    EXPECT_EQ(m.refusal, c.refusal);
    EXPECT_EQ(m.merged, c.refusal.empty());
    EXPECT_LT(m.growth, kMaxGrowthBytes) << "the merge held " << (m.growth >> 20) << " MiB more";
    if (c.refusal.empty()) {
      EXPECT_EQ(bankBatch(), 3);
    } else {
      EXPECT_EQ(readAll(bankPath()), original);
      EXPECT_EQ(inodeOf(bankPath()), inode);
    }
    expectNothingLeft();
  }
}

// ---- a disk that fills up ----

// A stand-in for SQLite's file layer that answers every write to a file under one folder as a full disk
// does (SQLITE_FULL), and passes everything else to the real one. Installed as the default for the life of
// the object.
class FullFolderVfs {
 public:
  explicit FullFolderVfs(std::string folder) {
    real_ = sqlite3_vfs_find(nullptr);
    folder_ = std::move(folder) + "/";
    vfs_ = *real_;
    vfs_.zName = "vd-full-folder";
    vfs_.pAppData = this;
    vfs_.xOpen = &FullFolderVfs::open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FullFolderVfs() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(real_, 1);
  }
  FullFolderVfs(const FullFolderVfs&) = delete;
  FullFolderVfs& operator=(const FullFolderVfs&) = delete;
  int refusedWrites() const { return refusedWrites_; }

 private:
  static FullFolderVfs& of(sqlite3_vfs* vfs) { return *static_cast<FullFolderVfs*>(vfs->pAppData); }
  static FullFolderVfs*& current() {
    static FullFolderVfs* instance = nullptr;
    return instance;
  }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    FullFolderVfs& self = of(vfs);
    const int rc = self.real_->xOpen(self.real_, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !name || !file->pMethods || std::string(name).rfind(self.folder_, 0) != 0)
      return rc;
    std::lock_guard<std::mutex> lock(self.mutex_);
    current() = &self;
    // The file keeps the real methods but for its writes (and its close, which puts them back).
    auto& patched = self.patched_[file->pMethods];
    if (!patched) {
      patched = std::make_unique<sqlite3_io_methods>(*file->pMethods);
      patched->xWrite = &FullFolderVfs::write;
      patched->xClose = &FullFolderVfs::close;
    }
    self.files_[file] = file->pMethods;
    file->pMethods = patched.get();
    return rc;
  }
  static int write(sqlite3_file*, const void*, int, sqlite3_int64) {
    ++current()->refusedWrites_;
    return SQLITE_FULL;
  }
  static int close(sqlite3_file* file) {
    FullFolderVfs& self = *current();
    const sqlite3_io_methods* real = nullptr;
    {
      std::lock_guard<std::mutex> lock(self.mutex_);
      real = self.files_[file];
      self.files_.erase(file);
    }
    file->pMethods = real;
    return real->xClose(file);
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  std::string folder_;
  std::mutex mutex_;
  std::map<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>> patched_;
  std::map<sqlite3_file*, const sqlite3_io_methods*> files_;
  std::atomic<int> refusedWrites_{0};
};

// The working copy is made, then the disk is full when the merge writes into it: the merge is refused as
// a full disk, the working copy goes, the bank stays.
TEST_F(QuestionBankFaultsTest, ADiskFullWhileMergingRefusesTheMergeByName) {
  installSampleBank();
  const std::string original = readAll(bankPath());
  placeSamplePack();
  std::string refusal;
  int refusedWrites = 0;
  {
    FullFolderVfs full(updateDir());
    EXPECT_FALSE(QuestionBank::mergePack(paths(), packPath(), &refusal));
    refusedWrites = full.refusedWrites();
  }
  EXPECT_GT(refusedWrites, 0);
  EXPECT_EQ(refusal, "存储空间不足");
  EXPECT_EQ(readAll(bankPath()), original);
  expectNothingLeft();
  // With room again, the same pack merges.
  EXPECT_TRUE(QuestionBank::mergePack(paths(), packPath(), &refusal));
  EXPECT_EQ(bankBatch(), 3);
}

// A real full file system: the update folder is a small tmpfs in a mount namespace of the child's own
// (a user namespace lets an unprivileged child make one). Too small for the copy of the bank, or room for
// the copy but not for what the merge writes: both are told as a full disk, and the bank stays.
TEST_F(QuestionBankFaultsTest, AFullFileSystemRefusesTheMergeByName) {
  installSampleBank();
  const std::string original = readAll(bankPath());
  const std::string pack = home() + "/GKSample_up_2_3.db";
  fs::copy_file(samplePath("GKSample_up_2_3.db"), pack);
  fs::create_directories(updateDir());
  const auto bankBytes = static_cast<long>(fs::file_size(bankPath()));
  struct Case {
    const char* what;
    long size;
  };
  const Case cases[] = {
      {"no room for the copy", bankBytes / 2},
      {"room for the copy only", (bankBytes + 4095) / 4096 * 4096 + 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildMerge m = inChild([&](std::string& refusal) {
      const uid_t uid = ::getuid();
      const gid_t gid = ::getgid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
      auto writeTo = [](const char* file, const std::string& text) {
        FILE* f = std::fopen(file, "w");
        if (!f) return false;
        const bool ok = std::fputs(text.c_str(), f) >= 0;
        return std::fclose(f) == 0 && ok;
      };
      if (!writeTo("/proc/self/setgroups", "deny") ||
          !writeTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
          !writeTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        ::_exit(77);
      if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
      const std::string options = "size=" + std::to_string(c.size);
      if (::mount("tmpfs", updateDir().c_str(), "tmpfs", 0, options.c_str()) != 0) ::_exit(77);
      return QuestionBank::mergePack(paths(), pack, &refusal);
    });
    if (WIFEXITED(m.status) && WEXITSTATUS(m.status) == 77)
      GTEST_SKIP() << "this system lets no process make a mount namespace of its own";
    ASSERT_TRUE(WIFEXITED(m.status)) << m.status;
    EXPECT_FALSE(m.merged);
    EXPECT_EQ(m.refusal, "存储空间不足");
    EXPECT_EQ(readAll(bankPath()), original);
  }
}

}  // namespace
}  // namespace banktest
