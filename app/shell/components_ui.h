#pragma once
// The menu layer of the AR scanning screen: the menu panel and its sub-panels (instructions,
// settings with terms and conditions, questions, user profile), the switch between the three scan
// modes (AR logos, QR codes, barcodes), the scene loads back to the AR scanning screen with a
// percentage read-out, the fair's web pages and the first pass of cache clearing.
//
// Every public operation is bound to a control of the screen. The scan modes reach the code
// scanner only through the marker files "/QR" and "/CB" (at most one exists after a switch) and
// two enable flags: the AR camera's and the scanner camera's.
//
// Cache clearing deletes only under the names it lists and never follows a symbolic link: a link
// in the place of a folder is removed itself, links inside a folder are removed as links, and the
// "/private" retry deletes only a path that is the very same folder under another name (where the
// data folder's path runs through a link, as on some phones), never anything else. A folder is
// gone under its name at once: it is moved into the data folder's trash (CacheTrash), which the
// frame update empties a few milliseconds a frame, so no frame waits for the disk.
#include <memory>
#include <string>
#include <vector>

#include "app/shell/cache_trash.h"
#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"

namespace app {

class CheckInfoDownloaded;

// The full addresses (scheme, host and any leading path) under which the fair's six pages live;
// the pages' own paths are appended by the operations.
struct FairPages {
  std::string home;     // the fair's companion web site
  std::string privacy;  // the second web site with the privacy policies
  std::string arco;     // the organiser's site with the privacy-rights request page
  std::string store;    // the fair's store (registration)
  std::string office;   // the members-club site: customer area
  std::string stand;    // the members-club site: stand activation
};

class ComponentsUI : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;
  using SpriteList = std::vector<std::shared_ptr<engine::Sprite>>;

  // --- fields set in the scene, in declaration order ---
  ObjectRef menuContent, btnMenu, instructions, settings, questions;
  ObjectRef btnNext, btnPrev, btnEmpezar;
  engine::Ref<engine::Image> instrImage;
  SpriteList images;
  int nClick = 0;
  engine::Ref<engine::Image> imgSection;
  SpriteList sections;
  engine::Ref<engine::Label> txtInstructions;
  ObjectRef terminosYCondiciones;
  ObjectRef borrarCache;
  engine::Ref<engine::Label> txtCache;
  bool cache = false;
  int t = 0;
  ObjectRef miPerfil;
  ObjectRef txtScan, btnRealoadScan, arLogo;
  engine::Ref<CheckInfoDownloaded> checkInfo;  // not read by these operations
  ObjectRef qrCanvas, qrScanner;
  engine::Ref<engine::Label> txtTitle;
  engine::Ref<engine::Component> arEngine;                // its enable flag: the AR camera
  engine::Ref<engine::Component> deviceCameraController;  // its enable flag: the scanner's feed
  ObjectRef qrLogo, bcLogo, nutriInfo, loaderAnim;
  engine::Ref<engine::Label> txtLoader;
  ObjectRef btnScreenshot;
  // The fair's web pages: a setting of the app.
  FairPages pages;

  static constexpr const char* kQrTitle = "Escanea cualquier código QR.";
  static constexpr const char* kBarcodeTitle = "Escanea un Código de Barras.";
  static constexpr const char* kClearingText = "Borrando Cache";
  static constexpr const char* kClearedText = "Cache Eliminada";
  // The pages' paths under their sites.
  static constexpr const char* kHomePath = "/";
  static constexpr const char* kPrivacyPath = "politicas.html";
  static constexpr const char* kArcoPath = "sistema_arco.html";
  static constexpr const char* kStorePath = "tienda";
  static constexpr const char* kOfficePath = "clientes";
  static constexpr const char* kStandPath = "movil";

  // --- panels ---
  void OpenMenu();
  void CloseMenu();
  void GoToInstructions();
  void CloseInstructions();
  void GoToSettings();
  void CloseSettings();
  void OpenTermsAndConditions();
  void CloseTermCond();
  void GoToQuestions();
  void CloseQuestions();
  void OpenMiPerfil();
  void CloseMiperfil();
  void CloseNutriInfo();
  bool ClearCacheScreen(bool value);
  bool closeAll(bool value);

  // --- cache clearing: the first pass; MenuManager's frame step finishes it ---
  void ClearCache();

  // --- scan modes and scene loads ---
  void GoToScan();
  void GoToScanAR();
  void GoToScanQR();
  void GoToScanCB();

  // --- the fair's web pages ---
  void GoToWeb();
  void OpenUrlTermCond();
  void OpenARCO();
  void GoToRegistro();
  void GoToEscriotrio();
  void GoToActivarStand();

  // The address `site` + `path` with one "/" between them; "" when the site is not configured.
  static std::string pageAddress(const std::string& site, const std::string& path);

 protected:
  void awake() override;
  void onEnable() override;

  // Empties the trash of cache clearing, within a few milliseconds a frame.
  void update() override;
  static constexpr std::chrono::microseconds kTrashBudgetPerFrame{3000};

  // Deleting under the data folder for cache clearing (see the header comment).
  std::string dataPath() const;
  // A folder named as the layout writes it ("/Images") or the full path of an engine folder.
  std::string folderPath(const std::string& name) const;
  // Deletes the folder with all its contents when it exists; true when something was deleted.
  // Throws engine::IoError when the deletion fails.
  bool deleteFolderIfPresent(const std::string& path);
  // The "/private" retry of `path`: deletes "/private" + path only when that names the same
  // folder as `path`; logs and deletes nothing otherwise.
  void deleteRetryPath(const std::string& path) const;
  void clearDownloadCache() const;

 private:
  CacheTrash& trash();
  engine::Routine LoadScanScene();
  void enterCodeMode(const ObjectRef& shownLogo, const ObjectRef& hiddenLogo,
                     std::string_view writtenMarker, std::string_view deletedMarker,
                     const char* title);
  void openPage(const std::string& site, const char* path);

  std::unique_ptr<CacheTrash> trash_;
};

}  // namespace app
