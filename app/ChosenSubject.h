#pragma once
// ChosenSubject: the subject and series the user has chosen, as a value. The application context
// (AppContext) holds the one in force; it is read from the user defaults once, at start-up
// (ChosenSubject::stored), and written back when the user chooses again (ChosenSubject::store), so
// nothing else reads the choice from the user defaults and a copy handed to a worker stays what it was.
//
// The user defaults keep each choice as a {"Key", "Value"} dictionary: the subject (QuoteProductChoice)
// under "saveAppName", the series (QuoteNameChoice) under "saveQuoteName". The subject's "Value" is its
// short English name, which names the subject's files and directories; its "Key" is the name shown.
// A subject whose "Value" is not a usable file name (empty, or containing "/", "\", ".." or NUL) is no
// choice at all: it is never stored and never read. A missing or non-text field reads as "".

#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace core {
class UserDefaults;
}

struct ChosenSubject {
  static constexpr const char* kSaveAppName = "saveAppName";
  static constexpr const char* kSaveQuoteName = "saveQuoteName";

  struct Pair {
    std::string key;    // "Key", shown to the user
    std::string value;  // "Value"
    bool operator==(const Pair&) const = default;
  };
  Pair product;  // "saveAppName": the subject; empty when none is chosen
  Pair quote;    // "saveQuoteName": the series
  // The subject's dictionary as it was chosen (every key kept); Nil when none is chosen.
  core::Value productChoice;

  bool hasSubject() const { return !product.value.empty(); }
  bool operator==(const ChosenSubject& other) const {
    return product == other.product && quote == other.quote;
  }

  // The choice of two {"Key", "Value"} values; a product that is not usable is left empty.
  static ChosenSubject from(const core::Value& product, const core::Value& quote);
  // The choice the user defaults hold (start-up).
  static ChosenSubject stored(const core::UserDefaults& defaults);
  // Writes a choice into the user defaults and synchronizes them: the series when `quote` is not
  // missing, then the subject. False (nothing written) when the subject is not usable.
  static bool store(core::UserDefaults& defaults, const core::Value& product, const core::Value& quote);

  // A subject short name that can name files: not empty, no "/", "\" or "..", no NUL.
  static bool isUsableSubjectName(std::string_view name);
  // A QuoteProductChoice dictionary whose "Value" is a usable subject short name.
  static bool isUsableQuoteProduct(const core::Value& choice);
};
