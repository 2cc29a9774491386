// The component's crash catcher: switched off it installs nothing; the facts of the app's binary image;
// an image whose header is no ELF header gives none, and the log says why; a crash record is saved with
// the session's end and never uploaded by that end; a record of another app
// version is not sent; and, in child processes that really crash, the record reaches the job file
// before the process ends the way it would have.

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <signal.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/core/UserDefaults.h"
#include "platform/system/Crash.h"
#include "statistics/StatsBinaryImage.h"
#include "statistics/UncaughtExceptionHandler.h"
#include "tests/statistics/SessionTestSupport.h"

namespace stats_test {
namespace {

// This snapshots the terminate handler and the sa_handler of each signal in sys::Crash::kSignals.
// Calling sigaction with a null new action only reads the current one, so taking the snapshot
// changes nothing. Two snapshots compare equal only when nothing was installed in between.
struct Handlers {
  std::terminate_handler terminate = std::get_terminate();
  std::array<void (*)(int), sys::Crash::kSignals.size()> signals{};
  Handlers() {
    for (std::size_t i = 0; i < signals.size(); ++i) {
      struct sigaction a {};
      ::sigaction(sys::Crash::kSignals[i], nullptr, &a);
      signals[i] = a.sa_handler;
    }
  }
  bool operator==(const Handlers&) const = default;
};

// This is the build id of the main executable in uuidText form, or "" when no main executable is
// found.
std::string expectedUuid() {
  const auto main = sys::Crash::mainExecutable();
  if (!main) return "";
  return StatsBinaryImage::uuidText(std::vector<unsigned char>(main->buildId.begin(), main->buildId.end()));
}

using CrashCatcher = SessionFixture;

// Switched on after the start, the catcher is not yet installed 5 ms later but is by 15 ms. The
// handlers are put back at the end so later tests in the same process start from the defaults.
TEST_F(CrashCatcher, SwitchedOffNothingIsInstalledAndSwitchedOnItIsShortlyAfter) {
  const Handlers before;
  UsageStats::sharedInstance().setCrashReportEnabled(false);  // as the application does, before the start
  UsageStats::startWithAppkey(kKey, 0, "");
  advance(2);
  EXPECT_FALSE(UsageStats::uncaughtExceptionHandlerInstalled());
  EXPECT_TRUE(Handlers() == before);
  EXPECT_TRUE(internal()->errorSupportInfo().isNil());

  UsageStats::sharedInstance().setCrashReportEnabled(true);
  advance(0.005);
  EXPECT_TRUE(Handlers() == before);
  advance(0.01);
  EXPECT_TRUE(UsageStats::uncaughtExceptionHandlerInstalled());
  const Handlers after;
  EXPECT_EQ(after.terminate, &UncaughtExceptionHandler::onUncaughtException);
  for (auto handler : after.signals) EXPECT_EQ(handler, &UncaughtExceptionHandler::onSignal);
  EXPECT_FALSE(internal()->errorSupportInfo().isNil());

  sys::Crash::restoreTerminateHandler();
  sys::Crash::restoreDefaultSignalHandlers();
}

TEST_F(CrashCatcher, TheBinaryImageFactsAreThoseOfTheRunningExecutable) {
  const core::Value facts = StatsBinaryImage::errorSupportInfo();
  const auto main = sys::Crash::mainExecutable();
  ASSERT_TRUE(main);
  EXPECT_EQ(facts["image_name"].str(), "statistics_session_test");
  char base[32];
  // The base address is the load address formatted as 0x followed by at least eight hex digits.
  std::snprintf(base, sizeof base, "0x%08lx", static_cast<unsigned long>(main->loadAddress));
  EXPECT_EQ(facts["image_base_address"].str(), base);  // a position-independent executable: its header
  ASSERT_FALSE(main->buildId.empty()) << "the toolchain writes build ids";
  EXPECT_EQ(facts["binary_uuid"].str(), expectedUuid());
  EXPECT_TRUE(facts["binary_slide_address"].str().starts_with("0x"));
  EXPECT_FALSE(facts.contains("slide_address"));  // a 64-bit executable
#if defined(__x86_64__)
  EXPECT_EQ(facts["cpu_arch"].str(), "x86_64");
#endif

  // IDs are printed as uppercase hex. Exactly 16 bytes split 4-2-2-2-6 with dashes; 20 bytes run
  // on past the fourth dash with all the remaining bytes; 2 bytes get no dashes at all.
  const std::pair<std::vector<unsigned char>, const char*> ids[] = {
      {{0x12, 0x34}, "1234"},
      {{0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "DEADBEEF-0102-0304-0506-0708090A0B0C"},
      {{0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       "DEADBEEF-0102-0304-0506-0708090A0B0C0D0E0F10"},
  };
  for (const auto& [bytes, text] : ids) EXPECT_EQ(StatsBinaryImage::uuidText(bytes), text);
  const std::pair<unsigned, const char*> machines[] = {{EM_X86_64, "x86_64"},
                                                       {EM_386, "i386"},
                                                       {EM_ARM, "arm-unknown"},
                                                       {EM_PPC, "powerpc"},
                                                       {EM_AARCH64, "???"}};
  for (const auto& [machine, name] : machines) EXPECT_EQ(StatsBinaryImage::cpuArch(machine), name);
}

TEST_F(CrashCatcher, AnImageWithoutAnELFHeaderGivesNoFactsAndItsMagicIsLoggedWhole) {
  // The fake image has one readable PT_LOAD segment at file offset 0 whose address is the buffer,
  // so the header is read from the buffer. The first four bytes "MZ\x90\0", read as one 32-bit
  // value on a little-endian host, are 0x00905A4D, which is logged as 905a4d.
  alignas(8) unsigned char notElf[64] = {'M', 'Z', 0x90, 0x00};
  ElfW(Phdr) load{};
  load.p_type = PT_LOAD;
  load.p_offset = 0;
  load.p_vaddr = reinterpret_cast<std::uintptr_t>(notElf);
  load.p_flags = PF_R;
  dl_phdr_info info{};
  info.dlpi_phdr = &load;
  info.dlpi_phnum = 1;
  EXPECT_TRUE(StatsBinaryImage::factsOf(info, "/opt/vardo/notelf").isNil());
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log().back(), "Stats: Invalid ELF header magic value: 905a4d");
}

// No image facts were given, so the crash is only logged: no error record is kept and crashed()
// stays false.
TEST_F(CrashCatcher, WithoutImageFactsACrashIsOnlyLogged) {
  UsageStats::startWithAppkey(kKey, 0, "");
  becomeActive();
  UsageStatsInternal::error("崩溃");
  EXPECT_EQ(log().back(), "Stats: Read binary image info failed!");
  EXPECT_TRUE(internal()->snapshot().errors.empty());
  EXPECT_FALSE(internal()->crashed());
  UsageStatsInternal::error(std::nullopt);  // no text: nothing at all
  EXPECT_TRUE(internal()->snapshot().errors.empty());
}

using CrashRecord = ServerSessionFixture;

TEST_F(CrashRecord, ACrashEndsTheSessionIntoTheJobFileWithoutUploading) {
  UsageStats::startWithAppkey(kKey, 6, "");  // policy 6: an upload at any trigger once the interval passed
  // Without these facts, a crash would only be logged, as the previous test shows.
  internal()->updateErrorSupportInfo(StatsBinaryImage::errorSupportInfo());
  becomeActive();
  ASSERT_EQ(uploads().size(), 1u);  // the launch
  const std::string session = UsageStats::sessionID();
  advance(30);  // the interval has passed: the end would upload, but for the crash
  UsageStatsInternal::error("boom");
  finishWork();

  EXPECT_EQ(uploads().size(), 1u);
  EXPECT_TRUE(internal()->crashed());
  const core::Value body = jobFile()["body"];
  ASSERT_EQ(body["error"].size(), 1u);
  const core::Value record = body["error"][0];
  EXPECT_EQ(record["message_type"].str(), "error");
  EXPECT_EQ(record["session_id"].str(), session);
  const core::Value facts = internal()->errorSupportInfo();
  // The context is the crash text, then a blank line, then one line each for UUID, CPU type, slide
  // address, image name and base address. The slide shows as (null) for a 64-bit executable.
  EXPECT_EQ(record["context"].str(), "boom\n\ndSYM UUID: " + expectedUuid() +
                                         "\nCPU Type: " + facts["cpu_arch"].str() +
                                         "\nSlide Address: (null)\nBinary Image: statistics_session_test"
                                         "\nBase Address: " +
                                         facts["image_base_address"].str() + "\n");
  ASSERT_EQ(body["terminate"].size(), 1u);
  EXPECT_EQ(body["terminate"][0]["session_id"].str(), session);
  // The session's duration is the 30 s the clock advanced before the crash.
  EXPECT_EQ(body["terminate"][0]["duration"].toInt(), 30);
}

TEST_F(CrashRecord, ACrashRecordGoesOutOnlyWithTheNextLaunchOfTheSameVersion) {
  // A crash saved in a run of 1.0 is sent by a next run of 1.0 but not by one of 1.1. The
  // terminate record goes out in both cases.
  const std::pair<const char*, bool> cases[] = {{"1.0", true}, {"1.1", false}};
  for (const auto& [nextVersion, sent] : cases) {
    SCOPED_TRACE(nextVersion);
    // A run of version 1.0 that crashes.
    UsageStats::reset();
    useServer();
    UsageStats::sharedInstance().setAppVersion("1.0");
    UsageStats::startWithAppkey(kKey, 0, "");
    internal()->updateErrorSupportInfo(StatsBinaryImage::errorSupportInfo());
    becomeActive();
    core::Notification crash;
    crash.name = UsageStats::kCrashCatchNotification;
    crash.object = core::Dictionary{{"name", "std::runtime_error"},
                                    {"reason", "题库文件不见了"},
                                    {"callStackSymbols", core::Array{"0 vardo main + 1"}}};
    UsageStats::saveCrashInfo(crash);
    ASSERT_EQ(jobFile()["body"]["error"].size(), 1u);
    // The context starts with the reason, then (null), then the call stack as a parenthesized list
    // of quoted lines.
    EXPECT_EQ(jobFile()["body"]["error"][0]["context"].str().rfind(
                  "题库文件不见了\n(null)\n(\n    \"0 vardo main + 1\"\n)", 0),
              0u);
    // After the defaults are reset, the crashing run's app version can still be read back.
    core::UserDefaults::resetStandard();
    EXPECT_EQ(defaults().stringForKey("StatsAppVersion"), "1.0");

    // The next run.
    server().clearJournal();
    UsageStats::reset();
    useServer();
    UsageStats::sharedInstance().setAppVersion(nextVersion);
    UsageStats::startWithAppkey(kKey, 0, "");
    becomeActive();
    const auto posted = uploads();
    ASSERT_EQ(posted.size(), 1u);
    const core::Value body = posted[0]["decoded"]["body"];
    EXPECT_EQ(body.contains("error"), sent);
    EXPECT_TRUE(body.contains("terminate"));
    EXPECT_EQ(defaults().objectForKey("StatsAppVersion").isNil(), sent);  // forgotten once merged
    // In the 1.1 case the saved version stays behind, so it is removed here before the next round.
    defaults().removeObject("StatsAppVersion");
  }
}

// ---- real crashes, in child processes ----

class CrashDeath : public SessionFixture {
 protected:
  void SetUp() override {
    // The fast style forks and runs the statement in the child directly, so the child inherits the
    // session and the event set up below.
    GTEST_FLAG_SET(death_test_style, "fast");
    SessionFixture::SetUp();
    // The parent starts the session; the child inherits it and crashes.
    UsageStats::startWithAppkey(kKey, 0, "");
    UsageStats::sharedInstance().setAppVersion("3.0");
    becomeActive();
    UsageStats::event("before-crash");
  }
  // Installing directly, instead of waiting out the delay after enabling, makes the handlers
  // active right away in the child.
  static void switchOn() {
    UsageStats::sharedInstance().setCrashReportEnabled(true);
    UsageStats::installUncaughtExceptionHandler();
  }
  // The job file written by the child is read fresh after a reset of the defaults.
  static core::Value savedBody() {
    core::UserDefaults::resetStandard();
    return jobFile()["body"];
  }
};

// The handler saves the record, then lets SIGSEGV end the child, so the exit is still by that
// signal.
TEST_F(CrashDeath, ASignalIsRecordedThenEndsTheProcessByItself) {
  EXPECT_EXIT(
      {
        switchOn();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const core::Value body = savedBody();
  ASSERT_EQ(body["error"].size(), 1u);
  const std::string context = body["error"][0]["context"].str();
  EXPECT_EQ(context.rfind("Application received signal SIGSEGV\n(\n", 0), 0u) << context;
  EXPECT_NE(context.find("dSYM UUID: " + expectedUuid()), std::string::npos);
  EXPECT_EQ(body["terminate"].size(), 1u);
  EXPECT_EQ(body["event"][0]["tag"].str(), "before-crash");
  // The crashing run's app version is saved alongside the record.
  EXPECT_EQ(defaults().stringForKey("StatsAppVersion"), "3.0");
}

// The exception escapes a non-main thread. The default message still appears and the exit is by
// SIGABRT, so the earlier terminate path runs after the record is saved.
TEST_F(CrashDeath, AnUncaughtExceptionOnAnyThreadIsRecordedThenTerminatesAsBefore) {
  EXPECT_EXIT(
      {
        switchOn();
        std::thread([] { throw std::runtime_error("题库文件不见了"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT),
      "terminate called after throwing an instance of 'std::runtime_error'");
  const core::Value body = savedBody();
  ASSERT_EQ(body["error"].size(), 1u);
  const std::string context = body["error"][0]["context"].str();
  EXPECT_EQ(context.rfind("题库文件不见了\n(null)\n(\n", 0), 0u) << context;
  EXPECT_EQ(body["terminate"].size(), 1u);
}

// A signal that has no name of its own, such as SIGPIPE here, is written as (null) in the record's
// first line.
TEST_F(CrashDeath, SignalsWithoutANameSayNull) {
  EXPECT_EQ(UncaughtExceptionHandler::signalName(SIGPIPE), "(null)");
  EXPECT_EQ(UncaughtExceptionHandler::signalName(SIGBUS), "SIGBUS");
  EXPECT_EXIT(
      {
        switchOn();
        ::raise(SIGPIPE);
      },
      ::testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EQ(savedBody()["error"][0]["context"].str().rfind("Application received signal (null)\n", 0), 0u);
}

}  // namespace
}  // namespace stats_test
