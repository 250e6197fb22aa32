/*
 * Turns a caught exception into one readable line by rethrowing it and letting the catch clauses
 * sort it, then logs that line.
 */
#include "engine/core/guarded.h"

#include <stdexcept>

#include "engine/core/failures.h"
#include "engine/core/log.h"

namespace engine {

std::string describeFailure(const std::exception_ptr& failure) {
  try {
    // The pointer must not be null: rethrowing a null one is undefined.
    std::rethrow_exception(failure);
  } catch (const Failure& f) {
    return f.kind() + ": " + f.what();
  } catch (const std::exception& e) {
    return std::string("Exception: ") + e.what();
  } catch (...) {
    return "Exception: unknown failure";
  }
}

void logFailure(const std::exception_ptr& failure, std::string_view where) {
  Log::error(describeFailure(failure));
  Log::debug(std::string("  (in ") + std::string(where) + ")");
}

}  // namespace engine
