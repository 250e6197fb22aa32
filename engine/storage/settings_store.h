#pragma once
// Integer and text values by key, kept in one file and loaded when the store is made.
//
// A key holds one value at a time: setting it with the other type replaces it. A key that holds no
// value (or a value of the other type) reads as the default: 0, the empty text, or the one given.
// Every call that changes something rewrites the file atomically; a call that changes nothing
// writes nothing, so wiping an empty store every frame costs no disk write. When a write fails the
// call throws IoError and the store keeps its previous values, as the file does.
//
// A file that cannot be read or is not a settings file is logged as an error and moved aside to
// "<file>.corrupt"; the store then starts empty.
//
// The file is JSON: one object whose members are the keys, with integer or text values. Keys and
// texts must therefore be valid UTF-8; others are refused with std::invalid_argument.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class SettingsStore {
 public:
  explicit SettingsStore(std::string filePath);

  int getInt(std::string_view key, int defaultValue = 0) const;
  std::string getString(std::string_view key, std::string_view defaultValue = "") const;
  bool hasKey(std::string_view key) const;

  void setInt(std::string_view key, int value);
  void setString(std::string_view key, std::string_view value);
  void deleteKey(std::string_view key);
  void deleteAll();

  const std::string& filePath() const { return filePath_; }
  // How many times the store has written its file since it was made.
  std::size_t diskWrites() const { return diskWrites_; }

 private:
  using Value = std::variant<int, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;

  void load();
  void setAside(const std::string& reason);
  void save(Values values);

  std::string filePath_;
  Values values_;
  std::size_t diskWrites_ = 0;
};

}  // namespace engine
