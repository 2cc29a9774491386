/*
 * Checks the MD5 digest and single-DES ECB against known answers, then tests the file-backed
 * keychain. For the keychain it covers how items persist and are matched, updated and removed, and
 * how it fails when its path cannot be written or holds something other than a regular file. It
 * also covers the notice it gives, and, in debug builds, that its calls abort on the main thread
 * while blocking is disallowed but run in order on its own queue. hexBytes and key turn hex text
 * into the byte vectors and keys the DES cases use. Each keychain test works in a fresh TempDir,
 * so stores never carry over between tests.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/FolderCheck.h"
#include "platform/runloop/BlockingCall.h"
#include "platform/runloop/DispatchQueue.h"
#include "platform/security/DES.h"
#include "platform/security/Keychain.h"
#include "platform/security/MD5.h"
#include "tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// Reads two hex digits per byte. A trailing odd digit is dropped, because the loop needs i + 1
// inside the string: "A41" gives the single byte 0xA4.
sec::DES::Bytes hexBytes(const std::string& hex) {
  sec::DES::Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Fewer than sixteen hex digits leave the tail of the key zero. The key holds eight bytes, so no
// more than sixteen digits may be given.
sec::DES::Key key(const std::string& hex) {
  sec::DES::Key k{};
  auto b = hexBytes(hex);
  std::copy(b.begin(), b.end(), k.begin());
  return k;
}

}  // namespace

// The sentence is split at an arbitrary point; finish must give the same digest as hashing it
// whole.
TEST(MD5, PublishedDigests) {
  EXPECT_EQ(sec::MD5::hexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(sec::MD5::hexDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(sec::MD5::hexDigest("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  sec::MD5 incremental;
  incremental.update("The quick brown ");
  incremental.update("fox jumps over the lazy dog");
  EXPECT_EQ(sec::MD5::hex(incremental.finish()), "9e107d9d372bb6826bd81d3542a419d6");
}

// Each vector is run both ways, so encrypt and decrypt are each checked against the published
// output, not only against each other.
TEST(DES, PublishedKnownAnswerVectorsBothWays) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto cipher = sec::DES::encrypt(key(c.key), hexBytes(c.plain));
    ASSERT_TRUE(cipher);
    EXPECT_EQ(*cipher, hexBytes(c.cipher));
    auto plain = sec::DES::decrypt(key(c.key), hexBytes(c.cipher));
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, hexBytes(c.plain));
  }
}

// Two equal plaintext blocks give two equal cipher blocks, as ECB does without chaining. Lengths
// that are not a multiple of eight bytes fail in both directions. Zero bytes is a whole number of
// blocks and decrypts to an empty result.
TEST(DES, EcbBlocksAreIndependentAndLengthsMustBeWholeBlocks) {
  auto k = key("133457799BBCDFF1");
  auto two = sec::DES::encrypt(k, hexBytes("0123456789ABCDEF0123456789ABCDEF"));
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, hexBytes("85E813540F0AB40585E813540F0AB405"));
  for (std::size_t n : {1u, 7u, 9u, 15u}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(sec::DES::encrypt(k, sec::DES::Bytes(n, 0x41)));
    EXPECT_FALSE(sec::DES::decrypt(k, sec::DES::Bytes(n, 0x41)));
  }
  auto empty = sec::DES::decrypt(k, sec::DES::Bytes{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(DES, KeyTextRules) {
  // Key text is cut to its first eight characters, and shorter text is padded with zero bytes.
  EXPECT_EQ(sec::DES::keyFromText("abcdefghXYZ"), sec::DES::keyFromText("abcdefgh"));
  auto shortKey = sec::DES::keyFromText("abc");
  EXPECT_EQ(shortKey, (sec::DES::Key{'a', 'b', 'c', 0, 0, 0, 0, 0}));
  // A weak key is still used: enciphering twice with it gives the plain text back.
  auto weak = key("0101010101010101");
  auto once = sec::DES::encrypt(weak, hexBytes("0123456789ABCDEF"));
  ASSERT_TRUE(once);
  EXPECT_NE(*once, hexBytes("0123456789ABCDEF"));
  EXPECT_EQ(sec::DES::encrypt(weak, *once), hexBytes("0123456789ABCDEF"));
}

// --- Keychain ----------------------------------------------------------------------------------

namespace {

// Every login item carries the generic attribute that kLoginQuery matches; the password's bytes
// become the item's data unchanged.
sec::KeychainItem loginItem(const std::string& account, const std::string& password) {
  sec::KeychainItem item;
  item.attributes[sec::kSecAttrGeneric] = "UserNamePwdService";
  item.attributes[sec::kSecAttrAccount] = account;
  item.data.assign(password.begin(), password.end());
  return item;
}

// Matches on the generic attribute alone, so it finds a login item whatever its account.
const sec::KeychainAttributes kLoginQuery{{sec::kSecAttrGeneric, "UserNamePwdService"}};

}  // namespace

TEST(Keychain, ItemsPersistInAPrivateFileAcrossInstances) {
  TempDir home;
  std::string dir = home / "data";
  {
    sec::Keychain keychain(dir);
    EXPECT_FALSE(keychain.find(kLoginQuery));
    EXPECT_TRUE(keychain.add(loginItem("张三", "密码123")));
  }
  sec::Keychain again(dir);
  EXPECT_EQ(again.filePath(), dir + "/keychain.plist");
  EXPECT_EQ(testsupport::fileMode(again.filePath()), 0600u);
  EXPECT_EQ(testsupport::fileMode(dir), 0700u) << "the directory the store made is private too";
  auto found = again.find(kLoginQuery);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, loginItem("张三", "密码123"));
  // Only the store itself is left in the directory: no temporary files.
  std::size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(Keychain, FindUpdateRemoveAndDuplicates) {
  TempDir home;
  sec::Keychain keychain(home.path());
  ASSERT_TRUE(keychain.add(loginItem("a", "1")));
  // The secret differs from the first add, so duplicates are judged by attributes, not data.
  EXPECT_FALSE(keychain.add(loginItem("a", "2"))) << "same generic attribute and account";
  sec::KeychainItem other = loginItem("b", "x");
  other.attributes[sec::kSecAttrGeneric] = "Other";
  ASSERT_TRUE(keychain.add(other));

  // Both an attribute and the data change here, so the found item equals a fresh login item for
  // "c" with secret "9".
  EXPECT_TRUE(keychain.update(kLoginQuery, {{sec::kSecAttrAccount, "c"}}, std::vector<std::uint8_t>{'9'}));
  EXPECT_EQ(*keychain.find(kLoginQuery), loginItem("c", "9"));
  // Adds an attribute the item did not have before.
  EXPECT_TRUE(keychain.update(kLoginQuery, {{sec::kSecAttrLabel, "L"}}, std::nullopt));
  auto labelled = keychain.find(kLoginQuery);
  ASSERT_TRUE(labelled);
  EXPECT_EQ(labelled->attributes[sec::kSecAttrLabel], "L");
  EXPECT_EQ(labelled->data, std::vector<std::uint8_t>{'9'}) << "the secret stays when none is given";
  // An update whose query matches no item reports false.
  EXPECT_FALSE(
      keychain.update({{sec::kSecAttrGeneric, "Missing"}}, {{sec::kSecAttrAccount, "z"}}, std::nullopt));

  EXPECT_TRUE(keychain.remove(kLoginQuery));
  EXPECT_FALSE(keychain.find(kLoginQuery));
  EXPECT_FALSE(keychain.remove(kLoginQuery)) << "nothing left to remove";
  EXPECT_TRUE(keychain.find({{sec::kSecAttrGeneric, "Other"}})) << "other items are untouched";
}

TEST(Keychain, WritesThatCannotReachTheDiskReportFailure) {
  TempDir home;
  {
    SCOPED_TRACE("data directory path is taken by a file");
    std::ofstream(home / "blocked") << "not a directory";
    // Making the keychain does not fail on a bad directory; the failure shows on the first add.
    sec::Keychain keychain(home / "blocked");
    EXPECT_FALSE(keychain.add(loginItem("a", "1")));
    EXPECT_FALSE(keychain.find(kLoginQuery));
  }
  if (::geteuid() != 0) {  // permissions do not stop the super-user
    SCOPED_TRACE("read-only directory");
    std::filesystem::create_directory(home / "ro");
    sec::Keychain keychain(home / "ro");
    // Rights are dropped after the keychain is made, so only the write in add meets them; owner
    // rights come back right after.
    std::filesystem::permissions(home / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(keychain.add(loginItem("a", "1")));
    std::filesystem::permissions(home / "ro", std::filesystem::perms::owner_all);
  }
  {
    SCOPED_TRACE("store path is a directory");
    // A directory occupies the exact store path, so the folder is writable but the store cannot be
    // written as a file.
    std::filesystem::create_directories(home / "d/keychain.plist");
    sec::Keychain keychain(home / "d");
    EXPECT_FALSE(keychain.add(loginItem("a", "1")));
  }
}

// Something that is no regular file where the store is read is refused at once, never waited on (a
// FIFO would hold a read until something writes to it).
TEST(Keychain, AStoreThatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir home;
  sec::Keychain keychain(home.path());
  // The FIFO is made at the very path the store would use.
  ASSERT_EQ(::mkfifo(keychain.filePath().c_str(), 0600), 0);
  EXPECT_FALSE(keychain.find(kLoginQuery));
  EXPECT_FALSE(keychain.add(loginItem("a", "1")));
  EXPECT_TRUE(std::filesystem::is_fifo(keychain.filePath())) << "what stands there is left as it is";
}

// The notice of a store without a keyring names where passwords are kept, or says that they cannot be
// kept and why.
TEST(Keychain, TheFileStoreNoticeSaysWherePasswordsAreKeptOrThatTheyCannotBe) {
  TempDir home;
  std::filesystem::create_directories(home / "ok");
  std::ofstream(home / "taken") << "not a directory";
  std::filesystem::create_directories(home / "fifo");
  ASSERT_EQ(::mkfifo((home / "fifo/keychain.plist").c_str(), 0600), 0);
  std::filesystem::create_directories(home / "dir/keychain.plist");
  // Every notice starts with head; the reason passed to fileStoreNotice appears inside its
  // parentheses.
  const std::string head = "the desktop keyring cannot be used (no session bus)";
  struct Case {
    std::string directory;
    std::string notice;
  };
  // Each row sets up one situation: a writable folder, a file in place of the folder, a FIFO at
  // the store path, and a directory at the store path. The ENOTDIR wording comes from
  // FolderCheck::causeText itself.
  const Case cases[] = {
      {home / "ok", head + ": passwords are kept in " + (home / "ok/keychain.plist") + ", readable only by this user"},
      {home / "taken",
       head + ", and the data folder " + (home / "taken") + " cannot be written (" +
           core::FolderCheck::causeText(ENOTDIR) + "): passwords cannot be kept"},
      {home / "fifo",
       head + ", and " + (home / "fifo/keychain.plist") + " is a FIFO (named pipe): passwords cannot be kept"},
      {home / "dir", head + ", and " + (home / "dir/keychain.plist") + " is a directory: passwords cannot be kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    EXPECT_EQ(sec::Keychain::fileStoreNotice("no session bus", c.directory), c.notice);
  }
}

TEST(Keychain, ADamagedStoreIsKeptAsideAndReplaced) {
  TempDir home;
  sec::Keychain keychain(home.path());
  // Truncated plist text is written straight into the store file, so it cannot be parsed.
  std::ofstream(keychain.filePath()) << "<plist><dict><key>broken";
  // A store that cannot be parsed yields no item, and the add that follows still succeeds.
  EXPECT_FALSE(keychain.find(kLoginQuery));
  EXPECT_TRUE(keychain.add(loginItem("a", "1")));
  EXPECT_TRUE(keychain.find(kLoginQuery));
  // The unreadable text is kept unchanged beside the new store, under the .damaged suffix.
  std::ifstream aside(keychain.filePath() + ".damaged");
  std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "<plist><dict><key>broken");
}

TEST(Keychain, StandardStoreLivesInTheDocumentsDirectory) {
  TempDir home;
  // ScopedEnv sets VARDO_HOME for this test only, and standard() puts its store in "data" under
  // it.
  testsupport::ScopedEnv env("VARDO_HOME", home.path());
  EXPECT_EQ(sec::Keychain::standard().filePath(), home.path() + "/data/keychain.plist");
}

// While blocking is disallowed (a running application), each keychain call on the main thread ends a
// debug build with a message naming it, before it touches the store; on the keychain's queue the same
// calls are done, in the order they were asked for.
TEST(KeychainDeathTest, AMainThreadCallWhileTheApplicationRunsAbortsInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  // The threadsafe style re-runs the test binary for each death check instead of forking a process
  // that has other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir home;
  testsupport::ScopedEnv env("VARDO_HOME", home.path());
  sec::Keychain keychain(home.path());
  struct Case {
    const char* call;
    std::function<void(sec::Keychain&)> run;
  };
  // Every keychain call is listed, standard() included, so each one's own check is seen to fire
  // and name it.
  const Case cases[] = {
      {"sec::Keychain::standard", [](sec::Keychain&) { sec::Keychain::standard(); }},
      {"sec::Keychain::find", [](sec::Keychain& k) { k.find(kLoginQuery); }},
      {"sec::Keychain::add", [](sec::Keychain& k) { k.add(loginItem("a", "1")); }},
      {"sec::Keychain::update",
       [](sec::Keychain& k) {
         k.update(kLoginQuery, {{sec::kSecAttrAccount, "b"}}, std::nullopt);
       }},
      {"sec::Keychain::remove", [](sec::Keychain& k) { k.remove(kLoginQuery); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // ScopedDisallowBlocking lives only inside the dying process, so the parent can still use the
    // keychain after the loop.
    EXPECT_DEATH(
        {
          rl::ScopedDisallowBlocking running;
          c.run(keychain);
        },
        std::string("main thread blocked on .*\\(") + c.call + "\\)");
  }
  EXPECT_FALSE(std::filesystem::exists(keychain.filePath())) << "nothing was written";

  // Blocking is now disallowed in this process as well, so the keychain is reached only through
  // its queue.
  rl::ScopedDisallowBlocking running;
  bool added = false;
  std::optional<sec::KeychainItem> found;
  // added and found are captured by reference and read only after waitIdle, once both jobs have
  // finished.
  sec::Keychain::queue().async([&] { added = keychain.add(loginItem("a", "1")); });
  sec::Keychain::queue().async([&] { found = keychain.find(kLoginQuery); });
  sec::Keychain::queue().waitIdle();
  EXPECT_TRUE(added);
  EXPECT_EQ(found, loginItem("a", "1")) << "the read came after the write asked before it";
#endif
}
