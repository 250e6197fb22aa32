/*
 * Judges one expect command of a script against a running session and words the failure. failure()
 * first sends the kinds that need no scene object to their own checks, then looks the object up
 * once and handles the rest, where a missing object is a failure whatever was expected, even
 * "hidden" or "lost". A check returns nullopt when the expectation holds, else a sentence that
 * expectedGot() builds from the wanted and the found state. Nothing is kept between calls, so a
 * command is judged by the state at that moment.
 */
#include "host/expectation_check.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ar/image_tracker.h"
#include "ar/trackable_behaviour.h"
#include "ar/tracking_status.h"
#include "engine/anim/animator.h"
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

// Accepts an optional minus and 1 to 9 digits, which keeps std::stoi in checkSetting within a
// 32-bit int. "-12" and "007" pass; "", "-", "+5", "4.5" and a ten-digit number do not and are
// treated as text.
bool looksLikeInteger(const std::string& value) {
  // A lone "-" keeps i at 0, so the digit loop meets the minus and refuses it.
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
  // With the error code given, a path that cannot be examined counts as not existing instead of
  // throwing.
  const bool exists = std::filesystem::exists(path, ec);
  switch (c.fileState) {
    case ScriptCommand::FileState::Exists:
      // A folder of that name does not satisfy "exists"; `exists` is then true and only words the
      // message.
      if (!engine::FileStore::fileExists(path))
        return expectedGot("file " + name + " to exist", exists ? "a folder" : "no such file");
      return std::nullopt;
    case ScriptCommand::FileState::Absent:
      // Unlike the other two states, this one looks at the bare path, so a folder in the file's
      // place fails it too.
      if (exists) return expectedGot("no file " + name, "one");
      return std::nullopt;
    case ScriptCommand::FileState::HasText: {
      if (!engine::FileStore::fileExists(path))
        return expectedGot("file " + name + " to hold " + quotedForMessage(c.value),
                           "no such file");
      std::string text = engine::FileStore::readAllText(path);
      // The whole content is compared exactly, so a trailing newline in the file counts as a
      // difference.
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
  // The script's spelling picks the type to compare: 42 is wanted as an integer, 4.5 or abc as
  // text.
  const SettingValue want = integer ? SettingValue(std::stoi(c.value)) : SettingValue(c.value);
  // A setting that is not there fails here whatever value was wanted.
  if (value && *value == want) return std::nullopt;
  return expectedGot("setting " + c.object + " = " + WidgetProbe::describe(want),
                     WidgetProbe::describe(value));
}

// The trackable on the object is found (detected, tracked, extended tracked) or lost.
std::optional<std::string> checkFound(const engine::GameObject* o, const ScriptCommand& c) {
  // One check serves both kinds: for "lost" the same test is simply expected to come out false.
  const bool want = c.kind == K::ExpectFound;
  const std::string what = "the target on " + quotedForMessage(c.object) +
                           (want ? " found" : " lost") + " by the camera";
  if (!o) return expectedGot(what, noObject(c.object));
  const auto* trackable = o->getComponent<ar::TrackableBehaviour>();
  // An object without a trackable fails "lost" as well, so a mistyped object name or a wrong
  // object cannot pass as a lost target.
  if (!trackable) return expectedGot(what, "an object without a trackable");
  if (ar::isFound(trackable->status()) != want)
    return expectedGot(what, std::string("its status ") + ar::statusName(trackable->status()));
  return std::nullopt;
}

std::optional<std::string> checkOpened(AppSession& session, const ScriptCommand& c) {
  const auto& urls = session.device().openedUrls();
  // One exact match among the recorded addresses is enough, whatever its place in the list or the
  // number of others; all of them are listed when none matches.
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
  // rfind('/', 0) == 0 asks whether the value starts with a slash and is also valid for an empty
  // value. With data folder /d, "videos/x.avi" and "/videos/x.avi" both become /d/videos/x.avi.
  const std::string inData = data + (c.value.rfind('/', 0) == 0 ? "" : "/") + c.value;
  const auto& played = session.device().playedVideos();
  // The value is compared both as written and under the data folder, since the player may have
  // been given either form.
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
  // Without a tracker, "stopped" fails too: it asks for a tracker that exists and is not active.
  if (!tracker) return expectedGot("the image tracker " + want, "no image tracker");
  if (tracker->isActive() != c.running)
    return expectedGot("the image tracker " + want, tracker->isActive() ? "running" : "stopped");
  return std::nullopt;
}

std::optional<std::string> checkLog(const ScriptCommand& c) {
  const auto& log = engine::Log::instance();
  if (log.contains(c.value)) return std::nullopt;
  std::string got = "no such line among " + std::to_string(log.lines().size());
  // back() needs at least one line, hence the test for an empty log.
  if (!log.lines().empty())
    got += " (the last is " + quotedForMessage(log.lines().back().message) + ")";
  return expectedGot("a log line " + quotedForMessage(c.value), got);
}

std::string formatNumber(double value) {
  char buffer[32];
  // Four significant digits hide float noise in messages: 0.30000001 prints as 0.3, 123.456 as
  // 123.5. The longest results, such as -1.235e+308, fit the buffer easily.
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  // Negative zero would print as "-0", which reads oddly in a message.
  return std::string(buffer) == "-0" ? "0" : buffer;
}

std::string triple(double x, double y, double z) {
  std::string out = "(";
  out += formatNumber(x);
  out += ", ";
  out += formatNumber(y);
  out += ", ";
  out += formatNumber(z);
  out += ")";
  return out;
}

// Angles in degrees are the same when they differ by whole turns.
double angleDifference(double a, double b) {
  // fmod keeps the sign of a - b and leaves a value between -360 and 360, so both corrections
  // below are needed. For 359.995 against 0 the remainder is 359.995, which becomes -0.005 and
  // returns 0.005; for -90 against 270 it is zero.
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}

// Compares x, y and z one by one with an absolute tolerance of 0.01, and reports all three values
// as soon as one is off. With `angles` set, whole turns are ignored, so a rotation of 270 meets a
// wanted -90.
std::optional<std::string> checkTriple(const char* what, const engine::Vec3& got,
                                       const ScriptCommand& c, bool angles) {
  constexpr double kWithin = 0.01;
  const double want[] = {c.numbers[0], c.numbers[1], c.numbers[2]};
  const double have[] = {got.x, got.y, got.z};
  for (int i = 0; i < 3; ++i) {
    const double off = angles ? angleDifference(have[i], want[i]) : std::fabs(have[i] - want[i]);
    // Written as a negated <= so that NaN, which compares false, counts as a failure.
    if (!(off <= kWithin))
      return expectedGot(std::string(what) + " " + triple(want[0], want[1], want[2]) + " on " +
                             quotedForMessage(c.object) + " (within 0.01)",
                         triple(have[0], have[1], have[2]));
  }
  return std::nullopt;
}

// A component's type as a script names it: its class name, with or without the namespace
// (typeName() gives the class name alone).
bool isOfType(const engine::Component& component, const std::string& type) {
  const std::size_t colons = type.rfind("::");
  // Only the part after the last "::" is compared: "ar::TrackableBehaviour" and
  // "TrackableBehaviour" name the same type, and a wrong namespace goes unnoticed.
  return component.typeName() == (colons == std::string::npos ? type : type.substr(colons + 2));
}

std::optional<std::string> checkParam(const engine::GameObject* o, const ScriptCommand& c) {
  const std::string what = "animator parameter " + c.name + " = " + std::to_string(c.count) +
                           " on " + quotedForMessage(c.object);
  if (!o) return expectedGot(what, noObject(c.object));
  const auto* animator = o->getComponent<engine::Animator>();
  if (!animator) return expectedGot(what, "an object without an animator");
  // Asked before the value is read, so a parameter the animator lacks is reported as missing
  // rather than as a number.
  if (!animator->hasParameter(c.name)) return expectedGot(what, "an animator without it");
  const int value = animator->getInteger(c.name);
  if (value != c.count) return expectedGot(what, std::to_string(value));
  return std::nullopt;
}

std::optional<std::string> checkScene(AppSession& session, const ScriptCommand& c) {
  if (session.sceneIndex() == c.count) return std::nullopt;
  return expectedGot(
      "scene " + std::to_string(c.count),
      "scene " + std::to_string(session.sceneIndex()) + " (" + session.sceneName() + ")");
}

std::optional<std::string> checkVibrated(AppSession& session, const ScriptCommand& c) {
  const int got = session.device().vibrations();
  // The count must be exact; more vibrations than expected fail as well.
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
    // Matching and listing share one loop; the list is used only when it runs to the end without a
    // match.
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
      // The remaining kinds are about a scene object and go on to the second switch.
      break;
  }
  const std::string name = quotedForMessage(c.object);
  // May be nullptr; each case below has to test it before use, as do checkParam and checkFound.
  const engine::GameObject* o = session.find(c.object);
  switch (c.kind) {
    case K::ExpectShown:
    case K::ExpectHidden: {
      const bool want = c.kind == K::ExpectShown;
      const std::string what = name + (want ? " shown" : " hidden");
      if (!o) return expectedGot(what, noObject(c.object));
      // This is the object's own switch, not that of its parents: an object switched on under a
      // hidden parent counts as shown.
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
      // "No picture" is an empty optional, so the single comparison below covers both a wanted
      // size and a wanted absence.
      const std::optional<PictureSize> want =
          c.none ? std::nullopt : std::optional<PictureSize>(PictureSize{c.count, c.height});
      const std::string what = "picture " + WidgetProbe::describe(want) + " on " + name;
      if (!o) return expectedGot(what, noObject(c.object));
      // Tested first, because otherwise an object that cannot show a picture at all would satisfy
      // "no picture".
      if (!WidgetProbe::hasImage(*o) && !WidgetProbe::hasRenderer(*o))
        return expectedGot(what, "an object without an image or renderer");
      auto got = WidgetProbe::pictureSize(*o);
      if (got != want) return expectedGot(what, WidgetProbe::describe(got));
      return std::nullopt;
    }
    case K::ExpectScale:
    case K::ExpectRotation: {
      const bool scale = c.kind == K::ExpectScale;
      if (!o) return expectedGot(scale ? "a local scale" : "a local rotation", noObject(c.object));
      return scale ? checkTriple("local scale", o->localScale, c, false)
                   : checkTriple("local rotation", o->localEulerAngles, c, true);
    }
    case K::ExpectChildren: {
      const std::string what = std::to_string(c.count) + " children under " + name;
      if (!o) return expectedGot(what, noObject(c.object));
      // Children already destroyed this frame have left at its end; what is left is counted.
      if (static_cast<int>(o->childCount()) != c.count)
        return expectedGot(what, std::to_string(o->childCount()));
      return std::nullopt;
    }
    case K::ExpectComponent: {
      const std::string what = (c.present ? "a " : "no ") + c.name + " component on " + name;
      if (!o) return expectedGot(what, noObject(c.object));
      bool found = false;
      for (const auto& component : o->components())
        found = found || (!component->isDestroyed() && isOfType(*component, c.name));
      if (found != c.present) return expectedGot(what, found ? "one" : "none");
      return std::nullopt;
    }
    case K::ExpectParam:
      return checkParam(o, c);
    case K::ExpectFound:
    case K::ExpectLost:
      return checkFound(o, c);
    default:
      // A kind that neither switch names is taken as held, so a new expect command needs a case in
      // one of them or it will pass unchecked.
      return std::nullopt;
  }
}

}  // namespace host
