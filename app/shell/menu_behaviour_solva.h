#pragma once
// Opens and closes the manual, questions, settings and terms panels of the sections menu. Panels
// the scene did not set are skipped; the terms panel changes 0.3 s after the touch.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"

namespace app {

class MenuBehaviourSolva : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  ObjectRef manual, dudas, ajustes, terminos;

  void OpenManual();
  void CloseManual();
  void OpenDudas();
  void CloseDudas();
  void OpenAjustes();
  void CloseAjustes();
  void OpenTerminos();
  void CloseTerminos();

 private:
  engine::Routine TermsRoutine(std::string action);
};

}  // namespace app
