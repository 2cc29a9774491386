#pragma once
// A question bank as large as a real subject, or ten times larger, made in a second or so from the
// generated sample bank: its readable single-answer questions (AID 1001 to 1899, none of the damaged
// ones) copied again and again under new row ids (copy k of AID a is row a + k * 100000), in one
// statement. A copy keeps its content as it is stored (enciphered), so its question is the original's,
// "AID" and "ID" fields included: a set of the copies holds each sample question many times over.

#include <cstddef>
#include <string>

#include "librarys/sqldb/SQLDatabase.h"

namespace testsupport {

// The ids of the sample's questions that are copied, ascending, as the id list of a set.
inline std::string copiedSampleIds(const std::string& path) {
  auto db = SQLDatabase::databaseWithPath(path);
  if (!db->open()) return "";
  const std::string ids = db->stringForQuery(
                                "select group_concat(AID) from (select AID from Test where Type = 'ATEST' and "
                                "AID between 1001 and 1899 order by AID)")
                              .value_or("");
  db->close();
  return ids;
}

// Grows the bank file at `path` (a copy of the sample bank) until it holds `count` copied questions and
// returns their ids, ascending, as the id list of a set ("101001,101002,..."); "" when the file cannot be
// grown.
inline std::string growBank(const std::string& path, std::size_t count) {
  auto db = SQLDatabase::databaseWithPath(path);
  if (!db->open()) return "";
  const int readable =
      db->intForQuery("select count(*) from Test where Type = 'ATEST' and AID between 1001 and 1899");
  if (readable <= 0) return "";
  const std::size_t copies = (count + static_cast<std::size_t>(readable) - 1) / static_cast<std::size_t>(readable);
  db->executeUpdate("PRAGMA journal_mode=OFF");
  db->executeUpdate("PRAGMA synchronous=OFF");
  const bool grown = db->executeUpdate(
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < " + std::to_string(copies) +
      ") INSERT INTO Test SELECT AID + n * 100000, GUID, Type, ID, PID, TestContent FROM Test, k "
      "WHERE Type = 'ATEST' AND AID BETWEEN 1001 AND 1899");
  const std::string ids =
      grown ? db->stringForQuery("select group_concat(AID) from (select AID from Test where AID > 100000 "
                                 "order by AID limit " +
                                 std::to_string(count) + ")")
                  .value_or("")
            : std::string();
  db->close();
  return ids;
}

}  // namespace testsupport
