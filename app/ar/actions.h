#pragma once
// The controller of the AR scanning screen: holds the screen's references, the state of the
// target shown, and the operations that the screen's controls call. Its frame update runs the
// reset pass after every new recognition, keeps the cache folders present and applies two screen
// rules. Content dispatch, AR engine control and the picture fetches are further members.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/sprite.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/ref.h"
#include "engine/json/json_value.h"
#include "engine/ui/image.h"
#include "engine/ui/label.h"
#include "engine/ui/raw_image.h"

namespace ar {
class ArCamera;
class ImageTracker;
}  // namespace ar

namespace engine {
class AssetBundle;
class Collider;
class Material;
class Runtime;
}  // namespace engine

namespace app {

class PictureFetch;

class Actions : public engine::Component {
 public:
  using ObjectRef = engine::Ref<engine::GameObject>;

  // --- fields; scene objects, labels and images are set in the scene ---
  engine::JsonValue itemData;
  int nActions = 0;
  int nxt = 0;
  ObjectRef BG;
  ObjectRef loader;
  ObjectRef MessageGO;
  ObjectRef ImageD;
  ObjectRef bgPreview, bgPreviewBC;
  ObjectRef btnProducts, screenProducts, btnCloseTarget, btnPrevProduct, btnNextProduct;
  ObjectRef bgTxtScan;
  ObjectRef loaderWaiting;
  ObjectRef loaderClickWait;
  ObjectRef messageNoInternet;
  std::string finalName, setingVar;
  ObjectRef model;
  engine::Ref<engine::Label> downloadProgress;
  ObjectRef containerBtnTest;
  ObjectRef standVritual, containerStandVirtual;
  int nStandsTotal = 0;
  engine::Ref<engine::Label> txtMessage, txtLoader, txtProductName, txtScan;
  std::string previusStandName;
  std::string dirImage = "Images";
  std::string dirProd = "Prodcuts";
  std::vector<std::string> idProdList, urlImageList, nameProdList;
  std::vector<int> statusList;
  std::vector<std::shared_ptr<engine::Sprite>> prodcutsSpritesList;
  std::vector<ObjectRef> stands;
  engine::Ref<engine::Image> productImage, virtualStandImg;
  ObjectRef safeArea;
  engine::Ref<ar::ArCamera> arEngine;
  bool erarseLst = false;
  int typeAw = 0;
  ObjectRef logoLoader;
  std::vector<ObjectRef> childs3DModels;
  ObjectRef btnClose, btnScreenshot;
  ObjectRef LoaderTargetMarkless;

  // --- controls and screen operations ---
  void ClickOnScreenToScan();
  void StartToScanTracking();
  void StopToScanTracking();
  void ShowDownloadProgress();
  void DeleteDownloadProgress();
  void MessageError(const std::string& text);
  void CloseMessageGO();
  void ChangeMessage();
  void EraeList();
  void ClickTest();

  // --- content dispatch ---
  void ReadJson(const std::string& text);
  void PerformThisAction();

  // --- AR engine control ---
  void ArStart();
  void ArStop();
  void ResetAr();

  // --- model loading and model settings (app/ar/actions_model.cpp) ---
  std::shared_ptr<engine::AssetBundle> bundle;  // the bundle of the current load
  // Retries of a failing load of the same bundle before the screen gives up on it.
  static constexpr int kMaxModelRetries = 3;
  static constexpr const char* kModelNotLoaded =
      "No se pudo cargar el contenido 3D de este Target.";
  void DownloadAssetFromUrl(const std::string& url);
  engine::Routine WaitForRequestAsset(std::string url, std::int32_t version);
  void proccessBundle(std::shared_ptr<engine::AssetBundle> bundle);
  void showModel(const std::shared_ptr<engine::AssetBundle>& bundle);
  void destroyAllObjects();
  void DestroyModelsComponents(engine::GameObject& modelRoot);
  void setupModelSettings(const std::string& settingsArchive, engine::GameObject& modelRoot,
                          const std::shared_ptr<engine::AssetBundle>& bundle);
  // Hides ImageD, then the collider of the shown object named `collName` (nullptr when it has
  // none); a retried failure naming the list `listKey` when no shown object has that name.
  engine::Collider* getThisCollider(const std::string& collName,
                                    std::string_view listKey = "collidersNames");
  // --- end of model loading ---

  // --- picture fetches: stand image, 2D image, product picture ---
  void DownloadLogo(const std::string& url);
  void Download2DModel(const std::string& url);
  void DownloadProduct(const std::string& url);
  void DownloadOrReproduceLogo(const std::string& name, const std::string& url);
  void DownloadOrReproduceImage(const std::string& name, const std::string& url);
  void DownloadOrReproduceImageProduct(const std::string& name, const std::string& url);
  void CheckLogo(const std::string& name);
  void CheckImage(const std::string& name);
  void CheckImageProduct(const std::string& name);
  void ReloadImage(const std::string& name);
  std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path);

  // --- products panel and virtual stands ---
  void OpenProductsScreen();
  void CloseProductsScreen();
  engine::Routine ReloadProdcutsListCount();  // finishes the closing 0.1 s later
  void NextProduct();
  void PrevProduct();
  // After a 2D dispatch: the record's optional products fill the name and address lists, their
  // pictures are fetched in order, and the products button shows once one picture is in.
  void TakeProducts(const engine::JsonValue& data);

  static constexpr const char* kScanHint = "Apunta hacia la imagen para mostrar su contenido";

  // ---- screenshot and share (actions_screenshot.cpp) ----
  // The preview panels bgPreview and bgPreviewBC are fields above; either may be absent.
  engine::Ref<engine::RawImage> previewScreenshot, previewScreenshotCB;
  std::shared_ptr<engine::Texture> texture;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<engine::Texture> textureCB;
  std::vector<std::uint8_t> bytesCB;
  // The screenshot's file in the persistent data folder.
  static constexpr const char* kScreenshotFile = "Stand_Virtual.jpg";
  void MakeScreenshot();
  void MakeScreenshotCB();
  void ClosePreview();
  void Share();
  void GoToLink(const std::string& link);
  // One second after a capture: reads the file and shows it in the AR panel (or, with
  // `barcodePanel`, the barcode product screen's panel); ends without showing anything when the
  // file is gone by then.
  engine::Routine ShowScreenshotPreview(bool barcodePanel);
  // ---- end of screenshot and share ----

 protected:
  void awake() override;
  void update() override;

 public:
  Actions();
  ~Actions() override;

 protected:
  engine::Runtime& runtime() const;
  std::string dataPath() const;
  // The AR engine's image tracker, obtained anew each time; nullptr when there is none.
  ar::ImageTracker* imageTracker() const;

 private:
  void resetPass();
  engine::Routine ResetArRoutine();
  engine::Routine ReloadImageRoutine(std::string name);
  void makePictureFetches();
  void setLoaderFill(double progress);
  // The folder upkeep of the frame update: creates the cache folders when missing and reads
  // whether the tracking marker exists, asking the file system only after the data folder changed.
  void keepCacheFolders();

  // Model loading: the address being loaded and how often a failing load of it was retried.
  void retryModelLoad(const std::string& reason);
  std::string modelUrl_;
  int modelRetries_ = 0;
  bool retryingModel_ = false;

  std::unique_ptr<PictureFetch> logoFetch_, imageFetch_, productFetch_;
  struct FolderUpkeep;
  std::unique_ptr<FolderUpkeep> folderUpkeep_;
  engine::Routine FetchProducts(std::vector<std::string> names, std::vector<std::string> urls,
                                int generation, engine::RoutineHandle image);
  int productsGeneration_ = 0;
};

// The material of a plane's renderer (the 2D image plane); a NullReference failure when it has
// none.
engine::Material& planeMaterial(const Actions::ObjectRef& plane);

}  // namespace app
