/*
 * The fixed table behind the home grid, one row per function button, with a lookup by button tag.
 * Rows are in grid order, not tag order.
 */
#include "screens/home/HomeFunction.h"

#include "app/VDAppStatistics.h"

namespace {

using Open = HomeFunction::Open;

// Fields in order are tag, up and down images, module, event, event label, login, resume, open
// kind, pushed identifier and title. For example, tag 2 stores module 2, needs a login and offers
// to resume before pushing "examSetting1".
constexpr HomeFunction kFunctions[] = {
    {1, "canon_section_exercise_up", "canon_section_exercise_down", 0, "ChapterCategory", nullptr, true,
     false, Open::Push, "simulateExam", nullptr},
    {2, "canon_simulate_exam_up", "canon_simulate_exam_down", 2, "SimulationExam", nullptr, true, true,
     Open::Push, "examSetting1", nullptr},
    {3, "canon_examgride_up", "canon_examgride_down", 0, "ExamGuide", nullptr, false, false, Open::Push,
     "examGuideList", nullptr},
    {4, "canon_random_exercise_up", "canon_random_exercise_down", 0, "RandomExam", nullptr, true, false,
     Open::Random, nullptr, nullptr},
    {5, "canon_fast_learning_up", "canon_fast_learning_down", 10, "ChapterQuickExercises", nullptr, true,
     true, Open::Push, "fastLearnList", nullptr},
    {6, "canon_myfav_up", "canon_myfav_down", 4, "MyFavorites", nullptr, true, true, Open::Push,
     "myFavorites", nullptr},
    {7, "canon_errorredo_up", "canon_errorredo_down", 7, "WrongRedo", nullptr, true, true, Open::Push,
     "errorRedoList", nullptr},
    {8, "canon_learning_records_up", "canon_learning_records_down", 0, "LearnRecord", nullptr, true, false,
     Open::Push, "learningRecord", "学习记录"},
    {9, "canon_test_chart_up", "canon_test_chart_down", 0, "TestRanking", nullptr, true, false, Open::Push,
     "testsRank", nullptr},
    {10, "canon_findtest_up", "canon_findtest_down", 0, VDAppStatistics::kFindTestEvent,
     VDAppStatistics::kFindTestLabel, true, false, Open::Push, "findTest", nullptr},
    {11, "canon_analy_up", "canon_analy_down", 0, "StatisticalAnalysis", nullptr, true, false, Open::Push,
     "statistics", nullptr},
    {13, "canon_note_up", "canon_note_down", 0, "MyNote", nullptr, true, false, Open::Notes, nullptr,
     nullptr},
    // The exam information: no bank check, no login gate.
    {12, "canon_examinfo_up", "canon_examinfo_down", 0, VDAppStatistics::kExamWebSite, nullptr, false, false,
     Open::ExamInfo, "examinfo", "考试资讯"},
};

}  // namespace

// The span views the static array, so references into it stay valid for the whole process.
std::span<const HomeFunction> HomeFunction::all() { return kFunctions; }

// A linear search by tag, because tags do not match positions in the table.
const HomeFunction* HomeFunction::forTag(int tag) {
  for (const HomeFunction& f : kFunctions)
    if (f.tag == tag) return &f;
  return nullptr;
}
