/*
 * Checks the storage paths AppPaths builds under the fixture's temporary home, and how a chosen
 * subject is read from and written to the user defaults. Per-subject paths end in the subject
 * identifier, and most getters create their directory when called, so the table asserts each
 * folder is absent before the call and present after. The subject tests launch a full delegate
 * through StartupFixture, drive AppContext::chooseSubject, and then reread the defaults file to
 * see what a later start-up would find. Each test gets a fresh home, so folders made by one test
 * never show in another.
 */
#include <gmock/gmock.h>

#include "app/AppContext.h"
#include "app/AppPaths.h"
#include "app/ChosenSubject.h"
#include "tests/app/StartupFixture.h"

using namespace startup_test;

namespace {

// A subject choice in the shape stored under saveAppName: Key is the shown name, Value the
// identifier that goes into paths and bank locations.
const core::Value kZyys = core::Dictionary{{"Key", "中医执业医师"}, {"Value", "zyys"}};

}  // namespace

using Paths = StartupFixture;

TEST_F(Paths, TableWithASubjectChosen) {
  // Built directly, with no launch, so only the fixture's home and defaults are in play.
  const AppPaths paths("zyys");
  const std::string caches = core::Paths::caches();
  const std::string documents = core::Paths::documents();
  // The fixture points VARDO_HOME at its temporary directory; caches and documents are its cache
  // and data subfolders, and every expectation below is built from these two roots.
  ASSERT_EQ(caches, home_.path() + "/cache");
  ASSERT_EQ(documents, home_.path() + "/data");

  struct Case {
    const char* name;
    // Static getters go in as plain function pointers and member getters as lambdas over paths, so
    // one table covers both kinds.
    std::function<std::string()> path;
    std::string expected;
  };
  const Case cases[] = {
      {"downloadCacheDirectoryUpdate", [&] { return paths.downloadCacheDirectoryUpdate(); },
       caches + "/downloadCache/Update_zyys"},
      {"downloadUpdateDBImagePacket", [&] { return paths.downloadUpdateDBImagePacket(); },
       caches + "/downloadCache/Update_zyys/DBImagePacket"},
      {"downloadSoftware", AppPaths::downloadSoftware, caches + "/downloadCache/iphone"},
      {"downloadCacheDirectory", [&] { return paths.downloadCacheDirectory(); },
       caches + "/downloadCache/zyys"},
      {"dbSavePath", AppPaths::dbSavePath, caches + "/db"},
      {"imageSavePath", [&] { return paths.imageSavePath(); }, caches + "/imgcache/zyys"},
      {"learningRecordSavePath", AppPaths::learningRecordSavePath, documents + "/lr"},
      {"lastLearningRecordSavePath", AppPaths::lastLearningRecordSavePath, documents + "/la"},
      {"recordSavePath", AppPaths::recordSavePath, documents + "/yizuo"},
      {"feedbackSavePath", AppPaths::feedbackSavePath, documents + "/fb"},
      {"headPortraitSavePath", AppPaths::headPortraitSavePath, documents + "/head"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked first so that the isDirectory after the call proves this getter made the folder;
    // that needs each expected path to differ from every earlier case's.
    EXPECT_FALSE(core::Paths::isDirectory(c.expected));
    EXPECT_EQ(c.path(), c.expected);
    EXPECT_TRUE(core::Paths::isDirectory(c.expected));  // made on demand
  }

  // getDirectory joins without a separator and makes nothing.
  EXPECT_EQ(AppPaths::getDirectory("/downloadCache/x"), caches + "/downloadCache/x");
  // Unlike the table's getters, getDirectory leaves the file system untouched.
  EXPECT_FALSE(core::Paths::fileExists(caches + "/downloadCache/x"));

  // Bundle resources.
  const std::string bundle = core::Bundle::main().resourcePath();
  // Both come from the main bundle's resource path, not from the home, so they do not move with
  // the subject.
  EXPECT_EQ(AppPaths::configPath(), core::Paths::join(bundle, "vardo-config.plist"));
  EXPECT_EQ(AppPaths::logPath(), core::Paths::join(bundle, "vardo-log.plist"));
}

TEST_F(Paths, StudyNotesAreFiledUnderTheDigestOfTheUserName) {
  // Ends in a slash because the digest is appended straight after it.
  const std::string sn = core::Paths::caches() + "/sn/";
  // MD5 of "游客" (guest) and of "user01".
  EXPECT_EQ(AppPaths::studyNotesSavePath(std::nullopt), sn + "21b0ef596c450d171a90a70a45b625da");
  // The first call creates the sn parent folder.
  EXPECT_TRUE(core::Paths::isDirectory(core::Paths::caches() + "/sn"));
  EXPECT_EQ(AppPaths::studyNotesSavePath("user01"), sn + "b75705d7e35e7014521a46b532236ec3");
}

TEST_F(Paths, ANewSubjectMovesEverySubjectPath) {
  // Goes through the real start-up so that the context's AppPaths and bank location are the ones
  // the application builds.
  AppContext& context = *launch().context();
  ASSERT_TRUE(context.chooseSubject(kZyys));
  const std::string before = context.paths().imageSavePath();
  // Held by value and compared after the second choice, to show that a location already taken is
  // not updated.
  const BankLocation bankBefore = context.bankLocation();
  // Choosing again replaces the context's AppPaths, so every per-subject getter now ends in
  // yaoshi.
  ASSERT_TRUE(context.chooseSubject(core::Dictionary{{"Key", "药师"}, {"Value", "yaoshi"}}));
  EXPECT_NE(context.paths().imageSavePath(), before);
  EXPECT_EQ(context.paths().imageSavePath(), core::Paths::caches() + "/imgcache/yaoshi");
  EXPECT_EQ(context.paths().downloadCacheDirectory(), core::Paths::caches() + "/downloadCache/yaoshi");
  EXPECT_EQ(context.subject().product.value, "yaoshi");
  EXPECT_EQ(context.bankLocation().subject, "yaoshi");
  EXPECT_EQ(context.bankLocation().updateDirectory, core::Paths::caches() + "/downloadCache/Update_yaoshi");
  // A location taken before the change stays what it was (a read under way keeps its bank).
  EXPECT_EQ(bankBefore.subject, "zyys");
  // The database folder has no subject segment, so it stays caches/db whatever is chosen.
  EXPECT_EQ(bankBefore.dbDirectory, core::Paths::caches() + "/db");
}

TEST_F(Paths, DatabaseFileCheck) {
  const AppPaths paths("zyys");
  const std::string db = core::Paths::caches() + "/db";
  EXPECT_FALSE(core::Paths::fileExists(db));
  // isHavefileName looks for <subject>.db in the db folder; with nothing written it is false, yet
  // asking made the folder.
  EXPECT_FALSE(paths.isHavefileName());
  EXPECT_TRUE(core::Paths::isDirectory(db));  // building the path made the directory
  ASSERT_TRUE(core::Paths::atomicWrite(db + "/zyys.db", std::string_view("SQLite")));
  EXPECT_TRUE(paths.isHavefileName());
  EXPECT_TRUE(AppPaths::isHavefile(db + "/zyys.db"));
  EXPECT_FALSE(AppPaths::isHavefile(db + "/other.db"));
  // The file name follows the subject: other.db is absent, so another subject reports no file.
  EXPECT_FALSE(AppPaths("other").isHavefileName());
}

using ChosenSubjectStore = StartupFixture;

TEST_F(ChosenSubjectStore, TheStartUpReadsTheStoredChoiceAndAChoiceIsStored) {
  // Stored before launch with no series, so the start-up must find it in the defaults.
  ASSERT_TRUE(ChosenSubject::store(core::UserDefaults::standard(), kZyys, core::Value()));
  AppDelegate& app = launch();
  AppContext& context = *app.context();
  // product splits the stored dictionary into its Key and Value; productChoice keeps the
  // dictionary as stored.
  EXPECT_EQ(context.subject().product, (ChosenSubject::Pair{"中医执业医师", "zyys"}));
  EXPECT_EQ(context.subject().productChoice, kZyys);

  // What the session holds is no choice: the context's is the one in force.
  app.userSession().set("saveAppName", core::Dictionary{{"Key", "药师"}, {"Value", "yaoshi"}});
  // Writing saveAppName into the session leaves the context's subject at zyys.
  EXPECT_EQ(context.subject().product.value, "zyys");

  const core::Value yaoshi = core::Dictionary{{"Key", "药师"}, {"Value", "yaoshi"}};
  ASSERT_TRUE(context.chooseSubject(yaoshi));
  EXPECT_EQ(context.subject().product.value, "yaoshi");
  // Stored and synchronized: a fresh read of the defaults file has it, and the next start-up takes it.
  core::UserDefaults reread(core::UserDefaults::standard().path());
  // reread is built from the file path, not from the standard instance, so this passes only if
  // chooseSubject wrote the change to disk.
  EXPECT_EQ(reread.objectForKey("saveAppName"), yaoshi);
  // stored() is the read the start-up makes, so the next launch would pick yaoshi.
  EXPECT_EQ(ChosenSubject::stored(reread).product.value, "yaoshi");
}

TEST_F(ChosenSubjectStore, SeriesChoiceLikewise) {
  AppContext& context = *launch().context();
  // After a plain launch no series is chosen: both halves of the pair are empty.
  EXPECT_EQ(context.subject().quote, ChosenSubject::Pair{});
  const core::Value stored = core::Dictionary{{"Key", "药学"}, {"Value", "yaoxue"}};
  // The second argument is the series; it is stored under saveQuoteName next to the subject.
  ASSERT_TRUE(context.chooseSubject(kZyys, stored));
  EXPECT_EQ(context.subject().quote, (ChosenSubject::Pair{"药学", "yaoxue"}));
  EXPECT_EQ(core::UserDefaults::standard().objectForKey("saveQuoteName"), stored);
  // A subject chosen without a series keeps the series.
  ASSERT_TRUE(context.chooseSubject(core::Dictionary{{"Key", "药师"}, {"Value", "yaoshi"}}));
  // Leaving out the series keeps both the context's series and the stored saveQuoteName.
  EXPECT_EQ(context.subject().quote.value, "yaoxue");
  EXPECT_EQ(core::UserDefaults::standard().objectForKey("saveQuoteName"), stored);
}

TEST_F(ChosenSubjectStore, NamesThatWouldLeaveTheStorageAreRefused) {
  struct Case {
    core::Value value;
    bool usable;
  };
  // Refused: anything holding a forward or back slash, exactly .., the empty string, and values
  // that are not strings; a dot inside a name and non-Latin text are accepted.
  const Case cases[] = {
      {"zyys", true}, {"zy.ys", true},          {"中医", true},         {"../zyys", false}, {"..", false},
      {"a/b", false}, {"/etc", false},          {"a\\b", false},        {"..\\x", false},   {"x/../y", false},
      {"", false},    {core::Value(12), false}, {core::Value(), false},
  };
  AppContext& context = *launch().context();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.describe());
    // Every case starts from the same state: saveAppName cleared, then zyys chosen and stored.
    core::UserDefaults::standard().removeObject("saveAppName");
    ASSERT_TRUE(context.chooseSubject(kZyys));
    const core::Value choice = core::Dictionary{{"Key", "x"}, {"Value", c.value}};

    // The check on its own and the choosing agree on every case.
    EXPECT_EQ(ChosenSubject::isUsableQuoteProduct(choice), c.usable);
    EXPECT_EQ(context.chooseSubject(choice), c.usable);
    EXPECT_EQ(context.subject().product.value,
              c.usable ? c.value.str() : "zyys");  // a refusal keeps the choice
    // A refused choice is not stored, so saveAppName still holds kZyys.
    EXPECT_EQ(core::UserDefaults::standard().objectForKey("saveAppName"), c.usable ? choice : kZyys);

    // A value that reached the defaults some other way is not taken at start-up either.
    core::UserDefaults::standard().setObject("saveAppName", choice);
    // The value was written straight to the defaults, bypassing chooseSubject, so this tests the
    // reading side's own check.
    const ChosenSubject read = ChosenSubject::stored(core::UserDefaults::standard());
    EXPECT_EQ(read.hasSubject(), c.usable);
    if (!c.usable) {
      // A refused stored value reads as an empty identifier.
      EXPECT_EQ(read.product.value, "");
      EXPECT_EQ(AppPaths(read.product.value).imageSavePath(), core::Paths::caches() + "/imgcache/(null)");
    }
  }
  // With ../zyys taken, imageSavePath would resolve to caches/zyys; its absence shows that no
  // refused name reached the file system.
  EXPECT_FALSE(core::Paths::fileExists(core::Paths::caches() + "/zyys"));
}

TEST_F(ChosenSubjectStore, AChoiceThatIsNotADictionaryIsRefused) {
  core::UserDefaults& defaults = core::UserDefaults::standard();
  // A plain string is not a choice.
  EXPECT_FALSE(ChosenSubject::store(defaults, core::Value("zyys"), core::Value()));
  // A dictionary without Value is refused as well.
  EXPECT_FALSE(ChosenSubject::store(defaults, core::Dictionary{{"Key", "x"}}, core::Value()));
  // Neither refusal wrote anything under saveAppName.
  EXPECT_TRUE(defaults.objectForKey("saveAppName").isNil());
}
