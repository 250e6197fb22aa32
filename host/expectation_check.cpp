#include "host/expectation_check.h"

#include <filesystem>

#include "ar/image_tracker.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/storage/file_store.h"
#include "host/app_session.h"
#include "host/widget_probe.h"

namespace host {

namespace {

using K = ScriptCommand::Kind;
using engine::quotedForMessage;

std::string noObject(const std::string& path) {
  return "no object " + quotedForMessage(path);
}

bool looksLikeInteger(const std::string& value) {
  std::size_t i = value.size() > 1 && value[0] == '-' ? 1 : 0;
  if (i == value.size() || value.size() - i > 9) return false;
  for (; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return false;
  return true;
}

std::optional<std::string> checkFile(AppSession& session, const ScriptCommand& c) {
  // A leading "/" is written as the app writes its names (data path + "/JsonData").
  const std::string path =
      session.runtime().dataFolder().path() + (c.object.front() == '/' ? "" : "/") + c.object;
  const std::string name = quotedForMessage(c.object);
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  switch (c.fileState) {
    case ScriptCommand::FileState::Exists:
      if (!engine::FileStore::fileExists(path))
        return expectedGot("file " + name + " to exist", exists ? "a folder" : "no such file");
      return std::nullopt;
    case ScriptCommand::FileState::Absent:
      if (exists) return expectedGot("no file " + name, "one");
      return std::nullopt;
    case ScriptCommand::FileState::HasText: {
      if (!engine::FileStore::fileExists(path))
        return expectedGot("file " + name + " to hold " + quotedForMessage(c.value),
                           "no such file");
      std::string text = engine::FileStore::readAllText(path);
      if (text != c.value)
        return expectedGot("file " + name + " to hold " + quotedForMessage(c.value),
                           quotedForMessage(text));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> checkSetting(AppSession& session, const ScriptCommand& c) {
  auto value = WidgetProbe::setting(session.runtime().settings(), c.object);
  const bool integer = looksLikeInteger(c.value);
  const SettingValue want = integer ? SettingValue(std::stoi(c.value)) : SettingValue(c.value);
  if (value && *value == want) return std::nullopt;
  return expectedGot("setting " + c.object + " = " + WidgetProbe::describe(want),
                     WidgetProbe::describe(value));
}

std::optional<std::string> checkOpened(AppSession& session, const ScriptCommand& c) {
  const auto& urls = session.device().openedUrls();
  for (const auto& url : urls)
    if (url == c.value) return std::nullopt;
  std::string got;
  for (const auto& url : urls) got += (got.empty() ? "" : ", ") + quotedForMessage(url);
  return expectedGot("the browser to open " + quotedForMessage(c.value),
                     got.empty() ? "no address opened" : "only " + got);
}

// PATH as the player was given it, or relative to the data folder ("videos/x.avi").
std::optional<std::string> checkPlaying(AppSession& session, const ScriptCommand& c) {
  const std::string data = session.runtime().dataFolder().path();
  const std::string inData = data + (c.value.rfind('/', 0) == 0 ? "" : "/") + c.value;
  const auto& played = session.device().playedVideos();
  for (const auto& path : played)
    if (path == c.value || path == inData) return std::nullopt;
  std::string got;
  for (const auto& path : played) got += (got.empty() ? "" : ", ") + quotedForMessage(path);
  return expectedGot("the video player to play " + quotedForMessage(c.value),
                     got.empty() ? "no video played" : "only " + got);
}

std::optional<std::string> checkTracker(AppSession& session, const ScriptCommand& c) {
  const std::string want = c.running ? "running" : "stopped";
  const ar::ImageTracker* tracker = session.arEngine().imageTracker();
  if (!tracker) return expectedGot("the image tracker " + want, "no image tracker");
  if (tracker->isActive() != c.running)
    return expectedGot("the image tracker " + want, tracker->isActive() ? "running" : "stopped");
  return std::nullopt;
}

std::optional<std::string> checkLog(const ScriptCommand& c) {
  const auto& log = engine::Log::instance();
  if (log.contains(c.value)) return std::nullopt;
  std::string got = "no such line among " + std::to_string(log.lines().size());
  if (!log.lines().empty())
    got += " (the last is " + quotedForMessage(log.lines().back().message) + ")";
  return expectedGot("a log line " + quotedForMessage(c.value), got);
}

std::optional<std::string> checkScene(AppSession& session, const ScriptCommand& c) {
  if (session.sceneIndex() == c.count) return std::nullopt;
  return expectedGot(
      "scene " + std::to_string(c.count),
      "scene " + std::to_string(session.sceneIndex()) + " (" + session.sceneName() + ")");
}

std::optional<std::string> checkVibrated(AppSession& session, const ScriptCommand& c) {
  const int got = session.device().vibrations();
  if (got == c.count) return std::nullopt;
  return expectedGot(std::to_string(c.count) + " vibration(s)", std::to_string(got));
}

// PATH is the shared file's full path, or its name relative to the data folder as `expect file`
// takes it.
std::optional<std::string> checkShared(AppSession& session, const ScriptCommand& c) {
  const std::string& data = session.runtime().dataFolder().path();
  const std::string inData = data + (c.value.rfind('/', 0) == 0 ? "" : "/") + c.value;
  std::string got;
  for (const auto& share : session.device().shares()) {
    if (share.path == c.value || share.path == inData) return std::nullopt;
    got += (got.empty() ? "" : ", ") + quotedForMessage(share.path);
  }
  return expectedGot("a share of " + quotedForMessage(c.value),
                     got.empty() ? "no share" : "only " + got);
}

}  // namespace

std::string expectedGot(const std::string& what, const std::string& got) {
  return "expected " + what + ", got " + got;
}

std::optional<std::string> ExpectationCheck::failure(AppSession& session, const ScriptCommand& c) {
  switch (c.kind) {
    case K::ExpectFile:
      return checkFile(session, c);
    case K::ExpectSetting:
      return checkSetting(session, c);
    case K::ExpectOpened:
      return checkOpened(session, c);
    case K::ExpectLog:
      return checkLog(c);
    case K::ExpectScene:
      return checkScene(session, c);
    case K::ExpectVibrated:
      return checkVibrated(session, c);
    case K::ExpectShared:
      return checkShared(session, c);
    case K::ExpectPlaying:
      return checkPlaying(session, c);
    case K::ExpectTracker:
      return checkTracker(session, c);
    default:
      break;
  }
  const std::string name = quotedForMessage(c.object);
  const engine::GameObject* o = session.find(c.object);
  switch (c.kind) {
    case K::ExpectShown:
    case K::ExpectHidden: {
      const bool want = c.kind == K::ExpectShown;
      const std::string what = name + (want ? " shown" : " hidden");
      if (!o) return expectedGot(what, noObject(c.object));
      if (o->activeSelf() != want) return expectedGot(what, o->activeSelf() ? "shown" : "hidden");
      return std::nullopt;
    }
    case K::ExpectText: {
      const std::string what = "text " + quotedForMessage(c.value) + " on " + name;
      if (!o) return expectedGot(what, noObject(c.object));
      auto text = WidgetProbe::labelText(*o);
      if (!text) return expectedGot(what, "an object without a label");
      if (*text != c.value) return expectedGot(what, quotedForMessage(*text));
      return std::nullopt;
    }
    case K::ExpectSprite: {
      const std::optional<PictureSize> want =
          c.none ? std::nullopt : std::optional<PictureSize>(PictureSize{c.count, c.height});
      const std::string what = "picture " + WidgetProbe::describe(want) + " on " + name;
      if (!o) return expectedGot(what, noObject(c.object));
      if (!WidgetProbe::hasImage(*o) && !WidgetProbe::hasRenderer(*o))
        return expectedGot(what, "an object without an image or renderer");
      auto got = WidgetProbe::pictureSize(*o);
      if (got != want) return expectedGot(what, WidgetProbe::describe(got));
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace host
