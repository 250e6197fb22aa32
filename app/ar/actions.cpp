#include "app/ar/actions.h"

#include "app/media/picture_fetch.h"
#include "app/shared/cached_folder.h"
#include "app/shared/storage_layout.h"
#include "ar/ar_engine.h"
#include "ar/image_tracker.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

namespace {

void show(const Actions::ObjectRef& object) { object->setActive(true); }
void hide(const Actions::ObjectRef& object) { object->setActive(false); }

}  // namespace

engine::Runtime& Actions::runtime() const { return engine::Runtime::of(*this); }

std::string Actions::dataPath() const { return runtime().dataFolder().path(); }

ar::ImageTracker* Actions::imageTracker() const {
  ar::ArEngine* arEngine = ar::ArEngine::of(*this);
  return arEngine ? arEngine->imageTracker() : nullptr;
}

// --- creation and frame update ---

Actions::Actions() = default;
Actions::~Actions() = default;

void Actions::awake() {
  makePictureFetches();
  txtLoader->setText("");
  hide(loaderClickWait);
  show(bgTxtScan);
  hide(MessageGO);
  hide(loader);
  hide(btnProducts);

  runtime().settings().setInt(StorageLayout::kAwTypeKey, 0);

  for (int i = 0; i < nStandsTotal; ++i) {
    engine::GameObject& copy = scene().instantiate(*standVritual, containerStandVirtual.get());
    stands.emplace_back(&copy);
  }
  for (auto& stand : stands) hide(stand);

  CachedFolder folders(StorageLayout(dataPath()), runtime().downloadCache());
  folders.deleteCachedFolder(StorageLayout::kProductsFolder);
}

void Actions::update() {
  if (erarseLst) resetPass();

  CachedFolder folders(StorageLayout(dataPath()), runtime().downloadCache());
  folders.createCacheFolder(dirImage);
  folders.createCacheFolder(dirProd);

  if (!StorageLayout(dataPath()).hasMarker(StorageLayout::kTrackingMarker))
    for (auto& stand : stands)
      if (stand) hide(stand);

  if (virtualStandImg->gameObject().name() == "StandNotFound") {
    hide(btnProducts);
    show(messageNoInternet);
  }
}

void Actions::resetPass() {
  if (containerBtnTest) {
    std::vector<engine::GameObject*> doomed;
    for (const auto& child : containerBtnTest->children())
      if (child->name() == "ButtonSN(Clone)") doomed.push_back(child.get());
    for (auto* child : doomed) scene().destroy(*child);
  }
  if (runtime().settings().getString(StorageLayout::kLostModelKey) == StorageLayout::kLostModelTrue) {
    if (model->activeSelf()) {
      DestroyModelsComponents(*model);
      destroyAllObjects();
    }
    txtScan->setText(kScanHint);
  }
  if (idProdList.empty() && urlImageList.empty() && nameProdList.empty() && statusList.empty() &&
      prodcutsSpritesList.empty()) {
    hide(ImageD);
    show(loaderWaiting);
    erarseLst = false;
  } else {
    show(ImageD);
    hide(loaderWaiting);
    idProdList.clear();
    urlImageList.clear();
    nameProdList.clear();
    statusList.clear();
    prodcutsSpritesList.clear();
  }
}

// --- controls ---

void Actions::ClickOnScreenToScan() {
  StartToScanTracking();
  show(loaderWaiting);
  hide(bgTxtScan);
  for (auto& stand : stands)
    if (stand) hide(stand);
}

void Actions::StartToScanTracking() {
  StorageLayout(dataPath()).writeMarker(StorageLayout::kTrackingMarker);
}

void Actions::StopToScanTracking() {
  StorageLayout(dataPath()).deleteFile(StorageLayout::kTrackingMarker);
  txtScan->setText(kScanHint);
  hide(loaderWaiting);
}

void Actions::ShowDownloadProgress() { show(loader); }

void Actions::DeleteDownloadProgress() {
  if (loader) hide(loader);
  if (loaderWaiting) hide(loaderWaiting);
}

void Actions::MessageError(const std::string& text) {
  show(MessageGO);
  txtMessage->setText(text);
  DeleteDownloadProgress();
}

void Actions::CloseMessageGO() {
  hide(MessageGO);
  if (safeArea && safeArea->activeSelf()) hide(safeArea);
}

void Actions::ChangeMessage() {
  txtScan->setText(kScanHint);
  DeleteDownloadProgress();
}

void Actions::EraeList() { erarseLst = true; }

void Actions::ClickTest() {
  show(MessageGO);
  txtMessage->setText("Mensaje de prueba");
}

// --- AR engine control ---

void Actions::ArStart() {
  if (ar::ImageTracker* tracker = imageTracker()) tracker->start();
}

void Actions::ArStop() {
  if (ar::ImageTracker* tracker = imageTracker()) tracker->stop();
}

void Actions::ResetAr() { startRoutine(ResetArRoutine(), "ResetAr"); }

engine::Routine Actions::ResetArRoutine() {
  ar::ImageTracker* tracker = imageTracker();
  if (tracker) tracker->stop();
  const std::string engineData = runtime().dataFolder().engineDataPath();
  if (engine::FileStore::folderExists(engineData)) {
    engine::FileStore::deleteFolder(engineData);
    runtime().downloadCache().clear();
  }
  co_await engine::waitSeconds(0.5);
  if (tracker) tracker->start();
}

// --- model loading entry points ---

void Actions::DownloadAssetFromUrl(const std::string& url) {
  engine::Log::info("DownloadAssetFromUrl: 3D models are not shown yet (" + url + ")");
}

void Actions::DestroyModelsComponents(engine::GameObject& modelRoot) {
  engine::Log::debug("DestroyModelsComponents " + modelRoot.name());
}

void Actions::destroyAllObjects() {
  for (auto& child : childs3DModels)
    if (child) scene().destroy(*child);
  childs3DModels.clear();
}

}  // namespace app
