#include "librarys/json/JsonDocumentReader.h"

#include <iterator>
#include <utility>

namespace {

// The room made for the first object at a depth, before any object there has closed, and the most
// room made for an object ahead of its members (a larger one grows as it is read).
constexpr std::size_t kFirstObjectRoom = 8;
constexpr std::size_t kMostObjectRoom = 64;

}  // namespace

bool JsonDocumentReader::open(JsonToken token) {
  if (token != JsonToken::ArrayStart && token != JsonToken::ObjectStart) return false;
  if (frames_.size() >= maxDepth_) return false;
  const bool object = token == JsonToken::ObjectStart;
  Frame& frame = frames_.emplace_back(Frame{object, values_.size(), {}});
  if (object) {
    const std::size_t depth = frames_.size() - 1;
    if (objectSizes_.size() <= depth) objectSizes_.resize(depth + 1, kFirstObjectRoom);
    frame.members.reserve(objectSizes_[depth]);
  }
  return true;
}

bool JsonDocumentReader::close(core::Value& result) {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  core::Value finished;
  if (frame.object) {
    // The members' storage goes over to the dictionary (a repeated key keeps its first place and takes
    // the later value). Room made for more members than came is given back when it is much more.
    std::vector<core::Dictionary::Entry>& members = frame.members;
    const std::size_t n = members.size();
    objectSizes_[frames_.size()] = n < kMostObjectRoom ? n : kMostObjectRoom;
    if (members.capacity() - n > n / 4) members.shrink_to_fit();
    finished = core::Value(core::Dictionary(std::move(members)));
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
    frames_.back().members.back().second = std::move(finished);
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
      std::vector<core::Dictionary::Entry>& members = frames_.back().members;
      std::string& key = members.emplace_back().first;
      const JsonToken token = tokeniser_.getToken(&scratch, &key);
      if (token != JsonToken::String) {
        members.pop_back();
        if (token != JsonToken::ObjectEnd || !justOpened) return std::nullopt;
        if (!close(result)) break;
        closed = true;
      } else if (tokeniser_.getToken(&scratch) != JsonToken::KeyValueSeparator) {
        return std::nullopt;
      }
    }
    if (!closed) {
      core::Value& into = object ? frames_.back().members.back().second : values_.emplace_back();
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
