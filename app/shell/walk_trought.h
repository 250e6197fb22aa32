#pragma once
// The first-run walkthrough: a three-page picture guide over the screen until the visitor finishes
// or skips it. The marker file "/WT" remembers that it was seen, so it shows only once; the
// options entry `FromOptions` deletes the marker and shows it again.
#include <memory>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace app {

class WalkTrought : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  // --- fields set in the scene, in declaration order ---
  ObjectRef headerCanvas;
  engine::Ref<engine::Canvas> cnv;
  ObjectRef walkTrought;
  std::vector<std::shared_ptr<engine::Sprite>> imagesTuto;  // pages 0, 1 and 2
  engine::Ref<engine::Label> txtBtn;
  engine::Ref<engine::Image> imgTuto;
  int nSect = 0;
  ObjectRef btnNext;  // never hidden by the code
  ObjectRef btnPrev;

  static constexpr const char* kNextText = "Siguiente";
  static constexpr const char* kLastText = "Comenzar";

  void Next();
  void Back();
  void Omitir();
  void FromOptions();

 protected:
  void awake() override;
};

}  // namespace app
