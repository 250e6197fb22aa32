/*
 * Wraps a parsed nlohmann tree in handles that check the type before each read and report problems
 * as the engine's own failures. parse builds the tree once; get, at and elements then make handles
 * that point into it and share its ownership. Each handle also remembers the key or index it was
 * read under, which where and describe put into failure messages. The tree is const after parsing,
 * so those inner pointers stay valid for as long as a handle holds root_.
 */
#include "engine/json/json_value.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/failures.h"

namespace engine {

namespace {

using Tree = nlohmann::ordered_json;
// Marks a handle that was not read from an array; it must match the default of index_ in the
// class.
constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

// One static null lets a default JsonValue have a node to point at, so the other methods need no
// null-pointer test.
const Tree& nullNode() {
  static const Tree node;
  return node;
}

// Printing a tree recurses once per level, so a hostile text could exhaust the stack long after it
// was parsed. Deep texts are refused before parsing; strings are skipped so brackets inside them
// do not count.
void checkDepth(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and a bracket after it is still text.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // 512 open levels pass and the 513th throws.
      if (++depth > JsonValue::kMaxDepth) {
        throw ParseError("JSON text nests deeper than " + std::to_string(JsonValue::kMaxDepth) +
                         " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace

JsonValue::JsonValue() : node_(&nullNode()) {}

JsonValue::JsonValue(std::shared_ptr<const Tree> root, const Tree* node, const std::string* key,
                     std::size_t index)
    : root_(std::move(root)), node_(node), key_(key), index_(index) {}

JsonValue JsonValue::parse(std::string_view text) {
  checkDepth(text);
  try {
    auto tree = std::make_shared<const Tree>(Tree::parse(text.data(), text.data() + text.size()));
    // The raw pointer is taken before the return statement moves the shared pointer away.
    const Tree* node = tree.get();
    return JsonValue(std::move(tree), node, nullptr, kNoIndex);
  } catch (const Tree::exception& e) {
    // parse_error for bad syntax, out_of_range for a number too large for a double.
    throw ParseError(e.what());
  }
}

std::string JsonValue::where() const {
  if (key_ != nullptr) return "'" + *key_ + "'";
  if (index_ != kNoIndex) return "element " + std::to_string(index_);
  return "the value";
}

// The library keeps non-negative integers as unsigned and negative ones as signed; both are called
// "integer" here.
std::string JsonValue::typeName() const {
  switch (node_->type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer";
    case nlohmann::json::value_t::number_float:
      return "real number";
    case nlohmann::json::value_t::string:
      return "string";
    case nlohmann::json::value_t::array:
      return "array";
    case nlohmann::json::value_t::object:
      return "object";
    default:
      return "binary value";
  }
}

// Builds texts such as "element 2 is a real number (10.9)" or "'Ids' is an array". Objects, arrays
// and null are named without their content.
std::string JsonValue::describe() const {
  const std::string type = typeName();
  const bool vowel = type.find_first_of("aeiou") == 0;
  std::string out = where() + " is " + (vowel ? "an " : "a ") + type;
  if (node_->is_primitive() && !node_->is_null()) {
    std::string shown = node_->dump();
    // 37 characters plus the three dots keep the shown text at 40.
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    out += " (" + shown + ")";
  }
  return out;
}

// Readers call this before their type test, so that null is reported as a NullReference and not as
// a WrongType.
void JsonValue::requireNotNull(std::string_view wanted) const {
  if (node_->is_null()) {
    throw NullReference(where() + " is null, " + std::string(wanted) + " was wanted");
  }
}

JsonValue JsonValue::get(std::string_view key) const {
  if (node_->is_null()) {
    throw NullReference("Cannot read key '" + std::string(key) + "': " + where() + " is null");
  }
  if (!node_->is_object()) {
    throw WrongType("Cannot read key '" + std::string(key) + "': " + describe() +
                    ", not an object");
  }
  auto it = node_->find(key);
  // A member that is present but null is not missing: it comes back as a null handle, and reading
  // its value fails later.
  if (it == node_->end()) throw MissingKey(std::string(key));
  // The key pointer refers to the tree's own copy of the name, since the caller's view may not
  // outlive this call.
  return JsonValue(root_, &it.value(), &it.key(), kNoIndex);
}

JsonValue JsonValue::at(std::size_t index) const {
  requireNotNull("an array");
  if (!node_->is_array()) {
    throw WrongType("Cannot read element " + std::to_string(index) + ": " + describe() +
                    ", not an array");
  }
  // The library does not check the index on a const array, so this test must come before the
  // access below. A negative int passed as index becomes a huge value and is refused here too.
  if (index >= node_->size()) {
    throw Failure("IndexOutOfRange", "Element " + std::to_string(index) + " is past the end of " +
                                         where() + ", which has " + std::to_string(node_->size()) +
                                         " elements");
  }
  return JsonValue(root_, &(*node_)[index], nullptr, index);
}

bool JsonValue::has(std::string_view key) const {
  return node_->is_object() && node_->find(key) != node_->end();
}

bool JsonValue::isNull() const {
  return node_->is_null();
}
bool JsonValue::isObject() const {
  return node_->is_object();
}
bool JsonValue::isArray() const {
  return node_->is_array();
}
bool JsonValue::isString() const {
  return node_->is_string();
}
bool JsonValue::isBool() const {
  return node_->is_boolean();
}
bool JsonValue::isNumber() const {
  return node_->is_number();
}
bool JsonValue::isInteger() const {
  return node_->is_number_integer();
}

int JsonValue::asInt() const {
  requireNotNull("an integer");
  constexpr double kMin = -2147483648.0;
  constexpr double kMax = 2147483647.0;
  // Unsigned must be tested first, because is_number_integer is true for unsigned nodes as well.
  // Read as signed, 18446744073709551615 would turn into -1 and be accepted.
  if (node_->is_number_unsigned()) {
    const auto v = node_->get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(kMax)) return static_cast<int>(v);
  } else if (node_->is_number_integer()) {
    const auto v = node_->get<std::int64_t>();
    if (v >= static_cast<std::int64_t>(kMin) && v <= static_cast<std::int64_t>(kMax)) {
      return static_cast<int>(v);
    }
  } else if (node_->is_number_float()) {
    // The fraction is cut before the range test, so 2147483647.9 gives 2147483647 while
    // 2147483648.0 is refused.
    const double whole = std::trunc(node_->get<double>());
    if (whole >= kMin && whole <= kMax) return static_cast<int>(whole);
  } else {
    throw WrongType(describe() + ", an integer was wanted");
  }
  // Reached by numbers of any kind that failed their range test, such as 3000000000.
  throw WrongType(describe() + ", which does not fit in a 32-bit integer");
}

double JsonValue::asDouble() const {
  requireNotNull("a number");
  if (!node_->is_number()) throw WrongType(describe() + ", a number was wanted");
  // Integers beyond 2^53 may be rounded, as a double cannot hold them all.
  return node_->get<double>();
}

float JsonValue::asFloat() const {
  return static_cast<float>(asDouble());
}

bool JsonValue::asBool() const {
  requireNotNull("a boolean");
  if (!node_->is_boolean()) throw WrongType(describe() + ", a boolean was wanted");
  return node_->get<bool>();
}

std::string JsonValue::text() const {
  requireNotNull("a text");
  // A string is returned directly because dump would add quotes and escapes. Numbers and booleans
  // have none, so dump serves for them.
  if (node_->is_string()) return node_->get<std::string>();
  if (node_->is_structured()) throw WrongType(describe() + ", a text was wanted");
  return node_->dump();
}

// Does not throw for any type: null, text and real numbers simply answer false.
bool JsonValue::equalsIntegerZero() const {
  if (node_->is_number_unsigned()) return node_->get<std::uint64_t>() == 0;
  if (node_->is_number_integer()) return node_->get<std::int64_t>() == 0;
  return false;
}

std::size_t JsonValue::memberCount() const {
  requireNotNull("an object or an array");
  if (!node_->is_structured()) throw WrongType(describe() + ", an object or an array was wanted");
  return node_->size();
}

std::vector<std::string> JsonValue::keys() const {
  requireNotNull("an object");
  if (!node_->is_object()) throw WrongType(describe() + ", an object was wanted");
  std::vector<std::string> out;
  out.reserve(node_->size());
  for (auto it = node_->begin(); it != node_->end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<JsonValue> JsonValue::elements() const {
  requireNotNull("an array");
  if (!node_->is_array()) throw WrongType(describe() + ", an array was wanted");
  std::vector<JsonValue> out;
  out.reserve(node_->size());
  for (std::size_t i = 0; i < node_->size(); ++i) {
    // Passing the index lets a later failure on this handle name its position, such as "element
    // 3".
    out.push_back(JsonValue(root_, &(*node_)[i], nullptr, i));
  }
  return out;
}

// Strings come out quoted and escaped here, unlike in text(), and null gives "null".
std::string JsonValue::dump() const {
  return node_->dump();
}

}  // namespace engine
