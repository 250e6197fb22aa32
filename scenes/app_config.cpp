/*
 * Reads the app's addresses and settings from a JSON object over built-in defaults. load() reads
 * the file and hands its text to parse(), which begins with a default AppConfig and overwrites a
 * field when its key is present; a value of the wrong type throws instead of falling back to the
 * default. load() then puts the file's path before the message. Unknown keys at the top level are
 * ignored, unknown page names are not.
 */
#include "scenes/app_config.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace scenes {

namespace {

// An absent key leaves `into` at its default. A present null is not a text and throws, while an
// empty text is accepted and replaces the default.
void take(const nlohmann::json& j, const char* key, std::string& into) {
  if (!j.contains(key)) return;
  if (!j[key].is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a text");
  into = j[key].get<std::string>();
}

// A vertical field of view: more than 0 and less than 180 degrees.
void takeFieldOfView(const nlohmann::json& j, const char* key, float& into) {
  if (!j.contains(key)) return;
  const nlohmann::json& v = j[key];
  // The type is checked first because get<double>() on a text would throw the JSON library's own
  // exception, which load() does not catch.
  if (!v.is_number() || !(v.get<double>() > 0 && v.get<double>() < 180))
    throw std::runtime_error(std::string("\"") + key +
                             "\" must be a number of degrees above 0 and below 180");
  into = v.get<float>();
}

}  // namespace

AppConfig AppConfig::parse(const std::string& text) {
  // The false turns the parser's exceptions off: a syntax error gives a discarded value, reported
  // below as the std::runtime_error that load() expects.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    throw std::runtime_error("the configuration is not a JSON object");
  AppConfig c;
  take(j, "target_submit", c.targetSubmit);
  take(j, "target_record", c.targetRecord);
  take(j, "barcode_submit", c.barcodeSubmit);
  take(j, "barcode_record", c.barcodeRecord);
  take(j, "button_host", c.buttonHost);
  take(j, "more_info", c.moreInfo);
  take(j, "ca_file", c.caFile);
  take(j, "video", c.video);
  take(j, "recognition", c.recognition);
  takeFieldOfView(j, "camera_fov", c.cameraFov);
  if (j.contains("pages")) {
    if (!j["pages"].is_object()) throw std::runtime_error("\"pages\" must be an object");
    for (auto& [name, value] : j["pages"].items()) {
      if (std::find(std::begin(kPageNames), std::end(kPageNames), name) == std::end(kPageNames))
        throw std::runtime_error("\"pages\" has no page \"" + name +
                                 "\" (the pages: home, privacy, arco, store, office, stand)");
      if (!value.is_string()) throw std::runtime_error("\"pages\".\"" + name + "\" must be a text");
      // The map already holds a default for each of the six pages, so a file that names only
      // "store" changes that one and keeps the other five.
      c.pages[name] = value.get<std::string>();
    }
  }
  return c;
}

const char* const AppConfig::kPageNames[6] = {"home",  "privacy", "arco",
                                              "store", "office",  "stand"};

std::map<std::string, std::string> AppConfig::defaultPages() {
  std::map<std::string, std::string> pages;
  for (const char* name : kPageNames) pages[name] = "http://127.0.0.1:8080";
  return pages;
}

std::string AppConfig::page(const std::string& name) const {
  auto it = pages.find(name);
  return it == pages.end() ? std::string() : it->second;
}

AppConfig AppConfig::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the configuration \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return parse(text.str());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("configuration \"" + path + "\": " + e.what());
  }
}

}  // namespace scenes
