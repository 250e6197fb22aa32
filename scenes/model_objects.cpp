/*
 * Adds rendering components to two existing objects; zeroing the camera's local pose puts it at
 * the scene's origin only if its parents are there too.
 */
#include "scenes/model_objects.h"

#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"

namespace scenes {

void addModelObjects(engine::GameObject& arCamera, engine::GameObject& model) {
  auto& camera = arCamera.addComponent<engine::Camera>();
  camera.isMain = true;
  arCamera.localPosition = {0, 0, 0};
  arCamera.localEulerAngles = {0, 0, 0};
  model.addComponent<engine::MeshRenderer>().meshName = "";
}

}  // namespace scenes
