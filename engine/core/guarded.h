#pragma once
// Runs a step of a component, a control handler or an event so that a failure escaping it ends
// only that step: the failure is logged and the frame goes on.
#include <exception>
#include <string>
#include <string_view>

namespace engine {

// "Kind: message" for a caught exception, e.g. "MissingKey: The given key 'data' was ...".
std::string describeFailure(const std::exception_ptr& failure);

// Logs the failure as an error line; `where` names what was running (for the debug log).
void logFailure(const std::exception_ptr& failure, std::string_view where);

template <class F>
bool guarded(std::string_view where, F&& step) {
  try {
    step();
    return true;
  } catch (...) {
    logFailure(std::current_exception(), where);
    return false;
  }
}

}  // namespace engine
