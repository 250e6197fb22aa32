#pragma once
// The expect commands of a scenario script, checked against the live scene and the install.
#include <optional>
#include <string>

#include "host/scenario_script.h"

namespace host {

class AppSession;

// The text of a run failure: "expected WHAT, got GOT".
std::string expectedGot(const std::string& what, const std::string& got);

class ExpectationCheck {
 public:
  // nullopt when the expectation holds; else "expected …, got …".
  static std::optional<std::string> failure(AppSession& session, const ScriptCommand& command);
};

}  // namespace host
