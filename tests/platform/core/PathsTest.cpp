/*
 * Tests for core::Paths: where each application directory comes from (VARDO_HOME, XDG variables,
 * HOME, TMPDIR), the 0700 mode kept on the documents directory, the path-string helpers,
 * atomicWrite replacing a file whole and reporting failures, reading and recursive removal, and
 * the naming and start-up cleanup of atomic-write temporaries. EnvScope lets a test change the
 * environment freely and puts every variable back when it ends. The death tests use a killed child
 * process to leave a real half-written save, and a debug check that aborts on a main-thread fsync.
 */
#include "platform/core/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>

#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"

using core::Paths;

namespace {

// Sets (or unsets, for nullptr) environment variables for one scope.
class EnvScope {
 public:
  // The value in force before this call, or its absence, is recorded before the change, so the
  // destructor can put it back.
  void set(const char* name, const char* value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restoring in reverse means a name set twice ends at its original value; for example, TMPDIR
  // set to nullptr and then to "/t" records (original) then (unset), and the reverse walk restores
  // unset and then the original.
  ~EnvScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The names are sorted so comparisons do not depend on directory order; hidden entries are
// included.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// TMPDIR and XDG_DATA_HOME point nowhere, yet every directory must be a fixed subfolder of the
// home path and must exist after the call.
TEST(Paths, VardoHomeHoldsEveryDirectory) {
  testsupport::TempHome home{"vd-core-test"};
  EnvScope env;
  env.set("XDG_DATA_HOME", "/nonexistent/xdg");
  env.set("TMPDIR", "/nonexistent/tmp");
  EXPECT_EQ(Paths::documents(), home.path() + "/data");
  EXPECT_EQ(Paths::caches(), home.path() + "/cache");
  EXPECT_EQ(Paths::configuration(), home.path() + "/config");
  EXPECT_EQ(Paths::temporary(), home.path() + "/tmp");
  for (const auto& d : {"data", "cache", "config", "tmp"})
    EXPECT_TRUE(Paths::isDirectory(home.path() + "/" + d));
}

// With VARDO_HOME unset: an unset XDG_DATA_HOME falls back to HOME/.local/share, an absolute
// XDG_CACHE_HOME is used with /vardo appended, a relative XDG_CONFIG_HOME is ignored, and TMPDIR
// is used as given with no suffix, or /tmp when unset.
TEST(Paths, XdgDirectoriesAndDefaultsWithoutVardoHome) {
  testsupport::TempHome scratch{"vd-core-test"};  // only a place for the fake home directory
  EnvScope env;
  env.set("VARDO_HOME", nullptr);
  env.set("HOME", scratch.path().c_str());
  env.set("XDG_DATA_HOME", nullptr);
  env.set("XDG_CACHE_HOME", (scratch.path() + "/xc").c_str());
  env.set("XDG_CONFIG_HOME", "relative/ignored");
  env.set("TMPDIR", nullptr);
  EXPECT_EQ(Paths::documents(), scratch.path() + "/.local/share/vardo");
  EXPECT_EQ(Paths::caches(), scratch.path() + "/xc/vardo");
  EXPECT_EQ(Paths::configuration(), scratch.path() + "/.config/vardo");
  EXPECT_EQ(Paths::temporary(), "/tmp");
  env.set("TMPDIR", (scratch.path() + "/t").c_str());
  EXPECT_EQ(Paths::temporary(), scratch.path() + "/t");
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so 0700 compares
// exactly; a failed stat gives 0, which never matches an expected mode.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Paths, TheDocumentsDirectoryIsPrivateToTheUser) {
  testsupport::TempHome scratch{"vd-core-test"};
  EnvScope env;
  {
    SCOPED_TRACE("made fresh, under VARDO_HOME and under the XDG default with missing parents");
    // The first check is made under the TempHome; the second is made under the HOME fallback,
    // where .local and .local/share do not yet exist.
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    env.set("VARDO_HOME", nullptr);
    env.set("HOME", scratch.path().c_str());
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    EXPECT_EQ(Paths::documents(), scratch.path() + "/.local/share/vardo");
  }
  {
    SCOPED_TRACE("an existing directory open to others is tightened, the owner's bits kept");
    // Each call to documents() inside modeOf tightens the mode again; 0775 becomes 0700, dropping
    // the group and other bits and keeping the owner's rwx.
    ASSERT_EQ(::chmod(Paths::documents().c_str(), 0775), 0);
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    ASSERT_EQ(::chmod(Paths::documents().c_str(), 0755), 0);
    ASSERT_TRUE(Paths::atomicWrite(Paths::documents() + "/kept", std::string_view("x")));
    EXPECT_EQ(modeOf(Paths::documents()), 0700u);
    EXPECT_TRUE(Paths::isRegularFile(Paths::documents() + "/kept")) << "tightening keeps what it holds";
  }
  {
    SCOPED_TRACE("a file in the way is no private directory");
    std::ofstream(scratch.path() + "/plain") << "x";
    // A regular file in the way fails; a trailing slash is accepted and the missing parents a and
    // b are made too.
    EXPECT_FALSE(Paths::createPrivateDirectory(scratch.path() + "/plain"));
    EXPECT_TRUE(Paths::createPrivateDirectory(scratch.path() + "/a/b/c/"));
    EXPECT_EQ(modeOf(scratch.path() + "/a/b/c"), 0700u);
  }
}

TEST(Paths, JoinParentAndLastComponent) {
  // An absolute second part replaces the first, an empty base gives the part alone, the parent of
  // a single relative name is ".", and the last component ignores a trailing slash.
  EXPECT_EQ(Paths::join("/a/", "b"), "/a/b");
  EXPECT_EQ(Paths::join("/a", "/abs"), "/abs");
  EXPECT_EQ(Paths::join("/", "b"), "/b");
  EXPECT_EQ(Paths::join("", "b"), "b");
  EXPECT_EQ(Paths::parent("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(Paths::parent("/c"), "/");
  EXPECT_EQ(Paths::parent("c"), ".");
  EXPECT_EQ(Paths::lastComponent("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(Paths::lastComponent("/a/b/"), "b");
}

TEST(Paths, AtomicWriteReplacesWholeFileAndLeavesNoTemporaries) {
  testsupport::TempHome home{"vd-core-test"};
  const std::string dir = home.path() + "/w";
  ASSERT_TRUE(Paths::createDirectories(dir + "/deep/er"));
  const std::string file = dir + "/f.bin";
  // The first content is longer than the second, so reading back exactly the five new bytes shows
  // that the old tail did not survive.
  ASSERT_TRUE(Paths::atomicWrite(file, std::string_view("first version, longer")));
  ::chmod(file.c_str(), 0600);
  // The embedded 0 byte checks that binary content is written in full, not cut at a NUL.
  ASSERT_TRUE(Paths::atomicWrite(file, core::Bytes{'n', 'e', 'w', 0, 1}));
  EXPECT_EQ(Paths::readFile(file), (core::Bytes{'n', 'e', 'w', 0, 1}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced file keeps its permissions";
  // Only the subdirectory and the file remain, so no temporary file is left behind.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"deep", "f.bin"}));

  // Failures report false and change nothing.
  EXPECT_FALSE(Paths::atomicWrite(dir + "/missing/x", std::string_view("x")));
  EXPECT_FALSE(Paths::fileExists(dir + "/missing"));
  // Writing over a directory fails and leaves the directory and its contents in place.
  EXPECT_FALSE(Paths::atomicWrite(dir + "/deep", std::string_view("x")));
  EXPECT_TRUE(Paths::isDirectory(dir + "/deep/er"));
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"deep", "f.bin"}));
}

TEST(Paths, ReadAndRemove) {
  testsupport::TempHome home{"vd-core-test"};
  // A missing path and a directory both give an empty optional, while an empty file reads as an
  // empty string.
  EXPECT_FALSE(Paths::readFile(home.path() + "/none").has_value());
  EXPECT_FALSE(Paths::readFile(home.path()).has_value()) << "a directory is not a file";
  ASSERT_TRUE(Paths::atomicWrite(home.path() + "/empty", std::string_view()));
  EXPECT_EQ(Paths::readTextFile(home.path() + "/empty"), std::string());
  ASSERT_TRUE(Paths::createDirectories(home.path() + "/tree/a/b"));
  ASSERT_TRUE(Paths::atomicWrite(home.path() + "/tree/a/b/f", std::string_view("x")));
  EXPECT_TRUE(Paths::removeAll(home.path() + "/tree"));
  EXPECT_FALSE(Paths::fileExists(home.path() + "/tree"));
  // Removing a path that is already gone still reports true.
  EXPECT_TRUE(Paths::removeAll(home.path() + "/tree")) << "nothing left is success";
}

namespace {

// Puts a file's last change an hour before its present one, as a file left by an earlier run.
void ageByAnHour(const std::string& path) {
  struct stat st {};
  // lstat and AT_SYMLINK_NOFOLLOW change a symlink's own times, not those of the record it points
  // to.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
  // times[0] is the access time and times[1] the modification time; each moves back 3600 seconds
  // with its nanoseconds kept.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[0].tv_sec -= 3600;
  times[1].tv_sec -= 3600;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Saves 64 KiB under a file size limit of 4 KiB: the kernel kills the process in the middle of the write.
void saveKilledByTheFileSizeLimit(const std::string& path) {
  // A core limit of 0 keeps the killed child from writing a core file; with a size limit of 4096,
  // writing past 4 KiB raises SIGXFSZ, whose default action ends the process.
  const struct rlimit noCore {0, 0};
  const struct rlimit small {4096, 4096};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::setrlimit(RLIMIT_FSIZE, &small);
  Paths::atomicWrite(path, std::string(65536, 'x'));
  // This line is reached only if the write was not killed, and the normal exit then fails the
  // KilledBySignal expectation.
  std::exit(0);
}

// Returns the first temporary file by sorted name, or an empty string when there is none.
std::string leftoverIn(const std::string& dir) {
  for (const std::string& name : namesIn(dir))
    if (Paths::isAtomicWriteTemporary(name)) return dir + "/" + name;
  return "";
}

}  // namespace

TEST(Paths, AtomicWriteTemporaryNames) {
  // From the cases: a leading dot, a non-empty name, ".tmp-" and exactly six letters or digits; a
  // missing dot, five characters, a "!", an empty name or a trailing "~" each fail.
  const std::pair<const char*, bool> cases[] = {
      {".records.plist.tmp-Ab3xYz", true}, {".a.tmp-000000", true},  {"records.plist.tmp-Ab3xYz", false},
      {".records.plist.tmp-Ab3xY", false}, {".records.plist.tmp-Ab3xY!", false}, {"..tmp-Ab3xYz", false},
      {".records.plist.tmp-Ab3xYz~", false}, {".records.plist", false}, {"", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(Paths::isAtomicWriteTemporary(name), expected) << name;
}

// A process killed in the middle of a save (here by the kernel, the file size limit reached while the
// temporary file is written) leaves the record as it was and a temporary file beside it; the cleanup of
// the next start removes it and nothing else, and keeps a temporary file too young to be a leftover.
TEST(PathsDeathTest, AKilledSaveLeavesItsRecordWholeAndTheNextStartRemovesItsTemporaryFile) {
  // Forked, not run again from the start: the child saves into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  testsupport::TempHome home{"vd-core-test"};
  const std::string dir = home.path() + "/data/lr";
  ASSERT_TRUE(Paths::createDirectories(dir + "/sub"));
  const std::string record = dir + "/records.plist";
  ASSERT_TRUE(Paths::atomicWrite(record, std::string_view("the saved records")));
  // After the child is killed, the record still reads its old content and a temporary file stands
  // beside it.
  EXPECT_EXIT(saveKilledByTheFileSizeLimit(record), testing::KilledBySignal(SIGXFSZ), "");
  EXPECT_EQ(Paths::readTextFile(record), "the saved records");
  const std::string leftover = leftoverIn(dir);
  ASSERT_FALSE(leftover.empty()) << "the killed save left its temporary file";

  // What the cleanup must leave: files of other names, a directory and a link of the pattern.
  ASSERT_TRUE(Paths::atomicWrite(dir + "/records.plist.tmp-Ab3xYz", std::string_view("no dot")));
  ASSERT_TRUE(Paths::atomicWrite(dir + "/.records.plist.tmp-Ab3", std::string_view("short")));
  ASSERT_TRUE(Paths::createDirectories(dir + "/.folder.tmp-Ab3xYz"));
  ASSERT_EQ(::symlink(record.c_str(), (dir + "/.link.tmp-Ab3xYz").c_str()), 0);
  const std::string nested = dir + "/sub/.notes.plist.tmp-QwErTy";
  ASSERT_TRUE(Paths::atomicWrite(nested, std::string_view("cut")));
  // Every entry, the record and the leftover included, is aged so that all are older than the
  // bound used for the next start.
  for (const std::string& name : namesIn(dir)) ageByAnHour(dir + "/" + name);
  ageByAnHour(nested);
  const std::vector<std::string> kept = {".folder.tmp-Ab3xYz", ".link.tmp-Ab3xYz", ".records.plist.tmp-Ab3",
                                         "records.plist", "records.plist.tmp-Ab3xYz", "sub"};

  // A save younger than the bound may be going on in another process: kept.
  struct stat st {};
  ASSERT_EQ(::stat(leftover.c_str(), &st), 0);
  // The bound is the leftover's own aged modification second, so the file is not older than the
  // bound and nothing is removed.
  EXPECT_EQ(Paths::removeAtomicWriteLeftovers(dir, core::Date{static_cast<double>(st.st_mtim.tv_sec)}), 0u);
  EXPECT_TRUE(Paths::fileExists(leftover));

  // The next start.
  const core::Date bound = core::Date::now().addingSeconds(-600);
  // Starting from the home path, the scan reaches subfolders, removing the leftover in lr and the
  // one in sub: 2 files.
  EXPECT_EQ(Paths::removeAtomicWriteLeftovers(home.path(), bound), 2u);
  EXPECT_EQ(namesIn(dir), kept);
  EXPECT_FALSE(Paths::fileExists(nested));
  EXPECT_EQ(Paths::readTextFile(record), "the saved records");
  // A folder that does not exist removes nothing and does not fail.
  EXPECT_EQ(Paths::removeAtomicWriteLeftovers(home.path() + "/missing", bound), 0u);
}

// While blocking is disallowed (a running application), a write that waits for the disk on the main
// thread ends a debug build with a message naming the call; a worker thread and an allowed scope write.
TEST(PathsDeathTest, AMainThreadFsyncWhileTheApplicationRunsAbortsInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  // The threadsafe style re-runs the test binary for the death statement instead of forking this
  // process as it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::TempHome home{"vd-core-test"};
  const std::string file = home.path() + "/state.plist";
  // The disallow scope stands inside the dying statement; the parentheses in the expected message
  // are escaped because it is matched as a regular expression.
  EXPECT_DEATH(
      {
        rl::ScopedDisallowBlocking running;
        Paths::atomicWrite(file, std::string_view("main"));
      },
      "main thread blocked on an fsync \\(core::Paths::atomicWrite\\)");
  // The aborted write left no file at the path.
  EXPECT_FALSE(Paths::fileExists(file));

  rl::ScopedDisallowBlocking running;
  bool workerWrote = false;
  // A task on the global queue runs off the main thread, so it may write while blocking is
  // disallowed; waitIdle returns once it has finished.
  rl::DispatchQueue::global().async([&] { workerWrote = Paths::atomicWrite(file, std::string_view("worker")); });
  rl::DispatchQueue::global().waitIdle();
  EXPECT_TRUE(workerWrote);
  {
    // A nested allow scope permits blocking on the main thread again, but only until the scope
    // ends.
    rl::ScopedAllowBlocking exiting;
    EXPECT_TRUE(Paths::atomicWrite(file, std::string_view("exit")));
  }
  // The file holds the content of the last write made.
  EXPECT_EQ(Paths::readFile(file), (core::Bytes{'e', 'x', 'i', 't'}));
#endif
}
