/*
 * Checks how JsonValue reads JSON, mostly through a table in which a row names a text, a path and
 * one read. For a row, apply() parses the text, follows the path and gives the result as a string,
 * and the ReadingRules test compares that string or the kind of failure thrown. The other tests
 * cover text that does not parse, the nesting limit, failure messages, member order, shared
 * ownership and UTF-8. Where a message or kind matters they catch the exception themselves and
 * call ADD_FAILURE() if none came.
 */
#include "engine/json/json_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/failures.h"

namespace {

using engine::JsonValue;

// The reads a table row can ask for. A new one needs a branch in both opName() and apply(), which
// otherwise answer "?".
enum class Op { AsInt, AsDouble, AsBool, Text, IsNull, IsInteger, EqualsZero, MemberCount, Has };

const char* opName(Op op) {
  switch (op) {
    case Op::AsInt:
      return "asInt";
    case Op::AsDouble:
      return "asDouble";
    case Op::AsBool:
      return "asBool";
    case Op::Text:
      return "text";
    case Op::IsNull:
      return "isNull";
    case Op::IsInteger:
      return "isInteger";
    case Op::EqualsZero:
      return "equalsIntegerZero";
    case Op::MemberCount:
      return "memberCount";
    case Op::Has:
      return "has";
  }
  // With no default branch above, a compiler can warn about an enumerator that was left out; this
  // line serves values outside the enum.
  return "?";
}

// One reading rule: the value of `path` (keys separated by '.', "" is the root) in `text`, read
// with `op`, gives `expected` — or, when `failure` is set, fails with that kind. For Op::Has the
// last key of the path is the one asked about.
struct Case {
  std::string text;
  std::string path;
  Op op;
  std::string expected;
  // Empty means that the read must succeed. Rows that expect a failure leave `expected` empty,
  // since it is not compared for them.
  std::string failure = "";
};

// Cuts a path at its dots: "data.Nil.x" gives data, Nil and x. An empty path gives no keys, so
// apply() stays at the root.
std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> keys;
  std::string::size_type start = 0;
  while (start < path.size()) {
    auto dot = path.find('.', start);
    // The last key has no dot after it. Taking the end of the text instead puts start past the
    // end, which stops the loop.
    if (dot == std::string::npos) dot = path.size();
    keys.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
  return keys;
}

// Carries out one row. Failures from parsing, from a lookup on the way or from the read itself all
// pass through to the caller, so a row cannot tell which step failed except by the kind.
std::string apply(const Case& c) {
  std::vector<std::string> keys = split(c.path);
  std::string asked;
  if (c.op == Op::Has) {
    // The asked key must not be walked like the others, because looking up an absent key throws
    // while has() answers false. A Has row needs at least one key in its path, as back() on an
    // empty list is undefined.
    asked = keys.back();
    keys.pop_back();
  }
  JsonValue value = JsonValue::parse(c.text);
  // Each step swaps the handle for one to the member. Handles share the tree, so letting go of the
  // parent's handle leaves the member readable.
  for (const auto& key : keys) value = value[key];
  switch (c.op) {
    case Op::AsInt:
      return std::to_string(value.asInt());
    case Op::AsDouble:
      // std::to_string prints a double with six decimals, which is why the table expects 7.000000
      // for 7.
      return std::to_string(value.asDouble());
    case Op::AsBool:
      return value.asBool() ? "true" : "false";
    case Op::Text:
      return value.text();
    case Op::IsNull:
      return value.isNull() ? "true" : "false";
    case Op::IsInteger:
      return value.isInteger() ? "true" : "false";
    case Op::EqualsZero:
      return value.equalsIntegerZero() ? "true" : "false";
    case Op::MemberCount:
      return std::to_string(value.memberCount());
    case Op::Has:
      return value.has(asked) ? "true" : "false";
  }
  return "?";
}

TEST(JsonValueTest, ReadingRules) {
  // Max and Min are the two ends of the 32-bit range and Big lies beyond it, so asInt() must
  // refuse Big while text() still prints it in full. The line breaks in the literal fall between
  // members, where JSON allows them.
  const std::string rec = R"({"data":{"TargetId":7,"AwarenessType":10.9,"AssetJPG":"http://h/a.jpg",
      "Empty":{},"List":[1,2,3],"Nil":null,"Flag":true,"Zero":0,"RealZero":0.0,"TextZero":"0",
      "Neg":-2.7,"Big":3000000000,"Huge":-1e12,"Word":"diez","Max":2147483647,"Min":-2147483648,
      "Real":2.0,"Small":0.1,"Exp":1.5e300,"MinusZero":-0}})";
  // Several rows rest on how a number was written: 2.0 is not an integer and keeps its ".0" as
  // text, and 0.0 does not equal the integer zero, though -0 does.
  const std::vector<Case> cases = {
      // Looking up keys.
      {rec, "data.Missing", Op::Text, "", "MissingKey"},
      {rec, "Data", Op::MemberCount, "", "MissingKey"},  // keys are case-sensitive
      {rec, "data.AssetJPG.x", Op::Text, "", "WrongType"},
      {rec, "data.List.x", Op::Text, "", "WrongType"},
      {rec, "data.Nil.x", Op::Text, "", "NullReference"},
      {rec, "data.Nil", Op::Has, "true"},
      {rec, "data.Missing", Op::Has, "false"},
      {rec, "data.AssetJPG.x", Op::Has, "false"},  // has() on a non-object is false, no failure
      {rec, "data.Nil.x", Op::Has, "false"},
      // Null gives no value.
      {rec, "data.Nil", Op::IsNull, "true"},
      {rec, "data.Zero", Op::IsNull, "false"},
      {rec, "data.Nil", Op::Text, "", "NullReference"},
      {rec, "data.Nil", Op::AsInt, "", "NullReference"},
      {rec, "data.Nil", Op::MemberCount, "", "NullReference"},
      {rec, "data.Nil", Op::EqualsZero, "false"},
      // Integers: reals are cut toward zero; non-numbers and values beyond 32 bits fail.
      {rec, "data.TargetId", Op::AsInt, "7"},
      {rec, "data.AwarenessType", Op::AsInt, "10"},
      {rec, "data.Neg", Op::AsInt, "-2"},
      {rec, "data.Max", Op::AsInt, "2147483647"},
      {rec, "data.Min", Op::AsInt, "-2147483648"},
      {rec, "data.Big", Op::AsInt, "", "WrongType"},
      {rec, "data.Huge", Op::AsInt, "", "WrongType"},
      {rec, "data.Word", Op::AsInt, "", "WrongType"},
      {rec, "data.TextZero", Op::AsInt, "", "WrongType"},
      {rec, "data.Flag", Op::AsInt, "", "WrongType"},
      {rec, "data.List", Op::AsInt, "", "WrongType"},
      {rec, "data.TargetId", Op::IsInteger, "true"},
      {rec, "data.Real", Op::IsInteger, "false"},
      {rec, "data.TargetId", Op::AsDouble, "7.000000"},
      {rec, "data.Word", Op::AsDouble, "", "WrongType"},
      {rec, "data.Flag", Op::AsBool, "true"},
      {rec, "data.Zero", Op::AsBool, "", "WrongType"},
      // Text of a value.
      {rec, "data.AssetJPG", Op::Text, "http://h/a.jpg"},
      {rec, "data.TargetId", Op::Text, "7"},
      {rec, "data.Big", Op::Text, "3000000000"},
      {rec, "data.AwarenessType", Op::Text, "10.9"},
      {rec, "data.Real", Op::Text, "2.0"},
      {rec, "data.Small", Op::Text, "0.1"},
      {rec, "data.Exp", Op::Text, "1.5e+300"},
      {rec, "data.Flag", Op::Text, "true"},
      {rec, "data.TextZero", Op::Text, "0"},
      {rec, "data.List", Op::Text, "", "WrongType"},
      {rec, "data.Empty", Op::Text, "", "WrongType"},
      // Comparing with the integer 0.
      {rec, "data.Zero", Op::EqualsZero, "true"},
      {rec, "data.MinusZero", Op::EqualsZero, "true"},
      {rec, "data.RealZero", Op::EqualsZero, "false"},
      {rec, "data.TextZero", Op::EqualsZero, "false"},
      {rec, "data.TargetId", Op::EqualsZero, "false"},
      // Member counts.
      {rec, "data.Empty", Op::MemberCount, "0"},
      {rec, "data.List", Op::MemberCount, "3"},
      {rec, "", Op::MemberCount, "1"},
      {R"({"data":{},"extra":1})", "", Op::MemberCount, "2"},
      {rec, "data.Word", Op::MemberCount, "", "WrongType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + opName(c.op));
    std::string got;
    std::string kind;
    try {
      got = apply(c);
    } catch (const engine::Failure& e) {
      kind = e.kind();
    }
    // With no exception, kind stays empty just like the default `failure`, so this one comparison
    // catches both a failure that did not come and one that was not expected.
    EXPECT_EQ(kind, c.failure);
    if (c.failure.empty()) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(JsonValueTest, TextThatIsNotJsonFailsWithTheParsersMessage) {
  // Besides broken syntax, the list has 1e400, which is too large for a double, and a string
  // holding the byte 0xff, which cannot occur in UTF-8.
  for (const std::string text :
       {"", "{", "{\"a\":1,}", "<html>500</html>", "{\"a\":1} x", "1e400", "{\"a\":\"\xff\"}"}) {
    SCOPED_TRACE(text);
    try {
      (void)JsonValue::parse(text).isNull();
      ADD_FAILURE() << "parsed";
    } catch (const engine::ParseError& e) {
      EXPECT_NE(std::string(e.what()).find("json.exception"), std::string::npos) << e.what();
    }
  }
}

TEST(JsonValueTest, DeepNestingIsRefusedNotCrashed) {
  // Code that calls itself once per level could run out of stack at this depth, so the text has to
  // be turned down with an exception.
  const std::size_t deep = 100000;
  EXPECT_THROW((void)JsonValue::parse(std::string(deep, '[') + std::string(deep, ']')),
               engine::ParseError);
  // Brackets inside strings do not count, and the limit itself is accepted and printable.
  const std::string brackets = "\"" + std::string(2000, '[') + "\\\"" + "\"";
  // The escaped quote after the 2000 brackets does not end the string, so a depth count has to
  // follow escapes as well as quotes.
  EXPECT_TRUE(JsonValue::parse(brackets).isString());
  // Taken from the class, so the test follows when the limit changes.
  const std::size_t limit = JsonValue::kMaxDepth;
  const std::string atLimit = std::string(limit, '[') + std::string(limit, ']');
  EXPECT_EQ(JsonValue::parse(atLimit).dump(), atLimit);
}

TEST(JsonValueTest, FailureMessagesNameTheKeyAndTheType) {
  const JsonValue record = JsonValue::parse(R"({"data":{"AwarenessType":"diez","Url":5}})");
  try {
    (void)record["data"]["TargetId"];
    ADD_FAILURE();
  } catch (const engine::MissingKey& e) {
    EXPECT_EQ(e.key(), "TargetId");
    EXPECT_NE(std::string(e.what()).find("'TargetId'"), std::string::npos);
  }
  try {
    (void)record["data"]["AwarenessType"].asInt();
    ADD_FAILURE();
  } catch (const engine::WrongType& e) {
    // The whole text is compared, so a change of wording has to be made here too. It names the
    // key, the type found, the value and what was wanted.
    EXPECT_STREQ(e.what(), "'AwarenessType' is a string (\"diez\"), an integer was wanted");
  }
  try {
    (void)record["data"]["Url"]["x"];
    ADD_FAILURE();
  } catch (const engine::WrongType& e) {
    // The lookup fails on the value it starts from, so the message names 'Url' and its type as
    // well as the key x that was asked for.
    EXPECT_STREQ(e.what(), "Cannot read key 'x': 'Url' is an integer (5), not an object");
  }
}

TEST(JsonValueTest, ArraysAndMemberOrder) {
  const JsonValue v = JsonValue::parse(R"({"z":1,"a":[10,"b",null],"m":{},"z2":2,"a":[7]})");
  // Document order, not sorted; a repeated key keeps its first place and its last value.
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"z", "a", "m", "z2"}));
  EXPECT_EQ(v.dump(), R"({"z":1,"a":[7],"m":{},"z2":2})");
  const JsonValue list = JsonValue::parse(R"([10,"b",null])");
  EXPECT_EQ(list.at(0).asInt(), 10);
  EXPECT_EQ(list.at(1).text(), "b");
  EXPECT_TRUE(list.at(2).isNull());
  ASSERT_EQ(list.elements().size(), 3u);
  EXPECT_EQ(list.elements()[1].text(), "b");
  try {
    (void)list.at(3);
    // Three elements have the indexes 0 to 2, so 3 is the first one out of range.
    ADD_FAILURE();
  } catch (const engine::Failure& e) {
    EXPECT_EQ(e.kind(), "IndexOutOfRange");
  }
  // Reading by index and by key do not mix: at() and elements() refuse an object, and keys()
  // refuses an array.
  EXPECT_THROW((void)v.at(0), engine::WrongType);
  EXPECT_THROW((void)list.keys(), engine::WrongType);
  EXPECT_THROW((void)v.elements(), engine::WrongType);
}

TEST(JsonValueTest, HandlesShareTheTreeAndOutliveTheRoot) {
  JsonValue url;
  EXPECT_TRUE(url.isNull());  // a default value is null
  {
    const JsonValue record =
        JsonValue::parse(R"({"data":{"AssetJPG":"http://127.0.0.1/stand.jpg"}})");
    // record ends with this block, and from then on url alone has to keep the tree alive.
    url = record["data"]["AssetJPG"];
  }
  EXPECT_EQ(url.text(), "http://127.0.0.1/stand.jpg");
  try {
    (void)url.asInt();
    ADD_FAILURE();
  } catch (const engine::WrongType& e) {
    // The key name lives in the shared tree, so it is still readable here.
    EXPECT_NE(std::string(e.what()).find("'AssetJPG'"), std::string::npos);
  }
}

TEST(JsonValueTest, UnicodeTextIsKeptAsUtf8) {
  const JsonValue v = JsonValue::parse(R"({"t":"Ni\u00f1o \u2605","u":"café"})");
  EXPECT_EQ(v["t"].text(), "Niño ★");
  EXPECT_EQ(v["u"].text(), "café");
}

}  // namespace
