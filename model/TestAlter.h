#pragma once
// TestAlter: one question row of an update pack, to be changed or added in the question bank. Every
// field is the column of the same name read as text, where the pack's cursor holds it (valid until the
// cursor moves on); nothing means NULL or missing. BatchID is the batch whose key enciphers TestContent.

#include <optional>
#include <string_view>

struct TestAlter {
  std::optional<std::string_view> AID;
  std::optional<std::string_view> GUID;
  std::optional<std::string_view> Type;
  std::optional<std::string_view> ID;
  std::optional<std::string_view> BatchID;
  std::optional<std::string_view> TestContent;
};
