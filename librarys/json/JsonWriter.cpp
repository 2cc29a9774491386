/*
 * Converts a dictionary or array value into JSON bytes or text through one of two writers. When
 * compactWriterFits() allows, JsonCompactWriter writes the whole tree into a string in one call.
 * Otherwise write() configures a fresh JsonStreamWriter from the stored settings and streams its
 * output into an accumulator. error_ keeps the last failure's message, which the error-reporting
 * overload copies into its error value.
 */
#include "librarys/json/JsonWriter.h"

#include "librarys/json/JsonCompactWriter.h"
#include "librarys/json/JsonStreamWriterAccumulator.h"

namespace {

// Collects the bytes as a string, for the callers that want text.
class StringAccumulator : public JsonStreamWriterDelegate {
 public:
  // Chunks from the stream writer are appended in the order they arrive, so text holds the whole
  // document once writing ends.
  void writerAppendBytes(JsonStreamWriter&, const std::uint8_t* bytes, std::size_t length) override {
    text.append(reinterpret_cast<const char*>(bytes), length);
  }
  std::string text;
};

}  // namespace

template <class Accumulator>
bool JsonWriter::write(const core::Value& value, Accumulator& accumulator) {
  error_.clear();
  if (!value.isDictionary() && !value.isArray()) {
    error_ = "Not valid type for JSON";
    return false;
  }

  JsonStreamWriter writer;
  writer.setSortKeys(sortKeys_);
  writer.setMaxDepth(maxDepth_);
  writer.setSortKeysComparator(sortKeysComparator_);
  writer.setHumanReadable(humanReadable_);
  // The delegate is a stack object, but the writer lives only within this call, so the pointer
  // never outlives it.
  writer.setDelegate(&accumulator);

  const bool ok = value.isDictionary() ? writer.writeObject(value.dict()) : writer.writeArray(value.array());
  if (!ok) error_ = writer.error();
  return ok;
}

bool JsonWriter::writeCompact(const core::Value& value, std::string& text) {
  JsonCompactWriter writer(maxDepth_);
  const bool ok = writer.write(value, text);
  // Copied on success as well, so error_ reflects this conversion rather than an earlier one.
  error_ = writer.error();
  return ok;
}

bool JsonWriter::compactWriterFits() const {
  // Human-readable or sorted output, a limit of 0 (none) or a limit above
  // JsonCompactWriter::kMaxDepth each send the conversion to the stream writer.
  return !humanReadable_ && !sortKeys_ && maxDepth_ != 0 && maxDepth_ <= JsonCompactWriter::kMaxDepth;
}

std::optional<core::Bytes> JsonWriter::dataWithObject(const core::Value& value) {
  if (compactWriterFits()) {
    std::string text;
    if (!writeCompact(value, text)) return std::nullopt;
    return core::Bytes(text.begin(), text.end());
  }
  JsonStreamWriterAccumulator accumulator;
  if (!write(value, accumulator)) return std::nullopt;
  return accumulator.takeData();
}

std::optional<std::string> JsonWriter::stringWithObject(const core::Value& value) {
  // The writer refuses strings that are not UTF-8, so the text is always valid.
  if (compactWriterFits()) {
    std::string text;
    if (!writeCompact(value, text)) return std::nullopt;
    return text;
  }
  StringAccumulator accumulator;
  if (!write(value, accumulator)) return std::nullopt;
  return std::move(accumulator.text);
}

std::optional<std::string> JsonWriter::stringWithObject(const core::Value& value, core::Error* error) {
  std::optional<std::string> text = stringWithObject(value);
  if (!text && error) {
    *error = core::Error(kErrorDomain, 0, error_,
                         core::Value(core::Dictionary{{kLocalizedDescriptionKey, error_}}));
  }
  return text;
}

std::optional<std::string> JSONRepresentation(const core::Value& value) {
  return JsonWriter().stringWithObject(value);
}
