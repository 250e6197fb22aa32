/*
 * Carries out parsed script commands on an app session and stops at the first one that reports a
 * failure or throws. A handler hands its input to the session first and then calls frame(), so the
 * app has taken a step on it before the next command begins. Success and failure travel as an
 * optional text: nullopt means done, and run() puts the line number in front of anything else.
 * Expectations go to ExpectationCheck, at once for a plain one and again after each frame for an
 * awaited one. The narrator may be null, so each use of it sits behind a test.
 */
#include "host/scenario_runner.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "ar/trackable_behaviour.h"
#include "ar/tracking_status.h"
#include "engine/assets/image_encoding.h"
#include "engine/core/failures.h"
#include "engine/core/game_object.h"
#include "engine/storage/file_store.h"
#include "engine/ui/button.h"
#include "host/app_session.h"
#include "host/expectation_check.h"
#include "host/narrator.h"

namespace host {

namespace {

using K = ScriptCommand::Kind;
using engine::quotedForMessage;

std::string formatNumber(double value) {
  std::string s = std::to_string(value);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string point(double x, double y) {
  std::string out = "(";
  out += formatNumber(x);
  out += ", ";
  out += formatNumber(y);
  out += ")";
  return out;
}

// Drag and pinch interpolate in double and come down to float here, as the last step.
engine::Vec2 at(double x, double y) {
  return {static_cast<float>(x), static_cast<float>(y)};
}

std::string formatSeconds(double seconds) {
  std::string s = std::to_string(seconds);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// Neither the session nor the narrator is owned; both must outlive the runner.
ScenarioRunner::ScenarioRunner(AppSession& session, Narrator* narrator)
    : session_(session), narrator_(narrator) {}

// The handlers advance the app through this method alone, so pacing, narration and the hook apply
// to every command alike. The pacer waits before the frame, and the narrator looks after it but
// before the hook. Without a pacer the frames run back to back. An exception from any of these
// steps goes up to run().
void ScenarioRunner::frame() {
  if (engine::FramePacer* pacer = session_.pacer()) pacer->waitForNextFrame();
  session_.runtime().frame();
  if (narrator_) narrator_->observe();
  if (afterFrame_) afterFrame_();
}

// An empty list gives exit code 0 with no expectations. After a failure the outcome still holds
// the number of expectations that held before it.
RunOutcome ScenarioRunner::run(const std::vector<ScriptCommand>& commands) {
  RunOutcome outcome;
  if (narrator_) narrator_->observe();
  for (const ScriptCommand& command : commands) {
    std::optional<std::string> failure;
    try {
      failure = execute(command);
    } catch (const std::exception& e) {
      failure = expectedGot("the command to run", "an error: " + std::string(e.what()));
    }
    if (failure) {
      outcome.exitCode = 1;
      outcome.failure = "line " + std::to_string(command.line) + ": " + *failure;
      return outcome;
    }
    if (command.isExpect()) ++outcome.expectations;
  }
  return outcome;
}

std::optional<std::string> ScenarioRunner::execute(const ScriptCommand& c) {
  // Must come before the switch: an awaited command carries the kind of its expectation, and the
  // default case would check it just once.
  if (c.awaited) return await(c);
  switch (c.kind) {
    case K::Frames:
      for (int i = 0; i < c.count; ++i) frame();
      return std::nullopt;
    case K::Wait:
      return wait(c.seconds);
    case K::Settle:
      return settle(c.seconds);
    case K::Result:
      return result(c);
    case K::Status:
      return status(c);
    case K::Press:
      return press(c);
    case K::Touch:
    case K::Hold:
    case K::Drag:
    case K::Pinch:
      return touch(c);
    case K::Pose:
      return pose(c);
    case K::Swipe:
      return swipe(c);
    case K::Say:
      if (narrator_) narrator_->say(c.value);
      return std::nullopt;
    case K::Decode:
      return decode(c);
    case K::Capture:
      return capture(c);
    default:
      // Kinds without a case of their own are expectations, checked against the present state with
      // no frame run.
      return ExpectationCheck::failure(session_, c);
  }
}

std::optional<std::string> ScenarioRunner::wait(double seconds) {
  if (session_.realTime()) {
    // Frames until the app's clock, real time, has moved on by the given time.
    const double until = session_.runtime().time() + seconds;
    while (session_.runtime().time() < until - 1e-9) frame();
    return std::nullopt;
  }
  // The frames that move the virtual clock on by at least the given time.
  const auto frames = static_cast<long long>(std::ceil(seconds / session_.step() - 1e-9));
  // With a step of 0.02 a wait of 0.05 gives 2.5, rounded up to 3 frames; a wait of 0 runs none.
  // The 1e-9 taken off keeps rounding noise from adding a frame: 3.0000000001 still gives 3.
  for (long long i = 0; i < frames; ++i) frame();
  return std::nullopt;
}

// The first check comes before any frame, so an expectation that already holds costs none. After
// that the order is limit, frame, check: the outcome of the last frame always counts, even if that
// frame ran past the limit.
std::optional<std::string> ScenarioRunner::await(const ScriptCommand& c) {
  // The limit is measured on the steady clock, not the app's, because virtual time can run far
  // ahead of the real time that a server needs to answer.
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(c.seconds);
  std::optional<std::string> failure = ExpectationCheck::failure(session_, c);
  while (failure) {
    if (std::chrono::steady_clock::now() - start > limit)
      return "waited " + formatSeconds(c.seconds) + " s for: " + *failure;
    frame();
    failure = ExpectationCheck::failure(session_, c);
  }
  if (narrator_) {
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", took);
    narrator_->note(c.awaitedWhat + " after " + text + " s");
  }
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::settle(double maxSeconds) {
  auto& runtime = session_.runtime();
  const auto start = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(maxSeconds);
  // Both conditions must clear: no web request in flight and no routine waiting on a pending
  // operation. Frames keep running meanwhile, since the app moves on only through them.
  while (runtime.web().inFlight() > 0 || runtime.scheduler().anyWaitingOnPending()) {
    if (std::chrono::steady_clock::now() - start > limit) {
      // Read again at the time of the timeout, to name the cause: a count of 0 means that a
      // waiting routine kept the loop going.
      const std::size_t requests = runtime.web().inFlight();
      return expectedGot("the app to settle within " + formatSeconds(maxSeconds) + " s",
                         requests > 0 ? std::to_string(requests) + " web request(s) still running"
                                      : std::string("a routine still waiting on an operation"));
    }
    frame();
  }
  // One more frame after the wait, so that the app can act on what has just finished. It runs even
  // when nothing was pending.
  frame();
  return std::nullopt;
}

// Reads the command's general fields as parseLine filled them: object is the target's id, name its
// name, count the rating and value the metadata.
std::optional<std::string> ScenarioRunner::result(const ScriptCommand& c) {
  if (narrator_) {
    narrator_->input("the camera recognises " + c.name);
    std::string why;
    // Asked only for the narration. The result is pushed whatever the answer, and the command
    // succeeds even if the result is dropped.
    if (!session_.arEngine().recognitionRunning(&why))
      narrator_->note("recognition is not running, the result is dropped: " + why);
  }
  ar::SearchResult result;
  result.targetName = c.name;
  result.uniqueTargetId = c.object;
  // hasMeta decides, not the text, so an empty "meta=" still sets the metadata.
  if (c.hasMeta) result.metadata = c.value;
  result.trackingRating = c.count;
  result.nativeHandle = "script line " + std::to_string(c.line);
  session_.backend().pushSearchResult(std::move(result));
  frame();
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::decode(const ScriptCommand& c) {
  if (narrator_) {
    narrator_->input("the camera reads a code: " + quotedForMessage(c.value));
    std::string why;
    if (!session_.codeReader().takesTexts(&why))
      narrator_->note("the code decoder takes no text now, it is dropped: " + why);
  }
  // Pushed even when the reader takes no text at the moment; that case is narrated and is not a
  // failure.
  session_.decoderBackend().pushText(c.value);
  frame();
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::status(const ScriptCommand& c) {
  const std::string name = quotedForMessage(c.object);
  const engine::GameObject* o = session_.find(c.object);
  if (!o) return expectedGot("a trackable on " + name, "no object " + name);
  if (!o->getComponent<ar::TrackableBehaviour>())
    return expectedGot("a trackable on " + name, "an object without one");
  // The status is dereferenced below without a test. This rests on parseLine, which lets only five
  // names through, so a name added there must also be known to ar::parseTrackingStatus.
  const auto status = ar::parseTrackingStatus(c.name);
  if (narrator_)
    narrator_->input(
        "the camera: " + c.object + " " + c.name +
        (ar::isFound(*status) ? " (the logo is in view)" : " (the logo is out of view)"));
  session_.backend().setStatus(c.object, *status);
  frame();
  return std::nullopt;
}

// Checks from the outside in, object, button, operation, visibility, then canPress(), so the
// failure names the first obstacle. All of this happens before the tap is posted; a refused press
// runs no frame.
std::optional<std::string> ScenarioRunner::press(const ScriptCommand& c) {
  const std::string name = quotedForMessage(c.object);
  const std::string what = "a button on " + name + " that can be pressed";
  engine::GameObject* o = session_.find(c.object);
  if (!o) return expectedGot(what, "no object " + name);
  auto* button = o->getComponent<engine::Button>();
  if (!button) return expectedGot(what, "an object without a button");
  if (!button->hasOperation()) return expectedGot(what, "a button with no operation bound");
  if (!o->activeInHierarchy()) return expectedGot(what, "a button that is not on screen (hidden)");
  if (!button->canPress())
    return expectedGot(what, "a button that is disabled or not interactable");
  if (narrator_) narrator_->input("tap " + c.object);
  // The tap reaches the button in the events phase of the next frame; it is looked up again there
  // in case the frame's updates changed the scene.
  bool reached = false;
  const std::string path = c.object;
  // The path is captured by value, but reached by reference: the posted tap has to run inside the
  // frame() below, while this local still exists.
  session_.runtime().post(
      [this, path, &reached] {
        if (engine::GameObject* target = session_.find(path))
          if (auto* b = target->getComponent<engine::Button>()) reached = b->press();
      },
      "press " + c.object);
  frame();
  // Still false when the object or its button has gone by then, or when press() itself refused.
  if (!reached)
    return expectedGot(what, "a button that could no longer be pressed when the tap arrived");
  return std::nullopt;
}

// The screen as it is after the last frame, as a PNG file (replaced whole).
std::optional<std::string> ScenarioRunner::capture(const ScriptCommand& c) {
  // This command calls no frame(), so the picture shows the state the previous commands left.
  const std::shared_ptr<engine::Texture> picture = session_.drawScreen();
  if (!picture)
    return expectedGot("a picture of the screen",
                       "no OpenGL: " + session_.screenUnavailableReason());
  try {
    engine::FileStore::writeAllBytes(c.value, engine::encodePng(*picture));
  } catch (const engine::IoError& e) {
    // Only an engine::IoError gets this message; other exceptions go up to run() and are reported
    // there.
    return expectedGot("the capture " + engine::quotedForMessage(c.value) + " written", e.what());
  }
  if (narrator_)
    narrator_->note("screen captured to " + c.value + " (" + std::to_string(picture->width()) +
                    "×" + std::to_string(picture->height()) + ")");
  return std::nullopt;
}

}  // namespace host

namespace host {

// Each case puts finger 0 down and moves it; the shared end lifts it and runs the closing frame.
// With FRAMES = N a hold therefore takes N + 1 frames, a drag or pinch N + 2, and a touch takes 2.
// The indexes into n rely on the parser having stored two numbers for touch and hold and four for
// drag and pinch.
std::optional<std::string> ScenarioRunner::touch(const ScriptCommand& c) {
  engine::TouchInput& input = session_.runtime().touchInput();
  const std::vector<double>& n = c.numbers;
  switch (c.kind) {
    case K::Touch:
      if (narrator_) narrator_->input("touch the screen at " + point(n[0], n[1]));
      input.fingerDown(0, at(n[0], n[1]));
      frame();
      break;
    case K::Hold:
      if (narrator_)
        narrator_->input("hold a finger at " + point(n[0], n[1]) + " for " +
                         std::to_string(c.count) + " frames");
      input.fingerDown(0, at(n[0], n[1]));
      for (int i = 0; i < c.count; ++i) frame();
      break;
    case K::Drag: {
      if (narrator_)
        narrator_->input("drag one finger from " + point(n[0], n[1]) + " to " + point(n[2], n[3]) +
                         " over " + std::to_string(c.count) + " frames");
      input.fingerDown(0, at(n[0], n[1]));
      frame();
      for (int i = 1; i <= c.count; ++i) {
        // Starts at 1/count, because the frame above has already shown the start point, and ends
        // at 1. A drag from x = 0 to 100 over 4 frames moves to 25, 50, 75 and 100. The parser
        // refuses a count below 1, which keeps this from dividing by zero.
        const double f = static_cast<double>(i) / c.count;
        input.fingerMove(0, at(n[0] + (n[2] - n[0]) * f, n[1] + (n[3] - n[1]) * f));
        frame();
      }
      break;
    }
    case K::Pinch: {
      if (narrator_)
        narrator_->input("pinch two fingers around " + point(n[0], n[1]) + " from " +
                         formatNumber(n[2]) + " to " + formatNumber(n[3]) + " pixels apart over " +
                         std::to_string(c.count) + " frames");
      // The fingers sit on a horizontal line through the centre, half the distance each side.
      auto place = [&](double distance, bool down) {
        // Around x = 500 a distance of 200 puts the fingers at 400 and 600.
        const engine::Vec2 left = at(n[0] - distance / 2, n[1]);
        const engine::Vec2 right = at(n[0] + distance / 2, n[1]);
        if (down) {
          input.fingerDown(0, left);
          input.fingerDown(1, right);
        } else {
          input.fingerMove(0, left);
          input.fingerMove(1, right);
        }
      };
      place(n[2], true);
      frame();
      for (int i = 1; i <= c.count; ++i) {
        // The distance changes in equal steps: from 100 to 200 over 4 frames it is 125, 150, 175
        // and 200.
        place(n[2] + (n[3] - n[2]) * static_cast<double>(i) / c.count, false);
        frame();
      }
      // Only the second finger is lifted here. The first follows in the shared end with no frame
      // between, so both go up for the same frame.
      input.fingerUp(1);
      break;
    }
    default:
      // Leaves before the shared end, as no finger was put down.
      return std::nullopt;
  }
  input.fingerUp(0);
  frame();
  // Told after the closing frame, so the narrator has already observed the screen with the fingers
  // lifted.
  if (narrator_) narrator_->gestureEnded();
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::pose(const ScriptCommand& c) {
  const std::string name = quotedForMessage(c.object);
  // Any object that can be found will do; unlike status(), this does not ask for a trackable.
  if (!session_.find(c.object)) return expectedGot("an object " + name + " to place", "none");
  const std::vector<double>& n = c.numbers;
  auto f = [](double v) { return static_cast<float>(v); };
  if (narrator_)
    narrator_->input("the camera sees " + c.object + " at (" + formatNumber(n[0]) + ", " +
                     formatNumber(n[1]) + ", " + formatNumber(n[2]) + ") m, turned (" +
                     formatNumber(n[3]) + "°, " + formatNumber(n[4]) + "°, " + formatNumber(n[5]) +
                     "°)");
  // The first three numbers are the position in metres, the last three the rotation in degrees.
  // Set before the frame so that this frame can already use it.
  session_.backend().setPose(
      c.object, ar::TargetPose{{f(n[0]), f(n[1]), f(n[2])}, {f(n[3]), f(n[4]), f(n[5])}});
  frame();
  return std::nullopt;
}

std::optional<std::string> ScenarioRunner::swipe(const ScriptCommand& c) {
  // The primary pointer goes down in the middle of the screen, moves by (DX, DY) pixels (y
  // upward) and goes up: one frame each.
  if (narrator_) narrator_->input("swipe " + std::to_string(c.dx) + " " + std::to_string(c.dy));
  auto& runtime = session_.runtime();
  const engine::ScreenSize screen = runtime.screen();
  // Dividing by 2.0f keeps the half pixel of an odd size: a width of 1081 gives 540.5.
  const engine::Vec2 from{screen.width / 2.0f, screen.height / 2.0f};
  auto& touches = runtime.touchInput();
  touches.fingerDown(0, from);
  frame();
  // On a screen of 1080 by 1920 a swipe of -300 0 goes from (540, 960) to (240, 960). The end
  // point is not held to the screen's edges.
  touches.fingerMove(0, {from.x + static_cast<float>(c.dx), from.y + static_cast<float>(c.dy)});
  frame();
  touches.fingerUp(0);
  frame();
  return std::nullopt;
}

}  // namespace host
