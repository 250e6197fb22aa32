/*
 * Turns a URL-encoded form body into a map of the wanted fields, or throws a FormError whose text
 * names the problem. parse() splits the body, decodes each name and value, checks the wanted ones,
 * and finally makes sure that none is missing or wrongly empty.
 */
#include "server/form_parser.h"

#include <algorithm>
#include <cctype>

#include "server/hex_digit.h"
#include "server/utf8.h"

namespace fairserver {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Parameters after the semicolon, such as a charset, are ignored, and so is letter case.
bool FormParser::isFormType(std::string_view contentType) {
  std::size_t semi = contentType.find(';');
  std::string_view type = contentType.substr(0, semi);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return lower(type) == "application/x-www-form-urlencoded";
}

std::string FormParser::decode(std::string_view encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must lie inside the input: "%4" at the end throws, while "%41" gives 4 * 16 +
      // 1 = 65, the letter A.
      if (i + 2 >= encoded.size()) throw FormError("broken percent-encoding");
      int hi = hexValue(encoded[i + 1]);
      int lo = hexValue(encoded[i + 2]);
      if (hi < 0 || lo < 0) throw FormError("broken percent-encoding");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::map<std::string, std::string> FormParser::parse(std::string_view body,
                                                     const std::vector<std::string>& wanted,
                                                     const std::vector<std::string>& mayBeEmpty) {
  std::map<std::string, std::string> found;
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view piece = body.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) {
      if (end == body.size()) break;
      continue;
    }
    // Unwanted fields count towards the limit too; empty pieces, as in "a=1&&b=2", do not.
    if (++pieces > kMaxFields) throw FormError("too many fields");
    std::size_t eq = piece.find('=');
    // Decoding comes after the split, so an encoded "&" or "=" stays part of its value: "a%26b"
    // becomes "a&b".
    std::string name = decode(piece.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : decode(piece.substr(eq + 1));
    // Unknown fields are dropped, but only after decoding, so broken encoding in one still fails
    // the form.
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    if (found.count(name)) throw FormError("field \"" + name + "\" is repeated");
    // Measured after decoding, so "%41" counts as one byte.
    if (value.size() > kMaxValueBytes) {
      throw FormError("field \"" + name + "\" is longer than " + std::to_string(kMaxValueBytes) +
                      " bytes");
    }
    if (!Utf8::valid(value)) throw FormError("field \"" + name + "\" is not valid UTF-8");
    // A NUL is valid UTF-8, so it needs a check of its own.
    if (value.find('\0') != std::string::npos) {
      throw FormError("field \"" + name + "\" holds a NUL byte");
    }
    found.emplace(std::move(name), std::move(value));
    if (end == body.size()) break;
  }
  for (const auto& name : wanted) {
    auto it = found.find(name);
    if (it == found.end()) throw FormError("field \"" + name + "\" is missing");
    bool emptyOk = std::find(mayBeEmpty.begin(), mayBeEmpty.end(), name) != mayBeEmpty.end();
    if (!emptyOk && it->second.empty()) throw FormError("field \"" + name + "\" is empty");
  }
  return found;
}

}  // namespace fairserver
