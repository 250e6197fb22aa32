#include "app/ar/actions.h"

#include <sys/stat.h>

#include "app/ar/folder_watch.h"
#include "app/ar/shown.h"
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

// Whether `name` is a folder directly in the data folder and no symbolic link: the kind of entry
// whose deletion a watch on the data folder reports.
bool isPlainFolderOf(const std::string& dataPath, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return false;
  struct stat info {};
  return ::lstat((dataPath + "/" + name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// What the folder upkeep found at its last look at the data folder. While the watch on the data
// folder reports nothing and the folder fields are unchanged, that look still holds: both
// folders are there, and the tracking marker is as it was.
struct Actions::FolderUpkeep {
  std::unique_ptr<FolderWatch> watch;
  std::string images, products;  // the folder names the last look was for
  bool lookHolds = false;        // a watch can report every change that would undo the look
  bool trackingMarker = false;
};

engine::Runtime& Actions::runtime() const {
  return engine::Runtime::of(*this);
}

std::string Actions::dataPath() const {
  return runtime().dataFolder().path();
}

ar::ImageTracker* Actions::imageTracker() const {
  ar::ArEngine* arEngine = ar::ArEngine::of(*this);
  return arEngine ? arEngine->imageTracker() : nullptr;
}

// --- creation and frame update ---

Actions::Actions() : folderUpkeep_(std::make_unique<FolderUpkeep>()) {}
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

  keepCacheFolders();

  // One look-up per reference (each locks a weak pointer).
  if (!folderUpkeep_->trackingMarker)
    for (auto& stand : stands)
      if (engine::GameObject* shown = stand.get()) shown->setActive(false);

  if (virtualStandImg->gameObject().name() == "StandNotFound") {
    hide(btnProducts);
    show(messageNoInternet);
  }
}

void Actions::keepCacheFolders() {
  FolderUpkeep& upkeep = *folderUpkeep_;
  const std::string& data = runtime().dataFolder().path();
  if (!upkeep.watch || upkeep.watch->path() != data)
    upkeep.watch = std::make_unique<FolderWatch>(data);
  // Asked first: a change made after this ask is reported by the next frame's.
  const bool changed = upkeep.watch->changedSinceLastAsk();
  if (!changed && upkeep.lookHolds && upkeep.images == dirImage && upkeep.products == dirProd)
    return;

  upkeep.lookHolds = false;
  CachedFolder folders(StorageLayout(data), runtime().downloadCache());
  folders.createCacheFolder(dirImage);
  folders.createCacheFolder(dirProd);
  const StorageLayout layout(data);
  upkeep.trackingMarker = layout.hasMarker(StorageLayout::kTrackingMarker);
  upkeep.images = dirImage;
  upkeep.products = dirProd;
  upkeep.lookHolds = upkeep.watch->watching() && isPlainFolderOf(data, dirImage) &&
                     isPlainFolderOf(data, dirProd) &&
                     !isSymbolicLink(layout.pathOf(StorageLayout::kTrackingMarker));
}

void Actions::resetPass() {
  if (containerBtnTest) {
    std::vector<engine::GameObject*> doomed;
    for (const auto& child : containerBtnTest->children())
      if (child->name() == "ButtonSN(Clone)") doomed.push_back(child.get());
    for (auto* child : doomed) scene().destroy(*child);
  }
  if (runtime().settings().getString(StorageLayout::kLostModelKey) ==
      StorageLayout::kLostModelTrue) {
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
    hide(btnProducts);  // nothing left to show in the products panel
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

void Actions::ShowDownloadProgress() {
  show(loader);
}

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

void Actions::EraeList() {
  erarseLst = true;
}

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

void Actions::ResetAr() {
  startRoutine(ResetArRoutine(), "ResetAr");
}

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

}  // namespace app
