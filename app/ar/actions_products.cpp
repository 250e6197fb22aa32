// The products panel of the scan screen: opening it stops the image tracker and replaces the
// screen's overlay, the step buttons walk through the product pictures and their names, and
// closing it brings the overlay back a moment later. A 2D record may name the exhibitor's
// products; their pictures are fetched after the dispatch and fill the panel.
#include <cstddef>

#include "app/ar/actions.h"
#include "app/ar/shown.h"
#include "app/media/picture_fetch.h"
#include "app/shared/content_record.h"
#include "ar/image_tracker.h"
#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/storage/file_store.h"

namespace app {

namespace {

// Puts entry `index` of the picture and name lists into the panel. An index that a list does not
// reach shows nothing from that list (no picture, an empty name), so a panel opened or stepped
// with short lists stays usable instead of failing half-way through its steps.
void showEntry(Actions& actions, int index) {
  const auto at = static_cast<std::size_t>(index);
  const bool hasPicture = index >= 0 && at < actions.prodcutsSpritesList.size();
  const bool hasName = index >= 0 && at < actions.nameProdList.size();
  actions.productImage->setSprite(hasPicture ? actions.prodcutsSpritesList[at] : nullptr);
  actions.txtProductName->setText(hasName ? actions.nameProdList[at] : "");
}

}  // namespace

void Actions::OpenProductsScreen() {
  if (ar::ImageTracker* tracker = imageTracker()) tracker->stop();
  if (nActions >= 2)
    show(btnNextProduct);
  else
    hide(btnNextProduct);
  show(loaderClickWait);
  showEntry(*this, 0);
  hide(BG);
  show(screenProducts);
  hide(btnCloseTarget);
  hide(btnProducts);
  hide(btnPrevProduct);
  hide(loaderClickWait);
}

void Actions::CloseProductsScreen() {
  nxt = 0;
  startRoutine(ReloadProdcutsListCount(), "ReloadProdcutsListCount");
}

engine::Routine Actions::ReloadProdcutsListCount() {
  co_await engine::waitSeconds(0.1);
  show(BG);
  hide(screenProducts);
  show(btnCloseTarget);
  show(btnProducts);
}

void Actions::NextProduct() {
  const int last = static_cast<int>(prodcutsSpritesList.size()) - 1;
  // At the last entry, or past it after the lists were emptied and refilled: nothing to step to.
  if (nxt >= last) return;
  show(btnPrevProduct);
  nxt += 1;
  showEntry(*this, nxt);
  if (nxt == last) hide(btnNextProduct);
}

void Actions::PrevProduct() {
  if (nxt <= 0) return;
  if (btnNextProduct) show(btnNextProduct);
  nxt -= 1;
  showEntry(*this, nxt);
  if (nxt == 0) hide(btnPrevProduct);
}

void Actions::TakeProducts(const engine::JsonValue& data) {
  // Records without products behave as before: the lists stay as the scene and the reset pass
  // left them.
  if (!data.isObject() || !data.has(ContentRecord::kProducts)) return;
  const engine::JsonValue products = data[ContentRecord::kProducts];
  if (!products.isArray()) {
    engine::Log::warning("Products: \"Products\" is " + products.typeName() + ", not an array");
    return;
  }
  std::vector<std::string> names, urls;
  for (const engine::JsonValue& product : products.elements()) {
    const auto textOf = [&](std::string_view key) -> std::string {
      if (!product.isObject() || !product.has(key) || !product[key].isString()) return "";
      return product[key].text();
    };
    const std::string name = textOf(ContentRecord::kProductName);
    const std::string picture = textOf(ContentRecord::kProductPicture);
    if (picture.empty()) {
      engine::Log::warning("Products: a product without a picture address is left out: " +
                           product.dump());
      continue;
    }
    names.push_back(name);
    urls.push_back(picture);
  }
  ++productsGeneration_;  // a fetch of an earlier record's products stops at its next step
  idProdList.clear();
  statusList.clear();
  nameProdList.clear();
  prodcutsSpritesList.clear();
  urlImageList = urls;
  nActions = 0;
  hide(btnProducts);
  if (!urls.empty())
    startRoutine(FetchProducts(std::move(names), std::move(urls), productsGeneration_,
                               imageFetch_->lastWait()),
                 "FetchProducts");
}

engine::Routine Actions::FetchProducts(std::vector<std::string> names,
                                       std::vector<std::string> urls, int generation,
                                       engine::RoutineHandle image) {
  // After the 2D image: the two fetches share the progress ring and its label. When the image
  // did not arrive, its failure text stays in the label and no product is fetched.
  co_await engine::waitFor(image);
  if (generation != productsGeneration_) co_return;
  if (!planeMaterial(ImageD).mainTexture()) {
    engine::Log::info("Products: not fetched, the stand's 2D image did not arrive");
    co_return;
  }
  // One picture after the other, so that entry i of the names names picture i: a name joins the
  // list with its fetch and leaves it again when no picture came of it.
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (generation != productsGeneration_) co_return;
    const std::string name = PictureFetch::cacheFileName(urls[i]);
    const std::size_t before = prodcutsSpritesList.size();
    nameProdList.push_back(names[i]);
    if (!name.empty() && engine::FileStore::fileExists(productFetch_->cachePath(name))) {
      co_await engine::waitFor(startRoutine(ReloadImageRoutine(name), "ReloadImage"));
    } else {
      DownloadProduct(urls[i]);
      co_await engine::waitFor(productFetch_->lastWait());
    }
    if (generation != productsGeneration_) co_return;
    if (prodcutsSpritesList.size() == before) {
      nameProdList.pop_back();
      continue;
    }
    nActions = static_cast<int>(prodcutsSpritesList.size());
    if (!screenProducts->activeSelf()) showIfHidden(btnProducts);
  }
}

}  // namespace app
