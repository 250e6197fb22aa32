#pragma once
// Runs a scenario script on an app session: frames and waits on the virtual clock, settling on
// real servers, the inputs of the camera and the visitor, and the expectations. Stops at the first
// expectation that fails.
//
// Inputs (result, status, press, pose) are handed to the engine for the next frame's events phase,
// as the AR engine and a tap deliver them, and the command runs that one frame.
//
// On a session whose clock is real time (a run with a camera, which sees and recognises in real
// time), the runner paces its frames as a phone's display does, 60 a second on the session's
// frame pacer (AppSession::pacer; a web reply that comes in brings the next frame at once, and
// the pacer's beat stamps the frames' times), and `wait` runs frames until the app's clock has
// moved on. On the virtual clock frames run back to back.
// `await` runs frames until its expectation holds, for at most its limit of real time, on either
// clock.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/scenario_script.h"

namespace host {

class AppSession;
class Narrator;

struct RunOutcome {
  int exitCode = 0;      // 0: every expectation held; 1: one failed or the run could not go on
  std::string failure;   // "line N: expected …, got …"; "" when exitCode is 0
  int expectations = 0;  // expectations that held
};

class ScenarioRunner {
 public:
  // `narrator` may be null (no narration).
  ScenarioRunner(AppSession& session, Narrator* narrator);

  RunOutcome run(const std::vector<ScriptCommand>& commands);

  // Called after every frame of the run and its narration (a window draws and paces there). An
  // exception it throws ends the run as a failed command.
  void onFrame(std::function<void()> afterFrame) { afterFrame_ = std::move(afterFrame); }

 private:
  // One frame, then the narration's look at the screen.
  void frame();
  // nullopt when the command did what it says; else "expected …, got …".
  std::optional<std::string> execute(const ScriptCommand& command);
  std::optional<std::string> wait(double seconds);
  std::optional<std::string> settle(double maxSeconds);
  // Frames until the expectation holds; "waited N s for: expected …, got …" after its limit.
  std::optional<std::string> await(const ScriptCommand& command);
  std::optional<std::string> result(const ScriptCommand& command);
  std::optional<std::string> status(const ScriptCommand& command);
  std::optional<std::string> press(const ScriptCommand& command);
  // The visitor's fingers: reported to the engine's touch input between frames, as a phone
  // reports them; every gesture ends with the frame in which its fingers are lifted.
  std::optional<std::string> touch(const ScriptCommand& command);
  std::optional<std::string> pose(const ScriptCommand& command);
  std::optional<std::string> swipe(const ScriptCommand& command);
  std::optional<std::string> decode(const ScriptCommand& command);
  std::optional<std::string> capture(const ScriptCommand& command);

  AppSession& session_;
  Narrator* narrator_;
  std::function<void()> afterFrame_;
};

}  // namespace host
