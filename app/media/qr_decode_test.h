#pragma once
// The controller of the code scanner view: the camera picture with its scan line, a torch
// button, a reset button, a prompt and a message panel. Each text the code decoder reads is
// handled by the mode the menu chose through the marker files: in QR mode ("/QR") a text that
// looks like a web address is opened in the system browser ("http://" put in front when it names
// no scheme) and any other text is refused; in barcode mode ("/CB") a text that is no address is
// taken as an article code, the card is shown and the barcode lookup starts (Upload, then
// GetRequest, which stores "/JsonDataBarCode" and hands the record to the card and the scan
// screen's dispatch). Both markers at once run both steps, QR first.
//
// Addresses reach the browser only through the device service, which opens http and https
// addresses without a shell and refuses anything else with a log line.
#include <memory>
#include <string>
#include <string_view>

#include "codes/code_decoder.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace app {

class Actions;
class CheckInfoDownloaded;

class QRDecodeTest : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  // --- fields, in declaration order; every one is set in the scene ---
  engine::Ref<codes::CodeDecoder> e_qrController;  // may be missing
  engine::Ref<engine::Label> UiText;
  ObjectRef resetBtn;
  ObjectRef scanLineObj;
  bool isTorchOn = false;
  std::shared_ptr<engine::Sprite> torchOnSprite, torchOffSprite;
  engine::Ref<engine::Image> torchImage;
  engine::Ref<engine::Label> txtLoader;
  ObjectRef loaderAnim;
  engine::Ref<engine::Label> txtScan;
  ObjectRef ContentProduct;
  engine::Ref<CheckInfoDownloaded> checkInfo;
  engine::Ref<Actions> actions;
  ObjectRef loaderWaitingToScan;
  std::string urlEnvio, urlKardex;
  ObjectRef message;
  engine::Ref<engine::Label> txtMessage;
  engine::Ref<engine::Image> logoL;
  std::shared_ptr<engine::Sprite> defaultSprite;
  ObjectRef loaderWaitLogoLoad;
  engine::Ref<engine::Label> txtDownload;
  bool isOpenBrowserIfUrl = true;

  static constexpr std::string_view kNotAQrCode =
      "Esto no es un código QR, busca un código QR para escanear.";
  static constexpr std::string_view kNotABarcode =
      "Esto no es un código de barras, busca un código de barras para escanear.";
  static constexpr std::string_view kQrPrompt = "Escanea un código QR.";
  static constexpr std::string_view kBarcodePrompt = "Escanea un Código de Barras.";
  static constexpr std::string_view kNotRegisteredYet = "Este artículo no esta registrado aún.";
  // The priority the scanner asks for its scene loads.
  static constexpr int kSceneLoadPriority = 1;

  // --- the decoded text ---
  void qrScanFinished(const std::string& text);

  // --- controls ---
  void Reset();
  void Play();
  void Stop();
  void GotoNextScene(const std::string& sceneName);
  void toggleTorch();
  void ChangeScan();
  void ReturnMain();
  engine::Routine LoadSceneAsync(int buildIndex);
  void ShowMessage(const std::string& text);
  void CloseMessage();

  // --- the barcode lookup ---
  engine::Routine Upload(std::string code);
  engine::Routine GetRequest(std::string address);

  std::string typeName() const override { return "QRDecodeTest"; }

 protected:
  void awake() override;
  void update() override;

 private:
  engine::Routine CloseMessageRoutine();
  bool hasMarker(std::string_view marker) const;
  void acceptBarcode(const std::string& code);
};

}  // namespace app
