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
    // The punctuation around keys and values is looked for byte by byte: any other token where one
    // is due refuses the text, as would the end of the text.
    if (object) {
      stream.skipWhitespace();
      std::uint8_t ch = 0;
      if (!stream.getUnichar(&ch)) return std::nullopt;
      if (ch == '"') {
        std::vector<core::Dictionary::Entry>& members = frames_.back().members;
        if (tokeniser_.getString(&members.emplace_back().first) != JsonToken::String) return std::nullopt;
        stream.skipWhitespace();
        if (!stream.getUnichar(&ch) || ch != ':') return std::nullopt;
        stream.skip();
      } else {
        if (ch != '}' || !justOpened) return std::nullopt;
        stream.skip();
        if (!close(result)) break;
        closed = true;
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
      stream.skipWhitespace();
      std::uint8_t ch = 0;
      if (!stream.getUnichar(&ch)) return std::nullopt;
      stream.skip();
      if (ch == ',') break;
      if (ch != (frames_.back().object ? '}' : ']')) return std::nullopt;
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
