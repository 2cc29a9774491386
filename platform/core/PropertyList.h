#pragma once
// core::PropertyList: Apple property lists (XML and binary) to and from core::Value.
//
// Mapping: dict <-> Dictionary (document order kept), array <-> Array, string <-> String,
// integer <-> Integer, real -> Double (Decimal and Double are written as real), true/false <-> Bool
// (never mixed with integers), date <-> Date (from 1932-12-13 to 2069-01-19, the dates libplist holds:
// a date outside is written as the nearest one inside), data <-> Bytes. A property list cannot hold Nil or
// Null: writing a value that contains one fails. A string or key of the file that is not UTF-8 is read with
// U+FFFD in place of the bytes that are not; a file
// whose strings hold the character U+0000 (a NUL byte in XML) is refused (read as Nil).

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Value.h"

namespace core {

class PropertyList {
 public:
  // Parses XML or binary property-list bytes; Nil when they are neither.
  static Value fromData(const Bytes& bytes);
  static Value fromData(std::string_view bytes);
  static Value readFile(const std::string& path);  // Nil when missing or not a property list
  // Why a file that is there gives no property list: the errno of the step that failed, a folder, not a
  // regular file (a FIFO, a socket, a device: only a regular file is read, and nothing else is waited on,
  // see core::RegularFile), or bytes that are no property list. Its text is in English ("permission
  // denied", "a directory", "a FIFO (named pipe)", "not a property list"); whoever tells the user in
  // another language reads the kind.
  struct ReadFailure {
    enum class Kind { None, System, Directory, NotRegularFile, NotPropertyList };
    Kind kind = Kind::None;
    int error = 0;      // the errno of a System failure
    unsigned mode = 0;  // the file type bits (st_mode) of what stands there, for NotRegularFile
    bool failed() const { return kind != Kind::None; }
    std::string text() const;
  };
  // readFile, and when the result is Nil for a file that is there, why in *failure; its kind stays None
  // for a missing file.
  static Value readFile(const std::string& path, ReadFailure* failure);
  // The same with the failure's text in *why (left empty for a missing file).
  static Value readFile(const std::string& path, std::string* why);

  // XML text of the value; nullopt when it holds something a property list cannot (Nil, Null).
  static std::optional<std::string> toXML(const Value& value);
  static std::optional<Bytes> toBinary(const Value& value);
  // Writes the XML form atomically (temporary file in the same directory + rename).
  static bool writeFile(const std::string& path, const Value& value);
};

}  // namespace core
