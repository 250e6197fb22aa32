/*
 * Demangles a type's name for messages, keeping the raw name if that fails.
 */
#include "engine/core/ref.h"

#include <cxxabi.h>

#include <cstdlib>

namespace engine {

std::string demangledTypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = (status == 0 && name) ? name : type.name();
  std::free(name);
  // Drop namespaces: "engine::Label" reads as "Label".
  auto colon = result.rfind("::");
  // Template names stay whole: cutting "std::vector<engine::Label>" at its last "::" would leave
  // "Label>".
  if (colon != std::string::npos && result.find('<') == std::string::npos)
    result = result.substr(colon + 2);
  return result;
}

}  // namespace engine
