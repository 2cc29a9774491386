// The series, province and subject screens of the generic build: where a series leads, the rows of
// each screen, the failures, and the commit of a subject.

#include "app/AppContext.h"
#include "tests/screens/subject/SubjectFixture.h"

namespace subject_test {
namespace {

// Wraps a body in the reply envelope these tests fault in: the given Body, an empty Message and a
// LoginState of 0.
core::Value reply(const core::Value& body) {
  return core::Dictionary{{"Body", body}, {"Message", ""}, {"LoginState", 0}};
}
// One QuoteDetails entry: Key is the text the subject row shows, Value its short name and Count
// the figure shown as "注册量:<Count>" (1024 becomes "注册量:1024"); the commit test also expects this
// whole dictionary back as the saved subject.
core::Value subjectEntry(const char* key, const char* value, int count) {
  return core::Dictionary{{"Key", key}, {"Value", value}, {"Count", count}};
}

class SeriesChoice : public SubjectFixture {
 protected:
  void SetUp() override {
    SubjectFixture::SetUp();
    markStarted();
  }
  // From the category screen into a series: the screen the series opens (after its request).
  void openSeries(const std::string& category, const std::string& series) {
    // Starts from the category screen on top, picks both rows by their text, then settles requests
    // so the series' reply has arrived before the caller looks at the top screen.
    auto* sort = topAs<SelectSortViewController>();
    ASSERT_NE(sort, nullptr) << h().screens();
    ASSERT_TRUE(tapRow(*sort->selectSortTableView(), category));
    auto* list = topAs<SelectSeriesViewController>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(tapRow(*list->seriesTableView(), series));
    settleRequests();
  }
  SelectSubjectViewController* subjects() { return topAs<SelectSubjectViewController>(); }
};

// A series without provinces opens its own group's subjects, wherever the group is in the reply.
TEST_F(SeriesChoice, NoProvinceGroupOpensTheSubjectsOfThatGroup) {
  // The "无分类" group comes second in this reply; the subjects screen must still open on it and not
  // on the Beijing group listed first.
  fault(core::Dictionary{
      {"path", "/api/1.0/json/sys/GetQuoteProductByCounts/gkcs"},
      {"body", reply(core::Array{
                   core::Dictionary{{"Province", "北京"},
                                    {"QuoteDetails", core::Array{subjectEntry("北京科目", "BJKM", 7)}},
                                    {"seriesType", 3}},
                   core::Dictionary{{"Province", "无分类"},
                                    {"QuoteDetails", core::Array{subjectEntry(kSampleName, kSample, 1024)}},
                                    {"seriesType", 3}},
               })}});
  // Launched only after the fault is set, so the series request is answered by it.
  launch();
  openSeries("职业资格考试", "常识综合");
  ASSERT_NE(subjects(), nullptr) << top();
  EXPECT_EQ(subjects()->title(), "常识综合");
  // Each Row pairs a row's text with a second string; "category_qita" is what the faulted
  // seriesType 3 gives here.
  EXPECT_EQ(rows(*subjects()->tableView()), (std::vector<Row>{{kSampleName, "category_qita"}}));
  EXPECT_EQ(subjects()->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "注册量:1024");
}

// Provinces: the province screen, then the province's subjects under the series' name.
TEST_F(SeriesChoice, ProvincesLeadToTheSubjectsOfOneProvinceUnderTheSeriesName) {
  // With no fault, the loopback server's own reply for this series gives two provinces, Beijing
  // and Shanghai.
  launch();
  openSeries("建筑工程考试", "一、二级建造师");
  auto* provinces = topAs<SelectProvinceViewController>();
  ASSERT_NE(provinces, nullptr) << top();
  EXPECT_EQ(provinces->title(), "一、二级建造师");
  EXPECT_EQ(rows(*provinces->tableView()),
            (std::vector<Row>{{"北京", "category_jianzhu"}, {"上海", "category_jianzhu"}}));

  ASSERT_TRUE(tapRow(*provinces->tableView(), "上海"));
  ASSERT_NE(subjects(), nullptr) << top();
  EXPECT_EQ(subjects()->title(), "一、二级建造师");
  EXPECT_EQ(rows(*subjects()->tableView()), (std::vector<Row>{{"二级建造师（上海）", "category_jianzhu"}}));
  EXPECT_EQ(subjects()->tableView()->cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "注册量:2987");
  EXPECT_EQ(subjects()->tableView()->rowHeight(), 60);
}

// The Beijing group has no seriesType and must be treated like type 0 ("category_yiyao");
// Tianjin's unknown type 9 gives an empty second string.
TEST_F(SeriesChoice, ProvinceWithoutSeriesTypeCountsAsMedical) {
  fault(core::Dictionary{
      {"path", "/api/1.0/json/sys/GetQuoteProductByCounts/jzs"},
      {"body", reply(core::Array{
                   core::Dictionary{{"Province", "北京"},
                                    {"QuoteDetails", core::Array{subjectEntry("甲", "JIA", 1)}}},
                   core::Dictionary{{"Province", "天津"},
                                    {"QuoteDetails", core::Array{subjectEntry("乙", "YI", 2)}},
                                    {"seriesType", 9}},
               })}});
  launch();
  openSeries("建筑工程考试", "一、二级建造师");
  auto* provinces = topAs<SelectProvinceViewController>();
  ASSERT_NE(provinces, nullptr) << top();
  EXPECT_EQ(rows(*provinces->tableView()), (std::vector<Row>{{"北京", "category_yiyao"}, {"天津", ""}}));
  ASSERT_TRUE(tapRow(*provinces->tableView(), "北京"));
  ASSERT_NE(subjects(), nullptr);
  EXPECT_EQ(subjects()->seriesType(), 0);
  EXPECT_EQ(rows(*subjects()->tableView()), (std::vector<Row>{{"甲", "category_yiyao"}}));
}

TEST_F(SeriesChoice, MissingOrEmptySubjectRepliesAlertAndTheSeriesScreenStays) {
  struct Case {
    const char* name;
    core::Value fault;
    std::string message;
  };
  // Each case faults the same series request: a dropped reply (count 2) gets the bundle's
  // "requestFaile" text, and a Body that is an empty array or null gets "服务器数据不存在".
  const Case cases[] = {
      {"no reply", core::Dictionary{{"drop", true}, {"count", 2}},
       core::Bundle::main().localizedString("requestFaile")},
      {"empty body", core::Dictionary{{"body", reply(core::Array{})}}, "服务器数据不存在"},
      {"null body", core::Dictionary{{"body", reply(core::Value::null())}}, "服务器数据不存在"},
  };
  launch();
  auto* sort = topAs<SelectSortViewController>();
  ASSERT_TRUE(tapRow(*sort->selectSortTableView(), "财会经济考试"));
  auto* series = topAs<SelectSeriesViewController>();
  ASSERT_NE(series, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case table is const, so its fault is deep-copied before the path is added; setting the
    // path on the shared value would change the table itself.
    core::Value f = c.fault.deepCopy();
    f.set("path", "/api/1.0/json/sys/GetQuoteProductByCounts/kjzc");
    fault(f);
    ASSERT_TRUE(tapRow(*series->seriesTableView(), "财会"));
    settleRequests();
    ASSERT_NE(h().alert(), nullptr);
    EXPECT_EQ(h().alert()->title(), "");
    EXPECT_EQ(h().alert()->message(), c.message);
    ASSERT_TRUE(h().press("确定"));
    h().settle();
    // After the alert is closed, no screen has been pushed, so the same series screen answers the
    // next case's tap.
    EXPECT_EQ(top(), "SelectSeriesViewController");
  }
}

// ---- committing a subject ----

class SubjectCommit : public SeriesChoice {
 protected:
  // The finance series has one subject, without provinces.
  void chooseFinanceSubject() {
    // The server's stock reply for "kjzc" has one group without provinces, so the series goes
    // straight to the subjects screen.
    openSeries("财会经济考试", "财会");
    ASSERT_NE(subjects(), nullptr) << top();
    ASSERT_TRUE(tapRow(*subjects()->tableView(), "初级会计职称"));
  }
};

TEST_F(SubjectCommit, StoresTheSubjectWithAllItsKeysAndTheSeriesAndOpensTheMainScreen) {
  launch();
  chooseFinanceSubject();
  // The main screen must be on top before requests are settled; only then is the AppInfo request
  // for the new subject in the journal.
  ASSERT_TRUE(waitForTop("MainInterfaceViewController1")) << top();
  settleRequests();
  // The saved subject keeps every key of its entry, Count included, and it is stored in the
  // defaults, not in the user session.
  EXPECT_EQ(savedDefault("saveAppName"), core::Value(subjectEntry("初级会计职称", "CJKJZC", 8650)));
  EXPECT_EQ(savedDefault("saveQuoteName"), core::Value(core::Dictionary{{"Key", "财会"}, {"Value", "kjzc"}}));
  EXPECT_FALSE(app().userSession().contains("saveAppName"));
  EXPECT_EQ(app().context()->subject().product.value, "CJKJZC");
  EXPECT_FALSE(requests("1.0/json/user/AppInfo/CJKJZC").empty());
}

TEST_F(SubjectCommit, OfflineTheChoiceIsStillStoredAndTheMainScreenOpens) {
  // Reachability 0: the launch raises its own network alert, which is closed before the choice is
  // made.
  launch(/*reachability=*/0);
  ASSERT_TRUE(h().press("取消"));  // the launch's network alert
  h().settle();
  chooseFinanceSubject();
  // Offline, the commit still stores the subject and builds the main screen, but it shows the
  // "断网提示" alert and sends no AppInfo request.
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->title(), "断网提示");
  EXPECT_EQ(app().context()->subject().product.value, "CJKJZC");
  EXPECT_TRUE(requests("AppInfo").empty());
  EXPECT_NE(dynamic_cast<MainInterfaceViewController1*>(app().mainInterfaceVC().get()), nullptr);
}

// A subject whose short name cannot name the bank's files is not taken.
TEST_F(SubjectCommit, SubjectThatCannotNameFilesIsRefused) {
  // The short name "../x" is refused: the same "服务器数据不存在" alert appears, nothing is saved, no
  // AppInfo is asked for and the subjects screen stays on top.
  fault(core::Dictionary{
      {"path", "/api/1.0/json/sys/GetQuoteProductByCounts/kjzc"},
      {"body", reply(core::Array{core::Dictionary{
                   {"Province", "无分类"},
                   {"QuoteDetails", core::Array{subjectEntry("初级会计职称", "../x", 1)}}}})}});
  launch();
  chooseFinanceSubject();
  ASSERT_NE(h().alert(), nullptr);
  EXPECT_EQ(h().alert()->message(), "服务器数据不存在");
  EXPECT_TRUE(savedDefault("saveAppName").isNil());
  EXPECT_TRUE(requests("AppInfo").empty());
  ASSERT_TRUE(h().press("确定"));
  h().settle();
  EXPECT_EQ(top(), "SelectSubjectViewController");
}

}  // namespace
}  // namespace subject_test
