#pragma once
// The sections menu: three product-family sections ("Tarvo", "Mirel", "Quenda"), each opened as
// its own panel and marked by its logo in the header; an entry that hides the menu and turns the
// AR engine's image tracker on; and a way back that turns it off and reopens the section the
// visitor came from. Every panel change happens 0.3 s after the control was touched, in a routine
// of its own: a second touch during the wait starts a second routine, and each section routine
// looks only at its own panel.
#include <memory>
#include <string>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/tween.h"

namespace app {

class SectionsEduMenu : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  // --- fields set in the scene, in declaration order ---
  bool ARRecognizeActivated = false;  // read only at creation
  ObjectRef tarvo, mirel, quenda;
  ObjectRef menu, videoPlayer;
  std::string sectionName;  // "Tarvo", "Mirel", "Quenda", "ARCam" or empty
  ObjectRef backGround;
  engine::Ref<engine::Image> Logo;
  std::shared_ptr<engine::Sprite> SpriteSolva, SpriteTarvo, SpriteMirel, SpriteQuenda;
  ObjectRef menuButton, actionsMenuButton, blackBack;
  engine::Ref<engine::Tween> menuTween;

  static constexpr double kPanelDelay = 0.3;
  static constexpr const char* kOpen = "Open";
  static constexpr const char* kClose = "Close";
  static constexpr const char* kArCam = "ARCam";

  void OpenTarvo();
  void OpenMirel();
  void OpenQuenda();
  void CloseTarvo();
  void CloseMirel();
  void CloseQuenda();
  void OpenARCamera();
  void ReturnToMenu();
  void OpenVideo();

 protected:
  void awake() override;

 private:
  struct Section {
    const ObjectRef& panel;
    const char* name;
    const std::shared_ptr<engine::Sprite>& logo;
  };
  Section tarvoSection() const { return {tarvo, "Tarvo", SpriteTarvo}; }
  Section mirelSection() const { return {mirel, "Mirel", SpriteMirel}; }
  Section quendaSection() const { return {quenda, "Quenda", SpriteQuenda}; }

  void startSection(Section section, const char* action);
  engine::Routine SectionRoutine(Section section, std::string action);
  engine::Routine ArEntryRoutine();
  engine::Routine ReturnRoutine();
  void startTracker();
  void stopTracker();
};

}  // namespace app
