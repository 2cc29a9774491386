#include "librarys/json/JsonDocumentReader.h"

#include <iterator>
#include <utility>

bool JsonDocumentReader::open(JsonToken token) {
  if (token != JsonToken::ArrayStart && token != JsonToken::ObjectStart) return false;
  if (frames_.size() >= maxDepth_) return false;
  const bool object = token == JsonToken::ObjectStart;
  frames_.push_back(Frame{object, object ? members_.size() : values_.size()});
  return true;
}

bool JsonDocumentReader::close(core::Value& result) {
  const Frame frame = frames_.back();
  frames_.pop_back();
  core::Value finished;
  if (frame.object) {
    // The members go over to the dictionary in their order, its room made for all of them at once
    // (a repeated key keeps its first place and takes the later value).
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(frame.first);
    core::Dictionary dict;
    dict.reserve(static_cast<std::size_t>(members_.end() - first));
    for (auto it = first; it != members_.end(); ++it) dict.set(std::move(it->first), std::move(it->second));
    members_.erase(first, members_.end());
    finished = core::Value(std::move(dict));
  } else {
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(frame.first);
    core::Array array;
    array.items().assign(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
    values_.erase(first, values_.end());
    finished = core::Value(std::move(array));
  }
  if (frames_.empty()) {
    result = std::move(finished);
    return false;
  }
  if (frames_.back().object) {
    members_.back().second = std::move(finished);
  } else {
    values_.push_back(std::move(finished));
  }
  return true;
}

std::optional<core::Value> JsonDocumentReader::read(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes) return std::nullopt;
  JsonUTF8Stream& stream = tokeniser_.stream();
  stream.borrowData(bytes, length);

  core::Value scratch;  // the value slot of tokens whose value is not kept
  core::Value result;
  if (!open(tokeniser_.getToken(&scratch))) return std::nullopt;
  bool justOpened = true;
  for (;;) {
    // A member: in an object its key and ":" first, then a value (or the end of an empty container).
    // The key is read into a new member and the value into its place, or into a new element of an
    // array; a container's place is taken when the container closes.
    const bool object = frames_.back().object;
    bool closed = false;
    if (object) {
      std::string& key = members_.emplace_back().first;
      const JsonToken token = tokeniser_.getToken(&scratch, &key);
      if (token != JsonToken::String) {
        members_.pop_back();
        if (token != JsonToken::ObjectEnd || !justOpened) return std::nullopt;
        if (!close(result)) break;
        closed = true;
      } else if (tokeniser_.getToken(&scratch) != JsonToken::KeyValueSeparator) {
        return std::nullopt;
      }
    }
    if (!closed) {
      core::Value& into = object ? members_.back().second : values_.emplace_back();
      const JsonToken token = tokeniser_.getToken(&into);
      switch (token) {
        case JsonToken::ArrayStart:
        case JsonToken::ObjectStart:
          if (!object) values_.pop_back();
          if (!open(token)) return std::nullopt;
          justOpened = true;
          continue;
        case JsonToken::Number:
        case JsonToken::String:
          break;
        case JsonToken::True:
        case JsonToken::False:
          into = core::Value(token == JsonToken::True);
          break;
        case JsonToken::Null:
          into = core::Value::null();
          break;
        case JsonToken::ArrayEnd:
          if (!justOpened || object) return std::nullopt;
          values_.pop_back();
          if (!close(result)) goto done;
          break;
        default:
          return std::nullopt;
      }
    }
    // After a value: "," for the next member, or the end of the container (and of those it ends).
    for (;;) {
      const JsonToken token = tokeniser_.getToken(&scratch);
      if (token == JsonToken::Separator) break;
      const bool inObject = frames_.back().object;
      if (token != (inObject ? JsonToken::ObjectEnd : JsonToken::ArrayEnd)) return std::nullopt;
      if (!close(result)) goto done;
    }
    justOpened = false;
  }
done:
  // Only white space may follow the outermost container.
  stream.skipWhitespace();
  if (stream.index() != stream.length()) return std::nullopt;
  return result;
}
