/*
 * Builds the code scanner and the article card on one hidden canvas and connects both to their
 * components. The card's component is already on ContentManager, while the decoder, the camera
 * controller and QRDecodeTest are added here to qrScanner. Button handlers call into these
 * components, and the components receive the addresses of the objects they work on. QRDecodeTest
 * is also given the card's component and its root object, so both work on one panel. The menu
 * layer finds these objects by name, so they must be added before it.
 */
#include "scenes/scanner_objects.h"

#include "app/ar/actions.h"
#include "app/media/check_info_downloaded.h"
#include "app/media/more_info.h"
#include "app/media/qr_decode_test.h"
#include "codes/code_decoder.h"
#include "codes/device_camera_controller.h"
#include "engine/assets/sprite.h"
#include "engine/assets/texture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/horizontal_layout_group.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "scenes/scene_widgets.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::Scene;

// The article card: picture area, table panel, the six table controls, panel message.
app::CheckInfoDownloaded& addCard(Scene& s, GameObject& canvas, GameObject& scanLine,
                                  app::CheckInfoDownloaded& card) {
  // The card starts hidden, and so do logoLoader, nutriTable, loading and message inside it. Those
  // have flags of their own, so showing the card does not show them.
  GameObject& content = object(s, "ContentProduct", &canvas, false);
  content.addComponent<engine::RectTransform>();

  // Rectangle and picture are on separate objects: the card holds Logo's RectTransform as
  // logoRect, and the child that carries the Image as center.
  GameObject& logo = object(s, "Logo", &content);
  auto& logoRect = logo.addComponent<engine::RectTransform>();
  GameObject& center = object(s, "center", &logo);
  center.addComponent<engine::Image>().preserveAspect = true;
  GameObject& logoLoader = image(s, "logoLoader", &logo, false).gameObject();

  GameObject& imageTable = object(s, "imageTable", &content);
  imageTable.addComponent<engine::RectTransform>();
  auto& imgNutriTable = image(s, "imgNutriTable", &imageTable);
  imgNutriTable.preserveAspect = true;

  // The menu layer looks for "ContentProduct/nutriTable" to use it as its nutriInfo panel. Under
  // another name or parent it would not be found, and the menu would make a separate panel.
  GameObject& nutriTable = object(s, "nutriTable", &content, false);
  nutriTable.addComponent<engine::Mask>();
  nutriTable.addComponent<engine::RectTransform>();
  GameObject& loading = image(s, "loading", &nutriTable, false).gameObject();
  auto& txtLoading = label(s, "txtLoading", &nutriTable);
  GameObject& moreInfoObject = object(s, "moreInfo", &nutriTable);
  auto& moreInfo = moreInfoObject.addComponent<app::MoreInfo>();
  // Component and button refer to each other: the press calls GoToMore, and thisButton lets
  // MoreInfo reach the button, which starts hidden.
  GameObject& goToMore = button(
      s, "GoToMore", &moreInfoObject, [&moreInfo] { moreInfo.GoToMore(); }, false);
  moreInfo.thisButton = &goToMore;

  GameObject& tableButtons = object(s, "horizontalLayoutGroup", &content);
  auto& layout = tableButtons.addComponent<engine::HorizontalLayoutGroup>();
  // Capturing the reference parameter `card` by reference binds to the component itself, not to
  // the parameter, so the handlers stay valid after this function returns for as long as the
  // component exists.
  button(s, "ShowTableNutr", &tableButtons, [&card] { card.ShowTableNutr(); });
  button(s, "ShowTableResp", &tableButtons, [&card] { card.ShowTableResp(); });
  button(s, "ShowTableMA", &tableButtons, [&card] { card.ShowTableMA(); });
  button(s, "ShowTableIN", &tableButtons, [&card] { card.ShowTableIN(); });
  button(s, "ShowTableEM", &tableButtons, [&card] { card.ShowTableEM(); });
  button(s, "ShowTableCI", &tableButtons, [&card] { card.ShowTableCI(); });
  button(s, "ShowLogo", &content, [&card] { card.ShowLogo(); });
  button(s, "HideLogo", &content, [&card] { card.HideLogo(); });
  // The card's close control also puts the card away, so the scanner under it (and its reset
  // button for the next code) is in reach again.
  GameObject& closeCard = button(s, "CLoseTables", &content, [&card] { card.CLoseTables(); });
  closeCard.getComponent<engine::Button>()->bind("hideContentProduct",
                                                 [&content] { content.setActive(false); });
  button(s, "CLoseTablesContent", &content, [&card] { card.CLoseTablesContent(); });
  button(s, "MaximizeImageTable", &content, [&card] { card.MaximizeImageTable(); });

  // The scanner has a message panel with the same object names. This one closes through the card,
  // the other through QRDecodeTest, so a lookup needs the path to tell them apart.
  GameObject& message = object(s, "message", &content, false);
  auto& txtMessage = label(s, "txtMessage", &message);
  button(s, "CloseMessage", &message, [&card] { card.CloseMessage(); });

  card.nutriTable = &nutriTable;
  card.imgNutriTable = &imgNutriTable;
  card.loading = &loading;
  card.moreInfo = &moreInfo;
  card.logoRect = &logoRect;
  card.imageTable = &imageTable;
  card.horizontalLayoutGroup = &layout;
  card.center = &center;
  card.clickMax = true;
  card.Logo = &logo;
  card.logoLoader = &logoLoader;
  card.message = &message;
  card.txtMessage = &txtMessage;
  // This is the AR view's line under BG, passed in by the caller; the scanner has a line of its
  // own in scanLineObj.
  card.scanLine = &scanLine;
  card.txtLoading = &txtLoading;
  return card;
}

}  // namespace

void addScannerObjects(Scene& s, const AppConfig& config, app::Actions& actions) {
  GameObject* manager = s.findIncludingHidden("ContentManager");
  GameObject* scanLine = s.findIncludingHidden("BG/scanLine");
  app::CheckInfoDownloaded* card =
      manager ? manager->getComponent<app::CheckInfoDownloaded>() : nullptr;
  // A missing manager and a manager without the component both end as a null card. The check comes
  // before anything is created, so a call that throws leaves the scene as it was.
  if (!card || !scanLine) throw std::logic_error("the scanner needs the scan screen's card");

  // The scanner's canvas is drawn inside the screen's canvas, over the AR view's controls and
  // under the menu layer that comes after it, so the menu, its panels and its loading read-out
  // show over the scanner in the code modes.
  GameObject& qrCanvas = object(s, "qrCanvas", s.findIncludingHidden("Canvas"), false);
  qrCanvas.addComponent<engine::Canvas>();
  GameObject& qrScanner = object(s, "qrScanner", &qrCanvas);
  // The camera picture shows through a square window; the frame around it is drawn first, so
  // the scanner's prompt and controls are drawn over it.
  for (const char* side : {"frameTop", "frameBottom", "frameLeft", "frameRight"})
    image(s, side, &qrScanner);
  auto& decoder = qrScanner.addComponent<codes::CodeDecoder>();
  // The menu layer takes this controller from the qrScanner object for its deviceCameraController
  // field, so it has to stay on that object.
  qrScanner.addComponent<codes::DeviceCameraController>().setEnabled(false);
  auto& scanner = qrScanner.addComponent<app::QRDecodeTest>();

  GameObject& scanLineObj = image(s, "scanLineObj", &qrScanner).gameObject();
  // The prompt starts as the one for QR codes; the menu's code mode buttons run ChangeScan to set
  // it for the chosen mode.
  auto& txtScan = label(s, "txtScan", &qrScanner, std::string(app::QRDecodeTest::kQrPrompt));
  auto& uiText = label(s, "UiText", &qrScanner);
  GameObject& resetBtn = button(
      s, "resetBtn", &qrScanner, [&scanner] { scanner.Reset(); }, false);
  // button() puts both an Image and a Button on the object, which is why the Image can be fetched
  // from it below for torchImage.
  GameObject& torch = button(s, "torchImage", &qrScanner, [&scanner] { scanner.toggleTorch(); });
  GameObject& waitingToScan = image(s, "loaderWaitingToScan", &qrScanner).gameObject();
  // The text is a child of the indicator, so the two appear and vanish together. The menu layer
  // has its own loaderAnim and txtLoader, which are separate objects.
  GameObject& loaderAnim = image(s, "loaderAnim", &qrScanner, false).gameObject();
  auto& txtLoader = label(s, "txtLoader", &loaderAnim);
  auto& txtDownload = label(s, "txtDownload", &qrScanner);
  GameObject& waitLogoLoad = image(s, "loaderWaitLogoLoad", &qrScanner, false).gameObject();
  GameObject& message = object(s, "message", &qrScanner, false);
  auto& txtMessage = label(s, "txtMessage", &message);
  button(s, "CloseMessage", &message, [&scanner] { scanner.CloseMessage(); });
  // These controls call the scanner directly. ChangeScan can also be reached from the menu, where
  // it is bound as an extra operation on the two code mode buttons.
  button(s, "Play", &qrScanner, [&scanner] { scanner.Play(); });
  button(s, "Stop", &qrScanner, [&scanner] { scanner.Stop(); });
  button(s, "ChangeScan", &qrScanner, [&scanner] { scanner.ChangeScan(); });
  button(s, "ReturnMain", &qrScanner, [&scanner] { scanner.ReturnMain(); });

  // Comes after qrScanner, so the card follows it on the canvas, and before the lookups of
  // ContentProduct and its center, which find what this call creates.
  addCard(s, qrCanvas, *scanLine, *card);
  GameObject* center = s.findIncludingHidden("ContentProduct/Logo/center");

  scanner.e_qrController = &decoder;
  scanner.UiText = &uiText;
  scanner.resetBtn = &resetBtn;
  scanner.scanLineObj = &scanLineObj;
  // The torch button lit in the app's accent while the torch is on, dark while it is off; both
  // carry white lettering.
  scanner.torchOnSprite = picture("torchOn", 16, 16, {0, 158, 219, 255});
  scanner.torchOffSprite = picture("torchOff", 16, 16, {51, 56, 66, 255});
  scanner.torchImage = torch.getComponent<engine::Image>();
  // The button starts with the dark sprite, so torchOffSprite and torchImage must both be set
  // before this line.
  scanner.torchImage->setSprite(scanner.torchOffSprite);
  scanner.txtLoader = &txtLoader;
  scanner.loaderAnim = &loaderAnim;
  scanner.txtScan = &txtScan;
  scanner.ContentProduct = s.findIncludingHidden("ContentProduct");
  scanner.checkInfo = card;
  scanner.actions = &actions;
  scanner.loaderWaitingToScan = &waitingToScan;
  scanner.urlEnvio = config.barcodeSubmit;
  scanner.urlKardex = config.barcodeRecord;
  scanner.message = &message;
  scanner.txtMessage = &txtMessage;
  // This is the Image on the object that the card holds as center, so a sprite set through either
  // one changes the same picture.
  scanner.logoL = center->getComponent<engine::Image>();
  scanner.defaultSprite = picture("defaultSprite", 64, 64, {200, 200, 200, 255});
  scanner.loaderWaitLogoLoad = &waitLogoLoad;
  scanner.txtDownload = &txtDownload;
  scanner.isOpenBrowserIfUrl = true;
}

}  // namespace scenes
