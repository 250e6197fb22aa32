#pragma once
// Where the AR engine sees a target: a pose in the AR camera's space (x right, y up, the camera
// looking down −z; metres and local Euler degrees), applied to the target's object so that it
// shows there through the scene's main camera.
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/vec3.h"

namespace ar {

struct TargetPose {
  engine::Vec3 position;      // metres, camera space
  engine::Vec3 eulerDegrees;  // local Euler angles relative to the camera
};

// The pose of a target straight in front of a camera with vertical field of view `fovYDegrees`
// on `screen`: upright (its y axis up, its z axis toward the camera), its origin on the line
// through the screen's centre, at the distance at which a 1-unit object spans a third of the
// screen's width.
TargetPose defaultTargetPose(float fovYDegrees, engine::ScreenSize screen);

// The default pose for the engine's main camera and screen (a 60° camera when the scene has none).
TargetPose defaultTargetPose(const engine::Engine& engine);

// The vertical field of view of a screen camera that shows what a camera with vertical field of
// view `cameraFovYDegrees` sees in its `pictureWidth`×`pictureHeight` pictures as the screen
// draws them: centred, covering the screen and cut on the side too long for the screen's
// proportions (aspect-fill, as the renderer's camera background). The screen shows the share s
// of the picture's height, so its camera sees 2·atan(tan(fov / 2)·s): a pose taken in the
// camera's space then shows on the screen where the picture shows the logo, for any screen
// shape. The camera's field of view as it is for a picture or screen without pixels.
float screenFieldOfView(float cameraFovYDegrees, int pictureWidth, int pictureHeight,
                        engine::ScreenSize screen);

// Places `target` at `pose` relative to the scene's main camera (relative to the scene's origin
// when there is no main camera), writing its local position and Euler angles.
void applyPose(engine::GameObject& target, const TargetPose& pose);

}  // namespace ar
