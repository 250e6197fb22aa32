#pragma once
// Drives the engine's frames on its clock (the virtual clock in tests).
#include <chrono>
#include <functional>

#include "engine/core/engine.h"

namespace testsupport {

// Runs `frames` frames.
void runFrames(engine::Engine& engine, int frames);
// Runs frames until `done` holds after a frame, at most `maxFrames`; returns whether it held.
bool runUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames = 600);
// Runs frames back to back until `done` holds or `realLimit` of wall time has passed (for waits
// on real servers); returns whether it held.
bool runUntilReal(engine::Engine& engine, const std::function<bool()>& done,
                  std::chrono::milliseconds realLimit = std::chrono::seconds(20));
// Runs frames until the engine's clock has advanced by at least `seconds`.
void runSeconds(engine::Engine& engine, double seconds);

}  // namespace testsupport
