/*
 * Takes a snapshot of a session as one JSON text: the scene's objects, the files in the data
 * folder, a few settings, the device's lists and the log. build() puts together the parts that the
 * helpers return, and write() stores the result. What is absent becomes null, an empty list or a
 * left-out key, so a report can still be made of a session without a scene or with files that
 * cannot be read.
 */
#include "host/run_report.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/shared/storage_layout.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/storage/file_store.h"
#include "host/app_session.h"
#include "host/widget_probe.h"

namespace host {

namespace {

using nlohmann::json;

json sizeJson(const std::optional<PictureSize>& size) {
  if (!size) return nullptr;
  return json::array({size->width, size->height});
}

// UTF-8 without NUL or control characters other than tab, line feed and carriage return.
bool isText(const std::string& bytes) {
  // An empty string passes, so an empty file is reported with an empty text. The lead byte sets
  // how many bytes must follow: for C3 A9 `extra` is 1, A9 has the top bits 10, and `i` moves on
  // by 2.
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t extra = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
    } else {
      return false;
    }
    // A character cut off by the end of the data: a lead byte wanting 2 more with only 1 left
    // gives 2 <= 2 and fails. This also keeps the loop below within the string.
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

json objects(const AppSession& session) {
  json list = json::array();
  const engine::Scene* scene = session.runtime().scene();
  if (!scene) return list;
  scene->forEachObject([&](engine::GameObject& o) {
    json entry = {{"path", o.path()}, {"shown", o.activeSelf()}, {"active", o.activeInHierarchy()}};
    if (auto text = WidgetProbe::labelText(o)) entry["text"] = *text;
    // The key is present for every object with an image and null when there is no sprite size, so
    // "no picture" can be told from "no image widget". The texture follows the same rule.
    if (WidgetProbe::hasImage(o)) entry["sprite"] = sizeJson(WidgetProbe::spriteSize(o));
    if (WidgetProbe::hasRenderer(o)) entry["texture"] = sizeJson(WidgetProbe::textureSize(o));
    list.push_back(std::move(entry));
  });
  return list;
}

json files(AppSession& session) {
  namespace fs = std::filesystem;
  const fs::path root = session.runtime().dataFolder().path();
  std::vector<std::pair<std::string, fs::path>> found;
  std::error_code ec;
  // With the error code passed in, a missing folder gives an empty list instead of an exception.
  // Each increment sets the code anew, so trouble with one entry does not end the walk, but a
  // failed increment does.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = "/";
    name += fs::relative(it->path(), root, ec).generic_string();
    found.emplace_back(std::move(name), it->path());
  }
  // Directory order is unspecified; sorting by name makes reports comparable between runs.
  std::sort(found.begin(), found.end());
  json list = json::array();
  for (const auto& [name, path] : found) {
    const auto size = fs::file_size(path, ec);
    json entry = {{"name", name}, {"size", ec ? 0 : size}};
    // Files above the limit are listed by name and size alone, and so are those whose content is
    // not text. A file whose size cannot be read is listed with size 0.
    if (!ec && size <= RunReport::kTextLimit) {
      try {
        std::string bytes = engine::FileStore::readAllText(path.string());
        if (isText(bytes)) entry["text"] = bytes;
      } catch (const std::exception&) {
        // Gone or unreadable since it was listed: reported without its text.
      }
    }
    list.push_back(std::move(entry));
  }
  return list;
}

json settings(AppSession& session) {
  json out = json::object();
  for (std::string_view key : {app::StorageLayout::kAwTypeKey, app::StorageLayout::kLostModelKey,
                               app::StorageLayout::kLoaderKey}) {
    auto value = WidgetProbe::setting(session.runtime().settings(), key);
    json v = nullptr;
    // An unset key stays in the report as null. std::get throws for anything but a string, so a
    // further kind of value would need its own branch here.
    if (value) {
      if (const int* i = std::get_if<int>(&*value)) {
        v = *i;
      } else {
        v = std::get<std::string>(*value);
      }
    }
    out[std::string(key)] = v;
  }
  return out;
}

json logLines() {
  json list = json::array();
  for (const auto& l : engine::Log::instance().lines())
    list.push_back({{"level", engine::logLevelName(l.level)}, {"message", l.message}});
  return list;
}

}  // namespace

std::string RunReport::build(AppSession& session, int exitCode, const std::string& failure) {
  // Braced pairs that begin with a string become JSON objects. The library keeps keys sorted, so
  // the output follows the alphabet and not the order written here.
  json report = {
      {"scene", {{"index", session.sceneIndex()}, {"name", session.sceneName()}}},
      {"exit", exitCode},
      {"failure", failure.empty() ? json(nullptr) : json(failure)},
      {"frames", session.runtime().frameCount()},
      {"time", session.runtime().time()},
      {"objects", objects(session)},
      {"files", files(session)},
      {"settings", settings(session)},
      {"opened", session.device().openedUrls()},
      {"refused", session.device().refusedUrls()},
      {"played", session.device().playedVideos()},
      {"log", logLines()},
  };
  // Texts that are not UTF-8 (a label set from raw bytes) are written with U+FFFD in their place.
  return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The text is complete before the file is written, so a new report placed in the data folder does
// not list itself.
void RunReport::write(const std::string& path, AppSession& session, int exitCode,
                      const std::string& failure) {
  engine::FileStore::writeAllText(path, build(session, exitCode, failure));
}

}  // namespace host
