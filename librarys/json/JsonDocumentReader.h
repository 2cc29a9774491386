#pragma once
// Reads one whole JSON text into a tree in a single pass: strings, numbers and literals come from a
// JsonTokeniser (the punctuation between them is looked at byte by byte), the grammar is checked in
// line and every container is built as it closes, with no events in between.
// It is the quick way JsonParser takes through a complete text; the stream parser (JsonStreamParser
// with its adapter) stays the reference for what is accepted and for every failure text.
//
// It accepts exactly the texts the stream parser completes on in one call with the same depth limit,
// except that it also refuses (leaving the verdict to the stream parser) anything after the outermost
// container but white space: the stream parser lets a token that the end of the text cuts off pass
// there. What it accepts it reads into the same tree: the same types (the tokeniser makes every number
// and string), objects as ordered dictionaries in which a repeated key keeps the place of its first
// appearance and the value that came last. It keeps no failure text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "librarys/json/JsonTokeniser.h"
#include "platform/core/Value.h"

class JsonDocumentReader {
 public:
  // Containers may nest `maxDepth` deep (the outermost one counts); one level more is refused.
  explicit JsonDocumentReader(std::uint32_t maxDepth) : maxDepth_(maxDepth) {}
  JsonDocumentReader(const JsonDocumentReader&) = delete;
  JsonDocumentReader& operator=(const JsonDocumentReader&) = delete;

  // The outermost dictionary or array of the text, or nothing when the text is refused. The bytes are
  // read where they are. A reader reads one text.
  std::optional<core::Value> read(const std::uint8_t* bytes, std::size_t length);

 private:
  // One container being read: its kind; an object's members so far, read in place into the storage
  // that goes over to its dictionary; where an array's elements start on the elements' stack.
  struct Frame {
    bool object;
    std::size_t first;
    std::vector<core::Dictionary::Entry> members;
  };

  bool open(JsonToken token);
  // Makes the innermost container from its members and puts it where it belongs in the container
  // around it; false when it was the outermost one, which is then in `result`.
  bool close(core::Value& result);

  JsonTokeniser tokeniser_;
  std::uint32_t maxDepth_;
  std::vector<Frame> frames_;        // open containers, innermost last
  std::vector<core::Value> values_;  // the elements of the open arrays so far
  // By depth, the number of members of the object last closed there: the room made for the next
  // object at that depth, as the records of an array mostly have the same keys.
  std::vector<std::size_t> objectSizes_;
};
