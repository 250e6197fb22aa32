#pragma once
// The 3D objects of the AR scanning screen: the main camera on the AR camera's object and the
// model container on the cloud target.
#include "engine/core/game_object.h"

namespace scenes {

// `arCamera` becomes the scene's main camera: at the scene's origin, looking down −z with y up,
// so the AR camera's space is the scene's. `model` (the container the loaded model is cloned
// under, a child of the target) gets the mesh renderer the model loading switches on and off.
void addModelObjects(engine::GameObject& arCamera, engine::GameObject& model);

}  // namespace scenes
