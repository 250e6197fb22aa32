#pragma once
// The code decoder's URL-format test: whether a decoded text looks like a web address.
//
// A text passes when, with surrounding blanks removed, it is not empty and the text contains
// somewhere a match of the expression kUrlFormatExpression (a search, not a whole-text match).
// Every part of that expression but `([\w-]+\.)+[\w-]+` is optional, so a text passes exactly
// when it holds a word character or hyphen, a dot and another word character or hyphen in a row
// ("a.b" passes, a string of digits without a dot does not). Word characters are the ASCII
// letters, digits and "_": the bytes of UTF-8 letters beyond ASCII are none, so "café.com" fails
// (the "é" stands before the dot), and so does "menú.es".
//
// The test reads the text once, left to right, with no recursion and no allocation: a 10 KB
// text costs what its length costs. std::regex, given the same expression, recurses once per
// character of a long path and overflows the stack of a sanitized build on 10 KB texts.
#include <string_view>

namespace codes {

// The expression as the decoder states it. std::regex (ECMAScript) does not accept "\w-" as the
// start of a range inside brackets; kUrlFormatEcmaScript is the same expression with that hyphen
// escaped, for comparisons with std::regex.
inline constexpr std::string_view kUrlFormatExpression =
    R"((http://)?([\w-]+\.)+[\w-]+(/[\w- ./?%&=]*)?)";
inline constexpr std::string_view kUrlFormatEcmaScript =
    R"((http://)?([\w-]+\.)+[\w-]+(/[\w\- ./?%&=]*)?)";

bool isUrlFormat(std::string_view text);

}  // namespace codes
