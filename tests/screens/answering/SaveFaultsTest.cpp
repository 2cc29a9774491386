// A data folder that fills up while the user practises, and links of the page that no control sends.
//
// The full disk is a file-size limit on this process (RLIMIT_FSIZE, with SIGXFSZ ignored): every write
// that would make a file larger than one byte fails with EFBIG, as a full disk fails with ENOSPC, and
// both are told as "存储空间不足". The user sees one alert naming the folder, the files already there stay
// as they were, nothing half-written is left, and once there is room the next save writes everything.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "app/SaveFailureNotice.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyListWriter.h"
#include "platform/core/WriteReports.h"
#include "platform/runloop/BlockingCall.h"
#include "tests/screens/answering/AnsweringFixture.h"
#include "ui/AlertView.h"

namespace answering_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every regular file under the folder, by path, with its bytes.
std::map<std::string, std::string> filesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const auto bytes = core::Paths::readFile(entry.path().string());
    files[entry.path().string()] = bytes ? std::string(bytes->begin(), bytes->end()) : "(unreadable)";
  }
  return files;
}

// Standard error while it lives, in a pipe (a capture file would be held to the file-size limit too).
class StderrPipe {
 public:
  StderrPipe() {
    if (::pipe2(fds_, O_CLOEXEC) != 0) return;
    ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);  // never blocks the test: beyond the pipe's room it is dropped
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(fds_[1], 2);
  }
  // Puts standard error back and returns what was written.
  std::string take() {
    std::fflush(stderr);
    if (saved_ >= 0) ::dup2(saved_, 2), ::close(saved_), saved_ = -1;
    ::close(fds_[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds_[0]);
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

// Writes of more than `bytes` to a file fail (EFBIG) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small { bytes, saved_.rlim_max };
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldSignal_);
  }

 private:
  struct rlimit saved_ {};
  sighandler_t oldSignal_ = SIG_DFL;
};

class SaveFaults : public AnsweringFixture {
 protected:
  void SetUp() override {
    AnsweringFixture::SetUp();
    SaveFailureNotice::install();
  }
  void TearDown() override {
    SaveFailureNotice::uninstall();
    AnsweringFixture::TearDown();
  }
  // The scripted engine of the page that shows the current question.
  ui::test::FakeWebEngine& currentPage() {
    for (int i = 1; i <= 3; ++i) {
      auto vc = screen().basetestVC(i);
      if (vc && vc->currentTest() == screen().testPager()->currentTest())
        return h().web(*screen().pageWebView(i));
    }
    ADD_FAILURE() << "no page shows the current question";
    return h().web(*screen().pageWebView(1));
  }
  // The user answers the current question from its page, and the saves it makes land.
  void answer(const std::string& option) {
    currentPage().navigate("vdprotocol://replyclick/" + option);
    saved();
  }
  void saved() {
    run(0.1);
    {
      const rl::ScopedAllowBlocking wait;  // the test waits for the writer; the screens never do
      core::PropertyListWriter::shared().flush();
    }
    h().drainMain();
  }
  std::string resumeFile() const {
    const std::string dir = core::Paths::documents() + "/la";
    if (!fs::is_directory(dir)) return "";
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file() && !core::Paths::isAtomicWriteTemporary(entry.path().filename().string()))
        return entry.path().string();
    return "";
  }
};

TEST_F(SaveFaults, ADataFolderThatFillsUpDuringPracticeIsToldOnceAndLosesNothing) {
  logIn("user01", "secret1");
  open(questions(4), 0, AnsweringMode::Practice);
  answer("A");
  const std::string resume = resumeFile();
  ASSERT_FALSE(resume.empty()) << "the first answer saves the run";
  const std::map<std::string, std::string> before = filesIn(core::Paths::documents());
  ASSERT_EQ(h().alert(), nullptr);

  std::string err;
  {
    StderrPipe captured;
    const FileSizeLimit full(1);
    ASSERT_TRUE(tapMove(screen().nextButton()));
    answer("B");

    // One alert for the cause, naming the data folder and the cause; the run goes on.
    ASSERT_EQ(h().alerts().size(), 1u);
    ui::AlertView* alert = h().alert();
    EXPECT_EQ(alert->title(), SaveFailureNotice::kAlertTitle);
    EXPECT_THAT(alert->message(), HasSubstr("数据文件夹 " + core::Paths::documents()));
    EXPECT_THAT(alert->message(), HasSubstr("存储空间不足"));
    EXPECT_TRUE(h().press("确定"));
    for (const char* option : {"A", "B"}) {
      ASSERT_TRUE(tapMove(screen().nextButton()));
      answer(option);
      EXPECT_EQ(h().alert(), nullptr) << "a cause already told is not told again";
    }
    EXPECT_EQ(h().topScreen(), &screen());
    err = captured.take();
  }
  EXPECT_THAT(err, HasSubstr("vardo: cannot save " + resume + ": file too large"));

  // What was there is there as it was, and no save left a piece of itself.
  EXPECT_EQ(filesIn(core::Paths::documents()), before);

  // With room again, the next save (a move back) writes the run as it is now, the answers given while
  // the disk was full among them.
  ASSERT_TRUE(tapMove(screen().previousButton()));
  saved();
  const core::Value kept = core::PropertyList::readFile(resume);
  const core::Value replies = kept[0]["LearningRecordArr"]["ReplyRecord"]["TestsRecord"];
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[1]["Reply"].toString(), "B");
  EXPECT_EQ(replies[2]["Reply"].toString(), "A");
  EXPECT_EQ(replies[3]["Reply"].toString(), "B");
  EXPECT_EQ(h().alert(), nullptr);
}

// A link of the page that no control sends (an unknown command, an empty address) is refused and
// changes nothing: no answer is marked, no file is written.
TEST_F(SaveFaults, ALinkNoControlOfThePageSendsSavesNothing) {
  logIn("user01", "secret1");
  open(questions(2), 0, AnsweringMode::Practice);
  answer("B");
  const std::string resume = resumeFile();
  ASSERT_FALSE(resume.empty());
  const std::map<std::string, std::string> before = filesIn(core::Paths::documents());
  std::vector<std::string> writes;
  core::WriteReports::setObserver([&writes](const std::string& path, int) { writes.push_back(path); });
  const std::shared_ptr<Questions> shown = screen().testPager()->currentTest();
  for (const char* link : {"vdprotocol://", "vdprotocol:///A", "vdprotocol://somethingElse/A",
                           "vdprotocol://replyClickOK/A", "vdprotocol://markclick/", "vdprotocol://%00/A"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(currentPage().navigate(link)) << "the link is not followed";
    saved();
    EXPECT_EQ(shown->reply, "B");
    EXPECT_EQ(h().alert(), nullptr);
    EXPECT_EQ(h().topScreen(), &screen());
  }
  EXPECT_EQ(writes, std::vector<std::string>{});
  EXPECT_EQ(filesIn(core::Paths::documents()), before);
}

}  // namespace
}  // namespace answering_test
