// Parse and write throughput of the JSON codec beside RapidJSON on the two shapes of server reply
// the application handles most: a question-set reply of about 206 KB (session lists of question ids
// plus question records with Chinese text) and the small command reply
// {"Body":true,"Message":"","LoginState":0}; and the parse of a 5 MB reply of the first shape (a whole
// subject's question set), where the tree no longer fits the processor's caches. Both sides read the same bytes into a tree (RapidJSON's
// DOM) and write the same tree back to text (RapidJSON's Writer); the writers' texts are checked to
// be identical before anything is timed.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/PeerComparison.h"
#include "librarys/json/JsonParser.h"
#include "librarys/json/JsonWriter.h"

namespace {

using core::Array;
using core::Dictionary;
using core::Value;

// The four tables are parallel: index t from 0 to 6 picks one session's type, its id key, its
// favourite key and its style name, so they must keep the same length and order.
const char* const kTypes[] = {"ATEST", "A3TEST", "BTEST", "XTEST", "PDTEST", "JDTEST", "TKTEST"};
const char* const kIdKeys[] = {"ATestid",  "A3Testid", "BTestid", "XTestid",
                               "PDTestid", "JDTestid", "TKTestid"};
const char* const kFavKeys[] = {"ATest", "A3Test", "BTest", "XTest", "PDTest", "JDTest", "TKTest"};
const char* const kStyles[] = {"单选题", "共用题干题", "配伍题", "多选题", "判断题", "简答题", "填空题"};

// A question-set reply of roughly `targetBytes` of JSON text.
Value questionSetReply(std::size_t targetBytes) {
  Array sessions;
  Array questions;
  Value reply(Dictionary{
      {"Body", Dictionary{{"ID", 20140325}, {"Name", "第三章 药物化学 章节测试"}, {"Sessions", sessions}}},
      {"Questions", questions},
      {"Message", ""},
      {"LoginState", 0}});

  // Each type gets a block of 60 ids starting 1000 apart, so type t holds 100000+1000t through
  // 100000+1000t+59. Every seventh one (i = 0, 7, …, 56) is also a favourite, which gives 9
  // favourites per type.
  std::int64_t nextId = 100000;
  for (int t = 0; t < 7; ++t) {
    Array ids, favs;
    for (int i = 0; i < 60; ++i) {
      ids.push_back(nextId + i);
      if (i % 7 == 0) favs.push_back(nextId + i);
    }
    sessions.push_back(
        Value(Dictionary{{"Type", kTypes[t]},
                         {"StyleID", t + 1},
                         {"Style", kStyles[t]},
                         {"Description", "每道题有A、B、C、D、E五个备选答案，请选出一个最佳答案。"},
                         {kIdKeys[t], ids},
                         {kFavKeys[t], favs}}));
    nextId += 1000;
  }

  std::int64_t id = 100000;
  // The whole reply is serialised again before each batch of 20 questions, so the text ends at
  // most one batch past targetBytes. The repeated serialisation is paid once, because replyText
  // keeps the result.
  while (JSONRepresentation(reply).value_or("").size() < targetBytes) {
    for (int k = 0; k < 20; ++k, ++id) {
      questions.push_back(Value(Dictionary{
          {"AllTestID", id},
          {"Title",
           "患者，男，45岁。反复上腹痛3年，进食后加重，近1周出现黑便。下列哪项检查最有助于明确诊断？"},
          {"A", "胃镜检查"},
          {"B", "腹部B超"},
          {"C", "血常规"},
          {"D", "粪便隐血试验"},
          {"E", "上消化道钡餐"},
          {"Answer", "A"},
          {"Explain",
           "胃镜可直接观察病变并取活检，是诊断消化性溃疡及鉴别良恶性的首选方法。\n参见教材第\"3\"章。"},
          {"IsFav", id % 5 == 0},
          {"Score", core::Decimal{15, -1, false}},
          {"Note", Value::null()}}));
    }
  }
  return reply;
}

// This is a function-local static, so the reply is built and serialised on first use and then
// shared by main's check and by the parse and write benchmarks. If serialisation fails, value_or
// leaves it empty.
const std::string& replyText() {
  static const std::string text = JSONRepresentation(questionSetReply(200 * 1024)).value_or("");
  return text;
}

// A multi-megabyte reply of the same shape: the question set of a whole subject, its sessions
// listing every question id and its records following. The records differ from one another as real
// ones do (ids, stems and options of different lengths, explanations with and without escapes,
// scores with fractions, a note or null), drawn from a fixed-seed generator, so every run parses the
// same bytes.
const char* const kStems[] = {
    "患者，男，45岁。反复上腹痛3年，进食后加重，近1周出现黑便。下列哪项检查最有助于明确诊断？",
    "下列药物中，属于β受体阻断药的是",
    "关于阿司匹林的叙述，错误的是",
    "女，32岁。发热伴咽痛2天，查体：扁桃体Ⅱ度肿大，表面有脓性分泌物。首选的治疗药物是",
    "Which of the following is the first-line treatment for community-acquired pneumonia?",
    "某药的半衰期为8小时，一次给药后，药物在体内基本消除的时间约为",
};
const char* const kOptions[] = {"胃镜检查", "腹部B超", "血常规", "粪便隐血试验", "上消化道钡餐", "普萘洛尔",
                                "阿托品", "青霉素G", "肾上腺素", "约40小时", "Amoxicillin 500 mg tid",
                                "可抑制血小板聚集，预防血栓形成"};
const char* const kExplains[] = {
    "胃镜可直接观察病变并取活检，是诊断消化性溃疡及鉴别良恶性的首选方法。\n参见教材第\"3\"章。",
    "一次给药后经过5个半衰期，体内药量消除约97%，可认为基本消除。",
    "β受体阻断药可分为非选择性（普萘洛尔）与选择性（美托洛尔）两类；\t哮喘患者禁用非选择性药物。",
    "See chapter 12, \"Respiratory infections\" (p. 233/240).",
};

// This is a linear congruential step modulo 2^32, because the unsigned 32-bit arithmetic wraps. It
// indexes with the bits above the lowest eight, since an LCG's low bits repeat with short periods.
// Each call advances the caller's seed, so the order of calls fixes which entries come out.
template <std::size_t N>
const char* pick(const char* const (&list)[N], std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return list[(seed >> 8) % N];
}

// bytes adds each record's own serialised length plus 1 for its separating comma, so it tracks the
// length of the Questions array only. The sessions and envelope added afterwards make the final
// text larger than targetBytes.
Value subjectReply(std::size_t targetBytes) {
  Array questions;
  std::int64_t id = 3000000;
  std::size_t bytes = 0;
  // A fixed starting seed makes the sequence of picks, and so the generated text, the same on
  // every run.
  std::uint32_t seed = 48;
  while (bytes < targetBytes) {
    std::string title = pick(kStems, seed);
    // This tests the seed as it stands after the stem pick. About one title in three gets a
    // suffix, which varies the string lengths.
    if (seed % 3 == 0) title += "（" + std::to_string(id % 997) + "）";
    // The elements of a braced initializer list are evaluated left to right, so the five option
    // picks, the explanation pick and the later seed tests happen in a fixed order on every
    // compiler.
    const Value question(Dictionary{{"AllTestID", id},
                                    {"Title", title},
                                    {"A", pick(kOptions, seed)},
                                    {"B", pick(kOptions, seed)},
                                    {"C", pick(kOptions, seed)},
                                    {"D", pick(kOptions, seed)},
                                    {"E", pick(kOptions, seed)},
                                    {"Answer", std::string(1, "ABCDE"[seed % 5])},
                                    {"Explain", pick(kExplains, seed)},
                                    {"IsFav", seed % 5 == 0},
                                    {"Score", core::Decimal{10 + seed % 40, -1, false}},
                                    {"Note", seed % 4 == 0 ? Value("记住：" + std::to_string(id)) : Value::null()}});
    bytes += JSONRepresentation(question).value_or("").size() + 1;
    questions.push_back(question);
    ++id;
  }
  // Every question id, listed by type in the sessions ahead of the records (about 7 digits and a comma
  // each, twice for a favourite).
  Array sessions;
  // Adding 1 to the integer quotient lets seven blocks cover every question. For example, with 100
  // questions perType is 15, types 0–5 take 15 ids each and type 6 takes the remaining 10, stopped
  // by the size bound.
  const std::int64_t perType = static_cast<std::int64_t>(questions.size() / 7 + 1);
  for (int t = 0; t < 7; ++t) {
    Array ids, favs;
    for (std::int64_t i = t * perType; i < (t + 1) * perType && i < static_cast<std::int64_t>(questions.size()); ++i) {
      // Ids are 3000000 plus the position, which matches the AllTestID values, because id started
      // at 3000000 and grew by one per record.
      ids.push_back(3000000 + i);
      if (i % 7 == 0) favs.push_back(3000000 + i);
    }
    sessions.push_back(Value(Dictionary{{"Type", kTypes[t]},
                                        {"StyleID", t + 1},
                                        {"Style", kStyles[t]},
                                        {"Description", "每道题有A、B、C、D、E五个备选答案，请选出一个最佳答案。"},
                                        {kIdKeys[t], ids},
                                        {kFavKeys[t], favs}}));
  }
  return Value(Dictionary{
      {"Body", Dictionary{{"ID", 20140001}, {"Name", "药物化学 全部试题"}, {"Sessions", sessions}}},
      {"Questions", questions},
      {"Message", ""},
      {"LoginState", 0}});
}

const std::string& subjectReplyText() {
  static const std::string text = JSONRepresentation(subjectReply(5 * 1024 * 1024)).value_or("");
  return text;
}

// sizeof kSmallReply includes the terminating NUL, which is why every use subtracts 1 to get the
// text length.
const char kSmallReply[] = R"({"Body":true,"Message":"","LoginState":0})";

// RapidJSON's Writer emits compact text with no whitespace. The length is taken from GetSize
// rather than from the C string.
std::string rapidText(const rapidjson::Document& doc) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Both writers must produce the same text from the same input, or the comparison means nothing.
void checkSameOutput(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  const std::string ours = JSONRepresentation(JSONValue(text)).value_or("");
  if (doc.HasParseError() || ours != text || rapidText(doc) != text) {
    std::fprintf(stderr, "json_bench: the two codecs do not agree on a %zu-byte text\n", text.size());
    std::exit(1);
  }
}

void ParseLargeReply(benchmark::State& state) {
  const std::string& text = replyText();
  // The tree is built and destroyed inside the loop, so each timed iteration includes freeing it,
  // just as the RapidJSON side discards its Document.
  for (auto _ : state) {
    Value v = JSONValue(text);
    benchmark::DoNotOptimize(v);
  }
  // Throughput is iterations times the input length. doc_bytes records the input size beside the
  // timing.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["doc_bytes"] = static_cast<double>(text.size());
}

void ParseLargeReply_RapidJSON(benchmark::State& state) {
  const std::string& text = replyText();
  for (auto _ : state) {
    // A fresh Document per iteration means RapidJSON's allocator is rebuilt each time too, which
    // keeps both sides paying for setup and teardown.
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseSubjectReply(benchmark::State& state) {
  const std::string& text = subjectReplyText();
  for (auto _ : state) {
    Value v = JSONValue(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["doc_bytes"] = static_cast<double>(text.size());
  // This extra parse runs after the timed loop and only supplies the question count as a counter.
  state.counters["questions"] = static_cast<double>(JSONValue(text)["Questions"].size());
}

void ParseSubjectReply_RapidJSON(benchmark::State& state) {
  const std::string& text = subjectReplyText();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void WriteLargeReply(benchmark::State& state) {
  // The tree is parsed once outside the loop, so only writing is timed. A new JsonWriter is
  // constructed inside each iteration, so its construction is timed too.
  const Value reply = JSONValue(replyText());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = JsonWriter().stringWithObject(reply);
    // bytes keeps the last iteration's output length, or 0 if the writer returned nothing, and
    // that value scales the reported throughput.
    bytes = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void WriteLargeReply_RapidJSON(benchmark::State& state) {
  rapidjson::Document doc;
  // Both calls return the same cached string, so the data and size pointers refer to one buffer.
  doc.Parse(replyText().data(), replyText().size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    bytes = buffer.GetSize();
    // Passing the buffer's contents to DoNotOptimize keeps the write from being discarded as
    // unused.
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void ParseSmallReply(benchmark::State& state) {
  for (auto _ : state) {
    Value v = JSONValue(kSmallReply);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sizeof kSmallReply - 1)));
}

void ParseSmallReply_RapidJSON(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(kSmallReply, sizeof kSmallReply - 1);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sizeof kSmallReply - 1)));
}

void WriteSmallReply(benchmark::State& state) {
  // This tree is built directly rather than parsed. Throughput is credited with the length of
  // kSmallReply instead of the measured output.
  const Value reply(Dictionary{{"Body", true}, {"Message", ""}, {"LoginState", 0}});
  for (auto _ : state) {
    auto text = JsonWriter().stringWithObject(reply);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sizeof kSmallReply - 1)));
}

void WriteSmallReply_RapidJSON(benchmark::State& state) {
  rapidjson::Document doc;
  doc.Parse(kSmallReply, sizeof kSmallReply - 1);
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (sizeof kSmallReply - 1)));
}

// Units only change how times are displayed: microseconds for the 206 KB cases, milliseconds for
// the multi-megabyte parse, and the default for the small replies.
BENCHMARK(ParseLargeReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseLargeReply_RapidJSON)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseSubjectReply)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseSubjectReply_RapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteLargeReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteLargeReply_RapidJSON)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParseSmallReply);
BENCHMARK(ParseSmallReply_RapidJSON);
BENCHMARK(WriteSmallReply);
BENCHMARK(WriteSmallReply_RapidJSON);

}  // namespace

int main(int argc, char** argv) {
  // These checks also build the cached reply texts, so the cost of generating the 5 MB reply is
  // paid here and not inside a timed benchmark.
  checkSameOutput(replyText());
  checkSameOutput(subjectReplyText());
  checkSameOutput(kSmallReply);
  using vdbench::compare;
  // Each compare call names a result line, the two benchmarks to pair, and the peer's label. Three
  // of the calls also pass a number.
  compare({"JSON parse, 206 KB question-set reply", "ParseLargeReply", "ParseLargeReply_RapidJSON",
           "RapidJSON DOM", 2.5});
  // snprintf truncates to 63 characters plus NUL. The size is shown in MiB with one decimal, so
  // 5,400,000 bytes prints as 5.1.
  char subject[64];
  std::snprintf(subject, sizeof subject, "JSON parse, %.1f MB subject reply",
                static_cast<double>(subjectReplyText().size()) / (1024 * 1024));
  compare({subject, "ParseSubjectReply", "ParseSubjectReply_RapidJSON", "RapidJSON DOM", 1.5});
  compare({"JSON write, 206 KB question-set reply", "WriteLargeReply", "WriteLargeReply_RapidJSON",
           "RapidJSON Writer", 1.25});
  compare({"JSON parse, small reply", "ParseSmallReply", "ParseSmallReply_RapidJSON", "RapidJSON DOM"});
  compare({"JSON write, small reply", "WriteSmallReply", "WriteSmallReply_RapidJSON", "RapidJSON Writer"});
  // The process exit status is whatever runAndCompare returns after running the benchmarks with
  // the command-line arguments.
  return vdbench::runAndCompare(argc, argv);
}
