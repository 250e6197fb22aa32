/*
 * Switches scene objects on and off for the menu, turns a scan mode into marker files and enable
 * flags, opens web pages and starts cache clearing. ClearCache raises the cache flag and walks a
 * list of folders: folderPath turns an entry into a path, deleteFolderIfPresent moves that folder
 * into the trash, and later calls of update empty the trash. An IoError on the way leads to a
 * second pass through deleteRetryPath. A subclass that overrides awake or update must still call
 * these versions, or trash stays on the disk.
 */
#include "app/shell/components_ui.h"

#include <sys/stat.h>
#include <unistd.h>

#include "app/ar/shown.h"
#include "app/shared/download_percentage.h"
#include "app/shared/storage_layout.h"
#include "engine/core/failures.h"
#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

using engine::FileStore;
using engine::quotedForMessage;

namespace {

inline constexpr int kArScanningScene = 0;
// The folders the first pass of cache clearing deletes, in its order.
const char* const kEngineCacheFolder = "engine cache";
const char* const kEngineDataFolder = "engine data";
// The first two entries are keys that folderPath compares by content, not folder names. They have
// no leading slash, so they cannot be mistaken for a layout name such as "/Images".
const char* const kFirstPassFolders[] = {kEngineCacheFolder, kEngineDataFolder, "/Images",
                                         "/Products"};

void hideIfShown(const engine::Ref<engine::GameObject>& object) {
  if (object->activeSelf()) hide(object);
}

}  // namespace

// --- creation ---

void ComponentsUI::awake() {
  // Makes leftovers of an earlier run pending, so the first updates delete them. Without it they
  // would wait until the next cache clearing.
  trash().resume();
  hideIfShown(loaderAnim);
  hide(qrCanvas);
  hide(qrScanner);
  if (engine::Label* title = txtTitle.get()) title->gameObject().setActive(false);
  hide(bcLogo);
  hide(qrLogo);
  show(arLogo);
}

void ComponentsUI::update() {
  // The trash object may not exist yet, hence the first test. The budget is checked after a
  // deletion, not before, so even a slow disk makes some progress per frame.
  if (trash_ && trash_->pending()) trash_->empty(kTrashBudgetPerFrame);
}

// Creates the trash at first use and keeps it, because its stack of half-emptied folders has to
// carry over from one frame to the next.
CacheTrash& ComponentsUI::trash() {
  if (!trash_) trash_ = std::make_unique<CacheTrash>(dataPath());
  return *trash_;
}

void ComponentsUI::onEnable() {
  hide(qrCanvas);
  hide(qrScanner);
}

// --- panels ---

void ComponentsUI::OpenMenu() {
  hide(btnMenu);
  show(menuContent);
}

void ComponentsUI::CloseMenu() {
  show(btnMenu);
  hide(menuContent);
}

// Shows page 0 without touching nClick. The two agree because the counter starts at 0 and
// CloseInstructions sets it back.
void ComponentsUI::GoToInstructions() {
  instrImage->setSprite(images.at(0));
  imgSection->setSprite(sections.at(0));
  hide(btnPrev);
  show(btnNext);
  hide(btnEmpezar);
  show(instructions);
  hide(menuContent);
}

void ComponentsUI::CloseInstructions() {
  nClick = 0;
  instrImage->setSprite(images.at(0));
  imgSection->setSprite(sections.at(0));
  show(btnMenu);
  hide(instructions);
}

void ComponentsUI::GoToSettings() {
  show(settings);
  hide(menuContent);
}

void ComponentsUI::CloseSettings() {
  // With the terms open, the first call closes only them and leaves the settings up; a second call
  // closes the settings.
  if (terminosYCondiciones->activeSelf()) {
    hide(terminosYCondiciones);
    return;
  }
  show(btnMenu);
  hide(settings);
}

void ComponentsUI::OpenTermsAndConditions() {
  show(terminosYCondiciones);
}

void ComponentsUI::CloseTermCond() {
  hide(terminosYCondiciones);
}

void ComponentsUI::GoToQuestions() {
  show(questions);
  hide(menuContent);
}

void ComponentsUI::CloseQuestions() {
  show(btnMenu);
  hide(questions);
}

void ComponentsUI::OpenMiPerfil() {
  show(miPerfil);
}

void ComponentsUI::CloseMiperfil() {
  hide(miPerfil);
  hide(menuContent);
  show(btnMenu);
}

void ComponentsUI::CloseNutriInfo() {
  hideIfShown(nutriInfo);
}

bool ComponentsUI::ClearCacheScreen(bool value) {
  borrarCache->setActive(value);
  return value;
}

// True hides the screenshot button if it is shown, false changes nothing, and the argument comes
// back either way.
bool ComponentsUI::closeAll(bool value) {
  if (!value) return false;
  hideIfShown(btnScreenshot);
  return true;
}

// --- scan modes and scene loads ---

void ComponentsUI::GoToScan() {
  engine().loadScene(kArScanningScene);
}

void ComponentsUI::GoToScanAR() {
  hide(bcLogo);
  hide(qrLogo);
  show(arLogo);
  if (engine::Label* title = txtTitle.get()) title->gameObject().setActive(false);
  startRoutine(LoadScanScene(), "GoToScanAR");
}

engine::Routine ComponentsUI::LoadScanScene() {
  auto load = engine().loadSceneAsync(kArScanningScene);
  while (true) {
    // Tested before the loader is shown, so a load that is already finished never makes the loader
    // appear. Otherwise the loop runs once a frame and refreshes the percentage.
    if (load->isDone()) {
      hide(loaderAnim);
      co_return;
    }
    show(loaderAnim);
    txtLoader->setText(downloadPercentage(load->progress(), kSceneLoadPercentageFactor));
    co_await engine::nextFrame();
  }
}

void ComponentsUI::GoToScanQR() {
  enterCodeMode(qrLogo, bcLogo, StorageLayout::kQrMarker, StorageLayout::kBarcodeMarker, kQrTitle);
}

void ComponentsUI::GoToScanCB() {
  enterCodeMode(bcLogo, qrLogo, StorageLayout::kBarcodeMarker, StorageLayout::kQrMarker,
                kBarcodeTitle);
}

void ComponentsUI::enterCodeMode(const ObjectRef& shownLogo, const ObjectRef& hiddenLogo,
                                 std::string_view writtenMarker, std::string_view deletedMarker,
                                 const char* title) {
  if (engine::Label* label = txtTitle.get(); label && !label->gameObject().activeSelf())
    label->gameObject().setActive(true);
  hide(hiddenLogo);
  show(shownLogo);
  hide(arLogo);
  const StorageLayout layout(dataPath());
  // The new marker is written before the scanner camera is enabled, and the other mode's marker is
  // deleted last. In between both may exist; there is no moment without one.
  layout.writeMarker(writtenMarker);
  // Goes before enabling the scanner camera, so this switch never leaves both flags set at once.
  arEngine->setEnabled(false);
  deviceCameraController->setEnabled(true);
  show(qrCanvas);
  show(qrScanner);
  hide(txtScan);
  hide(btnRealoadScan);
  // A screen without a title still leaves only the chosen mode's marker.
  if (engine::Label* label = txtTitle.get()) label->setText(title);
  layout.deleteFile(deletedMarker);
}

// --- the fair's web pages ---

std::string ComponentsUI::pageAddress(const std::string& site, const std::string& path) {
  if (site.empty()) return "";
  // Strips every trailing slash so that exactly one joins the parts: "s//" with "tienda" gives
  // "s/tienda", and with "/" gives "s/". The path must not be empty, since its first character is
  // read.
  std::string address = site;
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/" + (path.front() == '/' ? path.substr(1) : path);
}

void ComponentsUI::openPage(const std::string& site, const char* path) {
  const std::string address = pageAddress(site, path);
  // Only an unset site gives an empty address, as any other result contains at least the joining
  // slash.
  if (address.empty()) {
    engine::Log::warning(std::string("no address is configured for the page ") +
                         quotedForMessage(path));
    return;
  }
  engine::Runtime::of(*this).device().openUrl(address);
}

void ComponentsUI::GoToWeb() {
  openPage(pages.home, kHomePath);
}
void ComponentsUI::OpenUrlTermCond() {
  openPage(pages.privacy, kPrivacyPath);
}
void ComponentsUI::OpenARCO() {
  openPage(pages.arco, kArcoPath);
}
void ComponentsUI::GoToRegistro() {
  openPage(pages.store, kStorePath);
}
void ComponentsUI::GoToEscriotrio() {
  openPage(pages.office, kOfficePath);
}
void ComponentsUI::GoToActivarStand() {
  openPage(pages.stand, kStandPath);
}

// --- cache clearing ---

std::string ComponentsUI::dataPath() const {
  return engine::Runtime::of(*this).dataFolder().path();
}

std::string ComponentsUI::folderPath(const std::string& name) const {
  auto& folder = engine::Runtime::of(*this).dataFolder();
  if (name == kEngineCacheFolder) return folder.engineCachePath();
  if (name == kEngineDataFolder) return folder.engineDataPath();
  return StorageLayout(folder).pathOf(name);
}

bool ComponentsUI::deleteFolderIfPresent(const std::string& path) {
  // A link in the place of the folder counts as present (and is removed as a link).
  struct stat info {};
  // lstat describes a link itself, where stat would describe its target and the link test below
  // could never match. Any failure counts as absent.
  if (::lstat(path.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode)) {
    FileStore::deleteFile(path);
    return true;
  }
  // A plain file under the folder's name is left alone and reported as nothing deleted.
  if (!S_ISDIR(info.st_mode)) return false;
  // An empty folder (one the scan screen made again since the last frame) goes at once.
  if (::rmdir(path.c_str()) == 0) return true;
  // When the rename into the trash fails, the whole folder is deleted here and now, which can hold
  // up the frame.
  if (!trash().take(path)) FileStore::deleteFolder(path);
  return true;
}

// Device and inode numbers together identify a folder whatever path leads to it. If "/var" is a
// link to "/private/var", then "/var/x/Images" and "/private/var/x/Images" give the same pair and
// the retry may delete. An unrelated folder under "/private" gives another pair and is kept. The
// path has to be absolute for the prefix to make sense.
void ComponentsUI::deleteRetryPath(const std::string& path) const {
  const std::string retry = "/private" + path;
  struct stat original {
  }, other{};
  if (::lstat(retry.c_str(), &other) != 0) return;  // no such path: the retry deletes nothing
  // The order matters: the fields of the original are read only after its lstat succeeded. If the
  // original is gone, the comparison fails and nothing is deleted.
  const bool sameFolder = ::lstat(path.c_str(), &original) == 0 && S_ISDIR(original.st_mode) &&
                          S_ISDIR(other.st_mode) && original.st_dev == other.st_dev &&
                          original.st_ino == other.st_ino;
  if (!sameFolder) {
    engine::Log::warning("cache clearing does not delete " + quotedForMessage(retry) +
                         ": it is not the folder " + quotedForMessage(path));
    return;
  }
  FileStore::deleteFolder(retry);
}

void ComponentsUI::clearDownloadCache() const {
  engine::Runtime::of(*this).downloadCache().clear();
}

void ComponentsUI::ClearCache() {
  auto firstStep = [this] {
    // Set before any deletion, so the frame update of MenuManager takes over the clearing even
    // when this pass fails.
    cache = true;
    ClearCacheScreen(true);
    clearDownloadCache();
  };
  firstStep();
  try {
    for (const char* name : kFirstPassFolders)
      if (deleteFolderIfPresent(folderPath(name))) clearDownloadCache();
  } catch (const engine::IoError& error) {
    engine::Log::warning(std::string("cache clearing: ") + error.what() + "; retrying");
    firstStep();
    // The failure ended the first loop early, so the list is walked again from its start. Folders
    // already moved away no longer exist under their names and are skipped.
    for (const char* name : kFirstPassFolders) {
      const std::string path = folderPath(name);
      if (!FileStore::folderExists(path)) continue;
      deleteRetryPath(path);
      clearDownloadCache();
    }
  }
}

}  // namespace app
