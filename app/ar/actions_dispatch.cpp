// Content dispatch of the scan screen controller: a content record's text becomes content on
// screen by its kind (3D model, 2D image, video link) or a message.
#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/shared/content_record.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/device/device_services.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/runtime/runtime.h"

namespace app {

engine::Material& planeMaterial(const Actions::ObjectRef& plane) {
  auto* renderer = plane->getComponent<engine::Renderer>();
  if (!renderer || !renderer->material())
    throw engine::NullReference("the object " + plane->name() + " has no renderer with a material");
  return *renderer->material();
}

namespace {

void showMessage(Actions& actions, const std::string& text) {
  show(actions.MessageGO);
  actions.txtMessage->setText(text);
}

}  // namespace

void Actions::ReadJson(const std::string& text) {
  itemData = engine::JsonValue::parse(text);
  if (!btnScreenshot->activeSelf()) show(btnScreenshot);
  try {
    if (itemData[ContentRecord::kData].memberCount() == 0) {
      DeleteDownloadProgress();
      showMessage(*this, "No tiene ningún elemento este Target");
    }
    engine::Log::info("Scanning: " + text);
    PerformThisAction();
  } catch (const engine::NullReference& e) {
    engine::Log::error(std::string("NullReference: ") + e.what());
    engine::Log::info("No hay ningún Producto dentro del Logotipo escaneado");
  } catch (const engine::MissingKey&) {
    // A record without "data": the dispatch's own missing-key message, as for a missing
    // "TargetId", instead of a failure that the caller would show as the reader's text.
    showMessage(*this, std::string(ContentRecord::kNothingToShow));
    DeleteDownloadProgress();
  }
}

void Actions::PerformThisAction() {
  if (messageNoInternet) hide(messageNoInternet);
  try {
    engine::JsonValue data = itemData[ContentRecord::kData];
    if (data[ContentRecord::kTargetId].isNull()) return;
    if (!btnScreenshot->activeSelf()) show(btnScreenshot);
    {  // the inner guard of the kinds catches what the outer one does, with the same message
      typeAw = data[ContentRecord::kAwarenessType].asInt();
      engine::SettingsStore& settings = runtime().settings();
      if (typeAw == ContentRecord::kKindModel) {
        if (!data[ContentRecord::kAssetAndroid].isNull()) {
          txtScan->setText("");
          DownloadAssetFromUrl(data[ContentRecord::kAssetAndroid].text());
          DownloadLogo(data[ContentRecord::kAssetJPG].text());
          settings.setInt(StorageLayout::kAwTypeKey, ContentRecord::kKindModel);
          show(btnClose);
          show(btnScreenshot);
        }
      } else if (typeAw == ContentRecord::kKindImage) {
        if (!data[ContentRecord::kAssetJPG].isNull()) {
          txtScan->setText("");
          planeMaterial(ImageD).setMainTexture(nullptr);
          hide(ImageD);
          Download2DModel(data[ContentRecord::kAssetJPG].text());
          settings.setInt(StorageLayout::kAwTypeKey, ContentRecord::kKindImage);
          show(btnClose);
          show(btnScreenshot);
          TakeProducts(data);
        }
      } else if (typeAw == ContentRecord::kKindVideo) {
        if (!data[ContentRecord::kAssetVideo].isNull()) {
          DeleteDownloadProgress();
          txtScan->setText("");
          runtime().device().openUrl(data[ContentRecord::kAssetVideo].text());
          if (model->activeSelf()) hide(model);
          show(btnClose);
          show(btnScreenshot);
        }
      } else {
        DeleteDownloadProgress();
        showMessage(*this, std::string(ContentRecord::kNotRegistered));
        if (btnClose->activeSelf() && btnScreenshot->activeSelf()) {
          hide(btnClose);
          hide(btnScreenshot);
        }
      }
    }
  } catch (const engine::MissingKey&) {
    showMessage(*this, std::string(ContentRecord::kNothingToShow));
    DeleteDownloadProgress();
  }
}

}  // namespace app
