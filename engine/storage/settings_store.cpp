/*
 * Keeps a map of settings in memory in step with one JSON file. Construction reads the file into
 * the map, and the getters then answer from memory alone. A setter or delete first looks whether
 * anything would change, then edits a copy of the map and hands it to save(). That writes the file
 * before it replaces the map, so a write that throws leaves memory as it was.
 */
#include "engine/storage/settings_store.h"

#include <climits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// Refuses text that the file could not hold.
void requireUtf8(std::string_view text, const char* what) {
  // In its default strict mode dump() throws type_error on invalid UTF-8, so a trial run serves as
  // the check and its output is dropped.
  try {
    (void)Json(std::string(text)).dump();
  } catch (const Json::type_error&) {
    throw std::invalid_argument(std::string("settings ") + what + " " + quotedForMessage(text) +
                                " is not valid UTF-8");
  }
}

std::optional<int> asInt(const Json& value) {
  // The parser stores non-negative integers as unsigned. They are compared before any signed
  // conversion, because a value of 2^63 or more would turn negative as int64. 3000000000 is above
  // INT_MAX (2147483647) and gives nullopt.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
    return static_cast<int>(number);
  }
  auto number = value.get<std::int64_t>();
  if (number < INT_MIN || number > INT_MAX) return std::nullopt;
  return static_cast<int>(number);
}

}  // namespace

SettingsStore::SettingsStore(std::string filePath) : filePath_(std::move(filePath)) {
  load();
}

void SettingsStore::load() {
  std::error_code ignored;
  // symlink_status looks at the link itself, so a dangling link does not pass for a missing file
  // and goes on to the read.
  if (std::filesystem::symlink_status(filePath_, ignored).type() ==
      std::filesystem::file_type::not_found)
    return;  // nothing stored yet
  std::string text;
  try {
    text = FileStore::readAllText(filePath_);
  } catch (const IoError& error) {
    setAside(error.what());
    return;
  }
  // Filled apart from values_, so an unusable entry halfway through leaves the store empty instead
  // of partly loaded.
  Values values;
  try {
    Json json = Json::parse(text);
    if (!json.is_object()) return setAside("it does not hold a JSON object");
    for (const auto& [key, value] : json.items()) {
      if (value.is_string()) {
        // Integers of either sign pass the next test, but 1.0 parses as floating point and makes
        // the whole file unusable.
        values.emplace(key, value.get<std::string>());
      } else if (value.is_number_integer()) {
        auto number = asInt(value);
        if (!number) return setAside("the value of " + quotedForMessage(key) + " is out of range");
        values.emplace(key, *number);
      } else {
        return setAside("the value of " + quotedForMessage(key) +
                        " is neither an integer nor a text");
      }
    }
  } catch (const Json::exception& error) {
    return setAside(error.what());
  }
  values_ = std::move(values);
}

void SettingsStore::setAside(const std::string& reason) {
  std::string kept = filePath_ + ".corrupt";
  std::error_code error;
  // The error_code form does not throw on a failed rename, so construction still completes. An
  // earlier ".corrupt" file is replaced.
  std::filesystem::rename(filePath_, kept, error);
  if (error) {
    Log::error("settings file " + quotedForMessage(filePath_) + " is unusable (" + reason +
               ") and could not be moved aside (" + error.message() +
               "); starting with no settings");
  } else {
    Log::error("settings file " + quotedForMessage(filePath_) + " is unusable (" + reason +
               "); kept as " + quotedForMessage(kept) + "; starting with no settings");
  }
}

void SettingsStore::save(Values values) {
  Json json = Json::object();
  for (const auto& [key, value] : values) {
    if (const int* number = std::get_if<int>(&value))
      json[key] = *number;
    else
      json[key] = std::get<std::string>(value);
  }
  ++diskWrites_;
  FileStore::writeAllText(filePath_, json.dump(2) + "\n");
  values_ = std::move(values);
}

int SettingsStore::getInt(std::string_view key, int defaultValue) const {
  auto found = values_.find(key);
  if (found == values_.end()) return defaultValue;
  const int* number = std::get_if<int>(&found->second);
  return number ? *number : defaultValue;
}

std::string SettingsStore::getString(std::string_view key, std::string_view defaultValue) const {
  auto found = values_.find(key);
  if (found == values_.end()) return std::string(defaultValue);
  const std::string* text = std::get_if<std::string>(&found->second);
  return text ? *text : std::string(defaultValue);
}

bool SettingsStore::hasKey(std::string_view key) const {
  return values_.contains(key);
}

void SettingsStore::setInt(std::string_view key, int value) {
  auto found = values_.find(key);
  if (found != values_.end()) {
    const int* number = std::get_if<int>(&found->second);
    // Only the same type and value count as unchanged: with the text "5" stored, setting the
    // integer 5 still writes.
    if (number && *number == value) return;
  }
  requireUtf8(key, "key");
  Values changed = values_;
  changed.insert_or_assign(std::string(key), value);
  save(std::move(changed));
}

void SettingsStore::setString(std::string_view key, std::string_view value) {
  auto found = values_.find(key);
  if (found != values_.end()) {
    const std::string* text = std::get_if<std::string>(&found->second);
    if (text && *text == value) return;
  }
  requireUtf8(key, "key");
  requireUtf8(value, "text");
  Values changed = values_;
  changed.insert_or_assign(std::string(key), std::string(value));
  save(std::move(changed));
}

void SettingsStore::deleteKey(std::string_view key) {
  auto found = values_.find(key);
  if (found == values_.end()) return;
  Values changed = values_;
  // Erased by key because `found` points into values_, not into the copy.
  changed.erase(found->first);
  save(std::move(changed));
}

void SettingsStore::deleteAll() {
  if (values_.empty()) return;
  // The file stays, holding an empty object.
  save(Values{});
}

}  // namespace engine
