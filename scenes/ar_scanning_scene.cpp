/*
 * Builds the AR scanning screen as a tree of game objects in the given scene. The AR objects and
 * the controller components come first, because the callbacks of the buttons made next refer to
 * them. Then the components' pointer fields are filled with the objects and widgets they work on.
 * At the end helpers add the scanner, menu and screenshot objects, and the layout gives the screen
 * its looks.
 */
#include "scenes/ar_scanning_scene.h"

#include "app/ar/ar_engine_behaviour.h"
#include "app/ar/call_server_click.h"
#include "app/ar/cloud_content_manager.h"
#include "app/ar/cloud_recognition_handler.h"
#include "app/ar/cloud_target_event_handler.h"
#include "app/ar/download_json.h"
#include "app/ar/init_ar_camera.h"
#include "app/media/check_info_downloaded.h"
#include "ar/ar_camera.h"
#include "ar/cloud_recognition_service.h"
#include "ar/trackable_behaviour.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/render/box_collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "scenes/menu_objects.h"
#include "scenes/model_objects.h"
#include "scenes/scanner_objects.h"
#include "scenes/scene_widgets.h"
#include "scenes/screen_layouts.h"
#include "scenes/screenshot_objects.h"

namespace scenes {

using engine::GameObject;
using engine::Scene;

// The callbacks and pointer fields set here refer to objects and components of `s` without owning
// them, so they hold only as long as those exist. The code relies on references from
// addComponent() and the helpers staying valid while more objects are added.
void buildArScanningScene(Scene& s, const AppConfig& config) {
  // The AR engine's camera, the cloud recognition service and the cloud target.
  GameObject& camera = object(s, "ARCamera", nullptr);
  camera.addComponent<ar::ArCamera>();
  camera.addComponent<app::InitArCamera>();

  GameObject& cloud = object(s, "CloudRecognition", nullptr);
  cloud.addComponent<ar::CloudRecognitionService>();
  auto& recognition = cloud.addComponent<app::CloudRecognitionHandler>();

  GameObject& target = object(s, "CloudTarget", nullptr);
  auto& trackable = target.addComponent<ar::TrackableBehaviour>();
  auto& tracking = target.addComponent<app::CloudTargetEventHandler>();
  // The plane, the model and the 3D stand are made under the target, while the 2D widgets go under
  // the canvas. The target handler gets one of each kind further down: standAR from here and
  // standCanvas from the canvas.
  GameObject& plane = object(s, "ImageD", &target, false);
  plane.addComponent<engine::MeshRenderer>().meshName = "Plane";
  plane.addComponent<engine::BoxCollider>();
  GameObject& model = object(s, "model", &target, false);
  GameObject& standAR = object(s, "standAR", &target);
  addModelObjects(camera, model);
  standAR.addComponent<engine::MeshRenderer>().meshName = "Stand";

  // The controller and the exchanges.
  GameObject& manager = object(s, "ContentManager", nullptr);
  // The button callbacks below capture these components, so they have to be added before the
  // widgets.
  auto& actions = manager.addComponent<app::CloudContentManager>();
  auto& exchange = manager.addComponent<app::DownloadJSON>();
  auto& arReset = manager.addComponent<app::ArEngineBehaviour>();
  manager.addComponent<app::CheckInfoDownloaded>();
  // This exchange gets the target pair of addresses. The configuration also holds a barcode pair,
  // and is passed on whole to addScannerObjects() at the end.
  exchange.urlEnvio = config.targetSubmit;
  exchange.urlKardex = config.targetRecord;

  // The screen.
  GameObject& canvas = canvasObject(s, "Canvas");
  GameObject& bg = object(s, "BG", &canvas);
  GameObject& bgTxtScan = object(s, "bgTxtScan", &bg);
  auto& txtScan = label(s, "txtScan", &bgTxtScan, app::Actions::kScanHint);
  GameObject& scanLine = image(s, "scanLine", &bg).gameObject();
  // `actions` is itself a reference, so capturing it by reference reaches the component and still
  // works after this function has returned. A local object captured the same way would dangle.
  button(s, "ClickOnScreenToScan", &bg, [&actions] { actions.ClickOnScreenToScan(); });
  button(s, "StopToScanTracking", &bg, [&actions] { actions.StopToScanTracking(); });
  button(s, "ChangeMessage", &bg, [&actions] { actions.ChangeMessage(); });
  button(s, "EraeList", &bg, [&actions] { actions.EraeList(); });
  button(s, "ResetAr", &bg, [&actions] { actions.ResetAr(); });
  // The three resets go to three receivers: ResetAr to the content manager, ResetScan to the AR
  // engine behaviour and OnReset to the target's event handler.
  button(s, "ResetScan", &bg, [&arReset] { arReset.ResetScan(); });
  button(s, "OnReset", &bg, [&tracking] { tracking.OnReset(); });
  // Pressing it runs ChangeMessage, the same operation as the control of that name above.
  GameObject& btnClose = button(
      s, "btnClose", &bg, [&actions] { actions.ChangeMessage(); }, false);
  GameObject& btnScreenshot = button(
      s, "btnScreenshot", &bg, [] {}, false);
  // The empty press lasts only until rebind() gives this button OpenProductsScreen; the previous
  // and next buttons of the products panel are made the same way.
  GameObject& btnProducts = button(
      s, "btnProducts", &bg, [] {}, false);
  GameObject& btnCloseTarget = button(s, "btnCloseTarget", &bg, [] {});
  // Runs the same operation as ClickOnScreenToScan. This is the one the target handler also
  // receives, as tracking.btnScan.
  GameObject& btnScan = button(s, "btnScan", &bg, [&actions] { actions.ClickOnScreenToScan(); });

  // The loaders hang from the canvas beside BG, not under it; the controller gets BG and each
  // loader as separate fields.
  GameObject& loader = image(s, "loader", &canvas, false).gameObject();
  auto& txtLoader = label(s, "txtLoader", &loader);
  GameObject& loaderWaiting = image(s, "loaderWaiting", &canvas, false).gameObject();
  GameObject& loaderClickWait = image(s, "loaderClickWait", &canvas, false).gameObject();
  GameObject& logoLoader = image(s, "logoLoader", &canvas, false).gameObject();
  GameObject& markless = image(s, "LoaderTargetMarkless", &canvas, false).gameObject();
  auto& downloadProgress = label(s, "downloadProgress", &canvas);

  GameObject& message = object(s, "MessageGO", &canvas, false);
  auto& txtMessage = label(s, "txtMessage", &message);
  button(s, "CloseMessageGO", &message, [&actions] { actions.CloseMessageGO(); });
  button(
      s, "ClickTest", &canvas, [&actions] { actions.ClickTest(); }, false);
  GameObject& noInternet = object(s, "messageNoInternet", &canvas, false);
  // The text tells the visitor that the stand's picture was not found.
  label(s, "txtNoInternet", &noInternet, "No se encontró la imagen del stand");
  GameObject& safeArea = object(s, "safeArea", &canvas, false);

  // The 2D virtual stand panel that stays on screen without the target.
  GameObject& standCanvas = object(s, "standCanvas", &canvas, false);
  // The panel has a Canvas component of its own inside the main canvas. Its close button calls the
  // target handler, which holds standCanvas; the controller is given only the picture in it.
  standCanvas.addComponent<engine::Canvas>();
  auto& virtualStandImg = image(s, "virtualStandImg", &standCanvas);
  button(s, "CloseCanvas", &standCanvas, [&tracking] { tracking.CloseCanvas(); });

  // The products panel.
  GameObject& screenProducts = object(s, "screenProducts", &canvas, false);
  auto& productImage = image(s, "productImage", &screenProducts);
  // Product pictures come in different shapes and would be stretched to the widget's rectangle
  // without this.
  productImage.preserveAspect = true;
  auto& txtProductName = label(s, "txtProductName", &screenProducts);
  GameObject& btnPrev = button(s, "btnPrevProduct", &screenProducts, [] {});
  GameObject& btnNext = button(s, "btnNextProduct", &screenProducts, [] {});
  button(s, "CloseProductsScreen", &screenProducts, [&actions] { actions.CloseProductsScreen(); });
  // Replaces a button's press with one bound under an operation name. unbindAll() comes first,
  // otherwise the press given at creation would stay bound beside the new one. The control must
  // carry a Button component, since the pointer is used directly.
  auto rebind = [](GameObject& control, const char* operation, std::function<void()> press) {
    auto* b = control.getComponent<engine::Button>();
    b->unbindAll();
    b->bind(operation, std::move(press));
  };
  rebind(btnProducts, "OpenProductsScreen", [&actions] { actions.OpenProductsScreen(); });
  rebind(btnPrev, "PrevProduct", [&actions] { actions.PrevProduct(); });
  rebind(btnNext, "NextProduct", [&actions] { actions.NextProduct(); });

  // Buttons that report themselves to the fair's server; each is told apart by its sprite's name.
  GameObject& serverButtons = object(s, "serverButtons", &canvas);
  // One name serves twice: "Logo1" makes the object btnLogo1 and a sprite called Logo1. A new
  // entry in this list therefore adds a complete button with its own exchange.
  for (const char* logo : {"Logo1", "Logo2", "Logo3"}) {
    GameObject& o = object(s, (std::string("btn") + logo).c_str(), &serverButtons);
    auto& logoImage = o.addComponent<engine::Image>();
    // Each button gets its own small texture and sprite, so that each sprite can carry a different
    // name. The name is set before the move, after which `sprite` must not be used.
    auto sprite = engine::Sprite::ofWholeTexture(engine::Texture::create(8, 8));
    sprite->setName(logo);
    logoImage.setSprite(std::move(sprite));
    auto& click = o.addComponent<engine::Button>();
    auto& exchangeButton = o.addComponent<app::CallServerClick>();
    // The reference belongs to this pass of the loop, so each button calls its own exchange. The
    // lambda only refers to the component, which is why its fields can be filled after the
    // binding.
    click.bind("CallS", [&exchangeButton] { exchangeButton.CallS(); });
    exchangeButton.fairHost = config.buttonHost;
    exchangeButton.btnImage = &logoImage;
    exchangeButton.btnClick = &click;
  }

  auto& cloudTargetInfo = label(s, "cloudTargetInfo", &canvas);
  auto& activityIcon = image(s, "CloudActivityIcon", &canvas);
  auto& idleIcon = image(s, "CloudIdleIcon", &canvas);
  GameObject& containerBtnTest = object(s, "containerBtnTest", &canvas);
  GameObject& standContainer = object(s, "containerStandVirtual", &canvas);
  GameObject& standTemplate = object(s, "standVritual", &canvas, false);
  standTemplate.addComponent<engine::Image>();
  GameObject& bgPreview = object(s, "bgPreview", &canvas, false);
  GameObject& bgPreviewBC = object(s, "bgPreviewBC", &canvas, false);

  // Field values set in the scene.
  actions.BG = &bg;
  actions.loader = &loader;
  actions.MessageGO = &message;
  actions.ImageD = &plane;
  actions.bgPreview = &bgPreview;
  actions.bgPreviewBC = &bgPreviewBC;
  actions.btnProducts = &btnProducts;
  actions.screenProducts = &screenProducts;
  actions.btnCloseTarget = &btnCloseTarget;
  actions.btnPrevProduct = &btnPrev;
  actions.btnNextProduct = &btnNext;
  actions.bgTxtScan = &bgTxtScan;
  actions.loaderWaiting = &loaderWaiting;
  actions.loaderClickWait = &loaderClickWait;
  actions.messageNoInternet = &noInternet;
  actions.model = &model;
  actions.downloadProgress = &downloadProgress;
  actions.containerBtnTest = &containerBtnTest;
  actions.standVritual = &standTemplate;
  actions.containerStandVirtual = &standContainer;
  actions.nStandsTotal = 3;
  actions.nActions = 1;
  actions.txtMessage = &txtMessage;
  actions.txtLoader = &txtLoader;
  actions.txtProductName = &txtProductName;
  actions.txtScan = &txtScan;
  actions.productImage = &productImage;
  actions.virtualStandImg = &virtualStandImg;
  actions.safeArea = &safeArea;
  // The controller gets the ArCamera component itself, the one added to the first object above,
  // whereas most fields around it take whole objects.
  actions.arEngine = camera.getComponent<ar::ArCamera>();
  actions.logoLoader = &logoLoader;
  actions.btnClose = &btnClose;
  actions.btnScreenshot = &btnScreenshot;
  actions.LoaderTargetMarkless = &markless;
  actions.CloudTarget = &target;
  actions.cloudTargetInfo = &cloudTargetInfo;

  // Recognition works on the target's TrackableBehaviour, while the controller was given the
  // CloudTarget object that carries it. Both must stay the same target.
  recognition.m_TargetComponent = &trackable;
  recognition.m_CloudActivityIcon = &activityIcon;
  recognition.m_CloudIdleIcon = &idleIcon;

  tracking.standCanvas = &standCanvas;
  tracking.standAR = &standAR;
  tracking.btnScan = &btnScan;
  // The controller holds this label too, as it does btnScreenshot. Two components can therefore
  // change the same widgets, so a change to how one uses them needs a look at the other.
  tracking.txtScan = &txtScan;
  tracking.scanLine = &scanLine;
  tracking.btnScreenshot = &btnScreenshot;

  // The scanner and screenshot objects are connected to this screen's controller through
  // `actions`; the menu gets only the configuration.
  addScannerObjects(s, config, actions);
  addMenuObjects(s, config);
  addScreenshotObjects(s, actions);
  // Runs last because it places and styles widgets that must already exist. A widget added after
  // this call would miss its layout.
  layOutArScanningScene(s);
}

}  // namespace scenes
