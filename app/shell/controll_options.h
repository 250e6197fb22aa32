#pragma once
// Opens and closes the settings and questions panels of the sections menu, without conditions.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class ControllOptions : public engine::Component {
 public:
  engine::Ref<engine::GameObject> ajsutes, dudas;

  void OpenAjustes();
  void CloseAjustes();
  void OpenDudas();
  void CloseDudas();
};

}  // namespace app
