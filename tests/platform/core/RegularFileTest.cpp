// Only regular files are read: whatever else stands at a path (a FIFO, a socket, a device, a directory)
// is refused at once with the reason, by the helper and by the readers on it, and never waited on (a
// FIFO without a writer would hold an open for reading for ever, and these tests with it).
#include "platform/core/RegularFile.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A socket file at `path` (bound, then closed: the file stays).
bool makeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

TEST(RegularFile, OnlyARegularFileIsOpenedAndEverythingElseIsNamed) {
  testsupport::TempDir dir("vd-rf");
  const std::string plist = "<plist><dict><key>a</key><string>b</string></dict></plist>";
  ASSERT_TRUE(core::Paths::atomicWrite(dir / "file", std::string_view(plist)));
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_TRUE(makeSocket(dir / "socket"));
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link-to-file");
  fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
  struct Case {
    std::string path;
    bool noFollow;
    bool opens;
    std::string why;  // what the refusal says ("" when it opens)
    int error;        // the errno it gives
  };
  const Case cases[] = {
      {dir / "file", false, true, "", 0},
      {dir / "link-to-file", false, true, "", 0},
      {dir / "link-to-file", true, false, "a symbolic link", 0},
      {dir / "fifo", false, false, "a FIFO (named pipe)", 0},
      {dir / "link-to-fifo", false, false, "a FIFO (named pipe)", 0},
      {dir / "socket", false, false, "a socket", 0},
      {dir / "folder", false, false, "a directory", 0},
      {"/dev/null", false, false, "a character device", 0},
      {dir / "missing", false, false, "no such file or directory", ENOENT},
      {dir / "file/below", false, false, "not a directory", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.noFollow ? " (links not followed)" : ""));
    const core::RegularFile::Opened opened = core::RegularFile::openForReading(c.path, c.noFollow);
    EXPECT_EQ(opened.fd >= 0, c.opens);
    EXPECT_EQ(opened.why, c.why);
    EXPECT_EQ(opened.error, c.error);
    if (opened.fd >= 0) {
      char buffer[8] = {};
      EXPECT_EQ(::read(opened.fd, buffer, 6), 6) << "a blocking descriptor that reads";
      EXPECT_EQ(std::string(buffer), "<plist");
      ::close(opened.fd);
    }
    // The readers on it (which follow links): the bytes, or nothing and the same reason; a missing file
    // has none.
    if (c.noFollow) continue;
    std::string why = "unchanged";
    const auto bytes = core::Paths::readFile(c.path, &why);
    EXPECT_EQ(bytes.has_value(), c.opens);
    EXPECT_EQ(why, c.error == ENOENT ? "" : c.why);
    if (!c.opens) {
      EXPECT_TRUE(core::PropertyList::readFile(c.path, &why).isNil());
      EXPECT_EQ(why, c.error == ENOENT ? "" : c.why);
      EXPECT_EQ(core::RegularFile::refusal(c.path), c.error == ENOENT ? "" : c.why);
    }
  }
  EXPECT_EQ(core::RegularFile::refusal(dir / "file"), "");
  std::string why;
  EXPECT_EQ(core::PropertyList::readFile(dir / "file", &why)["a"].toString(), "b");
  EXPECT_EQ(why, "");
}

}  // namespace
