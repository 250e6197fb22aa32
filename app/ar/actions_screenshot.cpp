// Screenshots of the scan screen: the engine's capture writes the screen to "Stand_Virtual.jpg"
// in the data folder, a second later the preview panel shows it, Share hands it to the system's
// share dialog and ClosePreview deletes it. Links of the screen's buttons open in the browser.
#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "engine/core/routine.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

namespace {

std::string screenshotPath(const std::string& dataPath) {
  return dataPath + "/" + Actions::kScreenshotFile;
}

}  // namespace

void Actions::MakeScreenshot() {
  runtime().device().captureScreen(kScreenshotFile);
  startRoutine(ShowScreenshotPreview(false), "ShowScreenshotPreview");
}

void Actions::MakeScreenshotCB() {
  runtime().device().captureScreen(kScreenshotFile);
  startRoutine(ShowScreenshotPreview(true), "ShowScreenshotPreview");
}

engine::Routine Actions::ShowScreenshotPreview(bool barcodePanel) {
  co_await engine::waitSeconds(1);
  // A file closed (deleted) or never written by now ends the routine here: reading it fails.
  std::vector<std::uint8_t>& read = barcodePanel ? bytesCB : bytes;
  read = engine::FileStore::readAllBytes(screenshotPath(dataPath()));
  show(barcodePanel ? bgPreviewBC : bgPreview);
  std::shared_ptr<engine::Texture>& picture = barcodePanel ? textureCB : texture;
  picture = engine::Texture::create(100, 100);
  picture->loadImage(read);
  (barcodePanel ? previewScreenshotCB : previewScreenshot)->setTexture(picture);
}

void Actions::ClosePreview() {
  const std::string path = screenshotPath(dataPath());
  if (engine::FileStore::fileExists(path)) engine::FileStore::deleteFile(path);
  if (bgPreview) hide(bgPreview);
  if (bgPreviewBC) hide(bgPreviewBC);
}

void Actions::Share() {
  // Subject and text stay empty: the visitor writes the message in the system's own dialog.
  runtime().device().shareFile(screenshotPath(dataPath()), "", "");
}

void Actions::GoToLink(const std::string& link) {
  runtime().device().openUrl(link);
}

}  // namespace app
