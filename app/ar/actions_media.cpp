// The three picture fetches of the scan screen controller: the stand image of 3D content, the 2D
// image shown on the target, and the product pictures of the products panel.
#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/media/picture_fetch.h"
#include "app/shared/download_percentage.h"
#include "app/shared/load_sprite.h"
#include "app/shared/storage_layout.h"
#include "engine/assets/texture.h"
#include "engine/render/material.h"
#include "engine/runtime/runtime.h"
#include "engine/storage/file_store.h"

namespace app {

// Looks up the image on the loader at each call; a loader without one raises NullReference, so the
// fetch step that called this stops there instead of running on without a fill.
void Actions::setLoaderFill(double progress) {
  auto* image = loader->getComponent<engine::Image>();
  if (!image) throw engine::NullReference("the object " + loader->name() + " has no image");
  image->setFillAmount(static_cast<float>(progress));
}

// Runs first in awake(), because the download entries and the Check methods below dereference the
// three fetches without a null test. The steps capture `this` and run later, so they see the
// fields as they are then, not as they were here.
void Actions::makePictureFetches() {
  using Steps = PictureFetch::Steps;
  // Copied into the three eachFrame steps, since this local is gone once the method returns; it
  // holds nothing but `this`.
  const auto percentage = [this](const engine::WebRequest& r) {
    txtLoader->setText(downloadPercentage(r.progress()));
  };

  Steps image;
  // Reads the field at the time of the call, so a later change of dirImage takes effect without
  // rebuilding the fetch.
  image.folder = [this] { return dirImage; };
  // The 2D image and the logo share this outcome file; the product fetch names one of its own.
  image.outcomeFile = StorageLayout::kServerMessage;
  image.atEntry = [this] { ShowDownloadProgress(); };
  image.newNameBefore = [this] { ShowDownloadProgress(); };
  image.newNameAfter = [this] {
    show(loaderWaiting);
    // A plane whose texture was cleared stays hidden here. PerformThisAction clears it before
    // starting this fetch, and CheckImage shows the plane once a new texture is set.
    if (planeMaterial(ImageD).mainTexture()) show(ImageD);
  };
  // imageFetch_ is still unset while this step is being built; that works because the pointer is
  // read when the step runs, after the assignment further down.
  image.sameName = [this](const std::string& name, const std::string& url) {
    // The stand panel shows the cached file. When the file is there, the cache step below shows
    // it on the panel within this call from its one decode, so it is not decoded here first.
    if (!engine::FileStore::fileExists(imageFetch_->cachePath(name)))
      virtualStandImg->setSprite(nullptr);  // what LoadSprite gives for a missing file
    hide(logoLoader);
    // Has to come before the cache step: steps run from there may hide the plane again, as
    // beforeRequest does, and showing it afterwards would undo that.
    show(ImageD);
    DownloadOrReproduceImage(name, url);
    showIfHidden(btnScreenshot);
  };
  // Drops the former picture, so the plane cannot show old content under a new name; CheckImage
  // sets the texture again.
  image.beforeCheck = [this] { planeMaterial(ImageD).setMainTexture(nullptr); };
  image.cached = [this](const std::string& name) {
    hide(loaderWaiting);
    CheckImage(name);
    hide(LoaderTargetMarkless);
  };
  image.beforeRequest = [this] {
    showIfHidden(btnScreenshot);
    hide(ImageD);
    hide(loaderWaiting);
  };
  image.eachFrame = [this, percentage](const engine::WebRequest& r) {
    hide(ImageD);
    show(loaderWaiting);
    percentage(r);
    setLoaderFill(r.progress());
    show(logoLoader);
    // The tracker is stopped while a download runs, so both ways out, success and failureAfter,
    // must start it again. A new way out of a fetch needs its own ArStart().
    ArStop();
  };
  image.success = [this](const std::string& name, const std::function<bool()>& writeIfAbsent) {
    DeleteDownloadProgress();
    hide(loaderWaiting);
    imageFetch_->writeOutcome(StorageLayout::kOutcomeOk);
    txtLoader->setText("");
    showIfHidden(btnScreenshot);
    // Must precede CheckImage, which reads the picture back from its cache path rather than from
    // the request.
    writeIfAbsent();
    CheckImage(name);
    ArStart();
  };
  image.failureNow = [this](const std::string& text) {
    hide(loaderWaiting);
    txtLoader->setText(text);
  };
  image.failureAfter = [this](const std::string& error) {
    DeleteDownloadProgress();
    imageFetch_->writeOutcome(error);
    ArStart();
  };
  image.frameAfterFailure = true;
  imageFetch_ = std::make_unique<PictureFetch>(*this, previusStandName, std::move(image));

  // Unlike the 2D image, the stand image never shows ImageD, and its progress appears as text
  // alone: it does not call setLoaderFill.
  Steps logo;
  logo.folder = [this] { return dirImage; };
  logo.outcomeFile = StorageLayout::kServerMessage;
  logo.atEntry = [this] { ShowDownloadProgress(); };
  logo.newNameBefore = [this] { ShowDownloadProgress(); };
  logo.newNameAfter = [this] { show(loaderWaiting); };
  logo.sameName = [this](const std::string& name, const std::string& url) {
    // As for the 2D image: a cached file is shown on the panel by the cache step below.
    if (!engine::FileStore::fileExists(logoFetch_->cachePath(name)))
      virtualStandImg->setSprite(nullptr);
    hide(logoLoader);
    DownloadOrReproduceLogo(name, url);
  };
  logo.cached = [this](const std::string& name) {
    hide(loaderWaiting);
    CheckLogo(name);
    hide(logoLoader);
    hide(LoaderTargetMarkless);
    showIfHidden(btnScreenshot);
  };
  logo.beforeRequest = [this] {
    show(logoLoader);
    hide(ImageD);
    hide(loaderWaiting);
  };
  logo.eachFrame = [this, percentage](const engine::WebRequest& r) {
    hide(ImageD);
    show(logoLoader);
    percentage(r);
    ArStop();
  };
  logo.success = [this](const std::string& name, const std::function<bool()>& writeIfAbsent) {
    hide(LoaderTargetMarkless);
    DeleteDownloadProgress();
    hide(logoLoader);
    logoFetch_->writeOutcome(StorageLayout::kOutcomeOk);
    txtLoader->setText("");
    // As for the 2D image, the file has to be in place before CheckLogo loads it from the cache
    // path.
    writeIfAbsent();
    CheckLogo(name);
    ArStart();
  };
  logo.failureNow = [this](const std::string& text) {
    hide(logoLoader);
    txtLoader->setText(text);
  };
  logo.failureAfter = [this](const std::string& error) {
    DeleteDownloadProgress();
    logoFetch_->writeOutcome(error);
    ArStart();
  };
  logoFetch_ = std::make_unique<PictureFetch>(*this, previusStandName, std::move(logo));

  // The steps left unset here are those that change the plane and the stand panel for the other
  // two fetches, so fetching product pictures leaves the target's content on screen.
  Steps product;
  product.folder = [this] { return dirProd; };
  product.outcomeFile = StorageLayout::kServerMessageProd;
  product.atEntry = [this] { ShowDownloadProgress(); };
  product.newNameBefore = [this] { ShowDownloadProgress(); };
  product.cached = [this](const std::string& name) { CheckImageProduct(name); };
  product.eachFrame = [this, percentage](const engine::WebRequest& r) {
    percentage(r);
    setLoaderFill(r.progress());
    ArStop();
  };
  product.success = [this](const std::string& name, const std::function<bool()>& writeIfAbsent) {
    productFetch_->writeOutcome(StorageLayout::kOutcomeOk);
    txtLoader->setText("");
    // The sprite joins the list only when writeIfAbsent returns true. CheckImageProduct then puts
    // the first sprite back: with A in the list and B arriving, the list becomes A, B and the
    // panel ends on A.
    if (writeIfAbsent()) {
      auto sprite = LoadSprite(productFetch_->cachePath(name));
      productImage->setSprite(sprite);
      prodcutsSpritesList.push_back(sprite);
    }
    // Also restarts the tracker that eachFrame stopped; this step has no ArStart() of its own.
    CheckImageProduct(name);
  };
  product.failureNow = [this](const std::string& text) { txtLoader->setText(text); };
  product.failureAfter = [this](const std::string& error) {
    DeleteDownloadProgress();
    productFetch_->writeOutcome(error);
    ArStart();
  };
  productFetch_ = std::make_unique<PictureFetch>(*this, previusStandName, std::move(product));
}

// --- entries and cached-or-download steps ---

void Actions::DownloadLogo(const std::string& url) {
  logoFetch_->entry(url);
}
void Actions::Download2DModel(const std::string& url) {
  imageFetch_->entry(url);
}
void Actions::DownloadProduct(const std::string& url) {
  productFetch_->entry(url);
}

void Actions::DownloadOrReproduceLogo(const std::string& name, const std::string& url) {
  logoFetch_->cachedOrDownload(name, url);
}
void Actions::DownloadOrReproduceImage(const std::string& name, const std::string& url) {
  imageFetch_->cachedOrDownload(name, url);
}
void Actions::DownloadOrReproduceImageProduct(const std::string& name, const std::string& url) {
  productFetch_->cachedOrDownload(name, url);
}

// --- display steps ---

void Actions::CheckLogo(const std::string& name) {
  DeleteDownloadProgress();
  hide(loaderWaiting);
  hide(logoLoader);
  // For a missing file LoadSprite gives nullptr, which empties the panel instead of leaving the
  // former stand image there.
  virtualStandImg->setSprite(LoadSprite(logoFetch_->cachePath(name)));
}

void Actions::CheckImage(const std::string& name) {
  DeleteDownloadProgress();
  if (model->activeSelf()) hide(model);
  const std::string path = imageFetch_->cachePath(name);
  // The 1 by 1 size is a placeholder. The sprite's rectangle below must be taken after loadImage,
  // or it would cover a single pixel.
  auto texture = engine::Texture::create(1, 1);
  texture->loadImage(engine::FileStore::readAllBytes(path));
  planeMaterial(ImageD).setMainTexture(texture);
  hide(loaderWaiting);
  // The stand panel shows the same picture: one decode serves the plane and the panel.
  virtualStandImg->setSprite(engine::Sprite::create(
      texture, {0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
      {0.5f, 0.5f}));
  hide(logoLoader);
  showIfHidden(btnScreenshot);
  show(ImageD);
}

// Ignores the name: the panel shows the first entries of the lists, whichever picture just
// arrived. Empty lists leave the picture and the text as they are.
void Actions::CheckImageProduct(const std::string&) {
  DeleteDownloadProgress();
  ArStart();
  if (!prodcutsSpritesList.empty()) productImage->setSprite(prodcutsSpritesList.front());
  if (!nameProdList.empty()) txtProductName->setText(nameProdList.front());
}

void Actions::ReloadImage(const std::string& name) {
  startRoutine(ReloadImageRoutine(name), "ReloadImage");
}

// Takes the name by value because the routine goes on after the wait, when the caller's string may
// be gone. Running it twice for one name appends two sprites.
engine::Routine Actions::ReloadImageRoutine(std::string name) {
  DeleteDownloadProgress();
  co_await engine::waitSeconds(0.1);
  auto sprite = LoadSprite(productFetch_->cachePath(name));
  productImage->setSprite(sprite);
  prodcutsSpritesList.push_back(sprite);
}

std::shared_ptr<engine::Sprite> Actions::LoadSprite(const std::string& path) {
  return loadSprite(path);
}

}  // namespace app
