/*
 * Adds the menu and the first-run walkthrough to an AR screen that is already in the scene.
 * Objects are created first, presses are bound to operations, and then the objects' addresses go
 * into the fields of MenuManager and WalkTrought. Handlers reach those components, or the scanner
 * and the AR behaviour found in the scene, through captured references and pointers, so the
 * components must stay in place while the buttons exist. Other parts of the screen are found by
 * name, so the screen and, where wanted, the scanner have to be added before the menu.
 */
#include "scenes/menu_objects.h"

#include <vector>

#include "app/ar/ar_engine_behaviour.h"
#include "app/media/check_info_downloaded.h"
#include "app/media/qr_decode_test.h"
#include "app/shell/menu_manager.h"
#include "app/shell/move_wt.h"
#include "app/shell/walk_trought.h"
#include "ar/ar_camera.h"
#include "codes/device_camera_controller.h"
#include "engine/ui/canvas.h"
#include "scenes/scene_widgets.h"

namespace scenes {

using engine::GameObject;
using engine::Scene;

namespace {

// The search covers the whole scene, so an object that is found keeps its own parent and
// visibility; `parent` and `shown` count only when a new one is made.
GameObject& existingOrNew(Scene& s, const char* name, GameObject* parent, bool shown) {
  if (GameObject* o = s.findIncludingHidden(name)) return *o;
  return object(s, name, parent, shown);
}

// The lookups of Canvas, BG, ContentManager and ARCamera are dereferenced at once, so those
// objects must exist before the call. The scanner and the article card are optional: bindings that
// need them are left out when their lookup gives null.
void addMenuLayer(Scene& s, const AppConfig& config) {
  GameObject& screen = *s.findIncludingHidden("Canvas");
  GameObject& layer = object(s, "MenuLayer", &screen);
  auto& menu = layer.addComponent<app::MenuManager>();
  // Turns a ComponentsUI member function into a press handler. The handler copies `operation`, a
  // parameter that ends with this call, but refers to `menu`, which lives on in the scene.
  auto press = [&menu](void (app::ComponentsUI::*operation)()) {
    return [&menu, operation] { (menu.*operation)(); };
  };
  using UI = app::ComponentsUI;

  // The header: the marks of the three modes, the code modes' title and the menu button.
  GameObject& header = canvasObject(s, "headerCanvas", 5);
  GameObject& arLogo = image(s, "arLogo", &header).gameObject();
  GameObject& qrLogo = image(s, "qrLogo", &header).gameObject();
  GameObject& bcLogo = image(s, "bcLogo", &header).gameObject();
  auto& txtTitle = label(s, "txtTitle", &header);
  GameObject& btnMenu = button(s, "OpenMenu", &header, press(&UI::OpenMenu), true, "btnMenu");

  // The menu panel.
  GameObject& menuContent = object(s, "menuContent", &layer, false);
  button(s, "CloseMenu", &menuContent, press(&UI::CloseMenu));
  button(s, "GoToInstructions", &menuContent, press(&UI::GoToInstructions));
  button(s, "GoToSettings", &menuContent, press(&UI::GoToSettings));
  button(s, "GoToQuestions", &menuContent, press(&UI::GoToQuestions));
  button(s, "OpenMiPerfil", &menuContent, press(&UI::OpenMiPerfil));
  // Choosing a scan mode also closes the menu panel (a second operation on the same control).
  for (auto [name, operation] :
       {std::pair{"GoToScan", &UI::GoToScan}, std::pair{"GoToScanAR", &UI::GoToScanAR},
        std::pair{"GoToScanQR", &UI::GoToScanQR}, std::pair{"GoToScanCB", &UI::GoToScanCB}}) {
    // The button comes back as its object, so a second operation can be bound to the Button
    // component. The bindings further down find these objects by name under menuContent and
    // dereference the result, so this loop has to run before them.
    GameObject& mode = button(s, name, &menuContent, press(operation));
    mode.getComponent<engine::Button>()->bind("CloseMenu", press(&UI::CloseMenu));
  }
  // A code mode's button also sets the scanner's prompt from the marker file it has just
  // written, so the barcode mode does not ask for a QR code.
  if (GameObject* qrScanner = s.findIncludingHidden("qrScanner"))
    if (auto* scanner = qrScanner->getComponent<app::QRDecodeTest>())
      for (const char* name : {"GoToScanQR", "GoToScanCB"})
        menuContent.find(name)->getComponent<engine::Button>()->bind(
            "ChangeScan", [scanner] { scanner->ChangeScan(); });
  // The article card of a barcode is not the QR mode's: choosing QR mode puts it away.
  if (GameObject* card = s.findIncludingHidden("ContentProduct"))
    menuContent.find("GoToScanQR")
        ->getComponent<engine::Button>()
        ->bind("hideContentProduct", [card] { card->setActive(false); });
  // The AR view's waiting indicators would show through the scanner's window while the AR
  // camera is off: a code mode's button puts them away (AR scanning loads the screen afresh).
  std::vector<GameObject*> arIndicators;
  // The paths matter: the article card has a logoLoader of its own, which a search by bare name
  // could return instead.
  for (const char* path : {"Canvas/loaderWaiting", "Canvas/loaderClickWait",
                           "Canvas/LoaderTargetMarkless", "Canvas/logoLoader"})
    if (GameObject* indicator = s.findIncludingHidden(path)) arIndicators.push_back(indicator);
  // The handler keeps its own copy of the list, since arIndicators ends with this function.
  // Indicators the scene lacks were skipped above, so the loop inside meets no null.
  for (const char* name : {"GoToScanQR", "GoToScanCB"})
    menuContent.find(name)->getComponent<engine::Button>()->bind(
        "hideArIndicators", [arIndicators] {
          for (GameObject* indicator : arIndicators) indicator->setActive(false);
        });
  button(s, "GoToWeb", &menuContent, press(&UI::GoToWeb));
  button(s, "GoToRegistro", &menuContent, press(&UI::GoToRegistro));
  button(s, "GoToEscriotrio", &menuContent, press(&UI::GoToEscriotrio));
  button(s, "GoToActivarStand", &menuContent, press(&UI::GoToActivarStand));

  // The instructions pager.
  GameObject& instructions = object(s, "instructions", &layer, false);
  auto& instrImage = image(s, "instrImage", &instructions);
  auto& imgSection = image(s, "imgSection", &instructions);
  auto& txtInstructions =
      label(s, "txtInstructions", &instructions, app::MenuManager::kInstructionTexts[0]);
  GameObject& btnNext = button(
      s, "NextInstruction", &instructions, [&menu] { menu.NextInstruction(); }, true, "btnNext");
  GameObject& btnPrev = button(
      s, "PrevInstruction", &instructions, [&menu] { menu.PrevInstruction(); }, true, "btnPrev");
  // CloseInstructions has two controls: this one, which the menu holds as btnEmpezar, and the
  // next, which no field holds.
  GameObject& btnEmpezar = button(s, "CloseInstructions", &instructions,
                                  press(&UI::CloseInstructions), true, "btnEmpezar");
  button(s, "CloseInstructions", &instructions, press(&UI::CloseInstructions));

  // Settings with terms and conditions, cache clearing and the walkthrough again.
  GameObject& settings = object(s, "settings", &layer, false);
  button(s, "OpenTermsAndConditions", &settings, press(&UI::OpenTermsAndConditions));
  button(s, "OpenUrlTermCond", &settings, press(&UI::OpenUrlTermCond));
  button(s, "OpenARCO", &settings, press(&UI::OpenARCO));
  button(s, "ClearCache", &settings, press(&UI::ClearCache));
  button(s, "CloseSettings", &settings, press(&UI::CloseSettings));
  GameObject& terms = object(s, "terminosYCondiciones", &settings, false);
  label(s, "txtTerminos", &terms, "Términos y condiciones de uso de la aplicación de la feria.");
  button(s, "CloseTermCond", &terms, press(&UI::CloseTermCond));

  GameObject& questions = object(s, "questions", &layer, false);
  label(s, "txtQuestions", &questions, "Preguntas frecuentes");
  button(s, "CloseQuestions", &questions, press(&UI::CloseQuestions));
  GameObject& miPerfil = object(s, "miPerfil", &layer, false);
  label(s, "txtPerfil", &miPerfil, "Mi perfil");
  button(s, "CloseMiperfil", &miPerfil, press(&UI::CloseMiperfil));

  GameObject& borrarCache = object(s, "borrarCache", &layer, false);
  auto& txtCache = label(s, "txtCache", &borrarCache, UI::kClearingText);

  GameObject& loaderAnim = image(s, "loaderAnim", &layer, false).gameObject();
  auto& txtLoader = label(s, "txtLoader", &loaderAnim);

  // The scan hint and the reload button of the AR mode; the code scanner's objects.
  GameObject& bg = *s.findIncludingHidden("BG");
  // The reload button sits under BG but acts on the behaviour of ContentManager, so the pointer is
  // looked up once here and copied into the handler.
  auto* arReset = s.findIncludingHidden("ContentManager")->getComponent<app::ArEngineBehaviour>();
  GameObject& btnRealoadScan = button(
      s, "ResetScan", &bg, [arReset] { arReset->ResetScan(); }, true, "btnRealoadScan");
  GameObject& qrCanvas = existingOrNew(s, "qrCanvas", &screen, false);
  // A qrScanner made here is a plain object without the scanner's components, so
  // deviceCameraController below is then null.
  GameObject& qrScanner = existingOrNew(s, "qrScanner", &qrCanvas, false);
  // The article card's nutrition table panel.
  GameObject* nutriTable = s.findIncludingHidden("ContentProduct/nutriTable");
  // When the card exists, its nutriTable serves as nutriInfo: the menu and CheckInfoDownloaded
  // then hold the same panel, and hiding it through one hides it for the other. The close button
  // is added only if the panel has none yet.
  GameObject& nutriInfo = nutriTable ? *nutriTable : existingOrNew(s, "nutriInfo", &screen, false);
  if (!nutriInfo.find("CloseNutriInfo"))
    button(s, "CloseNutriInfo", &nutriInfo, press(&UI::CloseNutriInfo));

  // The pictures of the instruction pages and their sections.
  for (int page = 0; page < 4; ++page) {
    // Varies the green channel from page to page: 0, 60, 120, 180. The value fits a byte up to
    // page index 4 (240); index 5 would give 300 and wrap to 44.
    const auto k = static_cast<std::uint8_t>(60 * page);
    // The height grows by one pixel per page, 900 to 903, so the pictures differ in size as well
    // as in name and colour.
    menu.images.push_back(
        picture("instruction" + std::to_string(page), 720, 900 + page, {40, k, 200, 255}));
    menu.sections.push_back(
        picture("section" + std::to_string(page), 320, 120 + page, {200, k, 40, 255}));
  }

  // The locals are references to objects held by the scene, so the addresses stored here stay
  // valid after this function returns.
  menu.menuContent = &menuContent;
  menu.btnMenu = &btnMenu;
  menu.instructions = &instructions;
  menu.settings = &settings;
  menu.questions = &questions;
  menu.btnNext = &btnNext;
  menu.btnPrev = &btnPrev;
  menu.btnEmpezar = &btnEmpezar;
  menu.instrImage = &instrImage;
  menu.imgSection = &imgSection;
  menu.txtInstructions = &txtInstructions;
  menu.terminosYCondiciones = &terms;
  menu.borrarCache = &borrarCache;
  menu.txtCache = &txtCache;
  menu.miPerfil = &miPerfil;
  // The path tells this text from the scanner's own txtScan. The field takes the object, not its
  // Label, and is null when the path is not found.
  menu.txtScan = s.findIncludingHidden("BG/bgTxtScan/txtScan");
  menu.btnRealoadScan = &btnRealoadScan;
  menu.arLogo = &arLogo;
  menu.qrCanvas = &qrCanvas;
  menu.qrScanner = &qrScanner;
  menu.txtTitle = &txtTitle;
  menu.arEngine = s.findIncludingHidden("ARCamera")->getComponent<ar::ArCamera>();
  menu.deviceCameraController = qrScanner.getComponent<codes::DeviceCameraController>();
  menu.qrLogo = &qrLogo;
  menu.bcLogo = &bcLogo;
  menu.nutriInfo = &nutriInfo;
  menu.loaderAnim = &loaderAnim;
  menu.txtLoader = &txtLoader;
  menu.btnScreenshot = s.findIncludingHidden("btnScreenshot");
  menu.checkInfo =
      s.findIncludingHidden("ContentManager")->getComponent<app::CheckInfoDownloaded>();
  menu.pages = {config.page("home"),  config.page("privacy"), config.page("arco"),
                config.page("store"), config.page("office"),  config.page("stand")};
}

// The walkthrough has a root canvas of its own with sorting order 20, higher than the 5 of
// headerCanvas. WalkTrought sits on the canvas object, not on the panel, so hiding the panel
// leaves the component's own object active.
void addWalkthrough(Scene& s) {
  GameObject& cnv = canvasObject(s, "cnv", 20);
  auto& walk = cnv.addComponent<app::WalkTrought>();
  GameObject& panel = object(s, "walkTrought", &cnv);
  panel.addComponent<app::MoveWT>();
  auto& imgTuto = image(s, "imgTuto", &panel);
  // The instructions pager also has a btnNext and a btnPrev, so these two are handed on by
  // address; a scene-wide search by name could return the wrong pair.
  GameObject& btnNext = button(
      s, "Next", &panel, [&walk] { walk.Next(); }, true, "btnNext");
  auto& txtBtn = label(s, "txtBtn", &btnNext, app::WalkTrought::kNextText);
  GameObject& btnPrev = button(
      s, "Back", &panel, [&walk] { walk.Back(); }, true, "btnPrev");
  button(s, "Omitir", &panel, [&walk] { walk.Omitir(); });
  // Made by addMenuLayer and dereferenced at once. The control that opens the walkthrough again is
  // placed in that panel but calls WalkTrought, not the menu.
  GameObject& settings = *s.findIncludingHidden("settings");
  button(s, "FromOptions", &settings, [&walk] { walk.FromOptions(); });

  for (int page = 0; page < 3; ++page) {
    const auto k = static_cast<std::uint8_t>(80 * page);
    walk.imagesTuto.push_back(
        picture("walkthrough" + std::to_string(page), 1080, 1600 + page, {k, 160, 90, 255}));
  }
  // Shows the first page from the start. It must follow the loop, since the list is empty before
  // it.
  imgTuto.setSprite(walk.imagesTuto[0]);

  walk.headerCanvas = s.findIncludingHidden("headerCanvas");
  walk.cnv = cnv.getComponent<engine::Canvas>();
  walk.walkTrought = &panel;
  walk.txtBtn = &txtBtn;
  walk.imgTuto = &imgTuto;
  walk.btnNext = &btnNext;
  walk.btnPrev = &btnPrev;
}

}  // namespace

// The order is fixed: the walkthrough looks up settings and headerCanvas, which the menu layer
// creates.
void addMenuObjects(Scene& s, const AppConfig& config) {
  addMenuLayer(s, config);
  addWalkthrough(s);
}

}  // namespace scenes
