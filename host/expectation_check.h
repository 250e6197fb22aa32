#pragma once
// The expect commands of a scenario script, checked against the live scene and the install.
#include <optional>
#include <string>

#include "host/scenario_script.h"

namespace host {

class AppSession;

class ExpectationCheck {
 public:
  // nullopt when the expectation holds; else "expected …, got …".
  static std::optional<std::string> failure(AppSession& session, const ScriptCommand& command);
};

}  // namespace host
