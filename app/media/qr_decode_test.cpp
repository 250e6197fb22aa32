/*
 * Turns each text the decoder reports into an action chosen by the marker files present at that
 * moment, and drives the view's buttons, messages and scene changes. awake subscribes
 * qrScanFinished; a text taken as a barcode goes on to acceptBarcode, which raises the loader flag
 * in the settings and starts Upload. update reads that flag back to show or hide the waiting
 * object. Work that spans several frames runs as routines passed to startRoutine.
 */
#include "app/media/qr_decode_test.h"

#include "app/ar/shown.h"
#include "app/shared/download_percentage.h"
#include "app/shared/storage_layout.h"
#include "codes/code_reader.h"
#include "codes/url_format.h"
#include "engine/core/log.h"
#include "engine/device/device_services.h"
#include "engine/runtime/runtime.h"

namespace app {

namespace {

void hideIfShown(const QRDecodeTest::ObjectRef& object) {
  if (object && object->activeSelf()) hide(object);
}

}  // namespace

void QRDecodeTest::awake() {
  hideIfShown(loaderAnim);
  if (e_qrController)
    e_qrController->subscribe([this](const std::string& text) { qrScanFinished(text); });
}

void QRDecodeTest::update() {
  // Any nonzero value counts as waiting. The flag is polled from the settings, so whatever sets
  // the key to 0 ends the waiting display without calling this class.
  const bool waiting = engine::Runtime::of(*this).settings().getInt(StorageLayout::kLoaderKey) != 0;
  loaderWaitLogoLoad->setActive(waiting);
}

bool QRDecodeTest::hasMarker(std::string_view marker) const {
  return StorageLayout(engine::Runtime::of(*this).dataFolder()).hasMarker(marker);
}

// --- the decoded text ---

void QRDecodeTest::qrScanFinished(const std::string& text) {
  engine::Runtime& runtime = engine::Runtime::of(*this);
  if (isOpenBrowserIfUrl && hasMarker(StorageLayout::kQrMarker)) {
    if (codes::isUrlFormat(text)) {
      const bool named =
          text.find("http://") != std::string::npos || text.find("https://") != std::string::npos;
      // Opened through the device service only: http and https addresses, no shell; anything
      // else (words before the address, blanks, another scheme) is refused with a log line.
      runtime.device().openUrl(named ? text : "http://" + text);
    } else {
      ShowMessage(std::string(kNotAQrCode));
    }
  }
  // A separate test, not an else: with both markers, a text that is no address can show the
  // kNotAQrCode message above and still be accepted here as a barcode.
  if (hasMarker(StorageLayout::kBarcodeMarker)) {
    if (codes::isUrlFormat(text))
      ShowMessage(std::string(kNotABarcode));
    else
      acceptBarcode(text);
  }
  // Reached in every mode, also when the text was refused or no marker exists.
  hideIfShown(loaderWaitingToScan);
  runtime.device().vibrate();
}

void QRDecodeTest::acceptBarcode(const std::string& code) {
  show(ContentProduct);
  UiText->setText(code);
  if (resetBtn) show(resetBtn);
  if (scanLineObj) hide(scanLineObj);
  logoL->setSprite(defaultSprite);
  engine::Runtime::of(*this).settings().setInt(StorageLayout::kLoaderKey, 1);
  startRoutine(Upload(code), "Upload");
}

// --- controls ---

void QRDecodeTest::Reset() {
  if (e_qrController) e_qrController->resume();
  if (UiText) UiText->setText("");
  if (resetBtn) hide(resetBtn);
  if (scanLineObj) show(scanLineObj);
}

void QRDecodeTest::Play() {
  Reset();
  // Reset comes first, so the old text is gone and the scan line is back before scanning starts.
  if (e_qrController) e_qrController->startScan();
}

void QRDecodeTest::Stop() {
  if (e_qrController) e_qrController->stopScan();
  if (resetBtn) hide(resetBtn);
  if (scanLineObj) hide(scanLineObj);
}

void QRDecodeTest::GotoNextScene(const std::string& sceneName) {
  if (e_qrController) e_qrController->stopScan();
  const int index = engine().buildIndexOf(sceneName);
  // A negative index means the scene is not in the build; the scan has already been stopped by
  // then.
  if (index < 0) {
    engine::Log::error("Scene '" + sceneName + "' couldn't be loaded: it is not in the build");
    return;
  }
  engine().loadScene(index);
}

void QRDecodeTest::toggleTorch() {
  codes::CodeReader* reader = codes::CodeReader::of(*this);
  if (!reader || !reader->camera().isRunning()) return;
  // A camera without a torch refuses (with a warning): the button keeps showing the torch off.
  if (!reader->camera().setTorch(!isTorchOn)) return;
  // The sprite is picked from the old state, so the flag must flip after this line; the other way
  // round the icon would show the opposite state.
  torchImage->setSprite(isTorchOn ? torchOffSprite : torchOnSprite);
  isTorchOn = !isTorchOn;
}

void QRDecodeTest::ChangeScan() {
  if (hasMarker(StorageLayout::kQrMarker)) txtScan->setText(std::string(kQrPrompt));
  // Written last, so the barcode prompt wins when both markers exist; with neither, the label
  // keeps its text.
  if (hasMarker(StorageLayout::kBarcodeMarker)) txtScan->setText(std::string(kBarcodePrompt));
}

void QRDecodeTest::ReturnMain() {
  startRoutine(LoadSceneAsync(0), "LoadSceneAsync");
}

engine::Routine QRDecodeTest::LoadSceneAsync(int buildIndex) {
  auto load = engine().loadSceneAsync(buildIndex);
  load->setPriority(kSceneLoadPriority);
  while (!load->isDone()) {
    load->setPriority(kSceneLoadPriority);  // asked for again on every frame of the load
    show(loaderAnim);
    // With the factor 111, a progress of 0.45 gives 49.95 and reads "50%"; 0.9 gives 99.9 and
    // reads "100%".
    txtLoader->setText(downloadPercentage(load->progress(), kSceneLoadPercentageFactor));
    // Hands control back until the next frame; without it the loop would hold up the frames.
    co_await engine::nextFrame();
  }
  hide(loaderAnim);
}

void QRDecodeTest::ShowMessage(const std::string& text) {
  if (message) show(message);
  txtMessage->setText(text);
}

void QRDecodeTest::CloseMessage() {
  startRoutine(CloseMessageRoutine(), "CloseMessage");
}

engine::Routine QRDecodeTest::CloseMessageRoutine() {
  co_await engine::waitSeconds(0.1);
  txtMessage->setText("");
  hide(message);
}

}  // namespace app
