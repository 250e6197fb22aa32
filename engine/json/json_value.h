#pragma once
// The platform's JSON reader: parses a text once into an immutable tree and hands out cheap
// handles to its nodes. Every handle shares ownership of the whole tree, so a member read from a
// record stays valid after the record's own handle is gone.
//
// Reading rules (the failures are those of engine/core/failures.h):
// - parse: text that is not JSON (or nests deeper than kMaxDepth) is a ParseError carrying the
//   parser's message. Member order is the document's; of duplicate keys the last value wins.
// - get(key) / operator[](key): on an object, a missing key is a MissingKey naming the key; on
//   null a NullReference; on any other type a WrongType. Both messages name the key.
// - at(index): on an array; an index past the end is a Failure of kind "IndexOutOfRange".
// - has(key): true only for an object holding the key (null included); false for every other type.
// - A null value gives no value: every read of it (asInt, asDouble, asBool, text, memberCount,
//   keys, elements, get, at) is a NullReference. The type tests, equalsIntegerZero and dump
//   answer normally.
// - asInt: a 32-bit integer. A real number is cut toward zero (10.9 -> 10, -2.7 -> -2). A value
//   whose whole part does not fit in 32 bits is a WrongType (never clamped); so is a non-number.
// - asDouble / asFloat: any number. asBool: only a boolean. Others are a WrongType.
// - text: a string's characters; a number printed as the reader prints it (an integer as its
//   digits, a real number in its shortest round-trip form such as "10.9" or "2.0"); a boolean as
//   "true"/"false". An object or an array is a WrongType.
// - equalsIntegerZero: true only for a JSON integer equal to 0 (0.0 and "0" are not).
// - memberCount: an object's number of keys, an array's number of elements; other types are a
//   WrongType.
#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JsonValue {
 public:
  // Deepest nesting of arrays and objects that parse accepts.
  static constexpr std::size_t kMaxDepth = 512;

  // A null value that belongs to no text.
  JsonValue();

  static JsonValue parse(std::string_view text);

  JsonValue get(std::string_view key) const;
  JsonValue operator[](std::string_view key) const { return get(key); }
  JsonValue at(std::size_t index) const;
  bool has(std::string_view key) const;

  bool isNull() const;
  bool isObject() const;
  bool isArray() const;
  bool isString() const;
  bool isBool() const;
  // Any number, integer or real.
  bool isNumber() const;
  // A number written without fraction or exponent.
  bool isInteger() const;

  int asInt() const;
  double asDouble() const;
  float asFloat() const;
  bool asBool() const;
  std::string text() const;
  bool equalsIntegerZero() const;

  std::size_t memberCount() const;
  // An object's keys in document order.
  std::vector<std::string> keys() const;
  // An array's elements in order.
  std::vector<JsonValue> elements() const;

  // Compact JSON text of this value.
  std::string dump() const;
  // "null", "boolean", "integer", "real number", "string", "array" or "object".
  std::string typeName() const;

 private:
  using Tree = nlohmann::ordered_json;
  JsonValue(std::shared_ptr<const Tree> root, const Tree* node, const std::string* key,
            std::size_t index);
  // How this value is named in failure messages: "'TargetId'", "element 2" or "the value".
  std::string where() const;
  // Where, type and (for short scalars) the JSON text: "'AwarenessType' is a string (\"diez\")".
  std::string describe() const;
  void requireNotNull(std::string_view wanted) const;

  std::shared_ptr<const Tree> root_;
  const Tree* node_;
  const std::string* key_ = nullptr;  // the member name this value was read under, in the tree
  std::size_t index_ = static_cast<std::size_t>(-1);  // the element position it was read at
};

}  // namespace engine
