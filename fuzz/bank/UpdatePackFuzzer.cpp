// Feeds arbitrary bytes as an update pack file to the pack's reader. A pack it refuses is refused with
// words; a pack it takes is taken by each step's own check as well, and every table the merge reads reads
// back whole through a bounded connection, within the limits. Seeds: corpus/update_pack_fuzzer (written
// by make_pack_corpus.py). The limits are smaller than the real ones, so that one input stays quick.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dao/UpdatePack.h"
#include "librarys/sqldb/SQLDatabase.h"
#include "librarys/sqldb/SQLResultSet.h"

namespace fs = std::filesystem;

namespace {

const std::string& workDirectory() {
  static const std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vd-pack-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "update_pack_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string pack = workDirectory() + "/pack.db";
  // Nothing of an earlier input (a WAL file SQLite made for it) may be read with this one.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((pack + suffix).c_str());
  {
    std::ofstream out(pack, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  UpdatePack::Limits limits;
  limits.maxFileBytes = 1 << 20;
  limits.maxSchemaEntries = 64;
  limits.maxSchemaBytes = 64 << 10;
  limits.maxRows = 1000;
  limits.maxRowBytes = 64 << 10;
  limits.maxValueBytes = 32 << 10;
  limits.maxTotalBytes = 256 << 10;
  limits.maxInstructions = 2000000;

  const std::optional<std::string> refusal = UpdatePack::refusal(pack, limits);
  if (refusal) {
    check(!refusal->empty(), "a refusal without words");
    return 0;
  }
  for (const char* table : {"DBVersion", "Test", "Test_Delete", "OtherContent"})
    check(!UpdatePack::tableRefusal(pack, table, limits), "a table the whole pack passed is refused alone");

  auto db = UpdatePack::open(pack, nullptr, limits);
  check(db != nullptr, "a pack that was taken does not open");
  for (const char* table : {"DBVersion", "Test", "Test_Delete", "OtherContent"}) {
    auto rs = db->executeQuery(std::string("select * from ") + table);
    if (!rs) {
      check(std::string(table) == "Test_Delete", "a table the pack was taken with cannot be read");
      continue;
    }
    std::int64_t rows = 0;
    while (rs->next()) {
      ++rows;
      for (int i = 0; i < rs->columnCount(); ++i) {
        const auto bytes = rs->dataNoCopyForColumnIndex(i);
        check(!bytes || bytes->size() <= limits.maxValueBytes, "a value past the limit was taken");
      }
    }
    check(!db->hadError(), "a table the pack was taken with fails part-way");
    check(rows <= limits.maxRows, "more rows than the limit were taken");
  }
  db->close();
  const std::int64_t maxBatch = UpdatePack::maxBatchID(pack);
  check(maxBatch >= 0 && maxBatch <= UpdatePack::kMaxBatchID, "a batch id out of its range was taken");
  return 0;
}
