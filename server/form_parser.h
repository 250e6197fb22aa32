#pragma once
// Strict reading of application/x-www-form-urlencoded bodies. Anything a well-behaved client
// would not send is refused with a short reason that the server returns with status 400.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fairserver {

class FormError : public std::runtime_error {
 public:
  explicit FormError(const std::string& what) : std::runtime_error(what) {}
};

class FormParser {
 public:
  static constexpr std::size_t kMaxFields = 64;
  static constexpr std::size_t kMaxValueBytes = 1024;

  // True for "application/x-www-form-urlencoded", with or without parameters such as a charset.
  static bool isFormType(std::string_view contentType);

  // Returns the decoded values of `wanted`, each required exactly once, non-empty unless listed
  // in `mayBeEmpty`. Other fields are ignored. Throws FormError.
  static std::map<std::string, std::string> parse(std::string_view body,
                                                  const std::vector<std::string>& wanted,
                                                  const std::vector<std::string>& mayBeEmpty = {});

  // Percent-decoding with '+' as a blank; throws FormError on a broken escape.
  static std::string decode(std::string_view encoded);
};

}  // namespace fairserver
