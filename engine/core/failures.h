#pragma once
// Failures of the runtime. Each named kind is its own exception type so callers catch exactly the
// kinds they handle; anything that escapes a control handler or a routine is logged by the engine.
#include <stdexcept>
#include <string>

namespace engine {

class Failure : public std::runtime_error {
 public:
  Failure(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  // Short name of the kind, e.g. "MissingKey"; used in log lines.
  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

// A key looked up in a record or dictionary is not there.
class MissingKey : public Failure {
 public:
  explicit MissingKey(const std::string& key)
      : Failure("MissingKey", "The given key '" + key + "' was not present in the dictionary."),
        key_(key) {}
  const std::string& key() const { return key_; }

 private:
  std::string key_;
};

// Something that should refer to an object, widget or value refers to nothing.
class NullReference : public Failure {
 public:
  explicit NullReference(const std::string& message) : Failure("NullReference", message) {}
};

// A value was read as a type it does not have (e.g. a text read as an integer).
class WrongType : public Failure {
 public:
  explicit WrongType(const std::string& message) : Failure("WrongType", message) {}
};

// Reading, writing or deleting a file or folder failed.
class IoError : public Failure {
 public:
  explicit IoError(const std::string& message) : Failure("IoError", message) {}
};

// A text that should be JSON is not.
class ParseError : public Failure {
 public:
  explicit ParseError(const std::string& message) : Failure("ParseError", message) {}
};

}  // namespace engine
