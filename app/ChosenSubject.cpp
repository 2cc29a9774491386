/*
 * Turns stored {"Key", "Value"} dictionaries into a ChosenSubject and writes choices back. One
 * test on the subject's "Value" guards both directions: a subject that fails it is neither read
 * into the choice nor written, and its series is then not written either.
 */
#include "app/ChosenSubject.h"

#include "bank/BankPaths.h"
#include "platform/core/UserDefaults.h"

namespace {

// A non-dictionary gives two empty texts. A number field is taken in its text form, and any other
// kind reads as "".
ChosenSubject::Pair pair(const core::Value& choice) {
  if (!choice.isDictionary()) return {};
  auto text = [&](const char* key) {
    const core::Value v = choice[key];
    return v.isString() || v.isNumber() ? v.toString() : std::string();
  };
  return {text("Key"), text("Value")};
}

}  // namespace

bool ChosenSubject::isUsableSubjectName(std::string_view name) {
  return BankPaths::isUsableSubjectName(std::string(name));
}

bool ChosenSubject::isUsableQuoteProduct(const core::Value& choice) {
  if (!choice.isDictionary()) return false;
  const core::Value value = choice["Value"];
  return value.isString() && isUsableSubjectName(value.str());
}

ChosenSubject ChosenSubject::from(const core::Value& product, const core::Value& quote) {
  ChosenSubject subject;
  if (isUsableQuoteProduct(product)) {
    subject.product = pair(product);
    subject.productChoice = product.deepCopy();
  }
  // The series is read whatever the subject, so a choice can hold a series but no subject.
  subject.quote = pair(quote);
  return subject;
}

ChosenSubject ChosenSubject::stored(const core::UserDefaults& defaults) {
  return from(defaults.objectForKey(kSaveAppName), defaults.objectForKey(kSaveQuoteName));
}

bool ChosenSubject::store(core::UserDefaults& defaults, const core::Value& product,
                          const core::Value& quote) {
  if (!isUsableQuoteProduct(product)) return false;
  // A missing series leaves the stored one as it was. The subject is written after it, then both
  // are synchronized.
  if (!quote.isNilOrNull()) defaults.setObject(kSaveQuoteName, quote);
  defaults.setObject(kSaveAppName, product);
  defaults.synchronize();
  return true;
}
